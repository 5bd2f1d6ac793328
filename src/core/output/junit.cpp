// `--output-format junit`: JUnit XML, a test suite per file with findings
// and a failing test case per finding, for CI systems that show test
// results. The XML is written (and escaped) by pugixml.

#include <fmt/format.h>
#include <pugixml.hpp>

#include "core/output/chunked.h"
#include "core/output/output.h"
#include "core/text.h"

namespace kel::output {
namespace {

std::string message_text(const Violation& finding) {
    if (!finding.detail) return std::string(finding.message);
    return fmt::format("{}: `{}`", finding.message, *finding.detail);
}

// `text` (valid UTF-8) with each character that XML 1.0 cannot hold, not
// even as a character reference (the C0 controls but tab and the line
// breaks, U+FFFE and U+FFFF), replaced by U+FFFD.
std::string xml_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            out += "\xef\xbf\xbd";
        } else if (byte == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xBE || static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
            out += "\xef\xbf\xbd";
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

void set(pugi::xml_node node, const char* name, std::string_view value) {
    node.append_attribute(name).set_value(xml_text(value).c_str());
}

void set(pugi::xml_node node, const char* name, std::size_t value) {
    node.append_attribute(name).set_value(static_cast<unsigned long long>(value));
}

// What pugixml writes, appended to a text.
class AppendWriter final : public pugi::xml_writer {
public:
    explicit AppendWriter(std::string& out) : out_(out) {}
    void write(const void* data, std::size_t size) override { out_.append(static_cast<const char*>(data), size); }

private:
    std::string& out_;
};

constexpr const char* kIndent = "  ";
constexpr unsigned int kFlags = pugi::format_indent;

// `node` (an element with attributes and no children yet) as its opening
// tag, at `depth` levels of indent: what pugixml writes for it, less the
// closing of an empty element.
void append_opening(std::string& out, pugi::xml_node node, unsigned int depth) {
    AppendWriter writer(out);
    node.print(writer, kIndent, kFlags, pugi::encoding_utf8, depth);
    constexpr std::string_view kEmpty = " />\n";
    if (std::string_view(out).ends_with(kEmpty)) out.replace(out.size() - kEmpty.size(), kEmpty.size(), ">\n");
}

void set_suites(pugi::xml_node suites, std::size_t total) {
    set(suites, "name", std::string_view("kel"));
    set(suites, "tests", total);
    set(suites, "failures", total);
    set(suites, "errors", std::size_t{0});
}

} // namespace

// The document is written piece by piece, each piece printed by pugixml at
// the depth it has in the whole document: the declaration and the opening
// of the suites, then each suite's opening tag, its test cases one by one
// and its closing tag. An empty run is one document.
void stream_junit(std::span<const FileFindings> files, const OutputContext& context, const TextSink& sink) {
    std::size_t total = 0;
    for (const FileFindings& file : files) total += file.findings.size();
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    set_suites(document.append_child("testsuites"), total);
    ChunkedText out(sink);
    if (total == 0) {
        AppendWriter writer(out.text());
        document.save(writer, kIndent, kFlags, pugi::encoding_utf8);
        out.finish();
        return;
    }
    {
        AppendWriter writer(out.text());
        declaration.print(writer, kIndent, kFlags, pugi::encoding_utf8, 0);
        append_opening(out.text(), document.child("testsuites"), 0);
    }

    pugi::xml_document scratch;
    for (const FileFindings& file : files) {
        if (file.findings.empty()) continue;
        const std::string path = lossy_utf8(file.path);
        scratch.remove_children();
        pugi::xml_node suite = scratch.append_child("testsuite");
        set(suite, "name", path);
        set(suite, "tests", file.findings.size());
        set(suite, "failures", file.findings.size());
        set(suite, "errors", std::size_t{0});
        set(suite, "skipped", std::size_t{0});
        append_opening(out.text(), suite, 1);
        for (const Violation finding : file.findings) {
            scratch.remove_children();
            pugi::xml_node test = scratch.append_child("testcase");
            set(test, "name", fmt::format("{} at {}:{}", finding.code, finding.line, finding.column));
            set(test, "classname", path);
            set(test, "file", path);
            set(test, "line", finding.line);
            pugi::xml_node failure = test.append_child("failure");
            const std::string message = message_text(finding);
            set(failure, "message", message);
            set(failure, "type", finding.code);
            std::string body = fmt::format("{}:{}:{}: {} {}", path, finding.line, finding.column, finding.code, message);
            if (const RuleInfo* rule = find_rule_info(context.rules, finding.code)) {
                body += fmt::format("\nFix: {}.", rule->fix_hint);
            }
            failure.append_child(pugi::node_pcdata).set_value(xml_text(body).c_str());
            AppendWriter writer(out.text());
            test.print(writer, kIndent, kFlags, pugi::encoding_utf8, 2);
            out.piece_done();
        }
        out += kIndent;
        out += "</testsuite>\n";
    }
    out += "</testsuites>\n";
    out.finish();
}

std::string write_junit(std::span<const FileFindings> files, const OutputContext& context) {
    return collected(&stream_junit, files, context);
}

} // namespace kel::output
