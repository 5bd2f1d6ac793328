// Bump allocator for syntax-tree nodes: a handful of large blocks, freed in
// one operation. Nodes are trivially destructible, so nothing is destroyed.
//
// An arena given an ArenaSpare keeps its largest block there when it goes,
// and the next arena given the same spare starts in it: parsing file after
// file then builds each tree in memory that is already mapped and partly
// still in cache, instead of in whatever the allocator hands out after the
// work done between two parses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "python/syntax/ast.h"

namespace kel::py {

// The block one caller's arenas hand on from one to the next; must outlive
// every arena it is given to.
class ArenaSpare {
public:
    ArenaSpare() = default;
    ArenaSpare(const ArenaSpare&) = delete;
    ArenaSpare& operator=(const ArenaSpare&) = delete;

    std::size_t capacity() const { return capacity_; }
    // Frees the kept block.
    void clear() {
        data_.reset();
        capacity_ = 0;
    }

private:
    friend class Arena;
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
};

class Arena {
public:
    explicit Arena(std::size_t first_block = 64 * 1024, ArenaSpare* spare = nullptr)
        : next_block_(first_block), spare_(spare) {}
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    // A moved-from arena is empty and can be used again.
    Arena(Arena&& other) noexcept { *this = std::move(other); }
    Arena& operator=(Arena&& other) noexcept {
        if (this != &other) {
            release();
            blocks_ = std::move(other.blocks_);
            next_ = std::exchange(other.next_, nullptr);
            limit_ = std::exchange(other.limit_, nullptr);
            next_block_ = other.next_block_;
            reserved_ = std::exchange(other.reserved_, 0);
            spare_ = other.spare_;
            other.blocks_.clear();
        }
        return *this;
    }
    ~Arena() { release(); }

    // From now on the arena keeps no block when it goes.
    void forget_spare() { spare_ = nullptr; }

    // Blocks larger than this are freed with their arena, never kept.
    static constexpr std::size_t kMaxSpare = std::size_t{64} << 20;

    // Every allocation takes a multiple of kGrain bytes, so that the next
    // free byte stays aligned for any node and allocating is a bump.
    static constexpr std::size_t kGrain = 8;

    void* allocate(std::size_t bytes, std::size_t align) {
        if (align > kGrain) [[unlikely]]
            return allocate_aligned(bytes, align);
        std::size_t size = (bytes + kGrain - 1) & ~(kGrain - 1);
        if (size > static_cast<std::size_t>(limit_ - next_)) [[unlikely]]
            grow(size);
        char* p = next_;
        next_ += size;
        return p;
    }

    // allocate() without growing: nullptr when the last block is full.
    // Lets a caller keep its fast path free of calls.
    void* try_allocate(std::size_t bytes) {
        std::size_t size = (bytes + kGrain - 1) & ~(kGrain - 1);
        if (size > static_cast<std::size_t>(limit_ - next_)) return nullptr;
        char* p = next_;
        next_ += size;
        return p;
    }

    template <class T, class... Args>
    T* make(Args&&... args) {
        static_assert(std::is_trivially_destructible_v<T>);
        return new (allocate(sizeof(T), alignof(T))) T{std::forward<Args>(args)...};
    }

    // allocate() for a short list whose copy writes `writable` bytes, more
    // than the `bytes` it keeps: the bytes past the allocation lie in the
    // free part of the block, which the next allocation takes over (no
    // allocation relies on its memory being zeroed). nullptr when the last
    // block has not that much room.
    void* try_allocate_with_slack(std::size_t bytes, std::size_t writable) {
        if (writable > static_cast<std::size_t>(limit_ - next_)) return nullptr;
        std::size_t size = (bytes + kGrain - 1) & ~(kGrain - 1);
        char* p = next_;
        next_ += size;
        return p;
    }

    // Copies `n` elements into the arena and returns them as a List.
    template <class T>
    List<T> copy_list(const T* data, std::size_t n) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (n == 0) return {};
        T* out = static_cast<T*>(allocate(sizeof(T) * n, alignof(T)));
        // Most lists are short: copy those element by element, inline.
        switch (n) {
        case 4: std::memcpy(static_cast<void*>(out + 3), data + 3, sizeof(T)); [[fallthrough]];
        case 3: std::memcpy(static_cast<void*>(out + 2), data + 2, sizeof(T)); [[fallthrough]];
        case 2: std::memcpy(static_cast<void*>(out + 1), data + 1, sizeof(T)); [[fallthrough]];
        case 1: std::memcpy(static_cast<void*>(out), data, sizeof(T)); break;
        default: std::memcpy(static_cast<void*>(out), data, sizeof(T) * n);
        }
        return List<T>{out, static_cast<std::uint32_t>(n)};
    }

    std::size_t bytes_reserved() const { return reserved_; }
    // Bytes handed out so far (counting the unused tails of full blocks).
    std::size_t bytes_used() const { return reserved_ - static_cast<std::size_t>(limit_ - next_); }

private:
    void* allocate_aligned(std::size_t bytes, std::size_t align) {
        auto aligned_free = [&] {
            return static_cast<std::size_t>(-reinterpret_cast<std::uintptr_t>(next_) & (align - 1));
        };
        std::size_t size = (bytes + kGrain - 1) & ~(kGrain - 1);
        if (next_ == nullptr || aligned_free() + size > static_cast<std::size_t>(limit_ - next_)) grow(size + align);
        next_ += aligned_free();
        char* p = next_;
        next_ += size;
        return p;
    }

    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t capacity; // bytes allocated, of which the arena may use fewer
    };

    void grow(std::size_t at_least) {
        std::size_t size = next_block_ > at_least ? next_block_ : at_least;
        size = (size + kGrain - 1) & ~(kGrain - 1);
        if (spare_ != nullptr && blocks_.empty() && spare_->capacity_ >= size) {
            // Only `size` bytes of the spare are used, so that the arena's
            // blocks end where they would in fresh memory.
#if defined(__SANITIZE_ADDRESS__)
            ASAN_UNPOISON_MEMORY_REGION(spare_->data_.get(), spare_->capacity_);
#endif
            blocks_.push_back(Block{std::move(spare_->data_), std::exchange(spare_->capacity_, 0)});
        } else {
            blocks_.push_back(Block{std::unique_ptr<char[]>(new char[size]), size});
        }
        next_ = blocks_.back().data.get();
        limit_ = next_ + size;
        reserved_ += size;
        next_block_ = size * 2;
    }

    // Frees the blocks, keeping the largest as the spare when it is larger
    // than the spare there is.
    void release() noexcept {
        Block* largest = nullptr;
        for (Block& b : blocks_) {
            if (largest == nullptr || b.capacity > largest->capacity) largest = &b;
        }
        if (spare_ != nullptr && largest != nullptr && largest->capacity <= kMaxSpare &&
            largest->capacity > spare_->capacity_) {
#if defined(__SANITIZE_ADDRESS__)
            // Nodes of the old tree must not be read through the spare.
            ASAN_POISON_MEMORY_REGION(largest->data.get(), largest->capacity);
#endif
            spare_->data_ = std::move(largest->data);
            spare_->capacity_ = largest->capacity;
        }
        blocks_.clear();
        next_ = nullptr;
        limit_ = nullptr;
        reserved_ = 0;
    }

    std::vector<Block> blocks_;
    char* next_ = nullptr;  // the first free byte of the last block
    char* limit_ = nullptr; // the end of the last block
    std::size_t next_block_ = 64 * 1024;
    std::size_t reserved_ = 0;
    ArenaSpare* spare_ = nullptr;
};

} // namespace kel::py
