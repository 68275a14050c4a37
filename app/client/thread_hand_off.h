#pragma once

#include <QFuture>
#include <QPromise>
#include <QRunnable>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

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

// Makes a pool that is never destroyed. Work on the application's pools can still be running as
// the process exits, and can start work on another of them or hand a value back to the main
// thread; a pool destroyed among the program's statics would be used after its end. All such
// pools are waited for as the application object goes, while Qt still takes what they hand back,
// for `workersEndBound` at most.
QThreadPool& makeLastingPool();

// How long the program's end waits for its workers. Nothing that must outlive the program runs
// on them: the settings and documents have writers of their own.
inline constexpr std::chrono::milliseconds workersEndBound{500};

// Waits until no work runs on the lasting pools or on Qt's global pool, for `bound` at most;
// true when none runs. A worker may never come back (a reader of a hostile file), and the
// program's end must not wait for it: Qt's own end waits for its global pool without a bound.
bool waitForWorkers(std::chrono::milliseconds bound);

QThreadPool& backgroundPool();

// Calls `call` on `owner`'s thread after the repaints already asked for, which Qt posts at low
// priority too, or at once where it is not asked to wait. Where the owner goes first the call is
// dropped: no task waits on it, so none is left suspended for good.
void callBehindRepaints(QObject* owner, bool wait, std::function<void()> call);

// Runs `call` on the main thread, in a turn of its event loop of its own: results that workers
// finish while the main thread is busy would otherwise all be taken up in its next turn, and on
// a busy machine that one turn held the main thread's events for tens of milliseconds. The calls
// run in the order they were handed back. Callable from any thread once the main thread has
// called it, or `prepareMainThreadHandBack`, first.
void handBackToMainThread(std::function<void()> call);
void prepareMainThreadHandBack();

// Runs `function` on `pool`, after everything the calling thread did before. Every thread of
// the application runs at the main thread's weight: on two busy cores, threads set lower got a
// few percent of a processor against the machine's other work, and the views they build waited
// for seconds, while the main thread gained little. The task is built here rather than in Qt (as
// QThreadPool::start(std::function) or QtConcurrent::run would), so that it is complete before it
// is handed over, and the worker names it by its own address.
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

// Runs `function` on the background pool, the pool for the application's own work off the main
// thread that is no core call (rows built, text laid out, large values freed), and answers its
// future. In Qt's global pool, which also serves Qt's painting for the main thread, that work
// held back the painting.
template <class Function>
auto runInBackground(Function function) {
    return QtConcurrent::run(&backgroundPool(), std::move(function));
}

// A value (or its error) that a pool makes once and any number of tasks on the main thread
// await. It is kept beside its future rather than among the future's results, where a thread
// that reads it without taking the future's lock (as Qt's own destructor does) is not ordered
// after the making.
template <class T>
class PooledValue {
  public:
    PooledValue() = default;

    template <class Function>
    static PooledValue make(QThreadPool& pool, Function function) {
        PooledValue made;
        made.m_state = std::make_shared<State>();
        QPromise<void> promise;
        made.m_done = promise.future();
        promise.start();
        std::optional<Function> work(std::move(function));
        prepareMainThreadHandBack();
        startOn(pool, [state = made.m_state, work = std::move(work),
                       promise = std::make_shared<QPromise<void>>(std::move(promise))]() mutable {
            try {
                if constexpr (std::is_void_v<T>) {
                    (*work)();
                    state->value.emplace();
                } else {
                    state->value.emplace((*work)());
                }
            } catch (...) {
                state->error = std::current_exception();
            }
            // Ended before the value is ready, so that nothing a task took from the value ends
            // here: the count of an error is kept inside the C++ library, unseen by this build.
            work.reset();
            handOver(state.get());
            state.reset();
            handBackToMainThread([promise = std::move(promise)] { promise->finish(); });
        });
        return made;
    }

    template <class... Value>
    static PooledValue ready(Value&&... value) {
        PooledValue made;
        made.m_state = std::make_shared<State>();
        made.m_state->value.emplace(std::forward<Value>(value)...);
        made.m_done = QtFuture::makeReadyFuture();
        return made;
    }

    bool isValid() const { return m_state != nullptr; }

    // Waits for the making; answers a copy of the value or rethrows the error.
    QCoro::Task<T> value() const {
        const std::shared_ptr<State> state = m_state;
        QFuture<void> done = m_done;
        co_await done;
        takeOver(state.get());
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        if constexpr (!std::is_void_v<T>) {
            // Through a const reference, so that every awaiter gets a copy: QCoro moves from a
            // value returned as a plain reference.
            const T& value = *state->value;
            co_return value;
        }
    }

  private:
    struct State {
        std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
        std::exception_ptr error;
    };
    std::shared_ptr<State> m_state;
    QFuture<void> m_done;
};

}  // namespace corvane::client
