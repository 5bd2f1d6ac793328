// Bump allocator for syntax-tree nodes: a handful of large blocks, freed in
// one operation. Nodes are trivially destructible, so nothing is destroyed.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "python/syntax/ast.h"

namespace kel::py {

class Arena {
public:
    explicit Arena(std::size_t first_block = 64 * 1024) : next_block_(first_block) {}
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    Arena(Arena&&) = default;
    Arena& operator=(Arena&&) = default;

    void* allocate(std::size_t bytes, std::size_t align) {
        std::size_t pos = (used_ + align - 1) & ~(align - 1);
        if (blocks_.empty() || pos + bytes > capacity_) {
            grow(bytes + align);
            pos = (used_ + align - 1) & ~(align - 1);
        }
        used_ = pos + bytes;
        return blocks_.back().get() + pos;
    }

    template <class T, class... Args>
    T* make(Args&&... args) {
        static_assert(std::is_trivially_destructible_v<T>);
        return new (allocate(sizeof(T), alignof(T))) T{std::forward<Args>(args)...};
    }

    // Copies `n` elements into the arena and returns them as a List.
    template <class T>
    List<T> copy_list(const T* data, std::size_t n) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (n == 0) return {};
        T* out = static_cast<T*>(allocate(sizeof(T) * n, alignof(T)));
        std::memcpy(static_cast<void*>(out), data, sizeof(T) * n);
        return List<T>{out, static_cast<std::uint32_t>(n)};
    }

    std::size_t bytes_reserved() const { return reserved_; }
    // Bytes handed out so far (counting the unused tails of full blocks).
    std::size_t bytes_used() const { return reserved_ - capacity_ + used_; }

private:
    void grow(std::size_t at_least) {
        std::size_t size = next_block_ > at_least ? next_block_ : at_least;
        blocks_.emplace_back(new char[size]);
        capacity_ = size;
        used_ = 0;
        reserved_ += size;
        next_block_ = size * 2;
    }

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    std::size_t next_block_;
    std::size_t reserved_ = 0;
};

} // namespace kel::py
