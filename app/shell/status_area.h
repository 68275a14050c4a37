#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "bindings/app_generated.h"

class QLabel;
class QProgressBar;
class QToolButton;

namespace corvane::shell {

// What the status bar of a tab shows, read from the tab's store.
struct StatusAreaState {
    QString statusMessage;
    std::optional<bindings::StatusSnapshot> snapshot;
    bool hasPresentedError = false;
    bool isMutating = false;
    // The store opens, refreshes, changes its git or loads anything.
    bool diagnosticsActivity = false;
    // A running mutation whose progress the workspace's chip shows.
    bool showsMutationProgressChip = false;
    bool isSandboxed = false;
    // Whether restarting git's file-system monitor can be offered at all here.
    bool fsmonitorRestartSupported = false;
};

enum class StatusColor { red, yellow, orange, green };

// The colour of the state dot, first match wins: an error, a degraded file-system monitor,
// changes in the working tree, else clean.
StatusColor statusColor(const StatusAreaState& state);

// The one-line status bar at the bottom of a repository tab: the state dot (or a spinner while
// the tab works), the status message, and with a status read the monitor warning, the branch,
// its distance from the upstream and the command-log button.
class StatusArea : public QWidget {
    Q_OBJECT

  public:
    struct Actions {
        std::function<void()> confirmFsmonitorRestart;
        std::function<void()> showCommandLog;
    };

    explicit StatusArea(Actions actions, QWidget* parent = nullptr);

    void setState(const StatusAreaState& state);

    bool showsSpinner() const;
    QColor dotColor() const;
    QLabel* messageLabel() const { return m_message; }
    QLabel* branchLabel() const { return m_branch; }
    QLabel* aheadBehindLabel() const { return m_aheadBehind; }
    QToolButton* fsmonitorWarning() const { return m_fsmonitorWarning; }
    QToolButton* commandLogButton() const { return m_commandLog; }
    QWidget* snapshotGroup() const { return m_snapshotGroup; }

  private:
    class Dot;

    Actions m_actions;
    Dot* m_dot;
    QProgressBar* m_spinner;
    QLabel* m_message;
    QWidget* m_snapshotGroup;
    QToolButton* m_fsmonitorWarning;
    QLabel* m_branchIcon;
    QLabel* m_branch;
    QLabel* m_aheadBehind;
    QToolButton* m_commandLog;
};

}  // namespace corvane::shell
