#include "python/rules/keld02_private_ordering.h"

#include <optional>
#include <string>
#include <vector>

#include "python/rules/util/findings.h"
#include "python/rules/util/ordering.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELD02";
constexpr std::string_view kMessage = "Private function must be placed below all public functions";

// A class of any name, or a function whose name is not private.
bool is_public_definition(const py::Stmt& stmt) {
    if (py::isa<py::ClassDef>(stmt)) return true;
    const auto* fn = py::dyn_cast<py::FunctionDef>(&stmt);
    return fn != nullptr && !is_private_name(fn->name.name);
}

class OrderingChecker {
public:
    OrderingChecker(std::string_view path, std::string_view source) : sink_(path, source) {}

    void operator()(py::List<py::Stmt*> body, bool ordered, std::string_view) {
        if (ordered) check_scope(body);
    }

    Violations take() { return sink_.take(); }

private:
    // Reports each private function that has public definitions after it,
    // with their number; the counts come from one backward pass.
    void check_scope(py::List<py::Stmt*> body) {
        public_after_.assign(body.size(), 0);
        std::size_t seen = 0;
        for (std::size_t i = body.size(); i-- > 0;) {
            public_after_[i] = seen;
            if (is_public_definition(*body[i])) ++seen;
        }
        for (std::size_t i = 0; i < body.size(); ++i) {
            const auto* fn = py::dyn_cast<py::FunctionDef>(body[i]);
            if (fn == nullptr || !is_private_name(fn->name.name) || public_after_[i] == 0) continue;
            report(*fn, public_after_[i]);
        }
    }

    void report(const py::FunctionDef& fn, std::size_t count) {
        std::string detail(fn.name.name);
        detail += " is above ";
        detail += std::to_string(count);
        detail += count == 1 ? " public definition; move it below them" : " public definitions; move it below them";
        sink_.add(fn.name.range.start, kCode, kMessage, std::move(detail));
    }

    std::vector<std::size_t> public_after_;
    FindingSink sink_;
};

} // namespace

Violations check_ordering(std::string_view path, const py::Module& module, std::string_view source) {
    OrderingChecker checker(path, source);
    std::string scope_path;
    walk_definition_scopes(module.body, true, scope_path, checker);
    return checker.take();
}

} // namespace kel::rules
