// A sequence that grows by adding blocks, so that nothing kept is ever
// moved or copied and growing never holds two copies of it; the blocks
// double from 16 elements up to 4096. For element types that are filled in
// place after `append` (a new element is not initialised).
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace kel {

template <class T>
class BlockList {
public:
    // A new last element, left for the caller to fill in place.
    T& append() {
        if (blocks_.empty() || blocks_.back().used == blocks_.back().capacity) grow();
        Block& block = blocks_.back();
        ++size_;
        return block.data[block.used++];
    }
    void push_back(const T& value) { append() = value; }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    template <class F>
    void for_each(F&& visit) const {
        for (const Block& block : blocks_) {
            for (std::size_t i = 0; i < block.used; ++i) visit(block.data[i]);
        }
    }

private:
    struct Block {
        std::unique_ptr<T[]> data;
        std::size_t used;
        std::size_t capacity;
    };
    static constexpr std::size_t kFirstBlock = 16;
    static constexpr std::size_t kLargestBlock = 4096;
    void grow() {
        const std::size_t capacity =
            blocks_.empty() ? kFirstBlock : std::min<std::size_t>(blocks_.back().capacity * 2, kLargestBlock);
        blocks_.push_back(Block{std::make_unique_for_overwrite<T[]>(capacity), 0, capacity});
    }
    std::vector<Block> blocks_;
    std::size_t size_ = 0;
};

} // namespace kel
