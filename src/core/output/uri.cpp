/*
 * Turns file paths into URI text. The public functions share append_encoded, which writes every
 * byte outside the unreserved set and "/" as "%" and two hex digits, after lossy_utf8 has repaired
 * the path.
 */
#include "core/output/uri.h"

#include "core/text.h"

namespace kel::output {
namespace {

bool is_unreserved(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

void append_encoded(std::string& out, std::string_view text) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    for (const char ch : text) {
        // Unsigned, so that the shift below stays within kHex: 0xC3 gives "%C3", where a negative
        // char would index outside it.
        const auto byte = static_cast<unsigned char>(ch);
        if (is_unreserved(byte) || byte == '/') {
            out += ch;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
}

} // namespace

std::string path_uri_reference(std::string_view path) {
    std::string text = lossy_utf8(path);
    std::string_view rest = text;
    while (rest.starts_with("./")) rest.remove_prefix(2);
    std::string out;
    out.reserve(rest.size());
    append_encoded(out, rest);
    return out;
}

std::string file_uri(std::string_view path) {
    std::string out = "file://";
    append_encoded(out, lossy_utf8(path));
    return out;
}

std::string directory_file_uri(std::string_view directory) {
    std::string out = file_uri(directory);
    if (!out.ends_with('/')) out += '/';
    return out;
}

} // namespace kel::output
