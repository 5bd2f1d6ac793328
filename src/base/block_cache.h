// A per-thread cache of freed blocks of one size, for a type that is made
// and freed by the thousand (the edit of a finding): taking a cached block
// or giving one back is a pointer swap, where the general allocator keeps
// only a few blocks of each size at hand and otherwise searches its bins.
//
// Each thread caches at most `Keep` blocks; the rest go back to the
// allocator at once, and a thread's cache is given back when the thread
// ends (a block freed after that, by a thread-local object destroyed
// later, goes straight back too). Builds with AddressSanitizer cache
// nothing, so that a use of a freed block is still caught.
#pragma once

#include <cstddef>
#include <new>

namespace kel {

#if defined(__SANITIZE_ADDRESS__)
#define KEL_BLOCK_CACHE_ENABLED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEL_BLOCK_CACHE_ENABLED 0
#endif
#endif
#ifndef KEL_BLOCK_CACHE_ENABLED
#define KEL_BLOCK_CACHE_ENABLED 1
#endif

template <std::size_t Size, std::size_t Keep>
class BlockCache {
    static_assert(Size >= sizeof(void*), "a cached block holds the link to the next");

public:
    // A block of `Size` bytes, aligned as operator new aligns.
    static void* allocate() {
        State& state = local();
        if (state.head != nullptr) {
            Link* link = state.head;
            state.head = link->next;
            --state.count;
            return link;
        }
        return ::operator new(Size);
    }

    // Takes back a block of allocate().
    static void release(void* block) noexcept {
        State& state = local();
        if (!KEL_BLOCK_CACHE_ENABLED || state.closed || state.count >= Keep) {
            ::operator delete(block);
            return;
        }
        if (state.count == 0) arm();
        state.head = ::new (block) Link{state.head};
        ++state.count;
    }

    // How many blocks the calling thread holds.
    static std::size_t cached() { return local().count; }

private:
    struct Link {
        Link* next;
    };
    // Trivially destructible, so that it may be used while the thread's
    // other objects are destroyed.
    struct State {
        Link* head = nullptr;
        std::size_t count = 0;
        bool closed = false;
    };
    // Gives the thread's blocks back when the thread ends, and closes the
    // cache for whatever is freed after it.
    struct Reaper {
        ~Reaper() {
            State& state = local();
            while (state.head != nullptr) {
                Link* next = state.head->next;
                ::operator delete(state.head);
                state.head = next;
            }
            state.count = 0;
            state.closed = true;
        }
    };

    static State& local() {
        static thread_local State state;
        return state;
    }
    // The thread's reaper, made the first time the thread caches a block.
    static void arm() {
        static thread_local Reaper reaper;
        (void)reaper;
    }
};

} // namespace kel
