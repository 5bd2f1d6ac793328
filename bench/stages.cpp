// Where the time of a lint run goes: times each stage of `kel --select ALL`
// over a tree of Python files in one process (reading, tokenizing, parsing,
// the indexes the rules share, each rule, the rest of the pipeline, keeping
// the findings, building the report) and prints one table.
//
// Usage: kel_stages PATH... [--repeat N]
//
// Each stage is timed around its own call, file by file, and summed over the
// corpus; with --repeat N the whole pass runs N times and the fastest pass of
// each stage is shown. Parsing is shown without its tokenizing (the parser
// tokenizes again; that second tokenizing is subtracted), and "pipeline
// rest" is the full check minus the parse, the shared indexes and the rules:
// suppression comments, concatenation and filtering.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/discovery.h"
#include "core/file_io.h"
#include "core/report.h"
#include "python/catalogue.h"
#include "python/linter.h"
#include "python/rules/context.h"
#include "python/rules/registry.h"
#include "python/rules/util/ordering.h"
#include "python/syntax/line_map.h"
#include "python/syntax/parser.h"
#include "python/syntax/tokenizer.h"
#include "python/syntax/visitor.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Stage {
    const char* name;
    double seconds = 0;  // this pass
    double best = std::numeric_limits<double>::infinity();
    std::size_t findings = 0;
};

class Stages {
public:
    std::size_t add(const char* name) {
        stages_.push_back(Stage{name});
        return stages_.size() - 1;
    }

    // Runs `body`, adds its time to stage `index` and returns its result.
    template <class Body>
    auto time(std::size_t index, Body&& body) {
        const auto start = Clock::now();
        auto result = body();
        stages_[index].seconds += std::chrono::duration<double>(Clock::now() - start).count();
        return result;
    }

    Stage& operator[](std::size_t index) { return stages_[index]; }
    std::vector<Stage>& all() { return stages_; }

    void end_pass() {
        for (Stage& stage : stages_) {
            stage.best = std::min(stage.best, stage.seconds);
            stage.seconds = 0;
        }
    }

private:
    std::vector<Stage> stages_;
};

using kel::Violations;

// The standard walk with no rule in it: what one tree walk costs.
class BareWalk final : public kel::py::Visitor {};

Violations bare_walk(std::string_view, const kel::py::ParseResult& parse, std::string_view) {
    BareWalk walk;
    walk.visit_module(parse.module);
    return {};
}

// The peak resident size of this process image. The kernel's rusage
// figure carries the high-water mark of the process that ran this one
// across exec (a large benchmark driver, say); VmHWM is this image's own.
double peak_rss_mib() {
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        double kib = -1;
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atof(line + 6);
        }
        std::fclose(status);
        if (kib >= 0) return kib / 1024.0;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> paths;
    int repeat = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else {
            paths.emplace_back(arg);
        }
    }
    if (paths.empty()) {
        std::fprintf(stderr, "usage: kel_stages PATH... [--repeat N]\n");
        return 2;
    }
    auto files = kel::collect_source_files(paths, kel::py::source_extensions());
    if (!files) {
        std::fprintf(stderr, "%s\n", files.error().message().c_str());
        return 1;
    }

    Stages stages;
    const std::size_t read_stage = stages.add("read files");
    const std::size_t tokenize_stage = stages.add("tokenize");
    const std::size_t parse_stage = stages.add("parse (without its tokenizing)");
    const std::size_t line_map_stage = stages.add("line index (shared by the rules)");
    const std::size_t walk_index_stage = stages.add("walk index (shared by the rules)");
    std::vector<std::size_t> rule_stages;
    // Rules that share a pass (the blank-line rules, the token rules) show
    // its time under the first of them.
    std::vector<std::string> rule_names;
    for (const kel::rules::RuleDescriptor* rule : kel::rules::all_rules()) {
        rule_names.push_back(std::string(rule->code) + " " + std::string(rule->title));
    }
    for (const std::string& name : rule_names) rule_stages.push_back(stages.add(name.c_str()));
    const std::size_t walk_stage = stages.add("(one bare tree walk, for scale; not in the total)");
    const std::size_t check_stage = stages.add("whole check (check_source_extended)");
    const std::size_t keep_stage = stages.add("keep findings and excerpt lines (report)");
    const std::size_t report_stage = stages.add("build and write the report");

    std::size_t bytes = 0;
    std::size_t report_bytes = 0;
    std::size_t kept = 0;
    const kel::py::FileSettings settings;
    // Each file is checked in the buffers the files before it left, as in a run.
    kel::py::PythonCheckState check_state;
    kel::rules::RuleBuffers rule_buffers;
    for (int pass = 0; pass < repeat; ++pass) {
        bytes = 0;
        kel::ReportBuilder report;
        std::string buffer;
        for (const std::string& path : *files) {
            auto text = stages.time(read_stage, [&] { return kel::read_text_file_into(path, buffer); });
            if (!text) continue;
            bytes += text->size();
            const std::string_view source = *text;
            stages.time(tokenize_stage, [&] { return kel::py::tokenize(source).tokens.size(); });
            const kel::py::ParseResult parse = stages.time(parse_stage, [&] { return kel::py::parse_module(source); });
            if (parse.ok()) {
                // The check shares one line index and one listing of the
                // walk among its rules; they are timed on their own.
                kel::rules::RuleContext context(path, source, parse, settings, &rule_buffers);
                stages.time(line_map_stage, [&] { return context.lines().line_count(); });
                stages.time(walk_index_stage, [&] { return context.walk().size(); });
                const auto registry = kel::rules::all_rules();
                for (std::size_t i = 0; i < registry.size(); ++i) {
                    const Violations found =
                        stages.time(rule_stages[i], [&] { return registry[i]->check(context); });
                    if (pass == 0) stages[rule_stages[i]].findings += found.size();
                }
                stages.time(walk_stage, [&] { return bare_walk(path, parse, source); });
                auto checked = stages.time(check_stage, [&] {
                    return kel::py::check_source_lists(path, source, settings, &check_state);
                });
                if (auto* found = std::get_if<kel::CheckedFile>(&checked)) {
                    stages.time(keep_stage, [&] {
                        report.add_file_lists(path, source, found->finding_lists, found->line_starts);
                        return 0;
                    });
                }
            }
        }
        // The report is written in pieces as kel writes it; here the
        // pieces are only counted.
        report_bytes = stages.time(report_stage, [&] {
            std::size_t written = 0;
            report.write(kel::py::rule_catalogue(), [&](std::string_view piece) { written += piece.size(); });
            return written;
        });
        kept = report.size();
        stages.end_pass();
    }

    std::vector<Stage>& all = stages.all();
    all[parse_stage].best = std::max(0.0, all[parse_stage].best - all[tokenize_stage].best);
    double rules = 0;
    for (const std::size_t index : rule_stages) rules += all[index].best;
    // The whole check holds the parse and the rules; what is left of it is
    // the rest of the pipeline.
    all[check_stage].best =
        std::max(0.0, all[check_stage].best - rules - all[parse_stage].best - all[tokenize_stage].best -
                          all[line_map_stage].best - all[walk_index_stage].best);
    all[check_stage].name = "pipeline rest (suppressions, filter)";
    double total = 0;
    for (const Stage& stage : all) total += stage.best;
    total -= all[walk_stage].best;

    std::printf("%zu files, %.1f MB, %zu findings, report %.1f MB, peak RSS %.1f MiB (this tool keeps more than kel)\n\n",
                files->size(), static_cast<double>(bytes) / 1e6, kept, static_cast<double>(report_bytes) / 1e6,
                peak_rss_mib());
    std::printf("| stage | time (ms) | share | MB/s | findings |\n|---|---|---|---|---|\n");
    for (const Stage& stage : all) {
        if (&stage == &all[walk_stage]) {
            std::printf("| %s | %.2f | | %.0f | |\n", stage.name, stage.best * 1e3,
                        static_cast<double>(bytes) / 1e6 / std::max(stage.best, 1e-9));
            continue;
        }
        // A stage found by subtraction may come out at nothing: it has no
        // throughput to show.
        char throughput[32] = "";
        if (stage.best > 0) {
            std::snprintf(throughput, sizeof throughput, "%.0f", static_cast<double>(bytes) / 1e6 / stage.best);
        }
        std::printf("| %s | %.2f | %.1f%% | %s | %s |\n", stage.name, stage.best * 1e3, 100.0 * stage.best / total,
                    throughput, stage.findings ? std::to_string(stage.findings).c_str() : "");
    }
    std::printf("| total | %.2f | 100%% | %.0f | %zu |\n", total * 1e3, static_cast<double>(bytes) / 1e6 / total, kept);
    return 0;
}
