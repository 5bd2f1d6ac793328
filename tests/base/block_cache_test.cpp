#include "base/block_cache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Cache = kel::BlockCache<48, 8>;

// A block taken by a thread-local object before the thread first caches
// one: the object is destroyed after the thread's cache is given back, and
// gives its block back then.
struct HeldUntilThreadEnd {
    void* block = Cache::allocate();
    ~HeldUntilThreadEnd() { Cache::release(block); }
};

TEST(BlockCache, ReusesFreedBlocksUpToItsLimit) {
    if (!KEL_BLOCK_CACHE_ENABLED) GTEST_SKIP() << "caching is off under AddressSanitizer";
    std::vector<void*> blocks;
    for (int i = 0; i < 12; ++i) blocks.push_back(Cache::allocate());
    // The cache is empty now: the first eight given back are kept.
    for (void* block : blocks) Cache::release(block);
    EXPECT_EQ(Cache::cached(), 8u);
    // The last block cached is the first handed out again.
    void* again = Cache::allocate();
    EXPECT_EQ(again, blocks[7]);
    EXPECT_EQ(Cache::cached(), 7u);
    Cache::release(again);
}

TEST(BlockCache, EachThreadHasItsOwnAndGivesItBackAtItsEnd) {
    void* main_block = Cache::allocate();
    Cache::release(main_block);
    const std::size_t main_cached = Cache::cached();
    std::size_t thread_cached = 0;
    std::thread worker([&] {
        thread_local HeldUntilThreadEnd held;
        EXPECT_EQ(Cache::cached(), 0u);
        std::vector<void*> blocks;
        for (int i = 0; i < 5; ++i) blocks.push_back(Cache::allocate());
        for (void* block : blocks) Cache::release(block);
        thread_cached = Cache::cached();
    });
    worker.join();
    EXPECT_EQ(thread_cached, KEL_BLOCK_CACHE_ENABLED ? 5u : 0u);
    EXPECT_EQ(Cache::cached(), main_cached);
    // Blocks written over after being handed out again stay whole.
    std::vector<char*> blocks;
    for (int i = 0; i < 20; ++i) {
        blocks.push_back(static_cast<char*>(Cache::allocate()));
        for (int k = 0; k < 48; ++k) blocks.back()[k] = static_cast<char>(i);
    }
    for (int i = 0; i < 20; ++i) {
        for (int k = 0; k < 48; ++k) ASSERT_EQ(blocks[static_cast<std::size_t>(i)][k], static_cast<char>(i));
    }
    for (char* block : blocks) Cache::release(block);
}

} // namespace
