#include "python/rules/util/returns.h"

namespace kel::rules {

FunctionReturnCollector::FunctionReturnCollector(const py::WalkIndex& walk) {
    const auto functions = walk.positions(py::StmtKind::FunctionDef);
    const auto returns = walk.positions(py::StmtKind::Return);
    std::size_t f = 0;
    std::size_t r = 0;
    // Both lists are in walk order; a definition's step comes before every
    // step of its subtree, so it is opened before any return it holds.
    while (f < functions.size() || r < returns.size()) {
        const bool take_function = r == returns.size() || (f < functions.size() && functions[f] < returns[r]);
        const std::uint32_t at = take_function ? functions[f] : returns[r];
        while (!stack_.empty() && stack_.back().end <= at) finish();
        if (take_function) {
            stack_.push_back(Open{walk[at].end, open_.size()});
            ++f;
            continue;
        }
        ++r;
        const auto& ret = py::cast<py::Return>(walk[at].stmt());
        if (!stack_.empty() && ret.value != nullptr) open_.push_back(ReturnEntry{ret.value, ret.range.start, ret.range.end});
    }
    while (!stack_.empty()) finish();
}

void FunctionReturnCollector::finish() {
    const std::size_t mark = stack_.back().mark;
    stack_.pop_back();
    bounds_.push_back(Bounds{entries_.size(), open_.size() - mark});
    entries_.insert(entries_.end(), open_.begin() + static_cast<std::ptrdiff_t>(mark), open_.end());
    open_.resize(mark);
}

} // namespace kel::rules
