// `--output-format full`, the default: the report of ReportBuilder, written
// as it is built; in colour, its codes, hints and carets marked.
#include <algorithm>

#include "core/output/output.h"
#include "core/output/style.h"

namespace kel::output {
namespace {

// The report with its parts coloured: each group's code, its "Fix:" hint,
// the carets under the findings and the closing count.
std::string coloured_report(std::string_view report) {
    const Style style(true);
    std::string out;
    out.reserve(report.size() + report.size() / 8);
    // Fix hints and carets are looked for only between a group header and the closing count, so
    // lookalikes before the first group stay plain.
    bool in_groups = false;
    std::size_t pos = 0;
    while (pos < report.size()) {
        std::size_t end = report.find('\n', pos);
        if (end == std::string_view::npos) end = report.size();
        const std::string_view line = report.substr(pos, end - pos);
        const std::size_t dash = line.find(" - ");
        // Only capitals and digits may stand before the first " - ": "AB12 - text" has dash 4 and
        // gets its first four characters coloured, while "Ab - text" fails on the "b". The test
        // for dash > 0 is needed because all_of is true for an empty range.
        const bool group_header =
            dash != std::string_view::npos && dash > 0 &&
            std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(dash),
                        [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'); });
        if (group_header) {
            in_groups = true;
            out += style.code(line.substr(0, dash));
            out += line.substr(dash);
        } else if (in_groups && line.starts_with("  Fix: ")) {
            out += "  ";
            out += style.hint(line.substr(2));
        } else if (in_groups && line.starts_with("    ") && line.ends_with('^') &&
                   std::all_of(line.begin(), line.end() - 1, [](char ch) { return ch == ' ' || ch == '\t'; })) {
            // Everything before the final '^' is spaces or tabs here, so a source line such as "
            // a ^" is not taken for a caret line.
            out += line.substr(0, line.size() - 1);
            out += style.caret("^");
        } else if (line.starts_with("Found ") && line.ends_with(" violations")) {
            in_groups = false;
            out += style.bold(line);
        } else {
            out += line;
        }
        // A last line without a newline has end at report.size(): none is added, and the next pos
        // lies past the end, which stops the loop.
        if (end < report.size()) out += '\n';
        pos = end + 1;
    }
    return out;
}

class FullCollector final : public OutputCollector {
public:
    explicit FullCollector(const OutputContext& context) : context_(context) {}

    void add_file(std::string_view path, std::string_view text, std::span<Violations> finding_lists,
                  std::span<const std::uint32_t> line_starts) override {
        report_.add_file_lists(path, text, finding_lists, line_starts);
    }
    std::size_t count() const override { return report_.size(); }
    void write(const TextSink& sink) const override {
        // With no findings the sink is not called at all.
        if (report_.empty()) return;
        if (!context_.color) return report_.write(context_.rules, sink);
        // Colouring works on the finished text, so this path holds the whole report in memory,
        // unlike the plain one above.
        sink(coloured_report(report_.build(context_.rules)));
    }

private:
    OutputContext context_;
    ReportBuilder report_;
};

} // namespace

std::unique_ptr<OutputCollector> make_full_collector(const OutputContext& context) {
    return std::make_unique<FullCollector>(context);
}

} // namespace kel::output
