#include "python/rules/kelf02_newlines_returns.h"

#include <optional>

#include "python/rules/util/findings.h"
#include "python/rules/util/newlines.h"
#include "python/rules/util/text.h"
#include "python/rules/registry.h"

namespace kel::rules {
namespace {

constexpr std::string_view kCode = "KELF02";
constexpr std::string_view kMessage = "Missing blank line before return";

class BlankBeforeReturnChecker {
public:
    BlankBeforeReturnChecker(std::string_view path, const py::Module& module, std::string_view source)
        : path_(path), module_(module), source_(source) {}

    Violations run() {
        visit_suite(module_.body);
        return std::move(findings_);
    }

private:
    void visit_suite(py::List<py::Stmt*> suite) {
        for (std::size_t p = 0; p < suite.size(); ++p) {
            const py::Stmt& stmt = *suite[p];
            if (p >= 1 && stmt.kind == py::StmtKind::Return) check_return(*suite[p - 1], stmt);
            for_each_child_suite(stmt, [this](py::List<py::Stmt*> child) { visit_suite(child); });
        }
    }

    void check_return(const py::Stmt& previous, const py::Stmt& ret) {
        if (const auto place = missing_blank_before_return(previous, ret, module_, lines())) {
            findings_.push_back(blank_before_return_finding(path_, place->first, place->second));
        }
    }

    const SourceLines& lines() {
        if (!lines_) lines_.emplace(source_);
        return *lines_;
    }

    std::string_view path_;
    const py::Module& module_;
    std::string_view source_;
    std::optional<SourceLines> lines_;
    Violations findings_;
};

} // namespace

Violation blank_before_return_finding(std::string_view path, std::size_t line, std::size_t column) {
    return finding_at(path, line, column, kCode, kMessage);
}

Violations check_blank_before_return(std::string_view path, const py::Module& module, std::string_view source) {
    return BlankBeforeReturnChecker(path, module, source).run();
}

} // namespace kel::rules

namespace kel::rules {
namespace {
constexpr std::string_view kMessages[] = {kMessage};
} // namespace

extern constinit const RuleDescriptor kelf02_rule{
    .code = kCode,
    .title = "Missing blank line before a `return`",
    .summary = "A return directly follows another statement with no blank line separating them.",
    .fix_hint = "Add a blank line before the return, or run `kel --fix`",
    .rationale = "A blank line before the exit separates the value being returned from the work that produced it, so the result does not blend into the logic above it.",
    .default_on = true,
    .fixable = true,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = [](RuleContext& context) -> Violations {
        return std::move(context.blank_lines().before_return);
    },
};

} // namespace kel::rules
