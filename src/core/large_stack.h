// Running a function on a thread with a large stack of its own.
//
// Deeply nested sources give deep recursion: the parser descends once per
// nested operator or bracket, and the walks over a tree recurse once per
// level of it, up to about 10,000 levels. That fits the usual 8 MB of a main
// thread in an optimised build, but not in a build with sanitizers, whose
// frames are several times larger, nor under a lower stack limit. The stack
// is only reserved: pages are used as the recursion reaches them.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace kel {

inline constexpr std::size_t kLargeStackBytes = std::size_t{256} << 20;

// Calls `f()` on a new thread whose stack holds `stack_bytes`, waits for it
// and returns its result; an exception of `f` is thrown again here. When no
// such thread can be made, `f` runs on the calling thread.
template <class F>
std::invoke_result_t<F&> run_on_large_stack(F&& f, std::size_t stack_bytes = kLargeStackBytes) {
    using Result = std::invoke_result_t<F&>;
    struct Job {
        F& f;
        std::exception_ptr error;
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};

        static void* run(void* self) {
            Job& job = *static_cast<Job*>(self);
            try {
                if constexpr (std::is_void_v<Result>) {
                    job.f();
                } else {
                    job.result.emplace(job.f());
                }
            } catch (...) {
                job.error = std::current_exception();
            }
            return nullptr;
        }
    };
    Job job{f, nullptr};
    pthread_attr_t attr;
    bool started = false;
    pthread_t thread{};
    if (pthread_attr_init(&attr) == 0) {
        started = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                  pthread_create(&thread, &attr, &Job::run, &job) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!started) return f();
    pthread_join(thread, nullptr);
    if (job.error) std::rethrow_exception(job.error);
    if constexpr (!std::is_void_v<Result>) return std::move(*job.result);
}

} // namespace kel
