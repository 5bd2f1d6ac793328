#include "python/rules/keld04_returns_tuples.h"

#include <cstdint>
#include <optional>
#include <string>

#include "python/syntax/line_map.h"
#include "python/syntax/visitor.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELD04";
constexpr std::string_view kMessage = "Function returning multiple values must use a class, not a tuple";

bool is_tuple_display(const py::Expr* value) {
    const auto* tuple = py::dyn_cast<py::Tuple>(value);
    return tuple != nullptr && !tuple->elts.empty();
}

// Looks at every `return` statement, in walk order.
class TupleReturnVisitor {
public:
    TupleReturnVisitor(std::string_view path, std::string_view source) : path_(path), source_(source) {}

    void check(const py::WalkIndex& walk) {
        for (const std::uint32_t at : walk.positions(py::StmtKind::Return)) {
            const auto& ret = py::cast<py::Return>(walk[at].stmt());
            if (is_tuple_display(ret.value)) report(ret.range.start);
        }
    }

    Violations take() { return std::move(out_); }

private:
    void report(py::Offset at) {
        const auto [line, column] = py::line_map_for(source_, lines_).position_of(at, source_);
        out_.push_back(Violation{std::string(path_), std::nullopt, kCode, kMessage, line, column});
    }

    std::string_view path_;
    std::string_view source_;
    std::optional<py::LineMap> lines_;
    Violations out_;
};

} // namespace

Violations check_tuple_returns(std::string_view path, const py::Module& module, std::string_view source) {
    std::optional<py::WalkIndex> own_walk;
    TupleReturnVisitor visitor(path, source);
    visitor.check(py::walk_index_for(module, own_walk));
    return visitor.take();
}

} // namespace kel::rules
