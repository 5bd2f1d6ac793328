#include "python/rules/keld03_ordering_dependencies.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "python/rules/util/findings.h"
#include "python/rules/util/ordering.h"
#include "python/syntax/visitor.h"
#include "python/rules/registry.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELD03";
constexpr std::string_view kMessage = "Definition must be placed below the definitions that reference it";

// Each distinct sibling name is identified by the index of the first
// definition that carries it.
using NameId = std::uint32_t;

// The sibling names of one scope, in a small open-addressing table rebuilt
// for each scope. Almost every name a function reads is not a sibling's, so
// a filter of one bit per length and end bytes, cheap to test, turns most of
// them away before the table is probed. The siblings come with their
// summaries (name_hash, name_filter_bit) already taken, so building the
// table reads no name text.
class SiblingNames {
public:
    static constexpr NameId kNone = ~NameId{0};

    // Empties the table, sized for the names of `definitions`, whose
    // indexes are the ids added.
    void reset(std::span<const OrderedDefinition> definitions) {
        definitions_ = definitions;
        std::size_t capacity = 16;
        while (capacity < 2 * definitions.size()) capacity *= 2;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        filter_.fill(0);
    }

    // The id of the name of definition `index`, adding it with id `index`
    // when it is new. The name is not empty.
    NameId add(NameId index) {
        const OrderedDefinition& definition = definitions_[index];
        const std::uint32_t bit = definition.name_filter_bit;
        filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
        const std::uint32_t hash = definition.name_hash;
        for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
            Slot& slot = slots_[at];
            if (slot.id == kNone) {
                slot = Slot{hash, index};
                return index;
            }
            if (slot.hash == hash && definitions_[slot.id].name == definition.name) return slot.id;
        }
    }

    // Whether `name` may be a sibling's; false is certain.
    bool may_hold(std::string_view name) const {
        if (name.empty()) return false;
        const std::uint32_t bit = name_filter_bit(name);
        return ((filter_[bit / 64] >> (bit % 64)) & 1) != 0;
    }

    // The id of `name`, which is not empty, or kNone.
    NameId find(std::string_view name) const {
        const std::uint32_t hash = name_hash(name);
        for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.id == kNone) return kNone;
            if (slot.hash == hash && definitions_[slot.id].name == name) return slot.id;
        }
    }

private:
    struct Slot {
        std::uint32_t hash = 0;
        NameId id = kNone; // kNone for an empty slot
    };

    std::span<const OrderedDefinition> definitions_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::array<std::uint64_t, kNameFilterBits / 64> filter_{};
};

// Room for the steps of the names of one function that may be references.
// Every name of a module is written at most once, so room for all of them is
// enough; nothing is read before it is written, so the room is not cleared.
struct CandidateBuffers {
    std::unique_ptr<std::uint32_t[]> loads;
    std::unique_ptr<std::uint32_t[]> objects;
    std::size_t capacity = 0;

    void reserve(std::size_t wanted) {
        if (wanted <= capacity) return;
        capacity = std::max(wanted, 2 * capacity);
        loads.reset(new std::uint32_t[capacity]);
        objects.reset(new std::uint32_t[capacity]);
    }
};

// What the check keeps for each definition of the scope, beside its
// OrderedDefinition.
struct Definition {
    NameId name_id = 0;
    // The sibling names it refers to: a sorted, duplicate-free range of the
    // scope's reference pool. Always empty for a class.
    std::uint32_t refs_begin = 0;
    std::uint32_t refs_end = 0;

    bool has_refs() const { return refs_end > refs_begin; }
};

// The buffers of the check, reused from one scope to the next and, kept by
// the caller, from one module to the next.
struct CheckBuffers {
    std::vector<Definition> defs;
    SiblingNames names;
    std::vector<NameId> refs;
    std::vector<std::uint32_t> last_seen;
    std::vector<std::uint32_t> referrer_begin;
    std::vector<std::uint32_t> fill;
    std::vector<std::uint32_t> referrers;
    CandidateBuffers candidates;

};

// Checks one ordered scope at a time. Besides each definition's references
// it builds the reverse index, from each sibling name to the definitions
// that refer to it in source order, so a definition's later referrers are
// found without looking at every later sibling: the work per scope grows
// with the number of definitions and references, not with its square.
//
// The ordered scopes are those of OrderedScopes: the module and the class
// bodies reached through direct definitions, with two definitions or more.
//
// A function's references are the sibling names its body reads: a Name in
// load context, or the attribute of `self.<name>` / `cls.<name>` in any
// context. Everything in the body's statements counts, except the
// statements of the body's top level that are themselves function or class
// definitions, which are skipped whole. So every step is looked at for at
// most one function: a definition inside another function belongs to a
// checked scope only through a chain of direct definitions, and the first
// link of that chain is skipped by the outer function.
class DependencyChecker {
public:
    explicit DependencyChecker(RuleContext& context)
        : walk_(context.walk()), sink_(context), buffers_(context.buffer<CheckBuffers>()) {}

    void check_module(const OrderedScopes& scopes) {
        for (std::size_t scope = 0; scope < scopes.size(); ++scope) {
            check_ordered(scopes.definitions(scope), scopes.path(scope));
        }
    }

    Violations take() { return sink_.take(); }

private:
    void check_ordered(std::span<const OrderedDefinition> definitions, std::string_view scope_path) {
        scope_ = definitions;
        collect_definitions();
        collect_references();
        index_referrers();
        for (std::uint32_t i = 0; i < defs_.size(); ++i) check(i, scope_path);
    }

    void collect_definitions() {
        defs_.resize(scope_.size());
        names_.reset(scope_);
        for (std::uint32_t index = 0; index < scope_.size(); ++index) defs_[index].name_id = names_.add(index);
    }

    // Fills each function's sorted reference range.
    void collect_references() {
        refs_.clear();
        last_seen_.assign(defs_.size(), 0);
        // The functions come in walk order, so one cursor serves them all.
        const auto names = walk_.positions(py::ExprKind::Name);
        // Each name of a function is passed on at most once, so a slot per
        // name of the module is enough.
        candidates_.reserve(names.size());
        loads_ = candidates_.loads.get();
        objects_ = candidates_.objects.get();
        std::size_t cursor = 0;
        for (std::uint32_t index = 0; index < defs_.size(); ++index) {
            Definition& def = defs_[index];
            def.refs_begin = static_cast<std::uint32_t>(refs_.size());
            if (!scope_[index].is_class) cursor = collect_body_references(names, cursor, scope_[index], index + 1);
            def.refs_end = static_cast<std::uint32_t>(refs_.size());
            std::sort(refs_.begin() + def.refs_begin, refs_.end());
        }
    }

    // Records the references of function definition `def`, each once;
    // `stamp` differs for each function. `names` lists the steps of every
    // Name, and those before `cursor` come before the function; returns the
    // cursor past the function.
    std::size_t collect_body_references(std::span<const std::uint32_t> names, std::size_t cursor,
                                        const OrderedDefinition& def, std::uint32_t stamp) {
        const std::uint32_t end = walk_[def.step].end;
        const std::uint32_t body = first_child_statement(walk_, def.step);
        std::size_t loads = 0;
        std::size_t objects = 0;
        if (!def.holds_definitions) {
            // With no definition inside, no statement of the body is
            // skipped: its names are one run.
            cursor = sift(names, py::skip_to_position(names, cursor, body), end, loads, objects);
        } else {
            for (std::uint32_t stmt = body; stmt < end; stmt = walk_[stmt].end) {
                const std::uint32_t stmt_end = walk_[stmt].end;
                if (is_definition(walk_[stmt])) {
                    cursor = py::skip_to_position(names, cursor, stmt_end);
                    continue;
                }
                cursor = sift(names, py::skip_to_position(names, cursor, stmt), stmt_end, loads, objects);
            }
        }
        for (std::size_t k = 0; k < loads; ++k) add(py::cast<py::Name>(walk_[loads_[k]].expr()).id, stamp);
        for (std::size_t k = 0; k < objects; ++k) {
            const std::uint32_t at = objects_[k];
            const std::string_view id = py::cast<py::Name>(walk_[at].expr()).id;
            if (id == "self" || id == "cls") add_attribute(walk_[at - 1], stamp);
        }
        return cursor;
    }

    // Sifts the names from `cursor` on that come before step `limit`, and
    // returns the cursor past them.
    //
    // Every reference involves a Name: a load, or the object of an
    // attribute, which is the step right after the Attribute step. Most
    // names are neither a possible sibling nor `self` / `cls`. This loop
    // only sifts them, with no branch that depends on a name, so that the
    // reads of many nodes are under way at once; the few that pass are
    // appended to loads_ and objects_, to be recorded afterwards.
    std::size_t sift(std::span<const std::uint32_t> names, std::size_t cursor, std::uint32_t limit,
                     std::size_t& loads, std::size_t& objects) {
        // Everything the loop reads or writes is held in locals, which no
        // store of the loop can change, so none is loaded again per name.
        std::size_t l = loads;
        std::size_t o = objects;
        std::uint32_t* const loads_out = loads_;
        std::uint32_t* const objects_out = objects_;
        const py::WalkStep* const steps = walk_.steps().data();
        const SiblingNames& siblings = names_;
        for (; cursor < names.size() && names[cursor] < limit; ++cursor) {
            const std::uint32_t at = names[cursor];
            const auto& name = py::cast<py::Name>(steps[at].expr());
            const bool load = (name.ctx == py::ExprContext::Load) & siblings.may_hold(name.id);
            // A three- or four-byte object of an attribute may be `self` or
            // `cls`. Both bytes of the step before are compared, with no
            // branch between them.
            const py::WalkStep& before = steps[at - 1];
            const bool object = (before.item == py::WalkItem::Expr) &
                                (before.kind == static_cast<std::uint8_t>(py::ExprKind::Attribute)) &
                                (name.id.size() - 3 <= 1);
            loads_out[l] = at;
            l += static_cast<std::size_t>(load);
            objects_out[o] = at;
            o += static_cast<std::size_t>(object);
        }
        loads = l;
        objects = o;
        return cursor;
    }

    void add_attribute(const py::WalkStep& attribute, std::uint32_t stamp) {
        const std::string_view name = py::cast<py::Attribute>(attribute.expr()).attr.name;
        if (names_.may_hold(name)) add(name, stamp);
    }

    void add(std::string_view name, std::uint32_t stamp) {
        const NameId id = names_.find(name);
        if (id == SiblingNames::kNone || last_seen_[id] == stamp) return;
        last_seen_[id] = stamp;
        refs_.push_back(id);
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
        const OrderedDefinition& definition = scope_[i];
        // Only the first definition of a name is checked.
        if (def.name_id != i) return;
        const auto first = referrers_.begin() + referrer_begin_[i];
        const auto last = referrers_.begin() + referrer_begin_[i + 1];
        // Referrers later in the scope, skipping redefinitions of the same name.
        const auto later = std::upper_bound(first, last, i);
        auto is_candidate = [this, i](std::uint32_t j) { return defs_[j].name_id != i; };

        // A public class that only private functions refer to stays where it
        // is: the private functions belong below the public surface anyway.
        if (definition.is_class && !definition.is_private) {
            const bool public_referrer = std::any_of(
                later, last, [&](std::uint32_t j) { return is_candidate(j) && !scope_[j].is_private; });
            if (!public_referrer) return;
        }
        for (auto it = later; it != last; ++it) {
            const std::uint32_t j = *it;
            if (!is_candidate(j)) continue;
            // Two definitions that refer to each other are never reported
            // on the strength of each other.
            if (def.has_refs() && refers_to(def, defs_[j].name_id)) continue;
            report(definition, scope_[j], scope_path);
            return;
        }
    }

    void report(const OrderedDefinition& def, const OrderedDefinition& referrer, std::string_view scope_path) {
        constexpr std::string_view kBy = ", referenced by ";
        const std::size_t qualifier = scope_path.empty() ? 0 : scope_path.size() + 1;
        std::string detail;
        detail.reserve(2 * qualifier + def.name.size() + kBy.size() + referrer.name.size());
        append_qualified(detail, scope_path, def.name);
        detail += kBy;
        append_qualified(detail, scope_path, referrer.name);
        sink_.add(def.name_range, kCode, kMessage, std::move(detail));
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

    // The definitions of the scope being checked, and the buffers.
    std::span<const OrderedDefinition> scope_;
    CheckBuffers& buffers_;
    std::vector<Definition>& defs_ = buffers_.defs;
    SiblingNames& names_ = buffers_.names;
    std::vector<NameId>& refs_ = buffers_.refs;
    std::vector<std::uint32_t>& last_seen_ = buffers_.last_seen;
    std::vector<std::uint32_t>& referrer_begin_ = buffers_.referrer_begin;
    std::vector<std::uint32_t>& fill_ = buffers_.fill;
    std::vector<std::uint32_t>& referrers_ = buffers_.referrers;
    // The steps of the names of one function that may be references: the
    // loads that may be of a sibling name, and the objects of attributes
    // that may be `self` or `cls`.
    CandidateBuffers& candidates_ = buffers_.candidates;
    std::uint32_t* loads_ = nullptr;
    std::uint32_t* objects_ = nullptr;
};

} // namespace

namespace {

// The check with the shared pieces of the file's context.
Violations check_in_context(RuleContext& context) {
    DependencyChecker checker(context);
    checker.check_module(context.ordered_scopes());
    return checker.take();
}

} // namespace

Violations check_dependency_ordering(std::string_view path, const py::Module& module, std::string_view source) {
    RuleContext context(path, source, module);
    return check_in_context(context);
}

} // namespace kel::rules

namespace kel::rules {
namespace {
constexpr std::string_view kMessages[] = {kMessage};
} // namespace

extern constinit const RuleDescriptor keld03_rule{
    .code = kCode,
    .title = "Definitions ordered by dependency",
    .summary = "A definition is placed above a later sibling in the same scope that references it.",
    .fix_hint = "Move the definition below the definitions that reference it",
    .rationale = "Reading top to bottom, callers should sit above the helpers they lean on, so each scope opens with its entry points and descends into the machinery.",
    .default_on = false,
    .fixable = false,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = check_in_context,
};

} // namespace kel::rules
