#pragma once

#include <QWidget>

#include "store/repository_store.h"

class QLabel;
class QPushButton;

namespace corvane::views {
class FileStatusPage;
}

namespace corvane::shell {

// What one repository tab shows: the error alert over the page, the workspace page and the
// status area with the status message and the current branch.
class MainWindowContent : public QWidget {
    Q_OBJECT

  public:
    explicit MainWindowContent(store::RepositoryStore& store, QWidget* parent = nullptr);

    views::FileStatusPage* fileStatusPage() const { return m_fileStatusPage; }
    QWidget* errorAlert() const { return m_errorAlert; }
    QLabel* errorMessageLabel() const { return m_errorMessage; }
    QPushButton* errorDismissButton() const { return m_errorDismiss; }
    QLabel* statusMessageLabel() const { return m_statusMessage; }
    QLabel* branchLabel() const { return m_branch; }

  private:
    void reloadError();
    void reloadStatus();

    store::RepositoryStore& m_store;
    QWidget* m_errorAlert = nullptr;
    QLabel* m_errorMessage = nullptr;
    QPushButton* m_errorDismiss = nullptr;
    views::FileStatusPage* m_fileStatusPage = nullptr;
    QLabel* m_statusMessage = nullptr;
    QLabel* m_branch = nullptr;
};

}  // namespace corvane::shell
