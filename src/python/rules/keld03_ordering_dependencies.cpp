#include "python/rules/keld03_ordering_dependencies.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "python/rules/util/findings.h"
#include "python/rules/util/ordering.h"
#include "python/syntax/visitor.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELD03";
constexpr std::string_view kMessage = "Definition must be placed below the definitions that reference it";

// Each distinct sibling name is identified by the index of the first
// definition that carries it.
using NameId = std::uint32_t;

// The sibling names of one scope: a hash map with a small filter in front,
// since almost every name a function reads is not a sibling's.
class SiblingNames {
public:
    void clear() {
        ids_.clear();
        filter_.fill(0);
    }

    // The id of `name`, adding it with `id` when it is new.
    NameId add(std::string_view name, NameId id) {
        filter_[bit_of(name) / 64] |= std::uint64_t{1} << (bit_of(name) % 64);
        return ids_.try_emplace(name, id).first->second;
    }

    std::optional<NameId> find(std::string_view name) const {
        const std::size_t bit = bit_of(name);
        if ((filter_[bit / 64] & (std::uint64_t{1} << (bit % 64))) == 0) return std::nullopt;
        const auto it = ids_.find(name);
        if (it == ids_.end()) return std::nullopt;
        return it->second;
    }

private:
    static constexpr std::size_t kFilterBits = 4096;

    // Mixes the length with the first and last two bytes.
    static std::size_t bit_of(std::string_view name) {
        if (name.empty()) return 0;
        const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(name[i])); };
        const std::size_t n = name.size();
        std::uint32_t h = static_cast<std::uint32_t>(n) * 0x9E3779B1u;
        h ^= (byte(0) | byte(n > 1 ? 1 : 0) << 8 | byte(n - 1) << 16 | byte(n > 1 ? n - 2 : 0) << 24) * 0x85EBCA77u;
        h ^= h >> 15;
        return (h * 0xC2B2AE3Du) >> (32 - 12);
    }

    std::unordered_map<std::string_view, NameId> ids_;
    std::array<std::uint64_t, kFilterBits / 64> filter_{};
};

// One direct function or class definition of an ordered scope.
struct Definition {
    std::string_view name;
    py::Offset name_start = 0;
    NameId name_id = 0;
    bool is_class = false;
    bool is_private = false;
    std::uint32_t step = 0; // the definition's step in the walk index
    // The sibling names it refers to: a sorted, duplicate-free range of the
    // scope's reference pool. Always empty for a class.
    std::uint32_t refs_begin = 0;
    std::uint32_t refs_end = 0;

    bool has_refs() const { return refs_end > refs_begin; }
};

// Calls `visit(child)` for each direct child step of step `parent` of the
// walk, in order.
template <class Visit>
void for_each_child(const py::WalkIndex& walk, std::uint32_t parent, Visit visit) {
    for (std::uint32_t child = parent + 1; child < walk[parent].end; child = walk[child].end) visit(child);
}

bool is_definition(const py::WalkStep& step) {
    return step.is(py::StmtKind::FunctionDef) || step.is(py::StmtKind::ClassDef);
}

// Records the sibling names that one function body reads: a Name in load
// context, or the attribute of `self.<name>` / `cls.<name>` in any context.
// Each name is recorded once per function. Everything in the body's
// statements counts, except the statements of the body's top level that are
// themselves function or class definitions, which are skipped whole; the
// order in which names are met does not matter.
class ReferenceVisitor {
public:
    ReferenceVisitor(const py::WalkIndex& walk, const SiblingNames& names, std::vector<std::uint32_t>& last_seen,
                     std::vector<NameId>& refs)
        : walk_(walk), names_(names), last_seen_(last_seen), refs_(refs) {}

    // Walks the body of the function definition at step `def`. `stamp` must
    // differ for each function walked.
    void walk_body(std::uint32_t def, std::uint32_t stamp) {
        stamp_ = stamp;
        // The body's statements are the definition's last children, so the
        // body runs from the first child statement to the definition's end.
        std::uint32_t body = walk_[def].end;
        skipped_.clear();
        for_each_child(walk_, def, [&](std::uint32_t child) {
            const py::WalkStep& step = walk_[child];
            if (step.item != py::WalkItem::Stmt) return;
            if (body == walk_[def].end) body = child;
            if (is_definition(step)) skipped_.push_back({child, step.end});
        });
        visit_range(walk_.positions(py::ExprKind::Name), body, walk_[def].end);
        visit_range(walk_.positions(py::ExprKind::Attribute), body, walk_[def].end);
    }

private:
    struct Skipped {
        std::uint32_t begin;
        std::uint32_t end;
    };

    // Visits the steps of `positions` in [begin, end) outside the skipped
    // definitions.
    void visit_range(std::span<const std::uint32_t> positions, std::uint32_t begin, std::uint32_t end) {
        std::size_t skip = 0;
        for (auto it = std::lower_bound(positions.begin(), positions.end(), begin); it != positions.end() && *it < end;
             ++it) {
            while (skip < skipped_.size() && skipped_[skip].end <= *it) ++skip;
            if (skip < skipped_.size() && skipped_[skip].begin <= *it) continue;
            visit(walk_[*it]);
        }
    }

    void visit(const py::WalkStep& step) {
        if (step.is(py::ExprKind::Name)) {
            const auto& name = py::cast<py::Name>(step.expr());
            if (name.ctx == py::ExprContext::Load) add(name.id);
            return;
        }
        const auto& attr = py::cast<py::Attribute>(step.expr());
        if (const auto* object = py::dyn_cast<py::Name>(attr.value);
            object != nullptr && (object->id == "self" || object->id == "cls")) {
            add(attr.attr.name);
        }
    }

    void add(std::string_view name) {
        const std::optional<NameId> id = names_.find(name);
        if (!id || last_seen_[*id] == stamp_) return;
        last_seen_[*id] = stamp_;
        refs_.push_back(*id);
    }

    const py::WalkIndex& walk_;
    const SiblingNames& names_;
    std::vector<std::uint32_t>& last_seen_;
    std::vector<NameId>& refs_;
    std::uint32_t stamp_ = 0;
    std::vector<Skipped> skipped_;
};

// Checks one ordered scope at a time. Besides each definition's references
// it builds the reverse index, from each sibling name to the definitions
// that refer to it in source order, so a definition's later referrers are
// found without looking at every later sibling: the work per scope grows
// with the number of definitions and references, not with its square.
//
// Scopes are those of the definition-scope walk: the module, then depth
// first in statement order the body of every direct function or class
// definition; class bodies (and the module) are ordered, function bodies
// are not, and bodies of other compound statements are never entered. A
// definition's statements are its direct child statement steps (the
// module's are the top-level steps).
class DependencyChecker {
public:
    DependencyChecker(std::string_view path, std::string_view source, const py::WalkIndex& walk)
        : walk_(walk), sink_(path, source) {}

    void check_module() {
        std::vector<std::uint32_t> body;
        for (std::uint32_t step = 0; step < walk_.size(); step = walk_[step].end) body.push_back(step);
        std::string scope_path;
        check_scope(body, true, scope_path);
    }

    Violations take() { return sink_.take(); }

private:
    // `body` holds the steps of the scope's statements.
    void check_scope(const std::vector<std::uint32_t>& body, bool ordered, std::string& scope_path) {
        if (ordered) check_ordered(body, scope_path);
        std::vector<std::uint32_t> inner;
        for (const std::uint32_t step : body) {
            if (!is_definition(walk_[step])) continue;
            const bool is_class = walk_[step].is(py::StmtKind::ClassDef);
            const std::string_view name = is_class ? py::cast<py::ClassDef>(walk_[step].stmt()).name.name
                                                   : py::cast<py::FunctionDef>(walk_[step].stmt()).name.name;
            inner.clear();
            for_each_child(walk_, step, [&](std::uint32_t child) {
                if (walk_[child].item == py::WalkItem::Stmt) inner.push_back(child);
            });
            const std::size_t mark = scope_path.size();
            if (mark > 0) scope_path += '.';
            scope_path += name;
            check_scope(inner, is_class, scope_path);
            scope_path.resize(mark);
        }
    }

    void check_ordered(const std::vector<std::uint32_t>& body, std::string_view scope_path) {
        collect_definitions(body);
        if (defs_.size() < 2) return;
        collect_references();
        index_referrers();
        for (std::uint32_t i = 0; i < defs_.size(); ++i) check(i, scope_path);
    }

    void collect_definitions(const std::vector<std::uint32_t>& body) {
        defs_.clear();
        names_.clear();
        for (const std::uint32_t step : body) {
            Definition def;
            const py::WalkStep& at = walk_[step];
            if (at.is(py::StmtKind::FunctionDef)) {
                const auto& fn = py::cast<py::FunctionDef>(at.stmt());
                def.name = fn.name.name;
                def.name_start = fn.name.range.start;
            } else if (at.is(py::StmtKind::ClassDef)) {
                const auto& cls = py::cast<py::ClassDef>(at.stmt());
                def.name = cls.name.name;
                def.name_start = cls.name.range.start;
                def.is_class = true;
            } else {
                continue;
            }
            def.step = step;
            def.is_private = is_private_name(def.name);
            def.name_id = names_.add(def.name, static_cast<NameId>(defs_.size()));
            defs_.push_back(def);
        }
    }

    // Fills each function's sorted reference range.
    void collect_references() {
        refs_.clear();
        last_seen_.assign(defs_.size(), 0);
        ReferenceVisitor visitor(walk_, names_, last_seen_, refs_);
        for (std::uint32_t index = 0; index < defs_.size(); ++index) {
            Definition& def = defs_[index];
            def.refs_begin = static_cast<std::uint32_t>(refs_.size());
            if (!def.is_class) visitor.walk_body(def.step, index + 1);
            def.refs_end = static_cast<std::uint32_t>(refs_.size());
            std::sort(refs_.begin() + def.refs_begin, refs_.end());
        }
    }

    // referrers_[referrer_begin_[n] .. referrer_begin_[n + 1]) lists, in
    // increasing order, the definitions whose references hold name n.
    void index_referrers() {
        const std::size_t n = defs_.size();
        referrer_begin_.assign(n + 1, 0);
        for (const NameId id : refs_) ++referrer_begin_[id + 1];
        for (std::size_t k = 0; k < n; ++k) referrer_begin_[k + 1] += referrer_begin_[k];
        fill_.assign(referrer_begin_.begin(), referrer_begin_.end() - 1);
        referrers_.resize(refs_.size());
        for (std::uint32_t j = 0; j < n; ++j) {
            for (std::uint32_t r = defs_[j].refs_begin; r < defs_[j].refs_end; ++r) referrers_[fill_[refs_[r]]++] = j;
        }
    }

    bool refers_to(const Definition& def, NameId name) const {
        return std::binary_search(refs_.begin() + def.refs_begin, refs_.begin() + def.refs_end, name);
    }

    void check(std::uint32_t i, std::string_view scope_path) {
        const Definition& def = defs_[i];
        // Only the first definition of a name is checked.
        if (def.name_id != i) return;
        const auto first = referrers_.begin() + referrer_begin_[i];
        const auto last = referrers_.begin() + referrer_begin_[i + 1];
        // Referrers later in the scope, skipping redefinitions of the same name.
        const auto later = std::upper_bound(first, last, i);
        auto is_candidate = [this, i](std::uint32_t j) { return defs_[j].name_id != i; };

        // A public class that only private functions refer to stays where it
        // is: the private functions belong below the public surface anyway.
        if (def.is_class && !def.is_private) {
            const bool public_referrer = std::any_of(
                later, last, [&](std::uint32_t j) { return is_candidate(j) && !defs_[j].is_private; });
            if (!public_referrer) return;
        }
        for (auto it = later; it != last; ++it) {
            const std::uint32_t j = *it;
            if (!is_candidate(j)) continue;
            // Two definitions that refer to each other are never reported
            // on the strength of each other.
            if (def.has_refs() && refers_to(def, defs_[j].name_id)) continue;
            report(def, defs_[j], scope_path);
            return;
        }
    }

    void report(const Definition& def, const Definition& referrer, std::string_view scope_path) {
        std::string detail;
        append_qualified(detail, scope_path, def.name);
        detail += ", referenced by ";
        append_qualified(detail, scope_path, referrer.name);
        sink_.add(def.name_start, kCode, kMessage, std::move(detail));
    }

    static void append_qualified(std::string& out, std::string_view scope_path, std::string_view name) {
        if (!scope_path.empty()) {
            out += scope_path;
            out += '.';
        }
        out += name;
    }

    const py::WalkIndex& walk_;
    FindingSink sink_;

    // Per-scope buffers, reused from one scope to the next.
    std::vector<Definition> defs_;
    SiblingNames names_;
    std::vector<NameId> refs_;
    std::vector<std::uint32_t> last_seen_;
    std::vector<std::uint32_t> referrer_begin_;
    std::vector<std::uint32_t> fill_;
    std::vector<std::uint32_t> referrers_;
};

} // namespace

Violations check_dependency_ordering(std::string_view path, const py::Module& module, std::string_view source) {
    std::optional<py::WalkIndex> own_walk;
    DependencyChecker checker(path, source, py::walk_index_for(module, own_walk));
    checker.check_module();
    return checker.take();
}

} // namespace kel::rules
