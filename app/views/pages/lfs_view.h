#pragma once

#include <QWidget>

#include "store/repository_store.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace corvane::views {

class HistoryPlaceholder;
class NativeListTableView;

// The Git LFS section's page: whether Git LFS can run in the repository, the files it reports
// as pending, and its fetch, pull and prune actions. It keeps no state and starts no load of its
// own; the store loads the status when the section is chosen.
class LfsView : public QWidget {
    Q_OBJECT

  public:
    enum class State { loading, failed, nothing, unavailable, status };

    explicit LfsView(store::RepositoryStore& store, QWidget* parent = nullptr);

    State state() const { return m_state; }
    QPushButton* fetchButton() const { return m_fetch; }
    QPushButton* pullButton() const { return m_pull; }
    QPushButton* pruneButton() const { return m_prune; }
    QToolButton* refreshButton() const { return m_refresh; }
    HistoryPlaceholder* failedView() const { return m_failed; }
    QLabel* summaryLabel() const { return m_summary; }
    QLabel* versionLabel() const { return m_version; }
    NativeListTableView* filesTable() const { return m_files; }
    // Shown in place of the table when no file is pending.
    QWidget* noFilesView() const { return m_noFiles; }

  private:
    void reload();

    store::RepositoryStore& m_store;
    State m_state = State::nothing;
    QPushButton* m_fetch;
    QPushButton* m_pull;
    QPushButton* m_prune;
    QToolButton* m_refresh;
    QStackedWidget* m_content;
    HistoryPlaceholder* m_failed;
    QLabel* m_summarySymbol;
    QLabel* m_summary;
    QLabel* m_version;
    NativeListTableView* m_files;
    QWidget* m_noFiles;
};

}  // namespace corvane::views
