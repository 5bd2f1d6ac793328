#include "python/rules/kelt01_mock_library.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "python/rules/util/findings.h"
#include "python/syntax/visitor.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELT01";
constexpr std::string_view kMessage = "Mock library must not be used, prefer an in-process fake";

constexpr std::array<std::string_view, 9> kMockNames = {
    "Mock",         "MagicMock", "AsyncMock",       "NonCallableMock", "NonCallableMagicMock",
    "PropertyMock", "patch",     "mock_open",       "create_autospec",
};

bool is_mock_name(std::string_view name) {
    for (std::string_view candidate : kMockNames) {
        if (name == candidate) return true;
    }
    return false;
}

// Compares a dotted name as written in an import with `wanted`, ignoring the
// blanks and line continuations Python allows around its dots
// (`import unittest . mock`).
bool dotted_name_is(std::string_view written, std::string_view wanted) {
    std::size_t w = 0;
    for (char c : written) {
        if (c == ' ' || c == '\t' || c == '\f' || c == '\\' || c == '\r' || c == '\n') continue;
        if (w == wanted.size() || c != wanted[w]) return false;
        ++w;
    }
    return w == wanted.size();
}

bool is_mock_module(std::string_view dotted) {
    return dotted_name_is(dotted, "mock") || dotted_name_is(dotted, "unittest.mock");
}

// First pass: does the file bind the plain name `mock` to the mock module,
// anywhere? Only imports bind it, and imports are statements at any depth.
class MockBindingFinder {
public:
    bool binds_mock = false;

    void check(const py::WalkIndex& walk) {
        const std::array lists = {walk.positions(py::StmtKind::Import), walk.positions(py::StmtKind::ImportFrom)};
        py::for_each_position(lists, [&](std::uint32_t at) {
            if (!binds_mock) check_import(walk[at].stmt());
        });
    }

private:
    void check_import(const py::Stmt& stmt) {
        if (const auto* import = py::dyn_cast<py::Import>(&stmt)) {
            for (const py::Alias& alias : import->names) {
                if (!alias.asname.present() && dotted_name_is(alias.name.name, "mock")) binds_mock = true;
            }
        } else if (const auto* from = py::dyn_cast<py::ImportFrom>(&stmt)) {
            if (!from->module.present() || !dotted_name_is(from->module.name, "unittest")) return;
            for (const py::Alias& alias : from->names) {
                if (!alias.asname.present() && alias.name.name == "mock") binds_mock = true;
            }
        }
    }
};

// Looks at imports, names and attributes, in walk order.
class MockLibraryVisitor {
public:
    MockLibraryVisitor(std::string_view path, std::string_view source, bool binds_mock)
        : binds_mock_(binds_mock), sink_(path, source) {}

    Violations take() { return sink_.take(); }

    void check(const py::WalkIndex& walk) {
        const std::array lists = {walk.positions(py::StmtKind::Import), walk.positions(py::StmtKind::ImportFrom),
                                  walk.positions(py::ExprKind::Name), walk.positions(py::ExprKind::Attribute)};
        py::for_each_position(lists, [&](std::uint32_t at) {
            const py::WalkStep& step = walk[at];
            if (step.item == py::WalkItem::Stmt) {
                check_stmt(step.stmt());
            } else {
                check_expr(step.expr());
            }
        });
    }

private:
    void check_stmt(const py::Stmt& stmt) {
        if (const auto* import = py::dyn_cast<py::Import>(&stmt)) {
            for (const py::Alias& alias : import->names) {
                if (is_mock_module(alias.name.name)) report(alias.name.range.start);
            }
        } else if (const auto* from = py::dyn_cast<py::ImportFrom>(&stmt)) {
            check_from_import(*from);
        }
    }

    void check_expr(const py::Expr& expr) {
        if (const auto* name = py::dyn_cast<py::Name>(&expr)) {
            if (name->ctx == py::ExprContext::Load && is_mock_name(name->id)) report(name->range.start);
        } else if (const auto* attribute = py::dyn_cast<py::Attribute>(&expr)) {
            if (binds_mock_ && is_mock_name(attribute->attr.name)) {
                const auto* value = py::dyn_cast<py::Name>(attribute->value);
                if (value != nullptr && value->id == "mock") report(value->range.start);
            }
        }
    }

    void check_from_import(const py::ImportFrom& from) {
        // `from . import x` names no module. The leading dots are not part of
        // the module name: `from .mock import x` imports from "mock".
        if (!from.module.present()) return;
        if (is_mock_module(from.module.name)) {
            for (const py::Alias& alias : from.names) report(alias.name.range.start);
        } else if (dotted_name_is(from.module.name, "unittest")) {
            for (const py::Alias& alias : from.names) {
                if (alias.name.name == "mock") report(alias.name.range.start);
            }
        }
    }

    void report(py::Offset offset) {
        sink_.add(offset, kCode, kMessage);
    }

    bool binds_mock_;
    FindingSink sink_;
};

} // namespace

Violations check_mock_library(std::string_view path, const py::Module& module, std::string_view source) {
    std::optional<py::WalkIndex> own_walk;
    const py::WalkIndex& walk = py::walk_index_for(module, own_walk);
    MockBindingFinder finder;
    finder.check(walk);
    MockLibraryVisitor visitor(path, source, finder.binds_mock);
    visitor.check(walk);
    return visitor.take();
}

} // namespace kel::rules
