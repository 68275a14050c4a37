#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "bindings/app_generated.h"

namespace corvane::bindings {

// One commit operation of a session, from its begin to its end. The session runs one commit at
// a time, so an id taken and never run would refuse every later commit; the guard cancels its
// id when it goes, which ends an operation that never ran and does nothing to one that ended.
class CommitOperationGuard {
  public:
    // Fails with the session's GitError when another commit is running.
    explicit CommitOperationGuard(std::shared_ptr<RepositorySession> session)
        : m_session(std::move(session)), m_id(m_session->beginCommit()) {}
    CommitOperationGuard(const CommitOperationGuard&) = delete;
    CommitOperationGuard& operator=(const CommitOperationGuard&) = delete;
    ~CommitOperationGuard() {
        try {
            m_session->cancelCommit(m_id);
        } catch (...) {
            // A destructor must not throw, and there is nobody left to tell.
        }
    }

    std::uint64_t id() const { return m_id; }
    std::string commit(const std::string& message) {
        return m_session->commitWithProgress(m_id, message);
    }
    std::string commit(const CommitOptions& options) {
        return m_session->commitWithOptionsProgress(m_id, options);
    }
    // For another thread while the commit runs.
    CommitProgress progress() const { return m_session->commitProgress(m_id); }
    bool cancel() const { return m_session->cancelCommit(m_id); }

  private:
    std::shared_ptr<RepositorySession> m_session;
    std::uint64_t m_id;
};

}  // namespace corvane::bindings
