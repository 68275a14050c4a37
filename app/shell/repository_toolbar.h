#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

#include "bindings/app_generated.h"

class QToolButton;

namespace corvane::shell {

// What the action bar reads of the tab's store.
struct RepositoryToolbarState {
    bool hasRepository = false;
    bool isMutating = false;
    bool isRefreshing = false;
    bool isOpening = false;
    // The tab shows the history, where a new branch or tag starts at the selected commit.
    bool showsHistory = false;
    std::optional<QString> selectedCommitOID;
};

// The start point of a branch or tag made from the bar: the commit selected in the history, or
// none (the current context) in every other section.
std::optional<QString> toolbarStartPoint(const RepositoryToolbarState& state);

// Where feedback goes: a setting of the build.
QString feedbackAddress();
QUrl feedbackMailLink();

// The bar of large icon-over-title buttons at the top of a repository tab: commit, pull, push,
// fetch; branch, stash, tag; refresh, find file, file manager, terminal, command log, feedback
// and settings. Each button is enabled by the store's state and reports its action as a signal;
// the window connects them to the tab's store.
class RepositoryToolbar : public QWidget {
    Q_OBJECT

  public:
    enum class Control {
        commit,
        pull,
        push,
        fetch,
        branch,
        stash,
        tag,
        refresh,
        findFile,
        fileManager,
        terminal,
        log,
        feedback,
        settings,
    };

    explicit RepositoryToolbar(QWidget* parent = nullptr);

    void setState(const RepositoryToolbarState& state);
    QToolButton* button(Control control) const;

  signals:
    void commitRequested();
    void syncRequested(corvane::bindings::SyncOperationKind kind);
    void createBranchRequested(std::optional<QString> startPoint);
    void stashRequested();
    void createTagRequested(std::optional<QString> startPoint);
    void refreshRequested();
    void findFileRequested();
    void openInFileManagerRequested();
    void openInTerminalRequested();
    void commandLogRequested();
    void settingsRequested();

  private:
    QToolButton* addButton(Control control, const QString& title, const QString& symbol,
                           const QString& help, QWidget* group);

    RepositoryToolbarState m_state;
    std::vector<QToolButton*> m_buttons;
};

}  // namespace corvane::shell
