#include "python/rules/keld03_ordering_dependencies.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "python/rules/util/ordering.h"
#include "python/syntax/line_map.h"
#include "python/syntax/visitor.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELD03";
constexpr std::string_view kMessage = "Definition must be placed below the definitions that reference it";

// Each distinct sibling name is identified by the index of the first
// definition that carries it.
using NameId = std::uint32_t;
using NameIds = std::unordered_map<std::string_view, NameId>;

// One direct function or class definition of an ordered scope.
struct Definition {
    std::string_view name;
    py::Offset name_start = 0;
    NameId name_id = 0;
    bool is_class = false;
    bool is_private = false;
    // The sibling names it refers to: a sorted, duplicate-free range of the
    // scope's reference pool. Always empty for a class.
    std::uint32_t refs_begin = 0;
    std::uint32_t refs_end = 0;

    bool has_refs() const { return refs_end > refs_begin; }
};

// Records the sibling names that one function body reads: a Name in load
// context, or the attribute of `self.<name>` / `cls.<name>` in any context.
// Each name is recorded once per function.
class ReferenceVisitor final : public py::Visitor {
public:
    ReferenceVisitor(const NameIds& names, std::vector<std::uint32_t>& last_seen, std::vector<NameId>& refs)
        : names_(names), last_seen_(last_seen), refs_(refs) {}

    // Walks every statement of `body` with everything inside it, except the
    // definitions standing directly in `body`. `stamp` must differ for each
    // function walked.
    void walk_body(py::List<py::Stmt*> body, std::uint32_t stamp) {
        stamp_ = stamp;
        for (const py::Stmt* stmt : body) {
            if (py::isa<py::FunctionDef>(stmt) || py::isa<py::ClassDef>(stmt)) continue;
            visit_stmt(*stmt);
        }
    }

    void visit_expr(const py::Expr& expr) override {
        if (const auto* name = py::dyn_cast<py::Name>(&expr)) {
            if (name->ctx == py::ExprContext::Load) add(name->id);
            return;
        }
        if (const auto* attr = py::dyn_cast<py::Attribute>(&expr)) {
            if (const auto* object = py::dyn_cast<py::Name>(attr->value);
                object != nullptr && (object->id == "self" || object->id == "cls")) {
                add(attr->attr.name);
            }
        }
        py::walk_expr(*this, expr);
    }

private:
    void add(std::string_view name) {
        const auto it = names_.find(name);
        if (it == names_.end() || last_seen_[it->second] == stamp_) return;
        last_seen_[it->second] = stamp_;
        refs_.push_back(it->second);
    }

    const NameIds& names_;
    std::vector<std::uint32_t>& last_seen_;
    std::vector<NameId>& refs_;
    std::uint32_t stamp_ = 0;
};

// Checks one ordered scope at a time. Besides each definition's references
// it builds the reverse index, from each sibling name to the definitions
// that refer to it in source order, so a definition's later referrers are
// found without looking at every later sibling: the work per scope grows
// with the number of definitions and references, not with its square.
class DependencyChecker {
public:
    DependencyChecker(std::string_view path, std::string_view source) : path_(path), source_(source) {}

    void operator()(py::List<py::Stmt*> body, bool ordered, std::string_view scope_path) {
        if (!ordered) return;
        collect_definitions(body);
        if (defs_.size() < 2) return;
        collect_references(body);
        index_referrers();
        for (std::uint32_t i = 0; i < defs_.size(); ++i) check(i, scope_path);
    }

    Violations take() { return std::move(out_); }

private:
    void collect_definitions(py::List<py::Stmt*> body) {
        defs_.clear();
        names_.clear();
        for (const py::Stmt* stmt : body) {
            Definition def;
            if (const auto* fn = py::dyn_cast<py::FunctionDef>(stmt)) {
                def.name = fn->name.name;
                def.name_start = fn->name.range.start;
            } else if (const auto* cls = py::dyn_cast<py::ClassDef>(stmt)) {
                def.name = cls->name.name;
                def.name_start = cls->name.range.start;
                def.is_class = true;
            } else {
                continue;
            }
            def.is_private = is_private_name(def.name);
            const auto index = static_cast<NameId>(defs_.size());
            def.name_id = names_.try_emplace(def.name, index).first->second;
            defs_.push_back(def);
        }
    }

    // Fills each function's sorted reference range.
    void collect_references(py::List<py::Stmt*> body) {
        refs_.clear();
        last_seen_.assign(defs_.size(), 0);
        ReferenceVisitor visitor(names_, last_seen_, refs_);
        std::uint32_t index = 0;
        for (const py::Stmt* stmt : body) {
            const bool is_def = py::isa<py::FunctionDef>(stmt) || py::isa<py::ClassDef>(stmt);
            if (!is_def) continue;
            Definition& def = defs_[index];
            def.refs_begin = static_cast<std::uint32_t>(refs_.size());
            if (const auto* fn = py::dyn_cast<py::FunctionDef>(stmt)) visitor.walk_body(fn->body, index + 1);
            def.refs_end = static_cast<std::uint32_t>(refs_.size());
            std::sort(refs_.begin() + def.refs_begin, refs_.end());
            ++index;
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
        const auto [line, column] = py::line_map_for(source_, lines_).position_of(def.name_start, source_);
        out_.push_back(Violation{std::string(path_), std::move(detail), kCode, kMessage, line, column});
    }

    static void append_qualified(std::string& out, std::string_view scope_path, std::string_view name) {
        if (!scope_path.empty()) {
            out += scope_path;
            out += '.';
        }
        out += name;
    }

    std::string_view path_;
    std::string_view source_;
    std::optional<py::LineMap> lines_;
    Violations out_;

    // Per-scope buffers, reused from one scope to the next.
    std::vector<Definition> defs_;
    NameIds names_;
    std::vector<NameId> refs_;
    std::vector<std::uint32_t> last_seen_;
    std::vector<std::uint32_t> referrer_begin_;
    std::vector<std::uint32_t> fill_;
    std::vector<std::uint32_t> referrers_;
};

} // namespace

Violations check_dependency_ordering(std::string_view path, const py::Module& module, std::string_view source) {
    DependencyChecker checker(path, source);
    std::string scope_path;
    walk_definition_scopes(module.body, true, scope_path, checker);
    return checker.take();
}

} // namespace kel::rules
