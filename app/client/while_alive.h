#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "client/core_calls.h"

namespace corvane::client {

// A task awaited by a coroutine of an object that can go while the task runs: a store whose tab
// closes, a view's model. The coroutine resumes only while its owner lives. Once the owner is
// gone it ends where it waits, without running another line of its body (not even a catch), and
// a coroutine that awaits it sees TaskCancelled. So after the await the owner and its members
// are there to use, whatever came before:
//
//   WhileAlive<Listing> listing = whileAlive(this, m_client->listing());
//   Listing value = co_await listing;
//
// A coroutine ended so never reaches its end: it must not be awaited a second time. Awaited as
// a named value, as every task in this code is (see runOn).
template <class T>
class [[nodiscard]] WhileAlive {
  public:
    WhileAlive(QObject* owner, QCoro::Task<T> task) : m_owner(owner), m_task(std::move(task)) {}
    WhileAlive(const WhileAlive&) = delete;
    WhileAlive& operator=(const WhileAlive&) = delete;

    // g++ copies what is awaited by name: the awaiter it copies only points here.
    class Awaiter {
      public:
        explicit Awaiter(WhileAlive* awaited) : m_awaited(awaited) {}
        bool await_ready() const noexcept { return false; }
        template <class Promise>
        void await_suspend(std::coroutine_handle<Promise> awaiting) {
            relay(std::move(m_awaited->m_task), m_awaited, awaiting);
        }
        T await_resume() { return m_awaited->result(); }

      private:
        WhileAlive* m_awaited;
    };

    Awaiter operator co_await() & noexcept { return Awaiter(this); }

  private:
    struct Nothing {};

    T result() {
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(*m_value);
        }
    }

    // Waits for the task beside the awaiting coroutine, then resumes or ends that coroutine.
    // The awaiter lives in the awaiting coroutine's frame, which stays while it waits.
    template <class Promise>
    static QCoro::Task<> relay(QCoro::Task<T> task, WhileAlive* awaiter,
                               std::coroutine_handle<Promise> awaiting) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
            } else {
                awaiter->m_value.emplace(co_await std::move(task));
            }
        } catch (...) {
            awaiter->m_failure = std::current_exception();
        }
        if (awaiter->m_owner) {
            awaiting.resume();
        } else {
            endCancelled(awaiting);
        }
    }

    // What the promise does when TaskCancelled leaves the body: the error is kept for those who
    // await the coroutine, they resume, and the frame goes once nothing holds its task.
    template <class Promise>
    static void endCancelled(std::coroutine_handle<Promise> coroutine) {
        Promise& promise = coroutine.promise();
        try {
            throw TaskCancelled();
        } catch (...) {
            promise.unhandled_exception();
        }
        auto ending = promise.final_suspend();
        ending.await_suspend(coroutine);
    }

    QPointer<QObject> m_owner;
    QCoro::Task<T> m_task;
    std::conditional_t<std::is_void_v<T>, Nothing, std::optional<T>> m_value;
    std::exception_ptr m_failure;
};

template <class T>
WhileAlive<T> whileAlive(QObject* owner, QCoro::Task<T> task) {
    return WhileAlive<T>(owner, std::move(task));
}

}  // namespace corvane::client
