// `--output-format json` and `json-lines`.
#include "core/output/json.h"

#include <charconv>

#include "core/output/chunked.h"
#include "core/output/output.h"
#include "core/text.h"

namespace kel::output {
namespace {

// Renders findings as JSON, either as a Json object or as text appended straight to a buffer with
// the same fields. The text route keeps the escaped pieces that repeat between findings, namely
// those of the rule and of the path, and formats only the rest anew. Both streaming formats share
// one loop that fills a buffer and empties it into the sink when large; each caller supplies the
// separators and sends whatever remains at the end.
Json edit_json(const TextEdit& edit) {
    Json object = Json::object();
    object["start_line"] = edit.start_line;
    object["start_column"] = edit.start_column;
    object["end_line"] = edit.end_line;
    object["end_column"] = edit.end_column;
    object["start_offset"] = edit.start;
    object["end_offset"] = edit.end;
    object["replacement"] = edit.replacement;
    return object;
}

std::string json_string(std::string_view text) { return dump_json(Json(text)); }

void append_number(std::string& out, std::size_t value) {
    // A 64-bit value has at most 20 decimal digits, so the conversion always fits and its error
    // can be ignored.
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    (void)error;
    out.append(digits, end);
}

} // namespace

// Entries match by the address and length of code and message, not by their characters: equal text
// stored elsewhere merely adds another entry. The hint is not compared, so a code and message pair
// must always come with the same rule.
const FindingJsonWriter::Rule& FindingJsonWriter::rule_texts(const Violation& finding, const RuleInfo* rule) {
    const auto same = [&](const Rule& texts) {
        return texts.code.data() == finding.code.data() && texts.code.size() == finding.code.size() &&
               texts.message.data() == finding.message.data() && texts.message.size() == finding.message.size();
    };
    // A finding of the same rule as the one before skips the scan; the bounds check covers the
    // empty list.
    if (last_rule_ < rules_.size() && same(rules_[last_rule_])) return rules_[last_rule_];
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        if (same(rules_[i])) return rules_[last_rule_ = i];
    }
    Rule texts{finding.code, finding.message, {}, {}, {}};
    // The three pieces are cut where the varying values go: head stops before the detail, hint
    // before the edits, and docs closes the object. They are not valid JSON on their own, so a
    // change here must keep step with append.
    texts.head = "{\"code\":" + json_string(finding.code) + ",\"message\":" + json_string(finding.message) + ",\"detail\":";
    texts.hint = ",\"fix_hint\":" + (rule != nullptr ? json_string(rule->fix_hint) : std::string("null")) + ",\"fix\":";
    texts.docs = ",\"docs\":" + json_string("kel docs " + std::string(finding.code)) + "}";
    rules_.push_back(std::move(texts));
    last_rule_ = rules_.size() - 1;
    return rules_.back();
}

void FindingJsonWriter::append(std::string& out, const Violation& finding, std::string_view path,
                               const RuleInfo* rule) {
    const Rule& texts = rule_texts(finding, rule);
    // The flag tells "no path yet" from an empty path; without it a first finding with an empty
    // path would match the empty path_ and lose its "path" and "line" keys.
    if (!has_path_ || path != path_) {
        path_.assign(path);
        escaped_path_ = ",\"path\":" + json_string(lossy_utf8(path)) + ",\"line\":";
        has_path_ = true;
    }
    out += texts.head;
    if (finding.detail) {
        out += json_string(*finding.detail);
    } else {
        out += "null";
    }
    out += escaped_path_;
    append_number(out, finding.line);
    out += ",\"column\":";
    append_number(out, finding.column);
    out += ",\"end_line\":";
    append_number(out, end_line_of(finding));
    out += ",\"end_column\":";
    append_number(out, end_column_of(finding));
    out += texts.hint;
    if (finding.edits.empty()) {
        out += "null";
    } else {
        Json edits = Json::array();
        for (const TextEdit& edit : finding.edits) edits.push_back(edit_json(edit));
        out += dump_json(edits);
    }
    out += texts.docs;
}

Json finding_json(const Violation& finding, std::string_view path, const RuleInfo* rule) {
    Json object = Json::object();
    object["code"] = finding.code;
    object["message"] = finding.message;
    object["detail"] = finding.detail ? Json(*finding.detail) : Json(nullptr);
    object["path"] = lossy_utf8(path);
    object["line"] = finding.line;
    object["column"] = finding.column;
    object["end_line"] = end_line_of(finding);
    object["end_column"] = end_column_of(finding);
    object["fix_hint"] = rule != nullptr ? Json(rule->fix_hint) : Json(nullptr);
    if (finding.edits.empty()) {
        object["fix"] = nullptr;
    } else {
        Json edits = Json::array();
        for (const TextEdit& edit : finding.edits) edits.push_back(edit_json(edit));
        object["fix"] = std::move(edits);
    }
    object["docs"] = "kel docs " + std::string(finding.code);
    return object;
}

// An indent of -1 puts the value on one line, which the one-finding-a-line formats rely on.
// Invalid UTF-8 is replaced instead of making dump throw.
std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dump_json_indented(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Past this size the text written so far goes to the sink.
constexpr std::size_t kChunk = std::size_t{1} << 18;

// The findings in report order, one JSON object a line, each line between
// `before` and `after` (the last one's `after` replaced by `last_after`).
void stream_findings(std::span<const FileFindings> files, const OutputContext& context, std::string_view before,
                     std::string_view after, std::string_view last_after, std::string& out, const TextSink& sink) {
    const std::vector<FindingRef> refs = in_report_order(files);
    FindingJsonWriter writer;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const Violation finding = refs[i].finding();
        out += before;
        writer.append(out, finding, refs[i].file->path, find_rule_info(context.rules, finding.code));
        out += i + 1 < refs.size() ? after : last_after;
        // Checked after a whole finding, so the buffer can pass kChunk by one finding's length.
        // What is left below the limit stays in `out` for the caller to send.
        if (out.size() >= kChunk) {
            sink(out);
            out.clear();
        }
    }
}

} // namespace

void stream_json(std::span<const FileFindings> files, const OutputContext& context, const TextSink& sink) {
    std::size_t total = 0;
    for (const FileFindings& file : files) total += file.findings.size();
    // Without this case an empty run would print the brackets on two lines.
    if (total == 0) {
        sink("[]\n");
        return;
    }
    // One finding a line inside the array: easy to read and to diff, and
    // still one JSON document.
    std::string out = "[\n";
    out.reserve(kChunk + 4096);
    stream_findings(files, context, "  ", ",\n", "\n", out, sink);
    out += "]\n";
    sink(out);
}

void stream_json_lines(std::span<const FileFindings> files, const OutputContext& context, const TextSink& sink) {
    std::string out;
    out.reserve(kChunk + 4096);
    stream_findings(files, context, "", "\n", "\n", out, sink);
    // The buffer is empty when there were no findings, or when the last one triggered a flush.
    if (!out.empty()) sink(out);
}

std::string write_json(std::span<const FileFindings> files, const OutputContext& context) {
    return collected(&stream_json, files, context);
}

std::string write_json_lines(std::span<const FileFindings> files, const OutputContext& context) {
    return collected(&stream_json_lines, files, context);
}

} // namespace kel::output
