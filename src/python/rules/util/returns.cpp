#include "python/rules/util/returns.h"

namespace kel::rules {

void FunctionReturnCollector::visit_stmt(const py::Stmt& stmt) {
    if (const auto* fn = py::dyn_cast<py::FunctionDef>(&stmt)) {
        // Decorators, parameters and the return annotation hold no
        // statements; only the body is visited.
        const std::size_t mark = open_.size();
        ++depth_;
        visit_body(fn->body);
        --depth_;
        bounds_.push_back(Bounds{entries_.size(), open_.size() - mark});
        entries_.insert(entries_.end(), open_.begin() + static_cast<std::ptrdiff_t>(mark), open_.end());
        open_.resize(mark);
        return;
    }
    if (const auto* ret = py::dyn_cast<py::Return>(&stmt); ret != nullptr && ret->value != nullptr && depth_ > 0) {
        open_.push_back(ReturnEntry{ret->value, ret->range.start});
    }
    py::walk_stmt(*this, stmt);
}

} // namespace kel::rules
