#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "python/syntax/arena.h"

namespace kel::py {
namespace {

bool aligned(const void* p, std::size_t align) { return reinterpret_cast<std::uintptr_t>(p) % align == 0; }

// Allocations of every size and alignment come out aligned and apart,
// across block boundaries.
TEST(Arena, AllocationsAreAlignedAndDisjoint) {
    Arena arena(256);
    struct Block {
        unsigned char* p;
        std::size_t size;
        unsigned char fill;
    };
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < 2000; ++i) {
        std::size_t size = 1 + (i * 7) % 61;
        std::size_t align = std::size_t{1} << (i % 6); // 1 to 32
        auto* p = static_cast<unsigned char*>(arena.allocate(size, align));
        ASSERT_TRUE(aligned(p, align)) << "size " << size << " align " << align;
        auto fill = static_cast<unsigned char>(i);
        std::memset(p, fill, size);
        blocks.push_back({p, size, fill});
    }
    for (const Block& b : blocks) {
        for (std::size_t k = 0; k < b.size; ++k) ASSERT_EQ(b.p[k], b.fill);
    }
    EXPECT_LE(arena.bytes_used(), arena.bytes_reserved());
}

// try_allocate never grows: it gives memory while the last block has room
// and nullptr once it is full.
TEST(Arena, TryAllocateStopsAtTheEndOfTheBlock) {
    Arena arena(64);
    EXPECT_EQ(arena.try_allocate(8), nullptr); // no block yet
    void* first = arena.allocate(8, 8);
    ASSERT_NE(first, nullptr);
    std::size_t reserved = arena.bytes_reserved();
    std::size_t got = 8;
    while (void* p = arena.try_allocate(8)) {
        EXPECT_TRUE(aligned(p, 8));
        got += 8;
        ASSERT_LE(got, reserved);
    }
    EXPECT_EQ(got, reserved);
    EXPECT_EQ(arena.bytes_reserved(), reserved);
    EXPECT_EQ(arena.bytes_used(), reserved);
}

// try_allocate_with_slack needs room for everything it may write, yet keeps
// only the bytes asked for: the next allocation starts right after them.
TEST(Arena, SlackIsCheckedButNotKept) {
    Arena arena(64);
    ASSERT_NE(arena.allocate(8, 8), nullptr); // one 64-byte block, 56 bytes free
    auto* list = static_cast<char*>(arena.try_allocate_with_slack(8, 32));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(static_cast<char*>(arena.try_allocate(8)), list + 8);
    // 40 bytes are left: not enough to write 48, and nothing is taken.
    EXPECT_EQ(arena.try_allocate_with_slack(8, 48), nullptr);
    EXPECT_NE(arena.try_allocate(40), nullptr);
    EXPECT_EQ(arena.try_allocate(8), nullptr);
    EXPECT_EQ(arena.bytes_used(), arena.bytes_reserved());
}

// A moved-to arena keeps the memory; a moved-from one is empty and usable.
TEST(Arena, MoveHandsOverTheBlocks) {
    Arena a(128);
    auto* x = a.make<std::uint64_t>(42u);
    Arena b(std::move(a));
    EXPECT_EQ(*x, 42u);
    EXPECT_EQ(a.bytes_reserved(), 0u);
    EXPECT_EQ(a.try_allocate(8), nullptr);
    auto* y = a.make<std::uint64_t>(7u);
    auto* z = b.make<std::uint64_t>(9u);
    EXPECT_EQ(*x, 42u);
    EXPECT_EQ(*y, 7u);
    EXPECT_EQ(*z, 9u);
    Arena c;
    c = std::move(b);
    EXPECT_EQ(*x, 42u);
    EXPECT_EQ(*z, 9u);
    EXPECT_EQ(b.try_allocate(8), nullptr);
}

// The largest block of an arena that is gone is used again by the next
// arena that fits in it, which then ends its first block where fresh memory
// would have ended; a block too small for the next arena is not used.
TEST(Arena, ANewArenaStartsInTheBlockTheLastOneLeftInItsSpare) {
    constexpr std::size_t kBig = std::size_t{1} << 25;
    ArenaSpare spare;
    void* first = nullptr;
    {
        Arena big(kBig, &spare);
        first = big.allocate(8, 8);
        std::memset(first, 0xab, 8);
    }
    EXPECT_EQ(spare.capacity(), kBig);
    {
        Arena small(1 << 12, &spare);
        void* p = small.allocate(8, 8);
        EXPECT_EQ(p, first);
        EXPECT_EQ(spare.capacity(), 0u); // lent to the arena
        EXPECT_EQ(small.bytes_reserved(), std::size_t{1} << 12);
        std::size_t got = 8;
        while (small.try_allocate(8) != nullptr) got += 8;
        EXPECT_EQ(got, std::size_t{1} << 12);
        // Growing past the reused part takes a new block.
        void* next = small.allocate(8, 8);
        EXPECT_TRUE(next < first || next >= static_cast<char*>(first) + kBig);
    }
    {
        // The spare is still the large block; an arena larger than it
        // gets fresh memory.
        Arena larger(kBig * 3 / 2, &spare);
        EXPECT_NE(larger.allocate(8, 8), first);
        Arena fits(kBig, &spare);
        EXPECT_EQ(fits.allocate(8, 8), first);
    }
    // An arena without a spare, and another spare, keep to themselves.
    ArenaSpare other;
    {
        Arena alone(1 << 12);
        EXPECT_NE(alone.allocate(8, 8), first);
        Arena elsewhere(1 << 12, &other);
        EXPECT_NE(elsewhere.allocate(8, 8), first);
    }
    EXPECT_EQ(other.capacity(), std::size_t{1} << 12);
    spare.clear();
    EXPECT_EQ(spare.capacity(), 0u);
}

} // namespace
} // namespace kel::py
