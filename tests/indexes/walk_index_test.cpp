/*
 * Checks the flat list of steps that WalkIndex makes of a syntax tree against a recursive visitor
 * walk of the same tree. A recorder notes the item, node and depth of each hook; the depths then
 * tell where each subtree must end, and a scan of the steps tells which positions each kind must
 * list. Further tests cover merged position lists, a module without statements, and storage whose
 * buffers pass from one index to the next. Steps point into the parsed module, so a ParseResult
 * must outlive the indexes built from it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "python/syntax/parser.h"
#include "python/syntax/visitor.h"

namespace kel::py {
namespace {

// One construct of every kind the walk knows, nested in one another.
constexpr std::string_view kEveryConstruct = R"py(
import os.path as p, sys
from .m import (a as b, c)
global g
@decorator(arg, key=1)
async def f[T: int = str, *Ts, **P](x, /, y: int = 2, *args: str, z=lambda q=1: q, **kw) -> T:
    nonlocal n
    del x[0], y.attr
    v: int = (w := 3)
    v += -1 if not v else ~v
    for i, *j in {k: v for k in range(3) if k}: pass
    else: break
    while [e async for e in g()] and {s for s in ()}: continue
    with open(a) as (fa, fb), b: yield from (x for x in y)
    try: raise E from c
    except* (A, B) as err: assert err, f"{err!r:>{width}} {x=}"
    else: return await t
    finally: print(*args, **kw)
    match cmd:
        case [1, *rest] | {"k": v, **kw} if v > 0: pass
        case Point(x=0, y=_) | str() | None as s: pass
    type Alias[K] = dict[K, K]
    return x[1:2:3], {**d}, {1}, ..., t"{a}"
class C(Base, metaclass=M):
    if a: b
    elif c: d
    else: e
)py";

// `node` serves for identity only: the index must hold the same addresses, not equal nodes.
// `depth` is the number of hooks open around this one.
struct Recorded {
    WalkItem item;
    const void* node;
    std::size_t depth;
};

// The standard walk, recorded by hand: every hook with its depth.
class Recorder final : public Visitor {
public:
    std::vector<Recorded> seen;

    // Each hook has to call its walk function itself, because the override replaces the default
    // descent. Without that call the node would be recorded but everything below it would be lost.
    void visit_stmt(const Stmt& s) override { record(WalkItem::Stmt, &s, [&] { walk_stmt(*this, s); }); }
    void visit_expr(const Expr& e) override { record(WalkItem::Expr, &e, [&] { walk_expr(*this, e); }); }
    void visit_parameters(const Arguments& a) override {
        record(WalkItem::Parameters, &a, [&] { walk_parameters(*this, a); });
    }
    void visit_except_handler(const ExceptHandler& h) override {
        record(WalkItem::ExceptHandler, &h, [&] { walk_except_handler(*this, h); });
    }
    void visit_comprehension(const Comprehension& c) override {
        record(WalkItem::Comprehension, &c, [&] { walk_comprehension(*this, c); });
    }
    void visit_match_case(const MatchCase& c) override {
        record(WalkItem::MatchCase, &c, [&] { walk_match_case(*this, c); });
    }
    void visit_pattern(const Pattern& p) override { record(WalkItem::Pattern, &p, [&] { walk_pattern(*this, p); }); }
    void visit_type_param(const TypeParam& p) override {
        record(WalkItem::TypeParam, &p, [&] { walk_type_param(*this, p); });
    }
    void visit_keyword(const Keyword& k) override { record(WalkItem::Keyword, &k, [&] { walk_keyword(*this, k); }); }
    void visit_with_item(const WithItem& w) override {
        record(WalkItem::WithItem, &w, [&] { walk_with_item(*this, w); });
    }

private:
    // Recording before the descent puts a parent ahead of its children, the order the index must
    // have. For `a = f(b)` the assignment gets depth 0, the call 1, `f` and `b` 2, and the target
    // `a` 1 again.
    template <class Walk>
    void record(WalkItem item, const void* node, Walk walk) {
        seen.push_back(Recorded{item, node, depth_});
        ++depth_;
        walk();
        --depth_;
    }

    std::size_t depth_ = 0;
};

// Reads the kind from the node itself, to compare with the copy the step carries. The accessor
// must match the step's item, hence the switch; items without kinds of their own count as 0.
std::uint8_t kind_of(const WalkStep& step) {
    switch (step.item) {
    case WalkItem::Stmt: return static_cast<std::uint8_t>(step.stmt().kind);
    case WalkItem::Expr: return static_cast<std::uint8_t>(step.expr().kind);
    case WalkItem::Pattern: return static_cast<std::uint8_t>(step.pattern().kind);
    case WalkItem::TypeParam: return static_cast<std::uint8_t>(step.type_param().kind);
    case WalkItem::Parameters:
    case WalkItem::ExceptHandler:
    case WalkItem::Comprehension:
    case WalkItem::MatchCase:
    case WalkItem::Keyword:
    case WalkItem::WithItem: return 0;
    }
    return 0;
}

TEST(WalkIndex, ListsTheStandardWalkWithEachSubtreeExtent) {
    const std::string text(kEveryConstruct);
    const ParseResult parse = parse_module(text);
    ASSERT_TRUE(parse.ok()) << parse.errors.front().text();
    Recorder recorder;
    recorder.visit_module(parse.module);
    const WalkIndex index(parse.module);

    // The loop below uses one count to index both lists, so a difference in size must end the test
    // here.
    ASSERT_EQ(index.size(), recorder.seen.size());
    // Guards the fixture: if an edit removed the last construct of some item, the comparison below
    // would still pass without testing that item.
    for (WalkItem item : {WalkItem::Stmt, WalkItem::Expr, WalkItem::Parameters, WalkItem::ExceptHandler,
                          WalkItem::Comprehension, WalkItem::MatchCase, WalkItem::Pattern, WalkItem::TypeParam,
                          WalkItem::Keyword, WalkItem::WithItem}) {
        EXPECT_TRUE(std::any_of(index.steps().begin(), index.steps().end(),
                                [item](const WalkStep& step) { return step.item == item; }))
            << "the fixture lacks item " << static_cast<int>(item);
    }
    const std::size_t n = recorder.seen.size();
    for (std::size_t i = 0; i < n; ++i) {
        const WalkStep& step = index[static_cast<std::uint32_t>(i)];
        EXPECT_EQ(step.item, recorder.seen[i].item) << i;
        EXPECT_EQ(step.node, recorder.seen[i].node) << i;
        EXPECT_EQ(step.kind, kind_of(step)) << i;
        // The subtree ends at the next step that is not deeper.
        std::size_t end = i + 1;
        while (end < n && recorder.seen[end].depth > recorder.seen[i].depth) ++end;
        // `end` is one past the last descendant, so a leaf at i has i + 1. With depths 0, 1, 2, 2,
        // 1, step 1 ends at 4, where the depth is back to 1, and step 0 ends at 5, the size of the
        // list.
        EXPECT_EQ(step.end, end) << i;
    }
    // Jumping from each top-level step's end to the next meets the module's
    // statements in order.
    std::vector<const void*> top;
    // Skipping a whole subtree is what `end` is for. The loop moves forward because a correct
    // `end` is at least i + 1.
    for (std::uint32_t i = 0; i < index.size(); i = index[i].end) top.push_back(index[i].node);
    ASSERT_EQ(top.size(), parse.module.body.size());
    for (std::size_t i = 0; i < top.size(); ++i) EXPECT_EQ(top[i], parse.module.body[i]);
}

// Every statement kind, expression kind and other item lists exactly the
// positions of its steps, in walk order.
TEST(WalkIndex, PositionsOfEachKindAreItsStepsInWalkOrder) {
    const std::string text(kEveryConstruct);
    const ParseResult parse = parse_module(text);
    ASSERT_TRUE(parse.ok());
    const WalkIndex index(parse.module);
    // Sums the lengths of all the lists, for the completeness check at the end.
    std::size_t listed = 0;
    // The expected list comes from a scan of all steps in order, so a missing, extra or misplaced
    // position shows. A kind that the fixture lacks must give an empty list.
    const auto expect_positions = [&](std::span<const std::uint32_t> positions, auto matches, const char* what) {
        std::vector<std::uint32_t> expected;
        for (std::uint32_t i = 0; i < index.size(); ++i) {
            if (matches(index[i])) expected.push_back(i);
        }
        EXPECT_EQ(std::vector<std::uint32_t>(positions.begin(), positions.end()), expected) << what;
        listed += positions.size();
    };
// The .def file expands these macros once per kind, so a kind added there is tested without a
// change here. `#k` puts its name in the failure message.
#define STMT(k) \
    expect_positions(index.positions(StmtKind::k), [](const WalkStep& s) { return s.is(StmtKind::k); }, #k);
#define EXPR(k) \
    expect_positions(index.positions(ExprKind::k), [](const WalkStep& s) { return s.is(ExprKind::k); }, #k);
#include "python/syntax/ast_kinds.def"
#undef STMT
#undef EXPR
    // Stmt and Expr are left out because their steps were counted kind by kind above; listing them
    // again would count them twice.
    for (WalkItem item : {WalkItem::Parameters, WalkItem::ExceptHandler, WalkItem::Comprehension, WalkItem::MatchCase,
                          WalkItem::Pattern, WalkItem::TypeParam, WalkItem::Keyword, WalkItem::WithItem}) {
        expect_positions(index.positions(item), [item](const WalkStep& s) { return s.item == item; }, "item");
    }
    // Each list was compared on its own; the equal total shows that no step is missing from all of
    // them.
    EXPECT_EQ(listed, index.size());
}

TEST(WalkIndex, MergedPositionListsComeInIncreasingOrder) {
    const std::array<std::uint32_t, 3> a = {1, 5, 9};
    const std::array<std::uint32_t, 2> b = {2, 3};
    const std::array<std::uint32_t, 0> none = {};
    std::vector<std::uint32_t> seen;
    // After 1 from `a`, both entries of `b` come before 5, and `a` goes on alone once `b` is used
    // up. The empty list in the middle must neither stop the merge nor add anything.
    for_each_position(std::array<std::span<const std::uint32_t>, 3>{a, none, b},
                      [&](std::uint32_t position) { seen.push_back(position); });
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 2, 3, 5, 9}));
}

TEST(WalkIndex, EmptyModuleHasNoSteps) {
    const ParseResult parse = parse_module("# only a comment\n");
    ASSERT_TRUE(parse.ok());
    // Neither the module itself nor a comment makes a step.
    EXPECT_EQ(WalkIndex(parse.module).size(), 0u);
}

TEST(WalkIndex, HandsItsBuffersBackToTheStorageItWasBuiltIn) {
    const ParseResult first = parse_module("a = f(b)\nc = 3\n");
    const ParseResult second = parse_module("d = 4\n");
    ASSERT_TRUE(first.ok() && second.ok());
    WalkIndex::Storage storage;
    const WalkStep* steps = nullptr;
    {
        const WalkIndex index(first.module, &storage);
        EXPECT_EQ(storage.bytes(), 0u); // lent to the index
        // Kept only to compare addresses; the block ends the index's life, which is what returns
        // its buffers to `storage`.
        steps = index.steps().data();
    }
    EXPECT_GT(storage.bytes(), 0u);
    {
        // The next index starts in the same buffers.
        const WalkIndex index(second.module, &storage);
        // The same address means no new allocation: the first module needed 8 steps, so the 3 of
        // the second fit in its buffer.
        EXPECT_EQ(index.steps().data(), steps);
        EXPECT_EQ(index.size(), 3u); // Assign, then its value and its target
        EXPECT_EQ(index[0].node, second.module.body[0]);
    }
}

// Indexes reuse the storage of those freed before them, and one can be
// built while another lives: whatever storage an index gets, big enough or
// grown on the way, it lists its own module's steps and nothing left over.
TEST(WalkIndex, ReusedAndNestedIndexesListOnlyTheirOwnModule) {
    // 600 lines of 8 steps each make 4,800 steps, against a handful for the small module, so
    // leftovers or a buffer that is too short would show.
    std::string big;
    for (int i = 0; i < 600; ++i) {
        big += 'x';
        big += std::to_string(i);
        big += " = f(a.b, 1, y)\n";
    }
    const ParseResult large = parse_module(big);
    const ParseResult small = parse_module("def g(p=0):\n    return p\n");
    ASSERT_TRUE(large.ok() && small.ok());
    // Copies what an index lists, so that it can be compared after the index is gone. Node
    // addresses are comparable because all the indexes of one module are built from the same
    // parse.
    struct Listing {
        std::vector<std::pair<const void*, std::uint32_t>> steps;
        std::vector<std::vector<std::uint32_t>> positions;
        bool operator==(const Listing&) const = default;
    };
    const auto list = [](const WalkIndex& index) {
        Listing listing;
        for (const WalkStep& step : index.steps()) listing.steps.emplace_back(step.node, step.end);
        // The order of the kinds fixes the order of `positions`: Name comes first, and the count
        // of names below relies on that.
        for (ExprKind kind : {ExprKind::Name, ExprKind::Call, ExprKind::Attribute, ExprKind::Constant}) {
            const auto positions = index.positions(kind);
            listing.positions.emplace_back(positions.begin(), positions.end());
        }
        for (StmtKind kind : {StmtKind::Assign, StmtKind::FunctionDef, StmtKind::Return}) {
            const auto positions = index.positions(kind);
            listing.positions.emplace_back(positions.begin(), positions.end());
        }
        return listing;
    };
    // Built without shared storage, these two listings are the reference for all the reuse below.
    const Listing large_alone = list(WalkIndex(large.module));
    const Listing small_alone = list(WalkIndex(small.module));
    // For each line: the assignment, the call, `f`, `a.b`, `a`, `1`, `y` and the target.
    ASSERT_EQ(large_alone.steps.size(), 600u * 8);
    ASSERT_EQ(large_alone.positions[0].size(), 600u * 4); // x, f, a and y of each line
    WalkIndex::Storage storage;
    // The temporary index dies at the end of this statement, so its grown buffers are back in
    // `storage` for the next one.
    EXPECT_EQ(list(WalkIndex(large.module, &storage)), large_alone);
    {
        // The storage the large index left, and an empty one for the index
        // built while this one lives.
        const WalkIndex outer(small.module, &storage);
        EXPECT_EQ(list(WalkIndex(large.module, &storage)), large_alone);
        // Listed only after the inner index has been built and freed, so buffers shared by the two
        // would show up as changed steps here.
        EXPECT_EQ(list(outer), small_alone);
    }
    // Two indexes have now returned buffers to the same storage. Whichever it kept, a small and
    // then a large module must still come out right.
    EXPECT_EQ(list(WalkIndex(small.module, &storage)), small_alone);
    EXPECT_EQ(list(WalkIndex(large.module, &storage)), large_alone);
}

} // namespace
} // namespace kel::py
