#include "python/rules/keln04_action_names.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "python/rules/util/findings.h"
#include "python/rules/util/verbs.h"
#include "python/syntax/visitor.h"
#include "python/rules/registry.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELN04";
constexpr std::string_view kMessage = "Function or method name must lead with an action verb";

// The name a decorator goes by: calls are unwrapped to their callee, then an
// attribute gives its attribute name and a plain name itself. Anything else
// has no name.
std::string_view decorator_name(const py::Expr* decorator) {
    while (const auto* call = py::dyn_cast<py::Call>(decorator)) decorator = call->func;
    if (const auto* attr = py::dyn_cast<py::Attribute>(decorator)) return attr->attr.name;
    if (const auto* name = py::dyn_cast<py::Name>(decorator)) return name->id;
    return {};
}

// Decorators whose functions are named for the value they provide.
bool is_exempting_decorator(std::string_view name) {
    return name == "property" || name == "cached_property" || name == "setter" || name == "deleter" ||
           name == "fixture" || name == "contextmanager" || name == "asynccontextmanager";
}

bool has_decorator(const py::FunctionDef& def, bool (*pred)(std::string_view)) {
    for (const py::Expr* decorator : def.decorator_list) {
        if (pred(decorator_name(decorator))) return true;
    }
    return false;
}

// `__init__`, `_missing_`: names the language or a protocol fixes.
bool is_underscore_wrapped(std::string_view name) {
    return name.size() >= 2 && name.front() == '_' && name.back() == '_';
}

// The word a name leads with: past its leading underscores, up to the next
// underscore; `async_` hands the lead to the word after it. Empty (no word)
// when the name is only underscores.
std::optional<std::string_view> leading_word(std::string_view name) {
    std::size_t start = name.find_first_not_of('_');
    if (start == std::string_view::npos) return std::nullopt;
    std::string_view rest = name.substr(start);
    std::size_t cut = rest.find('_');
    std::string_view word = rest.substr(0, cut);
    if (word == "async" && cut != std::string_view::npos) {
        rest.remove_prefix(cut + 1);
        word = rest.substr(0, rest.find('_'));
    }
    return word;
}

// Looks at every function definition, in walk order. Inside a fixture (to
// the end of the fixture's subtree) nested definitions are helpers of the
// fixture rather than API, and are not judged.
class ActionNameVisitor {
public:
    ActionNameVisitor(RuleContext& context, const std::vector<std::string>& project_verbs)
        : project_verbs_(project_verbs), sink_(context) {}

    void check(const py::WalkIndex& walk) {
        std::uint32_t fixture_end = 0; // steps before it are inside a fixture
        for (const std::uint32_t i : walk.positions(py::StmtKind::FunctionDef)) {
            const py::WalkStep& step = walk[i];
            if (i < fixture_end) continue;
            const auto& def = py::cast<py::FunctionDef>(step.stmt());
            check(def);
            if (has_decorator(def, [](std::string_view name) { return name == "fixture"; })) fixture_end = step.end;
        }
    }

    Violations take() { return sink_.take(); }

private:
    void check(const py::FunctionDef& def) {
        std::string_view name = def.name.name;
        if (is_underscore_wrapped(name)) return;
        if (has_decorator(def, is_exempting_decorator)) return;
        std::optional<std::string_view> word = leading_word(name);
        if (!word || is_verb(*word)) return;
        sink_.add(def.name.range, kCode, kMessage, std::string(name));
    }

    // The approved list first, then the lexicon (loaded on first need),
    // then the project's own verbs, each compared byte for byte.
    bool is_verb(std::string_view word) const {
        if (APPROVED_VERBS.contains(word) || VERB_LEXICON.contains(word)) return true;
        for (const std::string& verb : project_verbs_) {
            if (verb == word) return true;
        }
        return false;
    }

    const std::vector<std::string>& project_verbs_;
    FindingSink sink_;
};

} // namespace

namespace {

// The check with the shared pieces of the file's context.
Violations check_in_context(RuleContext& context) {
    ActionNameVisitor visitor(context, context.settings().action_verbs);
    visitor.check(context.walk());
    return visitor.take();
}

} // namespace

Violations check_action_names(std::string_view path, const py::Module& module, std::string_view source,
                              const std::vector<std::string>& action_verbs) {
    RuleContext context(path, source, module);
    ActionNameVisitor visitor(context, action_verbs);
    visitor.check(context.walk());
    return visitor.take();
}

} // namespace kel::rules

namespace kel::rules {
namespace {
constexpr std::string_view kMessages[] = {kMessage};
} // namespace

extern constinit const RuleDescriptor keln04_rule{
    .code = kCode,
    .title = "Action-oriented function names",
    .summary = "A function or method name does not lead with an action verb.",
    .fix_hint = "Rename to lead with an approved verb (see `kel docs KELN04`), or add yours to action-verbs",
    .rationale = "A function does something, so a verb-led name states the action at the call site; a bare noun reads as an accessor and hides whether it computes, mutates, or fetches.",
    .default_on = false,
    .fixable = false,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = check_in_context,
};

} // namespace kel::rules
