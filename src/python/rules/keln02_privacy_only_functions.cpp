#include "python/rules/keln02_privacy_only_functions.h"

#include <optional>
#include <string>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "python/rules/util/findings.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELN02";
constexpr std::string_view kClassMessage = "Only functions may be private; a class must be public";
constexpr std::string_view kNameMessage = "Only functions may be private; this name must be public";

// What kind of statement list a statement sits in. Branches of compound
// statements take the kind of the list that holds the compound statement.
enum class Scope { Module, Class, Function };

bool is_dunder(std::string_view name) { return name.starts_with("__") && name.ends_with("__"); }

// `_x`, `__x` and `_X_` are private; `_`, `__` and `__all__` are not.
bool is_private(std::string_view name) { return name.size() > 1 && name.front() == '_' && !is_dunder(name); }

// An upper-case constant: past its leading underscores it has at least one
// alphabetic character and no lower-case one (Unicode properties).
bool is_constant_name(std::string_view name) {
    std::size_t start = name.find_first_not_of('_');
    if (start == std::string_view::npos) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    auto i = static_cast<std::int32_t>(start);
    bool alphabetic = false;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) continue;
        if (u_isULowercase(c)) return false;
        if (u_isUAlphabetic(c)) alphabetic = true;
    }
    return alphabetic;
}

class PrivacyWalk {
public:
    PrivacyWalk(std::string_view path, std::string_view source) : sink_(path, source) {}

    void walk_body(py::List<py::Stmt*> body, Scope scope) {
        for (const py::Stmt* stmt : body) walk(*stmt, scope);
    }

    Violations take() { return sink_.take(); }

private:
    // Judges one statement, then walks the statement lists nested in it.
    void walk(const py::Stmt& stmt, Scope scope) {
        switch (stmt.kind) {
        case py::StmtKind::ClassDef: {
            const auto& s = py::cast<py::ClassDef>(stmt);
            if (is_private(s.name.name)) report(kClassMessage, s.name.name, s.name.range.start);
            walk_body(s.body, Scope::Class);
            return;
        }
        case py::StmtKind::FunctionDef:
            walk_body(py::cast<py::FunctionDef>(stmt).body, Scope::Function);
            return;
        case py::StmtKind::Assign:
            if (scope == Scope::Function) return;
            for (const py::Expr* target : py::cast<py::Assign>(stmt).targets) judge_target(target, scope);
            return;
        case py::StmtKind::AnnAssign:
            if (scope == Scope::Function) return;
            judge_target(py::cast<py::AnnAssign>(stmt).target, scope);
            return;
        case py::StmtKind::For: {
            const auto& s = py::cast<py::For>(stmt);
            walk_body(s.body, scope);
            walk_body(s.orelse, scope);
            return;
        }
        case py::StmtKind::While: {
            const auto& s = py::cast<py::While>(stmt);
            walk_body(s.body, scope);
            walk_body(s.orelse, scope);
            return;
        }
        case py::StmtKind::If: {
            const auto& s = py::cast<py::If>(stmt);
            walk_body(s.body, scope);
            for (const py::IfClause& clause : s.clauses) walk_body(clause.body, scope);
            return;
        }
        case py::StmtKind::With:
            walk_body(py::cast<py::With>(stmt).body, scope);
            return;
        case py::StmtKind::Match:
            for (const py::MatchCase& c : py::cast<py::Match>(stmt).cases) walk_body(c.body, scope);
            return;
        case py::StmtKind::Try: {
            const auto& s = py::cast<py::Try>(stmt);
            walk_body(s.body, scope);
            for (const py::ExceptHandler& h : s.handlers) walk_body(h.body, scope);
            walk_body(s.orelse, scope);
            walk_body(s.finalbody, scope);
            return;
        }
        case py::StmtKind::Return:
        case py::StmtKind::Delete:
        case py::StmtKind::TypeAlias:
        case py::StmtKind::AugAssign:
        case py::StmtKind::Raise:
        case py::StmtKind::Assert:
        case py::StmtKind::Import:
        case py::StmtKind::ImportFrom:
        case py::StmtKind::Global:
        case py::StmtKind::Nonlocal:
        case py::StmtKind::Expr:
        case py::StmtKind::Pass:
        case py::StmtKind::Break:
        case py::StmtKind::Continue:
            return;
        }
    }

    // Names inside tuple and list targets are judged one by one; starred,
    // attribute and subscript targets are not judged.
    void judge_target(const py::Expr* target, Scope scope) {
        if (target == nullptr) return;
        if (const auto* tuple = py::dyn_cast<py::Tuple>(target)) {
            for (const py::Expr* elt : tuple->elts) judge_target(elt, scope);
        } else if (const auto* list = py::dyn_cast<py::ListExpr>(target)) {
            for (const py::Expr* elt : list->elts) judge_target(elt, scope);
        } else if (const auto* name = py::dyn_cast<py::Name>(target)) {
            if (!is_private(name->id)) return;
            // In a class body only constants are flagged; other private
            // names there are per-instance state.
            if (scope == Scope::Class && !is_constant_name(name->id)) return;
            report(kNameMessage, name->id, name->range.start);
        }
    }

    void report(std::string_view message, std::string_view name, py::Offset at) {
        sink_.add(at, kCode, message, std::string(name));
    }

    FindingSink sink_;
};

} // namespace

Violations check_privacy(std::string_view path, const py::Module& module, std::string_view source) {
    PrivacyWalk walk(path, source);
    walk.walk_body(module.body, Scope::Module);
    return walk.take();
}

} // namespace kel::rules
