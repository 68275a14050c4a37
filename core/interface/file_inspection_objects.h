#pragma once

#include <memory>
#include <utility>

#include "history/file_history.h"
#include "interface/handles.h"

namespace corvane::core::interface {

// The inspection of one file at one commit. It holds its own runner and paths, so it stays
// usable after the application released the repository session it came from.
class FileInspectionSession final : public HandleObject {
  public:
    explicit FileInspectionSession(std::shared_ptr<file_history::FileHistorySession> session)
        : HandleObject("FileInspectionSession"), m_session(std::move(session)) {}

    file_history::FileHistorySession& session() const { return *m_session; }

  private:
    std::shared_ptr<file_history::FileHistorySession> m_session;
};

// Commit diffs and metadata of one inspection, cancelled apart from the session and its other
// queries.
class FileInspectionQuery final : public HandleObject {
  public:
    explicit FileInspectionQuery(std::shared_ptr<file_history::FileHistorySession> session)
        : HandleObject("FileInspectionQuery"), m_session(std::move(session)) {}

    file_history::FileHistorySession& session() const { return *m_session; }

  private:
    std::shared_ptr<file_history::FileHistorySession> m_session;
};

}  // namespace corvane::core::interface
