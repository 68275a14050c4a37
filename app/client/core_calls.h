#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "client/thread_hand_off.h"

namespace corvane::client {

// The error of a task that was cancelled or overtaken by a newer open, close or executable
// change. It carries no message: nothing went wrong that the user must read.
struct TaskCancelled : std::exception {
    const char* what() const noexcept override { return "The task was cancelled."; }
};

// A task's cancellation: the flag the task checks after every await, and the handlers that ask
// the core to stop the work the task waits for. Copies share one state; handlers run once, on
// the thread that cancels, and must not call the core themselves (they post to a pool).
class CancellationToken {
  public:
    CancellationToken() : m_state(std::make_shared<State>()) {}

    void cancel();
    bool isCancelled() const { return m_state->cancelled.load(); }
    void throwIfCancelled() const {
        if (isCancelled()) {
            throw TaskCancelled();
        }
    }

    // Runs `handler` at once when the token is already cancelled. Answers an id for removal.
    std::uint64_t addHandler(std::function<void()> handler);
    void removeHandler(std::uint64_t id);

  private:
    struct State {
        std::atomic<bool> cancelled{false};
        std::mutex mutex;
        std::uint64_t nextId = 1;
        std::vector<std::pair<std::uint64_t, std::function<void()>>> handlers;
    };
    std::shared_ptr<State> m_state;
};

// Removes a cancellation handler on every way out of the scope that registered it.
class [[nodiscard]] CancellationHandler {
  public:
    CancellationHandler(CancellationToken token, std::function<void()> handler)
        : m_token(std::move(token)), m_id(m_token.addHandler(std::move(handler))) {}
    CancellationHandler(const CancellationHandler&) = delete;
    CancellationHandler& operator=(const CancellationHandler&) = delete;
    ~CancellationHandler() { m_token.removeHandler(m_id); }

  private:
    CancellationToken m_token;
    std::uint64_t m_id;
};

bool isMainThread();

// Overwrites a credential answer in place, then empties it.
void wipeSecret(std::string& secret);

// Whether the error is a cancellation: the task's own, or a core call the core stopped on
// request.
bool isCancellation(const std::exception_ptr& error);

// Whether the error is the core's report of a git command it stopped: a stop asked for this
// read, or one that reached it from elsewhere on the session.
bool isStoppedCommand(const std::exception_ptr& error);

// Where cancellation handlers send their core calls: a handler runs on the cancelling thread
// (often the main thread), and a cancel request, short as it is, is still a core call.
QThreadPool& cancellationPool();

// Runs `cancel` on the cancellation pool each time the token is cancelled while the scope lives.
inline CancellationHandler forwardCancellation(const CancellationToken& token,
                                               std::function<void()> cancel) {
    return CancellationHandler(
        token, [cancel = std::move(cancel)] { startOn(cancellationPool(), cancel); });
}

// Where the last reference of a core object is dropped when it would otherwise be dropped on
// the main thread: releasing a handle is a call into the core.
QThreadPool& releasePool();

// Wraps a binding object so that its handle is never released on the main thread.
template <class T>
std::shared_ptr<T> releasedOffMainThread(std::shared_ptr<T> object) {
    if (!object) {
        return object;
    }
    T* raw = object.get();
    return std::shared_ptr<T>(raw, [kept = std::move(object)](T*) mutable {
        if (isMainThread()) {
            startOn(releasePool(), [last = std::move(kept)]() mutable { last.reset(); });
        } else {
            kept.reset();
        }
    });
}

// Hands pools whose calls may still run to a background thread that waits for them and
// deletes them, so that the main thread never waits behind git.
void retirePools(std::vector<std::unique_ptr<QThreadPool>> pools);

// A core query object that a worker makes, and the cancellation that must reach it whether it
// comes before or after the object exists. A query made after the cancellation is cancelled at
// once, so the core call that follows ends with the core's cancellation.
template <class Query>
class CancellableQuery {
  public:
    // Keeps the query; cancels it when the cancellation came first.
    void set(std::shared_ptr<Query> query) const {
        bool cancelled = false;
        {
            std::lock_guard lock(m_state->mutex);
            m_state->query = query;
            cancelled = m_state->cancelled;
        }
        if (cancelled) {
            query->cancel();
        }
    }
    // A handler for the token: cancels the query (on the cancellation pool) when it exists.
    CancellationHandler forward(const CancellationToken& token) const {
        return forwardCancellation(token, [state = m_state] {
            std::shared_ptr<Query> query;
            {
                std::lock_guard lock(state->mutex);
                state->cancelled = true;
                query = state->query;
            }
            if (query) {
                query->cancel();
            }
        });
    }

  private:
    struct State {
        std::mutex mutex;
        std::shared_ptr<Query> query;
        bool cancelled = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Reads whose stop the core addresses to the session (its history page read, its stash detail
// read, its status reads), not to a read of their own. A stop posted for one read can reach the
// core after that read ended and the next one began; here it reaches only the read it was posted
// for.
class SessionReadStop {
  public:
    // The number of the next read, taken when it is asked for.
    std::uint64_t next() const { return m_state->issued.fetch_add(1) + 1; }

    // Runs the read numbered `serial` on the worker that calls this. A stop that came before
    // the read began ends it here, before the core is asked.
    template <class Read>
    auto run(std::uint64_t serial, const CancellationToken& token, Read read) const {
        {
            // A read stopped before it began must not stand as the running one even for a
            // moment: its stop, still on its way, would then end the read that does run.
            std::lock_guard lock(m_state->mutex);
            token.throwIfCancelled();
            m_state->running = serial;
        }
        struct Ended {
            State& state;
            std::uint64_t serial;
            ~Ended() {
                std::lock_guard lock(state.mutex);
                if (state.running == serial) {
                    state.running = 0;
                }
            }
        } ended{*m_state, serial};
        return read();
    }

    // Hands the token's cancellation to `stop` while the read numbered `serial` runs.
    CancellationHandler forward(const CancellationToken& token, std::uint64_t serial,
                                std::function<void()> stop) const {
        return forwardCancellation(token, [state = m_state, serial, stop = std::move(stop)] {
            std::lock_guard lock(state->mutex);
            if (state->running == serial) {
                stop();
            }
        });
    }

  private:
    struct State {
        std::atomic<std::uint64_t> issued{0};
        std::mutex mutex;
        std::uint64_t running = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// The same for an operation id that a worker begins: a cancellation before the id exists is
// delivered as soon as it does.
class CancellableOperation {
  public:
    explicit CancellableOperation(std::function<void(std::uint64_t)> cancel)
        : m_state(std::make_shared<State>()) {
        m_state->cancel = std::move(cancel);
    }
    void set(std::uint64_t id) const {
        bool cancelled = false;
        {
            std::lock_guard lock(m_state->mutex);
            m_state->id = id;
            cancelled = m_state->cancelled;
        }
        if (cancelled) {
            m_state->cancel(id);
        }
    }
    CancellationHandler forward(const CancellationToken& token) const {
        return forwardCancellation(token, [state = m_state] {
            std::optional<std::uint64_t> id;
            {
                std::lock_guard lock(state->mutex);
                state->cancelled = true;
                id = state->id;
            }
            if (id) {
                state->cancel(*id);
            }
        });
    }

  private:
    struct State {
        std::mutex mutex;
        std::optional<std::uint64_t> id;
        bool cancelled = false;
        std::function<void(std::uint64_t)> cancel;
    };
    std::shared_ptr<State> m_state;
};

namespace detail {

template <class T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template <>
struct Outcome<void> {
    std::exception_ptr error;
};

}  // namespace detail

// Runs a blocking core call on `pool` and resumes the awaiting task on the main thread with its
// value, or rethrows its exception there.
//
// g++ 12 may destroy the temporaries of a full expression that contains co_await twice, so every
// task in this code is first stored in a named variable and then awaited:
//   QCoro::Task<T> reading = runOn(pool, std::move(call));
//   T value = co_await std::move(reading);
template <class Function, class Result = std::invoke_result_t<Function>>
QCoro::Task<Result> runOn(QThreadPool& pool, Function function) {
    // The outcome is shared rather than passed through a future's results, so that a large
    // answer (a whole status or diff) is moved to the main thread, never copied there.
    auto outcome = std::make_shared<detail::Outcome<Result>>();
    QPromise<void> promise;
    QFuture<void> done = promise.future();
    promise.start();
    std::optional<Function> work(std::move(function));
    prepareMainThreadHandBack();
    startOn(pool, [work = std::move(work), outcome,
                   promise = std::make_shared<QPromise<void>>(std::move(promise))]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                (*work)();
            } else {
                outcome->value.emplace((*work)());
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
        // What the call holds, and this thread's share of the outcome, end before the hand-off,
        // so that the outcome always ends on the main thread, never here after the task took
        // it: the count of an error is kept inside the C++ library, unseen by ThreadSanitizer.
        work.reset();
        handOver(outcome.get());
        outcome.reset();
        handBackToMainThread([promise = std::move(promise)] { promise->finish(); });
    });
    co_await done;
    takeOver(outcome.get());
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<Result>) {
        co_return std::move(*outcome->value);
    }
}

// What an awaited task gave: its value, or the exception it ended with. A store awaits this and
// acts on a failure only after it has checked that it still exists.
template <class Result>
struct Attempt {
    std::optional<Result> value;
    std::exception_ptr failure;
};

template <>
struct Attempt<void> {
    std::exception_ptr failure;
};

template <class Result>
QCoro::Task<Attempt<Result>> attempt(QCoro::Task<Result> task) {
    Attempt<Result> outcome;
    try {
        if constexpr (std::is_void_v<Result>) {
            co_await std::move(task);
        } else {
            outcome.value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

}  // namespace corvane::client
