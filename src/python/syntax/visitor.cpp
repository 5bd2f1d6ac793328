#include "python/syntax/visitor.h"

#include "python/syntax/walk.h"

namespace kel::py {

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
    Recorder(std::vector<WalkStep>& steps, std::vector<std::uint8_t>& categories,
             std::array<std::uint32_t, kCategories + 1>& counts)
        : steps_(steps), categories_(categories), counts_(counts) {}

    void visit_stmt(const Stmt& stmt) {
        const std::size_t at = open(WalkItem::Stmt, static_cast<std::uint8_t>(stmt.kind), &stmt);
        walk_stmt_of(*this, stmt);
        close(at);
    }
    void visit_expr(const Expr& expr) {
        const std::size_t at = open(WalkItem::Expr, static_cast<std::uint8_t>(expr.kind), &expr);
        walk_expr_of(*this, expr);
        close(at);
    }
    void visit_parameters(const Arguments& args) {
        const std::size_t at = open(WalkItem::Parameters, 0, &args);
        walk_parameters_of(*this, args);
        close(at);
    }
    void visit_except_handler(const ExceptHandler& handler) {
        const std::size_t at = open(WalkItem::ExceptHandler, 0, &handler);
        walk_except_handler_of(*this, handler);
        close(at);
    }
    void visit_comprehension(const Comprehension& comp) {
        const std::size_t at = open(WalkItem::Comprehension, 0, &comp);
        walk_comprehension_of(*this, comp);
        close(at);
    }
    void visit_match_case(const MatchCase& match_case) {
        const std::size_t at = open(WalkItem::MatchCase, 0, &match_case);
        walk_match_case_of(*this, match_case);
        close(at);
    }
    void visit_pattern(const Pattern& pattern) {
        const std::size_t at = open(WalkItem::Pattern, static_cast<std::uint8_t>(pattern.kind), &pattern);
        walk_pattern_of(*this, pattern);
        close(at);
    }
    void visit_type_param(const TypeParam& param) {
        const std::size_t at = open(WalkItem::TypeParam, static_cast<std::uint8_t>(param.kind), &param);
        walk_type_param_of(*this, param);
        close(at);
    }
    void visit_keyword(const Keyword& keyword) {
        const std::size_t at = open(WalkItem::Keyword, 0, &keyword);
        walk_keyword_of(*this, keyword);
        close(at);
    }
    void visit_with_item(const WithItem& item) {
        const std::size_t at = open(WalkItem::WithItem, 0, &item);
        walk_with_item_of(*this, item);
        close(at);
    }
private:
    // Adds a step and counts it in its category (counts_[c + 1] counts
    // category c, ready for the prefix sums).
    std::size_t open(WalkItem item, std::uint8_t kind, const void* node) {
        const WalkStep step{item, kind, 0, node};
        const std::size_t category = category_of(step);
        steps_.push_back(step);
        categories_.push_back(static_cast<std::uint8_t>(category));
        ++counts_[category + 1];
        return steps_.size() - 1;
    }
    void close(std::size_t at) { steps_[at].end = static_cast<std::uint32_t>(steps_.size()); }

    std::vector<WalkStep>& steps_;
    std::vector<std::uint8_t>& categories_;
    std::array<std::uint32_t, kCategories + 1>& counts_;
};

namespace {

// The storage of the last index freed, kept for the next one so that
// indexing file after file reuses one buffer.
thread_local std::vector<WalkStep> spare_steps;
thread_local std::vector<std::uint32_t> spare_positions;
// The category of each step of the index being built.
thread_local std::vector<std::uint8_t> step_categories;

thread_local SharedWalkIndex* innermost_walk_index = nullptr;

} // namespace

WalkIndex::WalkIndex(const Module& module) {
    steps_.swap(spare_steps);
    steps_.clear();
    step_categories.clear();
    // A counting sort of the positions by category keeps walk order within
    // each category; the recorder counts as it goes.
    std::array<std::uint32_t, kCategories + 1> counts{};
    Recorder recorder(steps_, step_categories, counts);
    recorder.visit_module(module);
    for (std::size_t c = 0; c < kCategories; ++c) counts[c + 1] += counts[c];
    begin_ = counts;
    positions_.swap(spare_positions);
    positions_.resize(steps_.size());
    const std::uint8_t* category = step_categories.data();
    for (std::uint32_t i = 0; i < steps_.size(); ++i) positions_[counts[category[i]]++] = i;
}

WalkIndex::~WalkIndex() {
    if (steps_.capacity() > spare_steps.capacity()) steps_.swap(spare_steps);
    if (positions_.capacity() > spare_positions.capacity()) positions_.swap(spare_positions);
}

SharedWalkIndex::SharedWalkIndex(const Module& module) : module_(module), outer_(innermost_walk_index) {
    innermost_walk_index = this;
}

SharedWalkIndex::~SharedWalkIndex() { innermost_walk_index = outer_; }

const WalkIndex& SharedWalkIndex::get() {
    if (!index_) index_.emplace(module_);
    return *index_;
}

const WalkIndex& walk_index_for(const Module& module, std::optional<WalkIndex>& own) {
    for (SharedWalkIndex* shared = innermost_walk_index; shared != nullptr; shared = shared->outer_) {
        if (&shared->module_ == &module) return shared->get();
    }
    if (!own) own.emplace(module);
    return *own;
}

} // namespace kel::py
