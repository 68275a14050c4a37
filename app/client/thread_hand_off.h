#pragma once

#include <QFuture>
#include <QPromise>
#include <QRunnable>
#include <QThreadPool>

#include <exception>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace corvane::client {

// Qt's pools, futures and event queues order their threads with locks inside Qt's own libraries,
// which a thread-sanitized build cannot see into. Each hand-off of the client's between threads
// is marked here instead, through an object that both sides can name without reading anything
// the other side wrote: what the handing thread did before `handOver(key)` comes before what
// the taking thread does after `takeOver(key)`. Nothing else is ordered by these, so a race
// outside the hand-offs is still seen. In any other build they are nothing.
inline void handOver([[maybe_unused]] const void* key) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(key));
#endif
}

inline void takeOver([[maybe_unused]] const void* key) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(key));
#endif
}

// Runs `function` on `pool`, after everything the calling thread did before. The task is built
// here rather than in Qt (as QThreadPool::start(std::function) or QtConcurrent::run would), so
// that it is complete before it is handed over, and the worker names it by its own address.
template <class Function>
void startOn(QThreadPool& pool, Function function) {
    class Task final : public QRunnable {
      public:
        explicit Task(Function&& work) : m_function(std::move(work)) {}
        void run() override {
            takeOver(this);
            m_function();
        }

      private:
        Function m_function;
    };
    auto* task = new Task(std::move(function));
    handOver(task);
    pool.start(task);
}

// QtConcurrent::run through startOn: the value (or exception) of `function` on `pool`, as a
// future that several awaiters may share.
template <class Function, class Result = std::invoke_result_t<Function>>
QFuture<Result> runOnPool(QThreadPool& pool, Function function) {
    QPromise<Result> promise;
    QFuture<Result> future = promise.future();
    promise.start();
    startOn(pool, [function = std::move(function), promise = std::move(promise)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                function();
            } else {
                promise.addResult(function());
            }
        } catch (...) {
            promise.setException(std::current_exception());
        }
        promise.finish();
    });
    return future;
}

}  // namespace corvane::client
