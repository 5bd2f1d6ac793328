#include "python/rules/context.h"

#include <tuple>

#include "python/rules/util/ordering.h"

namespace kel::rules {

const FileSettings RuleContext::kDefaultSettings{};

RuleContext::RuleContext(std::string_view path, std::string_view source, const py::ParseResult& parse,
                         const FileSettings& settings, RuleBuffers* buffers)
    : path_(path), source_(source), module_(parse.module), parse_(&parse), tokens_(&parse.tokens), settings_(settings),
      buffers_(buffers) {}

RuleContext::RuleContext(std::string_view path, std::string_view source, const py::ParseResult& parse)
    : RuleContext(path, source, parse, kDefaultSettings) {}

RuleContext::RuleContext(std::string_view path, std::string_view source, const py::Module& module)
    : path_(path), source_(source), module_(module), parse_(nullptr), tokens_(nullptr), settings_(kDefaultSettings),
      buffers_(nullptr) {}

RuleContext::~RuleContext() = default;

RuleBuffers& RuleContext::own_buffers() {
    if (!own_buffers_) own_buffers_ = std::make_unique<RuleBuffers>();
    return *own_buffers_;
}

void RuleContext::release_tree() {
    this_check_.reset();
    ordered_scopes_.reset();
    walk_.reset();
}

Violations PendingFindings::resolve(std::string_view path, std::string_view source, const py::LineMap& lines) && {
    Violations out;
    out.reserve(entries_.size());
    std::size_t detail_begin = 0;
    entries_.for_each([&](const Entry& entry) {
        const auto [line, column] = lines.position_of(entry.start, source);
        // Most nodes end on the line they start on: their end is the start's
        // column plus their characters, without a second search.
        std::size_t end_line = line;
        std::size_t end_column = column;
        std::size_t characters = 0;
        bool one_line = true;
        for (py::Offset at = entry.start; at < entry.end; ++at) {
            const auto byte = static_cast<unsigned char>(source[at]);
            if (byte == '\n' || byte == '\r') {
                one_line = false;
                break;
            }
            characters += (byte & 0xC0) != 0x80 ? 1 : 0;
        }
        if (one_line) {
            end_column += characters;
        } else {
            std::tie(end_line, end_column) = lines.position_of(entry.end, source);
        }
        const Text& text = texts_[entry.text];
        std::optional<std::string> detail;
        if (entry.detail_size != kNoDetail) {
            detail.emplace(details_, detail_begin, entry.detail_size);
            detail_begin += entry.detail_size;
        }
        out.push_back(Violation{.path = path, .detail = std::move(detail), .code = text.code,
                                .message = text.message, .line = to_position(line), .column = to_position(column),
                                .end_line = to_position(end_line), .end_column = to_position(end_column),
                                .edits = {}});
    });
    *this = PendingFindings{};
    return out;
}

const OrderedScopes& RuleContext::ordered_scopes() {
    if (!ordered_scopes_) ordered_scopes_ = std::make_unique<OrderedScopes>(walk());
    return *ordered_scopes_;
}

} // namespace kel::rules
