/*
 * Runs the standard syntax-tree walk in two forms: through the virtual hooks of a Visitor, and as
 * a flat recording of one module. Both forms go through the same walk_*_of templates, so the
 * recorded order is that of the virtual walk. The Recorder writes each hook call as a step into
 * the buffers of a WalkIndex and adds the step's position to the list of its category. A step is
 * opened before its children are walked and closed afterwards, which puts parents before children
 * and gives every subtree one unbroken range. The index then takes over the final counts, since
 * the buffers may be larger than what was recorded.
 */
#include "python/syntax/visitor.h"

#include "python/syntax/walk.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace kel::py {

// These wrappers bind the shared templates to the virtual Visitor, so the children come back
// through the hooks v overrides. A hook that does not call its wrapper ends the descent at that
// node.
void walk_stmt(Visitor& v, const Stmt& stmt) { walk_stmt_of(v, stmt); }
void walk_expr(Visitor& v, const Expr& expr) { walk_expr_of(v, expr); }
void walk_parameters(Visitor& v, const Arguments& args) { walk_parameters_of(v, args); }
void walk_except_handler(Visitor& v, const ExceptHandler& handler) { walk_except_handler_of(v, handler); }
void walk_comprehension(Visitor& v, const Comprehension& comp) { walk_comprehension_of(v, comp); }
void walk_match_case(Visitor& v, const MatchCase& match_case) { walk_match_case_of(v, match_case); }
void walk_pattern(Visitor& v, const Pattern& pattern) { walk_pattern_of(v, pattern); }
void walk_type_param(Visitor& v, const TypeParam& param) { walk_type_param_of(v, param); }
void walk_keyword(Visitor& v, const Keyword& keyword) { walk_keyword_of(v, keyword); }
void walk_with_item(Visitor& v, const WithItem& item) { walk_with_item_of(v, item); }

// Records every hook call of the standard walk as a step; a step's end is
// set once the walk of its subtree returns.
class WalkIndex::Recorder : public StaticVisitor<Recorder> {
public:
    // Records into `steps` and `lists` (each category's positions), which
    // grow as needed.
    Recorder(detail::GrowingBuffer<WalkStep>& steps, PositionLists& lists)
        : steps_(steps), base_(steps.data.get()), next_(base_), limit_(base_ + steps.capacity), lists_(lists) {
        // The cursors start at the front of each list, so positions left from an earlier index are
        // overwritten. An empty list has its cursor equal to its limit, and the first open() in
        // that category makes it grow.
        for (std::size_t c = 0; c < kCategories; ++c) {
            list_next_[c] = lists[c].data.get();
            list_limit_[c] = list_next_[c] + lists[c].capacity;
        }
    }

    std::uint32_t size() const { return static_cast<std::uint32_t>(next_ - base_); }
    // The number of positions of category `c`.
    std::uint32_t count(std::size_t c) const {
        return static_cast<std::uint32_t>(list_next_[c] - lists_[c].data.get());
    }

    // Take a statement at 0 whose expression at 1 holds a name at 2. The name's end is 3 from the
    // start, then close(1) and close(0) both store 3, as three steps exist by then.
    void visit_stmt(const Stmt& stmt) {
        const std::uint32_t at = open(WalkItem::Stmt, static_cast<std::uint8_t>(stmt.kind), &stmt);
        walk_stmt_of(*this, stmt);
        close(at);
    }
    void visit_expr(const Expr& expr) {
        const std::uint32_t at = open(WalkItem::Expr, static_cast<std::uint8_t>(expr.kind), &expr);
        walk_expr_of(*this, expr);
        close(at);
    }
    // Names and constants, the commonest children, are recorded in place.
    KEL_WALK_INLINE void visit_opt(const Expr* expr) {
        if (expr == nullptr) return;
        // These two kinds are recorded as leaves without entering the walk, which is right as long
        // as they have no children to visit.
        if (expr->kind == ExprKind::Name || expr->kind == ExprKind::Constant) {
            open(WalkItem::Expr, static_cast<std::uint8_t>(expr->kind), expr, true);
            return;
        }
        visit_expr(*expr);
    }
    void visit_parameters(const Arguments& args) {
        const std::uint32_t at = open(WalkItem::Parameters, 0, &args);
        walk_parameters_of(*this, args);
        close(at);
    }
    void visit_except_handler(const ExceptHandler& handler) {
        const std::uint32_t at = open(WalkItem::ExceptHandler, 0, &handler);
        walk_except_handler_of(*this, handler);
        close(at);
    }
    void visit_comprehension(const Comprehension& comp) {
        const std::uint32_t at = open(WalkItem::Comprehension, 0, &comp);
        walk_comprehension_of(*this, comp);
        close(at);
    }
    void visit_match_case(const MatchCase& match_case) {
        const std::uint32_t at = open(WalkItem::MatchCase, 0, &match_case);
        walk_match_case_of(*this, match_case);
        close(at);
    }
    void visit_pattern(const Pattern& pattern) {
        const std::uint32_t at = open(WalkItem::Pattern, static_cast<std::uint8_t>(pattern.kind), &pattern);
        walk_pattern_of(*this, pattern);
        close(at);
    }
    void visit_type_param(const TypeParam& param) {
        const std::uint32_t at = open(WalkItem::TypeParam, static_cast<std::uint8_t>(param.kind), &param);
        walk_type_param_of(*this, param);
        close(at);
    }
    void visit_keyword(const Keyword& keyword) {
        const std::uint32_t at = open(WalkItem::Keyword, 0, &keyword);
        walk_keyword_of(*this, keyword);
        close(at);
    }
    void visit_with_item(const WithItem& item) {
        const std::uint32_t at = open(WalkItem::WithItem, 0, &item);
        walk_with_item_of(*this, item);
        close(at);
    }
private:
    // Adds a step and lists its position in its category; a leaf's step
    // is complete, the others' ends are set by close(). The item is a
    // constant at every call, so the category's choice folds away.
    std::uint32_t open(WalkItem item, std::uint8_t kind, const void* node, bool leaf = false) {
        // WalkIndex::positions picks its list with the same category functions, so a step must be
        // filed through them to be found again.
        const std::size_t category = item == WalkItem::Stmt   ? stmt_category(static_cast<StmtKind>(kind))
                                     : item == WalkItem::Expr ? expr_category(static_cast<ExprKind>(kind))
                                                              : item_category(item);
        // Growing moves the buffer, so it has to come before the write and before any address in
        // the buffer is used. Callers of open() keep the returned index and not a pointer for the
        // same reason.
        if (next_ == limit_) [[unlikely]] grow_steps();
        if (list_next_[category] == list_limit_[category]) [[unlikely]] grow_list(category);
        const auto at = static_cast<std::uint32_t>(next_ - base_);
        // Two word stores (field by field the compiler makes four): the
        // item, kind and end, then the node.
        static_assert(std::endian::native == std::endian::little && offsetof(WalkStep, kind) == 1);
        // A leaf at position 5 gets the end 6 at once; for other steps 0 holds the place until
        // close().
        const std::uint64_t end = leaf ? at + 1 : 0;
        // On a little-endian machine the lowest byte lands on item and the next on kind, while end
        // is shifted to its own offset. Item 1, kind 3 and end 6 become 1 | 3 << 8 | 6 << 32, with
        // the padding bytes zero.
        const std::uint64_t head = static_cast<std::uint64_t>(item) | std::uint64_t{kind} << 8 |
                                   end << (8 * offsetof(WalkStep, end));
        std::memcpy(static_cast<void*>(next_), &head, sizeof head);
        std::memcpy(&next_->node, &node, sizeof node);
        ++next_;
        *list_next_[category]++ = at;
        return at;
    }
    // Goes through the current base_, because walking the subtree may have moved the steps since
    // open().
    void close(std::uint32_t at) { base_[at].end = size(); }

    [[gnu::noinline]] void grow_steps() {
        // The count comes from the old pointers, so it is taken before reserve() replaces the
        // buffer.
        const std::size_t used = size();
        // Starts at 1024 steps and then doubles, as reserve() takes at least twice the old
        // capacity.
        steps_.reserve(std::max<std::size_t>(used + 1, 1024), used);
        base_ = steps_.data.get();
        next_ = base_ + used;
        limit_ = base_ + steps_.capacity;
    }
    [[gnu::noinline]] void grow_list(std::size_t c) {
        const std::size_t used = count(c);
        lists_[c].reserve(std::max<std::size_t>(used + 1, 256), used);
        list_next_[c] = lists_[c].data.get() + used;
        list_limit_[c] = lists_[c].data.get() + lists_[c].capacity;
    }

    detail::GrowingBuffer<WalkStep>& steps_;
    WalkStep* base_;
    WalkStep* next_;
    WalkStep* limit_;
    PositionLists& lists_;
    std::array<std::uint32_t*, kCategories> list_next_;
    std::array<std::uint32_t*, kCategories> list_limit_;
};

// Swapping takes the caller's grown buffers and leaves this index's empty ones in their place
// until the destructor swaps back.
WalkIndex::WalkIndex(const Module& module, Storage* reuse) : reuse_(reuse) {
    if (reuse_ != nullptr) std::swap(storage_, *reuse_);
    // Each category's positions are listed as the steps are recorded, so
    // they come in walk order.
    Recorder recorder(storage_.steps, storage_.lists);
    recorder.visit_module(module);
    size_ = recorder.size();
    for (std::size_t c = 0; c < kCategories; ++c) counts_[c] = recorder.count(c);
}

// The storage given as reuse must outlive the index. Spans and steps obtained from the index must
// not be used after this, since the next index built in the same buffers writes over them.
WalkIndex::~WalkIndex() {
    if (reuse_ != nullptr) std::swap(storage_, *reuse_);
}

} // namespace kel::py
