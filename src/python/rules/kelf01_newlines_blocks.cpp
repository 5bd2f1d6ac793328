#include "python/rules/kelf01_newlines_blocks.h"

#include <optional>
#include <vector>

#include "python/rules/kelf02_newlines_returns.h"
#include "python/rules/util/findings.h"
#include "python/rules/util/newlines.h"
#include "python/rules/util/text.h"
#include "python/rules/registry.h"

namespace kel::rules {
namespace {

constexpr std::string_view kCode = "KELF01";
constexpr std::string_view kAfterBlock = "Missing blank line after indented block";
constexpr std::string_view kBeforeClause = "Missing blank line before continuation clause";

class BlankAfterBlockChecker {
public:
    // With `returns`, the blank-line-before-return rule is checked in the
    // same walk, its findings kept apart.
    BlankAfterBlockChecker(std::string_view path, const py::Module& module, std::string_view source,
                           Violations* returns = nullptr)
        : path_(path), module_(module), source_(source), returns_(returns) {}

    Violations run() {
        visit_suite(module_.body);
        return std::move(findings_);
    }

private:
    void visit_suite(py::List<py::Stmt*> suite) {
        for (std::size_t p = 0; p < suite.size(); ++p) {
            const py::Stmt& stmt = *suite[p];
            if (p >= 1) {
                check_after_block(*suite[p - 1], stmt);
                if (returns_ != nullptr && stmt.kind == py::StmtKind::Return) check_return(*suite[p - 1], stmt);
            }
            if (stmt.kind == py::StmtKind::If || stmt.kind == py::StmtKind::Try) check_clauses(stmt);
            for_each_child_suite(stmt, [this](py::List<py::Stmt*> child) { visit_suite(child); });
        }
    }

    void check_after_block(const py::Stmt& previous, const py::Stmt& stmt) {
        if (!is_compound(previous) || is_single_line_guard(previous, lines())) return;
        const std::size_t line = lines().line_of(stmt.range.start);
        if (auto top = missing_blank_line(line, previous.range.end, module_, lines().texts())) {
            report(*top, kAfterBlock);
        }
    }

    void check_return(const py::Stmt& previous, const py::Stmt& ret) {
        if (const auto place = missing_blank_before_return(previous, ret, module_, lines())) {
            returns_->push_back(blank_before_return_finding(path_, place->first, place->second));
        }
    }

    void check_clauses(const py::Stmt& stmt) {
        continuation_clauses(stmt, lines(), clauses_);
        // `report` never touches clauses_, so iterating it here is safe.
        for (const ContinuationClause& clause : clauses_) {
            if (auto top = missing_blank_line(clause.line, clause.floor, module_, lines().texts())) {
                report(*top, kBeforeClause);
            }
        }
    }

    void report(std::size_t line, std::string_view message) {
        findings_.push_back(finding_at(path_, line, 1, kCode, message));
    }

    const SourceLines& lines() {
        if (!lines_) lines_.emplace(source_);
        return *lines_;
    }

    std::string_view path_;
    const py::Module& module_;
    std::string_view source_;
    std::optional<SourceLines> lines_;
    Violations* returns_;
    std::vector<ContinuationClause> clauses_;
    Violations findings_;
};

} // namespace

Violations check_blank_after_block(std::string_view path, const py::Module& module, std::string_view source) {
    return BlankAfterBlockChecker(path, module, source).run();
}

BlankLineFindings& RuleContext::blank_lines() {
    if (!blank_lines_) blank_lines_.emplace(check_blank_lines(path_, module_, source_));
    return *blank_lines_;
}

BlankLineFindings check_blank_lines(std::string_view path, const py::Module& module, std::string_view source) {
    BlankLineFindings findings;
    findings.after_block = BlankAfterBlockChecker(path, module, source, &findings.before_return).run();
    return findings;
}

} // namespace kel::rules

namespace kel::rules {
namespace {
constexpr std::string_view kMessages[] = {kAfterBlock, kBeforeClause};
} // namespace

extern constinit const RuleDescriptor kelf01_rule{
    .code = kCode,
    .title = "Missing blank line after an indented block",
    .summary = "A statement follows an indented block, or a continuation clause follows its block, with no blank line separating them.",
    .fix_hint = "Add a blank line after the indented block or before the continuation clause, or run `kel --fix`",
    .rationale = "A blank line marks where one branch of logic ends, so the block and the code around it do not read as one undifferentiated run.",
    .default_on = true,
    .fixable = true,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = [](RuleContext& context) -> Violations {
        return std::move(context.blank_lines().after_block);
    },
};

} // namespace kel::rules
