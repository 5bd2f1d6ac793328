#include "python/rules/keln01_imports_aliases.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "python/rules/util/findings.h"
#include "python/syntax/visitor.h"
#include "python/rules/registry.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELN01";
constexpr std::string_view kMessage = "Import must not use an alias";

// The last dot-separated component of a dotted name as written. Python lets
// whitespace and line continuations sit around the dots, so they are trimmed.
std::string_view last_component(std::string_view dotted) {
    std::size_t dot = dotted.rfind('.');
    std::string_view last = dot == std::string_view::npos ? dotted : dotted.substr(dot + 1);
    constexpr std::string_view kBlank = " \t\f\r\n\\";
    std::size_t first = last.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return last.substr(first, last.find_last_not_of(kBlank) - first + 1);
}

// Looks at every import, in walk order.
class ImportAliasVisitor {
public:
    explicit ImportAliasVisitor(RuleContext& context) : sink_(context) {}

    void check(const py::WalkIndex& walk) {
        const std::array lists = {walk.positions(py::StmtKind::Import), walk.positions(py::StmtKind::ImportFrom)};
        py::for_each_position(lists, [&](std::uint32_t at) {
            const py::Stmt& stmt = walk[at].stmt();
            if (const auto* import = py::dyn_cast<py::Import>(&stmt)) {
                judge(import->names);
            } else if (const auto* from = py::dyn_cast<py::ImportFrom>(&stmt)) {
                judge(from->names);
            }
        });
    }

    Violations take() { return sink_.take(); }

private:
    void judge(py::List<py::Alias> aliases) {
        for (const py::Alias& alias : aliases) {
            if (!alias.asname.present()) continue;
            // `import os.path as path` and `from m import name as name` are
            // explicit re-exports, not renames.
            if (alias.asname.name == last_component(alias.name.name)) continue;
            sink_.add(alias.range, kCode, kMessage, std::string(alias.asname.name));
        }
    }

    FindingSink sink_;
};

} // namespace

namespace {

// The check with the shared pieces of the file's context.
Violations check_in_context(RuleContext& context) {
    ImportAliasVisitor visitor(context);
    visitor.check(context.walk());
    return visitor.take();
}

} // namespace

Violations check_imports(std::string_view path, const py::Module& module, std::string_view source) {
    RuleContext context(path, source, module);
    return check_in_context(context);
}

} // namespace kel::rules

namespace kel::rules {
namespace {
constexpr std::string_view kMessages[] = {kMessage};
} // namespace

extern constinit const RuleDescriptor keln01_rule{
    .code = kCode,
    .title = "No import aliases",
    .summary = "An import renames its target with an as alias instead of importing it plainly.",
    .fix_hint = "Import the name plainly, without an alias",
    .rationale = "An alias is a second name for one thing, so a reader must hold the mapping in their head and a search for the real name misses every call site.",
    .default_on = false,
    .fixable = false,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = check_in_context,
};

} // namespace kel::rules
