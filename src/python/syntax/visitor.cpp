#include "python/syntax/visitor.h"

namespace kel::py {

namespace {

// The walks below are templates over the visitor type, so that a visitor
// whose hooks are not virtual (the walk recorder) gets them inlined; the
// public walk_* functions are their instances for Visitor.

template <class V>
void visit_list(V& v, List<Expr*> exprs) {
    for (const Expr* e : exprs) v.visit_opt(e);
}

template <class V>
void visit_type_params(V& v, List<TypeParam*> params) {
    for (const TypeParam* p : params) v.visit_type_param(*p);
}

template <class V>
void visit_generators(V& v, List<Comprehension> generators) {
    for (const Comprehension& c : generators) v.visit_comprehension(c);
}

template <class V>
void walk_stmt_of(V& v, const Stmt& stmt) {
    switch (stmt.kind) {
    case StmtKind::FunctionDef: {
        const auto& s = cast<FunctionDef>(stmt);
        visit_list(v, s.decorator_list);
        visit_type_params(v, s.type_params);
        v.visit_parameters(*s.args);
        v.visit_opt(s.returns);
        v.visit_body(s.body);
        return;
    }
    case StmtKind::ClassDef: {
        const auto& s = cast<ClassDef>(stmt);
        visit_list(v, s.decorator_list);
        visit_type_params(v, s.type_params);
        visit_list(v, s.bases);
        for (const Keyword& k : s.keywords) v.visit_keyword(k);
        v.visit_body(s.body);
        return;
    }
    case StmtKind::Return:
        v.visit_opt(cast<Return>(stmt).value);
        return;
    case StmtKind::Delete:
        visit_list(v, cast<Delete>(stmt).targets);
        return;
    case StmtKind::Assign: {
        const auto& s = cast<Assign>(stmt);
        v.visit_opt(s.value);
        visit_list(v, s.targets);
        return;
    }
    case StmtKind::TypeAlias: {
        const auto& s = cast<TypeAlias>(stmt);
        v.visit_opt(s.value);
        visit_type_params(v, s.type_params);
        v.visit_opt(s.name);
        return;
    }
    case StmtKind::AugAssign: {
        const auto& s = cast<AugAssign>(stmt);
        v.visit_opt(s.value);
        v.visit_opt(s.target);
        return;
    }
    case StmtKind::AnnAssign: {
        const auto& s = cast<AnnAssign>(stmt);
        v.visit_opt(s.value);
        v.visit_opt(s.annotation);
        v.visit_opt(s.target);
        return;
    }
    case StmtKind::For: {
        const auto& s = cast<For>(stmt);
        v.visit_opt(s.iter);
        v.visit_opt(s.target);
        v.visit_body(s.body);
        v.visit_body(s.orelse);
        return;
    }
    case StmtKind::While: {
        const auto& s = cast<While>(stmt);
        v.visit_opt(s.test);
        v.visit_body(s.body);
        v.visit_body(s.orelse);
        return;
    }
    case StmtKind::If: {
        const auto& s = cast<If>(stmt);
        v.visit_opt(s.test);
        v.visit_body(s.body);
        for (const IfClause& c : s.clauses) {
            v.visit_opt(c.test);
            v.visit_body(c.body);
        }
        return;
    }
    case StmtKind::With: {
        const auto& s = cast<With>(stmt);
        for (const WithItem& item : s.items) v.visit_with_item(item);
        v.visit_body(s.body);
        return;
    }
    case StmtKind::Match: {
        const auto& s = cast<Match>(stmt);
        v.visit_opt(s.subject);
        for (const MatchCase& c : s.cases) v.visit_match_case(c);
        return;
    }
    case StmtKind::Raise: {
        const auto& s = cast<Raise>(stmt);
        v.visit_opt(s.exc);
        v.visit_opt(s.cause);
        return;
    }
    case StmtKind::Try: {
        const auto& s = cast<Try>(stmt);
        v.visit_body(s.body);
        for (const ExceptHandler& h : s.handlers) v.visit_except_handler(h);
        v.visit_body(s.orelse);
        v.visit_body(s.finalbody);
        return;
    }
    case StmtKind::Assert: {
        const auto& s = cast<Assert>(stmt);
        v.visit_opt(s.test);
        v.visit_opt(s.msg);
        return;
    }
    case StmtKind::Expr:
        v.visit_opt(cast<ExprStmt>(stmt).value);
        return;
    case StmtKind::Import:
    case StmtKind::ImportFrom:
    case StmtKind::Global:
    case StmtKind::Nonlocal:
    case StmtKind::Pass:
    case StmtKind::Break:
    case StmtKind::Continue:
        return;
    }
}

template <class V>
void walk_expr_of(V& v, const Expr& expr) {
    switch (expr.kind) {
    case ExprKind::BoolOp:
        visit_list(v, cast<BoolOp>(expr).values);
        return;
    case ExprKind::NamedExpr: {
        const auto& e = cast<NamedExpr>(expr);
        v.visit_opt(e.value);
        v.visit_opt(e.target);
        return;
    }
    case ExprKind::BinOp: {
        const auto& e = cast<BinOp>(expr);
        v.visit_opt(e.left);
        v.visit_opt(e.right);
        return;
    }
    case ExprKind::UnaryOp:
        v.visit_opt(cast<UnaryOp>(expr).operand);
        return;
    case ExprKind::Lambda: {
        const auto& e = cast<Lambda>(expr);
        v.visit_parameters(*e.args);
        v.visit_opt(e.body);
        return;
    }
    case ExprKind::IfExp: {
        const auto& e = cast<IfExp>(expr);
        v.visit_opt(e.test);
        v.visit_opt(e.body);
        v.visit_opt(e.orelse);
        return;
    }
    case ExprKind::Dict:
        for (const DictItem& item : cast<Dict>(expr).items) {
            v.visit_opt(item.key);
            v.visit_opt(item.value);
        }
        return;
    case ExprKind::Set:
        visit_list(v, cast<Set>(expr).elts);
        return;
    case ExprKind::ListComp: {
        const auto& e = cast<ListComp>(expr);
        visit_generators(v, e.generators);
        v.visit_opt(e.elt);
        return;
    }
    case ExprKind::SetComp: {
        const auto& e = cast<SetComp>(expr);
        visit_generators(v, e.generators);
        v.visit_opt(e.elt);
        return;
    }
    case ExprKind::DictComp: {
        const auto& e = cast<DictComp>(expr);
        visit_generators(v, e.generators);
        v.visit_opt(e.key);
        v.visit_opt(e.value);
        return;
    }
    case ExprKind::GeneratorExp: {
        const auto& e = cast<GeneratorExp>(expr);
        visit_generators(v, e.generators);
        v.visit_opt(e.elt);
        return;
    }
    case ExprKind::Await:
        v.visit_opt(cast<Await>(expr).value);
        return;
    case ExprKind::Yield:
        v.visit_opt(cast<Yield>(expr).value);
        return;
    case ExprKind::YieldFrom:
        v.visit_opt(cast<YieldFrom>(expr).value);
        return;
    case ExprKind::Compare: {
        const auto& e = cast<Compare>(expr);
        v.visit_opt(e.left);
        visit_list(v, e.comparators);
        return;
    }
    case ExprKind::Call: {
        const auto& e = cast<Call>(expr);
        v.visit_opt(e.func);
        visit_list(v, e.args);
        for (const Keyword& k : e.keywords) v.visit_keyword(k);
        return;
    }
    case ExprKind::FormattedValue: {
        const auto& e = cast<FormattedValue>(expr);
        v.visit_opt(e.value);
        v.visit_opt(e.format_spec);
        return;
    }
    case ExprKind::Interpolation: {
        const auto& e = cast<Interpolation>(expr);
        v.visit_opt(e.value);
        v.visit_opt(e.format_spec);
        return;
    }
    case ExprKind::JoinedStr:
        visit_list(v, cast<JoinedStr>(expr).values);
        return;
    case ExprKind::TemplateStr:
        visit_list(v, cast<TemplateStr>(expr).values);
        return;
    case ExprKind::Constant:
    case ExprKind::Name:
        return;
    case ExprKind::Attribute:
        v.visit_opt(cast<Attribute>(expr).value);
        return;
    case ExprKind::Subscript: {
        const auto& e = cast<Subscript>(expr);
        v.visit_opt(e.value);
        v.visit_opt(e.slice);
        return;
    }
    case ExprKind::Starred:
        v.visit_opt(cast<Starred>(expr).value);
        return;
    case ExprKind::List:
        visit_list(v, cast<ListExpr>(expr).elts);
        return;
    case ExprKind::Tuple:
        visit_list(v, cast<Tuple>(expr).elts);
        return;
    case ExprKind::Slice: {
        const auto& e = cast<Slice>(expr);
        v.visit_opt(e.lower);
        v.visit_opt(e.upper);
        v.visit_opt(e.step);
        return;
    }
    }
}

template <class V>
void walk_parameters_of(V& v, const Arguments& args) {
    for (const Arg& a : args.posonlyargs) v.visit_opt(a.default_value);
    for (const Arg& a : args.args) v.visit_opt(a.default_value);
    for (const Arg& a : args.kwonlyargs) v.visit_opt(a.default_value);
    for (const Arg& a : args.posonlyargs) v.visit_opt(a.annotation);
    for (const Arg& a : args.args) v.visit_opt(a.annotation);
    if (args.vararg != nullptr) v.visit_opt(args.vararg->annotation);
    for (const Arg& a : args.kwonlyargs) v.visit_opt(a.annotation);
    if (args.kwarg != nullptr) v.visit_opt(args.kwarg->annotation);
}

template <class V>
void walk_except_handler_of(V& v, const ExceptHandler& handler) {
    v.visit_opt(handler.type);
    v.visit_body(handler.body);
}

template <class V>
void walk_comprehension_of(V& v, const Comprehension& comp) {
    v.visit_opt(comp.iter);
    v.visit_opt(comp.target);
    visit_list(v, comp.ifs);
}

template <class V>
void walk_match_case_of(V& v, const MatchCase& match_case) {
    if (match_case.pattern != nullptr) v.visit_pattern(*match_case.pattern);
    v.visit_opt(match_case.guard);
    v.visit_body(match_case.body);
}

template <class V>
void walk_pattern_of(V& v, const Pattern& pattern) {
    auto visit_patterns = [&v](List<Pattern*> patterns) {
        for (const Pattern* p : patterns) v.visit_pattern(*p);
    };
    switch (pattern.kind) {
    case PatternKind::MatchValue:
        v.visit_opt(cast<MatchValue>(pattern).value);
        return;
    case PatternKind::MatchSingleton:
    case PatternKind::MatchStar:
        return;
    case PatternKind::MatchSequence:
        visit_patterns(cast<MatchSequence>(pattern).patterns);
        return;
    case PatternKind::MatchMapping: {
        const auto& p = cast<MatchMapping>(pattern);
        visit_list(v, p.keys);
        visit_patterns(p.patterns);
        return;
    }
    case PatternKind::MatchClass: {
        const auto& p = cast<MatchClass>(pattern);
        v.visit_opt(p.cls);
        visit_patterns(p.patterns);
        visit_patterns(p.kwd_patterns);
        return;
    }
    case PatternKind::MatchAs: {
        const auto& p = cast<MatchAs>(pattern);
        if (p.pattern != nullptr) v.visit_pattern(*p.pattern);
        return;
    }
    case PatternKind::MatchOr:
        visit_patterns(cast<MatchOr>(pattern).patterns);
        return;
    }
}

template <class V>
void walk_type_param_of(V& v, const TypeParam& param) {
    if (const auto* tv = dyn_cast<TypeVar>(&param)) v.visit_opt(tv->bound);
    v.visit_opt(param.default_value);
}

template <class V>
void walk_keyword_of(V& v, const Keyword& keyword) { v.visit_opt(keyword.value); }

template <class V>
void walk_with_item_of(V& v, const WithItem& item) {
    v.visit_opt(item.context_expr);
    v.visit_opt(item.optional_vars);
}

} // namespace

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
// set once the walk of its subtree returns. It has the hooks of Visitor
// without their virtual calls.
class WalkIndex::Recorder {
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
    void visit_body(List<Stmt*> body) {
        for (const Stmt* stmt : body) visit_stmt(*stmt);
    }
    void visit_opt(const Expr* expr) {
        if (expr != nullptr) visit_expr(*expr);
    }
    void visit_module(const Module& module) { visit_body(module.body); }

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
