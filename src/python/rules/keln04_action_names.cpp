#include "python/rules/keln04_action_names.h"

#include <optional>

#include "python/rules/util/verbs.h"
#include "python/syntax/line_map.h"
#include "python/syntax/visitor.h"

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

// Walks statements only (functions are statements); `in_fixture_` holds
// while the walk is inside a fixture, whose nested definitions are helpers
// of the fixture rather than API.
class ActionNameVisitor final : public py::Visitor {
public:
    ActionNameVisitor(std::string_view path, std::string_view source, const std::vector<std::string>& project_verbs)
        : path_(path), source_(source), project_verbs_(project_verbs) {}

    void visit_stmt(const py::Stmt& stmt) override {
        const auto* def = py::dyn_cast<py::FunctionDef>(&stmt);
        if (def == nullptr) {
            py::walk_stmt(*this, stmt);
            return;
        }
        check(*def);
        bool outer = in_fixture_;
        if (has_decorator(*def, [](std::string_view name) { return name == "fixture"; })) in_fixture_ = true;
        py::walk_stmt(*this, stmt);
        in_fixture_ = outer;
    }

    void visit_expr(const py::Expr&) override {}
    void visit_parameters(const py::Arguments&) override {}
    void visit_pattern(const py::Pattern&) override {}
    void visit_type_param(const py::TypeParam&) override {}
    void visit_keyword(const py::Keyword&) override {}
    void visit_with_item(const py::WithItem&) override {}

    Violations take() { return std::move(found_); }

private:
    void check(const py::FunctionDef& def) {
        if (in_fixture_) return;
        std::string_view name = def.name.name;
        if (is_underscore_wrapped(name)) return;
        if (has_decorator(def, is_exempting_decorator)) return;
        std::optional<std::string_view> word = leading_word(name);
        if (!word || is_verb(*word)) return;
        auto [line, column] = py::line_map_for(source_, lines_).position_of(def.name.range.start, source_);
        found_.push_back(Violation{std::string(path_), std::string(name), kCode, kMessage, line, column});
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

    std::string_view path_;
    std::string_view source_;
    const std::vector<std::string>& project_verbs_;
    std::optional<py::LineMap> lines_; // built on the first finding
    Violations found_;
    bool in_fixture_ = false;
};

} // namespace

Violations check_action_names(std::string_view path, const py::Module& module, std::string_view source,
                              const std::vector<std::string>& action_verbs) {
    ActionNameVisitor visitor(path, source, action_verbs);
    visitor.visit_module(module);
    return visitor.take();
}

} // namespace kel::rules
