// The output formats over one small fixture: golden files for the bytes,
// and the properties that consumers rely on checked on the parsed output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "core/output/json.h"
#include "core/output/output.h"

namespace kel::output {
namespace {

// The rows are in code order, and KELX99, which the fixture also reports, is left out on purpose
// of the lookup: a finding with that code has no row here. The count of three is what the SARIF
// check on an empty run expects, so a new row changes that test and the golden files.
const RuleInfo kRules[] = {
    {"KELD04", "# KELD04 - No tuple returns\n\nA page.\n", "Return a frozen dataclass or NamedTuple",
     "A function returns a tuple of values instead of a named type.", "Tuples name values by position.",
     "No tuple returns", false, false},
    {"KELF01", "# KELF01 - Blank line after a block\n", "Add a blank line after the block, or run `kel --fix`",
     "A statement follows an indented block with no blank line.", "A blank line marks the end of a branch.",
     "Blank line after a block", true, true},
    {"KELN03", "# KELN03 - No single-character names\n", "Give it a descriptive name",
     "A variable is named with a single character.", "A letter carries no meaning.", "No single-character names",
     true, false},
};

OutputContext context() { return OutputContext{kRules, "0.1.22", "/work/project", false}; }

// Builds one finding from its position and text. Leaving out `detail` gives no detail at all,
// which differs from an empty one, and leaving the end at 0 marks it as unknown. JSON, for one,
// then reports the start as the end.
Violation finding(std::string_view code, std::string_view message, std::size_t line, std::size_t column,
                  std::optional<std::string> detail = std::nullopt, std::size_t end_line = 0,
                  std::size_t end_column = 0) {
    Violation violation;
    violation.detail = std::move(detail);
    violation.code = code;
    violation.message = message;
    violation.line = line;
    violation.column = column;
    violation.end_line = end_line;
    violation.end_column = end_column;
    return violation;
}

// Two files: one whose path has a space, a quote and a non-ASCII letter,
// one beside it; findings of three catalogue rules and one unknown code,
// a fix, a detail full of characters that every format escapes, a finding
// at column 0 and one without a known end; every line moved down by
// `moved` lines.
std::vector<FileFindings> fixture(std::size_t moved = 0) {
    Violations first;
    // The findings are added out of line order (4, 2, 3, 1), so a writer that kept collection
    // order or sorted by line alone would not give the report order that the tests expect.
    Violation blank = finding("KELF01", "Missing blank line after block", 4, 1, std::nullopt, 4, 6);
    // Start and end of the edit are the same, so it replaces nothing and inserts a newline at 4:1.
    // It is the only edit in the fixture, and `moved` does not shift it.
    blank.edits.push_back(TextEdit{31, 31, 4, 1, 4, 1, "\n"});
    first.push_back(std::move(blank));
    first.push_back(finding("KELN03", "Single-character name", 2, 5, "x", 2, 6));
    // The detail mixes what the formats must escape: percent, angle brackets, ampersand, both
    // quotes, a newline and a control character.
    first.push_back(finding("KELD04", "Function returns a tuple", 3, 12, "100%, <a> & \"b\": 'c'\n\x01", 3, 20));
    first.push_back(finding("KELN03", "Single-character name", 1, 1, "y"));
    Violations second;
    second.push_back(finding("KELX99", "Outside the catalogue", 7, 0));
    second.push_back(finding("KELN03", "Single-character name", 7, 1, "z", 7, 2));
    for (Violations* list : {&first, &second}) {
        for (Violation& violation : *list) {
            violation.line += static_cast<decltype(violation.line)>(moved);
            if (violation.end_line != 0) violation.end_line += static_cast<decltype(violation.end_line)>(moved);
        }
    }
    std::vector<FileFindings> files(2);
    // The hex escapes are the UTF-8 bytes of an accented e. Such an escape swallows every hex
    // digit after it, so it works here only because `t` and `.` are not hex digits.
    files[0].path = "dir with space/qu\"ote \xc3\xa9t\xc3\xa9.py";
    files[0].findings = std::move(first);
    const std::string_view lines0[] = {"    pass", "def f(x):", "    return 1, 2", "y = 1"};
    files[0].fingerprints = fingerprints_of(files[0].path, files[0].findings, lines0);
    files[1].path = "./src/b.py";
    files[1].findings = std::move(second);
    const std::string_view lines1[] = {"z = 1", "z = 1"};
    files[1].fingerprints = fingerprints_of(files[1].path, files[1].findings, lines1);
    return files;
}

using Writer = std::string (*)(std::span<const FileFindings>, const OutputContext&);

struct GoldenCase {
    const char* file;
    // The writers share one signature, so a single loop can run them over the same fixture.
    Writer writer;
};

// A new format needs a row here and a golden file of that name, which a run in update mode
// creates.
const GoldenCase kGoldenCases[] = {
    {"concise.txt", &write_concise},     {"json.json", &write_json},        {"json-lines.jsonl", &write_json_lines},
    {"sarif.json", &write_sarif},        {"github.txt", &write_github},     {"gitlab.json", &write_gitlab},
    {"junit.xml", &write_junit},         {"statistics.txt", &write_statistics},
};

// Reads in binary so that the comparison is on exact bytes, with no newline translation. A file
// that cannot be opened reads as an empty string, which shows up as a mismatch against any output
// that is not empty.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Set KEL_UPDATE_GOLDEN=1 to write the outputs as the new golden files,
// then review them as a diff.
TEST(OutputFormatsTest, EachFormatWritesItsGoldenFile) {
    const std::vector<FileFindings> files = fixture();
    // Only the presence of the variable counts, so an empty value or 0 also switches to writing.
    const bool update = std::getenv("KEL_UPDATE_GOLDEN") != nullptr;
    for (const GoldenCase& golden : kGoldenCases) {
        const std::string path = std::string(KEL_GOLDEN_DIR) + "/" + golden.file;
        const std::string actual = golden.writer(files, context());
        if (update) {
            // The temporary stream closes at the end of the statement, so the file is complete
            // before the next format. Nothing is compared in this mode.
            std::ofstream(path, std::ios::binary) << actual;
            continue;
        }
        EXPECT_EQ(actual, read_file(path)) << golden.file;
    }
}

// The line-based formats write nothing at all for an empty run, while JSON, GitLab, SARIF and
// JUnit must still give a document that a parser accepts.
TEST(OutputFormatsTest, EmptyRunsGiveEachFormatsEmptyForm) {
    const std::vector<FileFindings> none;
    EXPECT_EQ(write_concise(none, context()), "");
    EXPECT_EQ(write_json(none, context()), "[]\n");
    EXPECT_EQ(write_json_lines(none, context()), "");
    EXPECT_EQ(write_github(none, context()), "");
    EXPECT_EQ(write_gitlab(none, context()), "[]\n");
    EXPECT_EQ(write_statistics(none, context()), "");
    const auto sarif = nlohmann::json::parse(write_sarif(none, context()));
    EXPECT_TRUE(sarif["runs"][0]["results"].empty());
    // The rules come from the context and not from the findings, so all three are listed even when
    // there are no results.
    EXPECT_EQ(sarif["runs"][0]["tool"]["driver"]["rules"].size(), 3u);
    pugi::xml_document junit;
    ASSERT_TRUE(junit.load_string(write_junit(none, context()).c_str()));
    EXPECT_STREQ(junit.child("testsuites").attribute("tests").value(), "0");
}

TEST(OutputFormatsTest, JsonHoldsEveryFindingInReportOrderAndParsesBack) {
    const std::vector<FileFindings> files = fixture();
    const auto array = nlohmann::json::parse(write_json(files, context()));
    ASSERT_EQ(array.size(), 6u);
    std::vector<std::string> codes;
    for (const auto& object : array) codes.push_back(object["code"]);
    // The order is by code across files, not by file: the three KELN03 findings of both files
    // stand together, and the unknown KELX99 sorts by its code like the others.
    EXPECT_EQ(codes, (std::vector<std::string>{"KELD04", "KELF01", "KELN03", "KELN03", "KELN03", "KELX99"}));
    // Report order keeps collection order inside a group: file 1 line 2,
    // file 1 line 1, then file 2.
    EXPECT_EQ(array[2]["detail"], "x");
    EXPECT_EQ(array[3]["detail"], "y");
    EXPECT_EQ(array[4]["path"], "./src/b.py");
    // An unknown end reads as the start; an unknown code has no fix hint.
    EXPECT_EQ(array[3]["end_line"], 1);
    // This finding was built at 1:1 with its end left at 0, so the end is filled in from the start
    // as 1:1.
    EXPECT_EQ(array[3]["end_column"], 1);
    EXPECT_TRUE(array[5]["fix_hint"].is_null());
    EXPECT_EQ(array[1]["fix"][0]["replacement"], "\n");
    // A finding without edits has a null `fix`, not an empty list.
    EXPECT_TRUE(array[0]["fix"].is_null());
    EXPECT_EQ(array[0]["detail"], "100%, <a> & \"b\": 'c'\n\x01");
    // json-lines: the same objects, one a line.
    std::istringstream lines(write_json_lines(files, context()));
    std::string line;
    std::size_t index = 0;
    while (std::getline(lines, line)) EXPECT_EQ(nlohmann::json::parse(line), array[index++]);
    // The loop compares only the lines that exist, so this count is what catches output that stops
    // early.
    EXPECT_EQ(index, array.size());
}

TEST(OutputFormatsTest, PathsThatAreNotUtf8AreWrittenWithReplacementCharacters) {
    std::vector<FileFindings> files(1);
    files[0].path = "bad\xff.py";
    files[0].findings.push_back(finding("KELN03", "Single-character name", 1, 1, "x"));
    // The byte 0xff can never occur in UTF-8; it becomes U+FFFD, whose three bytes are EF BF BD.
    // SARIF writes the path as a URI, so there the same bytes appear percent-encoded.
    const std::string replaced = "bad\xef\xbf\xbd.py";
    EXPECT_EQ(nlohmann::json::parse(write_json(files, context()))[0]["path"], replaced);
    EXPECT_EQ(write_concise(files, context()), replaced + ":1:1: KELN03 Single-character name: `x`\n");
    EXPECT_NE(write_github(files, context()).find("file=" + replaced + ","), std::string::npos);
    EXPECT_NE(write_sarif(files, context()).find("bad%EF%BF%BD.py"), std::string::npos);
}

// Properties and message follow different rules. In the path the comma, colon and percent become
// %2C, %3A and %25, since comma and colon delimit properties. In the message only percent, CR and
// LF are escaped, and the detail's `:,` stays. The line break before the fix hint is itself
// written as %0A, which keeps the command on one line.
TEST(OutputFormatsTest, GithubEscapesMessagesAndProperties) {
    std::vector<FileFindings> files(1);
    files[0].path = "a,b:c%.py";
    files[0].findings.push_back(finding("KELN03", "Single-character name", 1, 1, "50%\r\n:,"));
    const std::string out = write_github(files, context());
    EXPECT_EQ(out, "::warning title=KELN03,file=a%2Cb%3Ac%25.py,line=1,col=1,endLine=1,endColumn=1::"
                   "Single-character name: `50%25%0D%0A:,`%0AFix: Give it a descriptive name.\n");
}

TEST(OutputFormatsTest, GitlabFingerprintsIgnoreWhereTheLineMovedButTellOccurrencesApart) {
    const std::vector<FileFindings> files = fixture();
    const auto before = nlohmann::json::parse(write_gitlab(files, context()));
    // Three lines inserted above everything: every finding moves down.
    const std::vector<FileFindings> moved = fixture(3);
    const auto after = nlohmann::json::parse(write_gitlab(moved, context()));
    ASSERT_EQ(before.size(), after.size());
    std::vector<std::string> prints;
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Comparing by index works because moving every finding by the same amount leaves the
        // report order unchanged.
        EXPECT_EQ(before[i]["fingerprint"], after[i]["fingerprint"]);
        EXPECT_EQ(after[i]["location"]["lines"]["begin"], before[i]["location"]["lines"]["begin"].get<int>() + 3);
        prints.push_back(before[i]["fingerprint"]);
    }
    std::sort(prints.begin(), prints.end());
    // `std::unique` only finds neighbours that are equal, which is why the list is sorted first.
    EXPECT_EQ(std::unique(prints.begin(), prints.end()), prints.end()) << "two findings share a fingerprint";
    // Two findings alike in everything (same code, detail and line text)
    // differ by occurrence.
    const Violation same = finding("KELN03", "Single-character name", 1, 1, "z");
    EXPECT_NE(finding_fingerprint("a.py", same, "z = 1", 0), finding_fingerprint("a.py", same, "z = 1", 1));
    // Indentation is not part of the fingerprint, so indenting a line keeps its identity, while a
    // change in its text, as checked next, gives a new one.
    EXPECT_EQ(finding_fingerprint("a.py", same, "  z = 1", 0), finding_fingerprint("a.py", same, "z = 1", 0));
    EXPECT_NE(finding_fingerprint("a.py", same, "z = 2", 0), finding_fingerprint("a.py", same, "z = 1", 0));
}

// Through the collector, which keeps each line once and finds the lines
// itself when it is given no index: a line ends at "\n", "\r\n" or a lone
// "\r". Many findings on one long line, alike but in their detail (more
// than 256 of them) or alike in everything, get the fingerprints that the
// plain hash gives them.
TEST(OutputFormatsTest, GitlabFingerprintsOfManyFindingsOnOneLongLineAreThoseOfThePlainHash) {
    const std::string long_line = "    " + [] {
        std::string text;
        for (int i = 0; i < 400; ++i) text += "x=1;";
        return text;
    }();
    const std::string text = "p = 0\r" + long_line + "\n" + "q = 1\r\n";
    const std::string_view line_texts[] = {"", "p = 0", long_line, "q = 1", ""};
    Violations found;
    found.push_back(finding("KELN03", "Single-character name", 1, 1, "p"));
    for (int i = 0; i < 600; ++i) {
        found.push_back(finding("KELN03", "Single-character name", 2, 5, std::to_string(i) + "d"));
    }
    // These three are alike in code, detail and line text, so they get occurrences 0, 1 and 2.
    for (int i = 0; i < 3; ++i) found.push_back(finding("KELN03", "Single-character name", 2, 5, "x"));
    found.push_back(finding("KELD04", "Function returns a tuple", 2, 5));
    found.push_back(finding("KELN03", "Single-character name", 3, 1, "q"));
    found.push_back(finding("KELN03", "Single-character name", 4, 1, "q"));
    found.push_back(finding("KELX99", "Outside the catalogue", 9, 0));

    std::vector<std::string> expected;
    for (std::size_t i = 0; i < found.size(); ++i) {
        std::size_t occurrence = 0;
        for (std::size_t j = 0; j < i; ++j) {
            occurrence += found[j].code == found[i].code && found[j].detail == found[i].detail &&
                          line_texts[std::min<std::size_t>(found[j].line, 4)] == line_texts[std::min<std::size_t>(found[i].line, 4)];
        }
        expected.push_back(
            finding_fingerprint("src/a.py", found[i], line_texts[std::min<std::size_t>(found[i].line, 4)], occurrence));
    }
    const std::unique_ptr<OutputCollector> collector = make_collector(Format::Gitlab, false, context());
    // The expected values must be computed before this, as `found` is moved from here.
    std::vector<Violations> lists{std::move(found)};
    // The path has a leading `./` that the expected hashes lack, so the collector has to drop it
    // before hashing.
    collector->add_file("./src/a.py", text, lists, {});
    std::string out;
    // The output arrives in pieces that need not be valid JSON by themselves, so they are joined
    // before parsing.
    collector->write([&out](std::string_view piece) { out += piece; });
    std::vector<std::string> prints;
    for (const auto& issue : nlohmann::json::parse(out)) prints.push_back(issue["fingerprint"]);
    std::sort(prints.begin(), prints.end());
    // Expected values are in collection order and the output in report order; sorting both
    // compares the sets with their repeats.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(prints, expected);
}

TEST(OutputFormatsTest, JunitIsWellFormedWithASuitePerFileAndAFailurePerFinding) {
    const std::vector<FileFindings> files = fixture();
    pugi::xml_document document;
    const std::string xml = write_junit(files, context());
    ASSERT_TRUE(document.load_string(xml.c_str())) << xml;
    const pugi::xml_node suites = document.child("testsuites");
    EXPECT_STREQ(suites.attribute("failures").value(), "6");
    std::vector<std::string> names;
    for (const pugi::xml_node suite : suites.children("testsuite")) names.push_back(suite.attribute("name").value());
    // Suite names keep the path as given, `./` included.
    EXPECT_EQ(names, (std::vector<std::string>{files[0].path, files[1].path}));
    // If no test case has this name, pugixml returns a null node whose attributes read as empty,
    // so the comparison below fails without a crash. The newline in the message comes back only if
    // it was written as a character reference, since the parser turns a raw one in an attribute
    // into a space.
    const pugi::xml_node third = suites.child("testsuite").find_child_by_attribute("testcase", "name", "KELD04 at 3:12");
    // The control character, which XML cannot hold, is replaced; everything
    // else comes back.
    EXPECT_STREQ(third.child("failure").attribute("message").value(),
                 "Function returns a tuple: `100%, <a> & \"b\": 'c'\n\xef\xbf\xbd`");
}

// What the formats keep of each finding reads back as it was: no detail
// apart from an empty one, edits, texts of several rules and the path.
TEST(OutputFormatsTest, KeptFindingsReadBackAsTheyWere) {
    Violations given;
    given.push_back(finding("KELN03", "Single-character name", 7, 3, "x", 7, 4));
    given.push_back(finding("KELD04", "Function returns a tuple", 1, 1, ""));
    given.push_back(finding("KELF01", "Missing blank line after block", 9, 1, std::nullopt, 9, 6));
    given.back().edits.push_back(TextEdit{31, 31, 9, 1, 9, 1, "\n"});
    // The line is the largest 32-bit value, and the detail is both long and not ASCII, to test the
    // limits of what is stored.
    given.push_back(finding("KELN03", "Single-character name", 4294967295u, 2, "\xc3\xa9t\xc3\xa9 and more than sixteen bytes"));
    for (Violation& violation : given) violation.path = "pkg/a.py";
    // The copy is the reference for every comparison below and must be taken before `given` is
    // moved into the kept findings.
    const Violations copy = given;
    const KeptFindings kept(std::move(given));
    ASSERT_EQ(kept.size(), copy.size());
    for (std::size_t i = 0; i < copy.size(); ++i) {
        const Violation back = kept[i];
        EXPECT_EQ(back.path, copy[i].path);
        EXPECT_EQ(back.code, copy[i].code);
        EXPECT_EQ(back.message, copy[i].message);
        EXPECT_EQ(back.detail, copy[i].detail) << i;
        EXPECT_EQ(kept.detail(i), copy[i].detail ? std::optional<std::string_view>(*copy[i].detail) : std::nullopt);
        EXPECT_EQ(std::vector<std::size_t>({back.line, back.column, back.end_line, back.end_column}),
                  std::vector<std::size_t>({copy[i].line, copy[i].column, copy[i].end_line, copy[i].end_column}));
        // This has to stop the test on a mismatch, because `front()` on an empty list is
        // undefined.
        ASSERT_EQ(back.edits.size(), copy[i].edits.size());
        if (!back.edits.empty()) {
            EXPECT_EQ(back.edits.front().replacement, copy[i].edits.front().replacement);
        }
    }
}

TEST(OutputFormatsTest, FormatNamesParse) {
    for (const std::string_view name : format_names()) EXPECT_TRUE(parse_format(name)) << name;
    EXPECT_EQ(parse_format("json-lines"), Format::JsonLines);
    // Names are matched by exact case.
    EXPECT_FALSE(parse_format("JSON"));
    EXPECT_FALSE(parse_format(""));
}

} // namespace
} // namespace kel::output

namespace kel::output {
namespace {

TEST(OutputFormatsTest, TheBulkJsonWriterWritesWhatFindingJsonDumps) {
    std::vector<FileFindings> files = fixture();
    files[1].findings.push_back(finding("KELN03", "Single-character name", 2, 1, "\xc3\xa9"));
    // One writer serves all seven findings, so anything it carried over from one finding to the
    // next would show as a difference.
    FindingJsonWriter writer;
    for (const FileFindings& file : files) {
        for (const Violation& violation : file.findings) {
            const RuleInfo* rule = find_rule_info(kRules, violation.code);
            std::string fast;
            writer.append(fast, violation, file.path, rule);
            // Compares the bytes and not the parsed values, so key order, spacing and escapes must
            // agree too.
            EXPECT_EQ(fast, dump_json(finding_json(violation, file.path, rule)));
        }
    }
}

} // namespace
} // namespace kel::output
