#include "python/rules/context.h"

#include <utility>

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

namespace {

// Where the range [start, end) of `source` ends, its start being at 1-based
// `line` and `column` (as `lines` gives them): a range that stays on its
// line ends at its start's column plus its characters, without a second
// search; one that reaches a line break is looked up. A range ending just
// after the "\r" of a "\r\n" reaches its line's break too.
std::pair<std::size_t, std::size_t> end_of_range(py::Offset start, py::Offset end, std::size_t line,
                                                 std::size_t column, std::string_view source,
                                                 const py::LineMap& lines) {
    if (end <= start) return {line, column};
    // No "\n" or lone "\r" lies before the next line's start; the last line
    // holds none at all.
    const bool last_line = line >= lines.line_count();
    const bool before_break = last_line || end < lines.start_of_line(line + 1, source);
    if (before_break && source[end - 1] != '\r') {
        return {line, column + py::count_characters(source.substr(start, end - start))};
    }
    return lines.position_of(end, source);
}

} // namespace

Violations PendingFindings::resolve(std::string_view path, std::string_view source, const py::LineMap& lines) && {
    Violations out;
    out.reserve(entries_.size());
    std::size_t detail_begin = 0;
    entries_.for_each([&](const Entry& entry) {
        const auto [line, column] = lines.position_of(entry.start, source);
        const auto [end_line, end_column] = end_of_range(entry.start, entry.end, line, column, source, lines);
        const Text& text = texts_[entry.text];
        Violation& finding = out.emplace_back();
        finding.path = path;
        if (entry.detail_size != kNoDetail) {
            finding.detail.emplace(details_, detail_begin, entry.detail_size);
            detail_begin += entry.detail_size;
        }
        finding.code = text.code;
        finding.message = text.message;
        finding.line = to_position(line);
        finding.column = to_position(column);
        finding.end_line = to_position(end_line);
        finding.end_column = to_position(end_column);
    });
    *this = PendingFindings{};
    return out;
}

const OrderedScopes& RuleContext::ordered_scopes() {
    if (!ordered_scopes_) ordered_scopes_ = std::make_unique<OrderedScopes>(walk());
    return *ordered_scopes_;
}

} // namespace kel::rules
