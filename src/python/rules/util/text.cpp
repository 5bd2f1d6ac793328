#include "python/rules/util/text.h"

#include <cstring>

#include <unicode/utf8.h>

namespace kel::rules {

bool is_white_space(char32_t c) {
    if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == 0x20;
    switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trim_start(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::int32_t length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        if (s[i] < 0x80) {
            if (!is_white_space(s[i])) break;
            ++i;
            continue;
        }
        std::int32_t next = i;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !is_white_space(static_cast<char32_t>(c))) break;
        i = next;
    }
    return text.substr(static_cast<std::size_t>(i));
}

std::string_view trim_end(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t end = static_cast<std::int32_t>(text.size());
    while (end > 0) {
        if (s[end - 1] < 0x80) {
            if (!is_white_space(s[end - 1])) break;
            --end;
            continue;
        }
        std::int32_t prev = end;
        UChar32 c;
        U8_PREV(s, 0, prev, c);
        if (c < 0 || !is_white_space(static_cast<char32_t>(c))) break;
        end = prev;
    }
    return text.substr(0, static_cast<std::size_t>(end));
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::int32_t first_code_point(std::string_view text) {
    if (text.empty()) return -1;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t i = 0;
    UChar32 c;
    U8_NEXT(s, i, static_cast<std::int32_t>(text.size()), c);
    return c;
}

LineTexts::LineTexts(std::string_view text) : text_(text) {
    starts_.reserve(text.size() / 32 + 1);
    starts_.push_back(0);
    const char* data = text.data();
    const char* end = data + text.size();
    for (const char* p = data; p < end;) {
        const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (hit == nullptr) break;
        p = static_cast<const char*>(hit) + 1;
        starts_.push_back(static_cast<std::uint32_t>(p - data));
    }
}

std::string_view LineTexts::operator[](std::size_t line) const {
    const std::size_t begin = starts_[line - 1];
    const std::size_t end = line < starts_.size() ? starts_[line] - 1 : text_.size();
    return text_.substr(begin, end - begin);
}

} // namespace kel::rules
