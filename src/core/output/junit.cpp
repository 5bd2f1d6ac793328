// `--output-format junit`: JUnit XML, a test suite per file with findings
// and a failing test case per finding, for CI systems that show test
// results. The XML is written (and escaped) by pugixml.
#include <sstream>

#include <fmt/format.h>
#include <pugixml.hpp>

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

} // namespace

std::string write_junit(std::span<const FileFindings> files, const OutputContext& context) {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");

    std::size_t total = 0;
    for (const FileFindings& file : files) total += file.findings.size();
    pugi::xml_node suites = document.append_child("testsuites");
    set(suites, "name", std::string_view("kel"));
    set(suites, "tests", total);
    set(suites, "failures", total);
    set(suites, "errors", std::size_t{0});

    for (const FileFindings& file : files) {
        if (file.findings.empty()) continue;
        const std::string path = lossy_utf8(file.path);
        pugi::xml_node suite = suites.append_child("testsuite");
        set(suite, "name", path);
        set(suite, "tests", file.findings.size());
        set(suite, "failures", file.findings.size());
        set(suite, "errors", std::size_t{0});
        set(suite, "skipped", std::size_t{0});
        for (const Violation& finding : file.findings) {
            pugi::xml_node test = suite.append_child("testcase");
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
        }
    }

    std::ostringstream out;
    document.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return std::move(out).str();
}

} // namespace kel::output
