#include "python/rules/kelt01_mock_library.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "python/rules/util/findings.h"
#include "python/syntax/visitor.h"
#include "python/rules/registry.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELT01";
constexpr std::string_view kMessage = "Mock library must not be used, prefer an in-process fake";

constexpr std::array<std::string_view, 9> kMockNames = {
    "Mock",         "MagicMock", "AsyncMock",       "NonCallableMock", "NonCallableMagicMock",
    "PropertyMock", "patch",     "mock_open",       "create_autospec",
};

// For each length below 64, the first bytes (modulo 64) of the mock names
// of that length.
constexpr std::array<std::uint64_t, 64> kFirstBytesByLength = [] {
    std::array<std::uint64_t, 64> table{};
    for (std::string_view name : kMockNames) table[name.size()] |= std::uint64_t{1} << (name.front() % 64);
    return table;
}();

// Whether the name may be a mock name, from its length and first byte: a
// cheap test almost every name fails, asked before the names are compared.
bool may_be_mock_name(std::string_view name) {
    if (name.empty()) return false;
    const std::uint64_t firsts = kFirstBytesByLength[std::min<std::size_t>(name.size(), 63)];
    return ((firsts >> (static_cast<unsigned char>(name.front()) % 64)) & 1) != 0;
}

bool is_mock_name(std::string_view name) {
    if (!may_be_mock_name(name)) return false;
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
        for (const std::uint32_t at : walk.positions(py::StmtKind::Import)) check_import(walk[at].stmt());
        for (const std::uint32_t at : walk.positions(py::StmtKind::ImportFrom)) check_import(walk[at].stmt());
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

// Looks at imports, names and attributes. Findings are rare, so each kind
// is scanned on its own and the few findings are put back in walk order at
// the end.
class MockLibraryVisitor {
public:
    MockLibraryVisitor(RuleContext& context, bool binds_mock) : binds_mock_(binds_mock), sink_(context) {}

    Violations take() { return sink_.take(); }

    void check(const py::WalkIndex& walk) {
        for (const std::uint32_t at : walk.positions(py::StmtKind::Import)) {
            for (const py::Alias& alias : py::cast<py::Import>(walk[at].stmt()).names) {
                if (is_mock_module(alias.name.name)) found(at, alias.range);
            }
        }
        for (const std::uint32_t at : walk.positions(py::StmtKind::ImportFrom)) {
            check_from_import(at, py::cast<py::ImportFrom>(walk[at].stmt()));
        }
        for (const std::uint32_t at : walk.positions(py::ExprKind::Name)) {
            const auto& name = py::cast<py::Name>(walk[at].expr());
            if ((name.ctx == py::ExprContext::Load) & may_be_mock_name(name.id) && is_mock_name(name.id)) {
                found(at, name.range);
            }
        }
        if (binds_mock_) {
            for (const std::uint32_t at : walk.positions(py::ExprKind::Attribute)) {
                const auto& attribute = py::cast<py::Attribute>(walk[at].expr());
                if (!is_mock_name(attribute.attr.name)) continue;
                const auto* value = py::dyn_cast<py::Name>(attribute.value);
                if (value != nullptr && value->id == "mock") found(at, value->range);
            }
        }
        // A step's own findings were added in order, so a stable sort by step
        // restores walk order.
        std::stable_sort(found_.begin(), found_.end(),
                         [](const Found& a, const Found& b) { return a.step < b.step; });
        for (const Found& f : found_) sink_.add(f.range, kCode, kMessage);
    }

private:
    struct Found {
        std::uint32_t step;
        py::Range range;
    };

    void check_from_import(std::uint32_t at, const py::ImportFrom& from) {
        // `from . import x` names no module. The leading dots are not part of
        // the module name: `from .mock import x` imports from "mock".
        if (!from.module.present()) return;
        if (is_mock_module(from.module.name)) {
            for (const py::Alias& alias : from.names) found(at, alias.range);
        } else if (dotted_name_is(from.module.name, "unittest")) {
            for (const py::Alias& alias : from.names) {
                if (alias.name.name == "mock") found(at, alias.range);
            }
        }
    }

    void found(std::uint32_t step, py::Range range) { found_.push_back(Found{step, range}); }

    bool binds_mock_;
    std::vector<Found> found_;
    FindingSink sink_;
};

} // namespace

namespace {

// The check with the shared pieces of the file's context.
Violations check_in_context(RuleContext& context) {
    const py::WalkIndex& walk = context.walk();
    MockBindingFinder finder;
    finder.check(walk);
    MockLibraryVisitor visitor(context, finder.binds_mock);
    visitor.check(walk);
    return visitor.take();
}

} // namespace

Violations check_mock_library(std::string_view path, const py::Module& module, std::string_view source) {
    RuleContext context(path, source, module);
    return check_in_context(context);
}

} // namespace kel::rules

namespace kel::rules {
namespace {
constexpr std::string_view kMessages[] = {kMessage};
} // namespace

extern constinit const RuleDescriptor kelt01_rule{
    .code = kCode,
    .title = "No mock library",
    .summary = "The mock library is imported or used instead of an in-process fake.",
    .fix_hint = "Use an in-process fake or a purpose-built double",
    .rationale = "A mock answers every call and attribute, so it silently accepts calls the real collaborator would reject and lets a passing test cover code that fails in production.",
    .default_on = false,
    .fixable = false,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = check_in_context,
};

} // namespace kel::rules
