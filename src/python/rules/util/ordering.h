// Name tests and the ordered scopes shared by the definition-ordering rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "python/syntax/ast.h"
#include "python/syntax/visitor.h"

namespace kel::rules {

// At least two characters, starting and ending with "__" (so "__" and
// "___" are dunders too).
inline bool is_dunder(std::string_view name) {
    return name.size() >= 2 && name.starts_with("__") && name.ends_with("__");
}

// Non-empty, starting with "_", and not a dunder.
inline bool is_private_name(std::string_view name) {
    return !name.empty() && name.front() == '_' && !is_dunder(name);
}

inline bool is_definition(const py::WalkStep& step) {
    return step.is(py::StmtKind::FunctionDef) || step.is(py::StmtKind::ClassDef);
}

// The name of the function or class definition of `step`.
inline const py::Ident& definition_name(const py::WalkStep& step) {
    return step.is(py::StmtKind::ClassDef) ? py::cast<py::ClassDef>(step.stmt()).name
                                           : py::cast<py::FunctionDef>(step.stmt()).name;
}

// The first direct child statement of step `parent` (for a definition, the
// first statement of its body), or the parent's end when it has none.
inline std::uint32_t first_child_statement(const py::WalkIndex& walk, std::uint32_t parent) {
    std::uint32_t child = parent + 1;
    while (child < walk[parent].end && walk[child].item != py::WalkItem::Stmt) child = walk[child].end;
    return child;
}

// Summaries of a non-empty name for tables of names. `name_filter_bit`
// picks one of kNameFilterBits from the length and the first and last
// bytes, cheap enough to compute for every name a body reads; `name_hash`
// hashes every byte of the name, so that names differing only inside (as
// `test_case_0001` and `test_case_0002` do) still spread over a table.
inline constexpr std::size_t kNameFilterBits = 4096;

inline std::uint32_t name_byte(std::string_view name, std::size_t i) { return static_cast<unsigned char>(name[i]); }

inline std::uint32_t name_filter_bit(std::string_view name) {
    const auto n = static_cast<std::uint32_t>(name.size());
    const std::uint32_t h =
        n * 0x9E3779B1u ^ name_byte(name, 0) * 0x85EBCA77u ^ name_byte(name, n - 1) * 0xC2B2AE3Du;
    return h >> 20;
}

inline std::uint32_t name_hash(std::string_view name) {
    const std::uint64_t h = std::hash<std::string_view>{}(name);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// One function or class definition directly in an ordered scope.
struct OrderedDefinition {
    std::string_view name;
    py::Range name_range;
    std::uint32_t step = 0;            // the definition's step in the walk index
    std::uint32_t name_hash = 0;       // name_hash(name), or 0 for an empty name
    std::uint16_t name_filter_bit = 0; // name_filter_bit(name), or 0 for an empty name
    bool is_class = false;
    bool is_private = false;           // is_private_name(name)
    bool holds_definitions = false;    // a function or class definition lies inside it
};

// The ordered definition scopes of a module, over its walk index, with the
// definitions directly in each.
//
// The definition scopes are the module body and then, depth first in
// statement order, the body of every direct function or class definition
// in a scope. Class bodies (and the module body) are ordered, function
// bodies are not. Bodies of other compound statements (if, loops, try,
// with, match) are never entered. A scope's name, its path, is empty for
// the module, else the enclosing definitions' names joined by ".".
//
// Only the ordered scopes that hold two definitions or more are listed: the
// others have nothing to order. They come in the order above.
//
// A definition with no definition anywhere in its subtree is not entered:
// its scope has nothing to order and no scope below it. Finding that out
// costs a look at the next definition of the module, where entering it
// would cost a look at each of its statements.
class OrderedScopes {
public:
    explicit OrderedScopes(const py::WalkIndex& walk) { Lister(walk, *this).list(); }

    OrderedScopes(const OrderedScopes&) = delete;
    OrderedScopes& operator=(const OrderedScopes&) = delete;

    std::size_t size() const { return scopes_.size(); }

    // The definitions of scope `scope`, in statement order.
    std::span<const OrderedDefinition> definitions(std::size_t scope) const {
        const Scope& at = scopes_[scope];
        return std::span<const OrderedDefinition>(definitions_).subspan(at.first, at.count);
    }

    std::string_view path(std::size_t scope) const {
        const Scope& at = scopes_[scope];
        return std::string_view(paths_).substr(at.path_start, at.path_size);
    }

private:
    struct Scope {
        std::uint32_t first;      // the first of its definitions in definitions_
        std::uint32_t count;      // how many
        std::uint32_t path_start; // its path in paths_
        std::uint32_t path_size;
    };

    // Walks the scopes of one module and lists them.
    class Lister {
    public:
        Lister(const py::WalkIndex& walk, OrderedScopes& out)
            : walk_(walk), functions_(walk.positions(py::StmtKind::FunctionDef)),
              classes_(walk.positions(py::StmtKind::ClassDef)), out_(out) {}

        void list() {
            // Every listed definition is one of the module's, so one
            // allocation holds them all; with fewer than two, no scope is
            // listed.
            const std::size_t count = functions_.size() + classes_.size();
            if (count < 2) return;
            out_.definitions_.reserve(count);
            std::string path;
            walk_scope(0, walk_.size(), true, path);
        }

    private:
        // Lists the scope whose statements are the steps from `first`,
        // jumping to each step's end, up to `end`, and the scopes below it.
        void walk_scope(std::uint32_t first, std::uint32_t end, bool ordered, std::string& path) {
            if (!ordered) {
                for (std::uint32_t step = first; step < end; step = walk_[step].end) {
                    if (is_definition(walk_[step]) && holds_definition(step)) enter(step, path);
                }
                return;
            }
            // The scope's definitions are listed before any scope below it,
            // so that they stay together; the list is then gone through
            // again to enter them.
            std::vector<OrderedDefinition>& definitions = out_.definitions_;
            const auto start = static_cast<std::uint32_t>(definitions.size());
            for (std::uint32_t step = first; step < end; step = walk_[step].end) {
                const py::WalkStep& at = walk_[step];
                if (!is_definition(at)) continue;
                const py::Ident& ident = definition_name(at);
                const std::string_view name = ident.name;
                const bool is_class = at.is(py::StmtKind::ClassDef);
                // The name's text is at hand here: the summaries the rules
                // look names up by are taken now rather than read again.
                const bool empty = name.empty();
                const std::uint32_t hash = empty ? 0 : rules::name_hash(name);
                const auto bit = static_cast<std::uint16_t>(empty ? 0 : rules::name_filter_bit(name));
                definitions.push_back(OrderedDefinition{name, ident.range, step, hash, bit, is_class,
                                                        is_private_name(name)});
            }
            const auto stop = static_cast<std::uint32_t>(definitions.size());
            if (stop - start < 2) {
                // Nothing to order: the scope is not listed, and its one
                // definition, if any, is entered on its own.
                const bool one = stop > start;
                const std::uint32_t step = one ? definitions[start].step : 0;
                definitions.resize(start);
                if (one && holds_definition(step)) enter(step, path);
                return;
            }
            out_.scopes_.push_back(Scope{start, stop - start, static_cast<std::uint32_t>(out_.paths_.size()),
                                         static_cast<std::uint32_t>(path.size())});
            out_.paths_ += path;
            for (std::uint32_t k = start; k < stop; ++k) {
                const std::uint32_t step = definitions[k].step;
                if (!holds_definition(step)) continue;
                definitions[k].holds_definitions = true;
                enter(step, path);
            }
        }

        // Enters the definition at step `step`, which holds a definition.
        void enter(std::uint32_t step, std::string& path) {
            const py::WalkStep& at = walk_[step];
            const std::size_t mark = path.size();
            if (mark > 0) path += '.';
            path += definition_name(at).name;
            walk_scope(first_child_statement(walk_, step), at.end, at.is(py::StmtKind::ClassDef), path);
            path.resize(mark);
        }

        // Whether a definition lies strictly inside the subtree of step
        // `step`. The walk asks in increasing order of `step`.
        bool holds_definition(std::uint32_t step) {
            const std::uint32_t end = walk_[step].end;
            return first_after(functions_, next_function_, step) < end ||
                   first_after(classes_, next_class_, step) < end;
        }

        // The first step of `steps` after `step` (or the walk's size),
        // moving `next` past the earlier ones.
        std::uint32_t first_after(std::span<const std::uint32_t> steps, std::size_t& next, std::uint32_t step) const {
            while (next < steps.size() && steps[next] <= step) ++next;
            return next < steps.size() ? steps[next] : walk_.size();
        }

        const py::WalkIndex& walk_;
        // The steps of every function and class definition, in walk order,
        // and the first of each not yet passed.
        std::span<const std::uint32_t> functions_;
        std::span<const std::uint32_t> classes_;
        std::size_t next_function_ = 0;
        std::size_t next_class_ = 0;
        OrderedScopes& out_;
    };

    std::vector<OrderedDefinition> definitions_;
    std::vector<Scope> scopes_;
    std::string paths_;
};

} // namespace kel::rules
