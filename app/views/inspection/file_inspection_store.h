#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

#include "store/store_types.h"

namespace corvane::views {

// The model of one file inspection window: the history or the blame of one path of the tab's
// repository, at a revision or at the working tree. Its owner cancels it before letting it go.
class FileInspectionStore final : public QObject, public store::TabSubModel {
    Q_OBJECT

  public:
    enum class Mode { blame, history };

    // A folder is inspected through its history only, whatever mode is asked for.
    FileInspectionStore(store::RepositoryFileActionTarget target,
                        std::optional<QString> revision, bool directory, Mode mode);

    const QUuid& id() const { return m_id; }
    const store::RepositoryFileActionTarget& target() const { return m_target; }
    // Absent: HEAD, shown with the working tree.
    const std::optional<QString>& revision() const { return m_revision; }
    bool directory() const { return m_directory; }
    Mode mode() const { return m_mode; }
    bool isCancelled() const { return m_isCancelled; }

    // Stops every load and marks the inspection cancelled.
    void cancel();
    void stop() override { cancel(); }

  signals:
    void changed();

  private:
    const QUuid m_id = QUuid::createUuid();
    store::RepositoryFileActionTarget m_target;
    std::optional<QString> m_revision;
    bool m_directory;
    Mode m_mode;
    bool m_isCancelled = false;
};

}  // namespace corvane::views
