#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "bindings/app_generated.h"
#include "client/lifecycle.h"

namespace corvane::client {

// The repository a start opens first, opened as soon as the start knows it, before the
// application object and the window that shows it are made, so that git runs while they are
// built; the check of the same git is made beside it. The window's client takes the open under
// way when it opens the same path with the same git and helper, and goes on from where the open
// got to. An open that no client took is stopped once the start's windows are made.
class LaunchOpen {
  public:
    struct Request {
        std::string path;
        std::optional<std::string> gitExecutable;
        std::optional<std::string> askPassHelper;
        bool operator==(const Request&) const = default;
    };

    // The open under way, as the client that took it sees it.
    class Started {
      public:
        using Session = std::shared_ptr<bindings::RepositorySession>;

        // Waits for the session and the state read begun on it; rethrows why the open failed.
        std::pair<Session, std::uint64_t> opened();
        // Waits for the state the read found; rethrows why it failed.
        OpenRepositoryResult state();

      private:
        friend class LaunchOpen;
        void run(const Request& request, const GitClientLifecycleOperations& lifecycle);
        // Ends the open where it got to: a read begun is stopped, and none begins.
        void stop();

        std::mutex m_mutex;
        std::condition_variable m_changed;
        bool m_opened = false;
        bool m_stopped = false;
        Session m_session;
        std::optional<std::uint64_t> m_read;
        std::exception_ptr m_openFailure;
        std::optional<OpenRepositoryResult> m_state;
        std::exception_ptr m_stateFailure;
        bool m_readEnded = false;
    };

    // Starts opening the request's repository, and checking its git, on threads of their own.
    // Needs no application object. While an open waits to be taken, another start is ignored.
    static void start(Request request);
    // The open started for exactly this request, once; none for any other.
    static std::shared_ptr<Started> take(const Request& request);
    // Stops an open that no client took, off the calling thread, and forgets it.
    static void drop();
};

}  // namespace corvane::client
