#include "python/rules/keld02_private_ordering.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "python/rules/util/findings.h"
#include "python/rules/util/ordering.h"
#include "python/syntax/visitor.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELD02";
constexpr std::string_view kMessage = "Private function must be placed below all public functions";

class OrderingChecker {
public:
    OrderingChecker(std::string_view path, std::string_view source, const py::WalkIndex& walk)
        : walk_(walk), sink_(path, source) {}

    void check_module() {
        DefinitionScopes scopes(walk_);
        scopes.walk([this](std::uint32_t first, std::uint32_t end, bool ordered, std::string_view) {
            if (ordered) check_scope(first, end);
        });
    }

    Violations take() { return sink_.take(); }

private:
    // A definition of the scope: a class of any name, or a function.
    struct Definition {
        const py::Ident* name;
        bool is_private_function;
    };

    // Reports each private function that has public definitions (classes,
    // and functions whose name is not private) after it, with their number;
    // the counts come from one backward pass.
    void check_scope(std::uint32_t first, std::uint32_t end) {
        defs_.clear();
        for (std::uint32_t step = first; step < end; step = walk_[step].end) {
            const py::WalkStep& at = walk_[step];
            if (!is_definition(at)) continue;
            const py::Ident& name = definition_name(at);
            defs_.push_back(Definition{&name, at.is(py::StmtKind::FunctionDef) && is_private_name(name.name)});
        }
        public_after_.assign(defs_.size(), 0);
        std::size_t seen = 0;
        for (std::size_t i = defs_.size(); i-- > 0;) {
            public_after_[i] = seen;
            if (!defs_[i].is_private_function) ++seen;
        }
        for (std::size_t i = 0; i < defs_.size(); ++i) {
            if (defs_[i].is_private_function && public_after_[i] > 0) report(*defs_[i].name, public_after_[i]);
        }
    }

    void report(const py::Ident& name, std::size_t count) {
        std::string detail(name.name);
        detail += " is above ";
        detail += std::to_string(count);
        detail += count == 1 ? " public definition; move it below them" : " public definitions; move it below them";
        sink_.add(name.range.start, kCode, kMessage, std::move(detail));
    }

    const py::WalkIndex& walk_;
    std::vector<Definition> defs_;
    std::vector<std::size_t> public_after_;
    FindingSink sink_;
};

} // namespace

Violations check_ordering(std::string_view path, const py::Module& module, std::string_view source) {
    std::optional<py::WalkIndex> own_walk;
    OrderingChecker checker(path, source, py::walk_index_for(module, own_walk));
    checker.check_module();
    return checker.take();
}

} // namespace kel::rules
