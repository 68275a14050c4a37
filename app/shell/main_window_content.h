#pragma once

#include <QPointer>
#include <QWidget>

#include "store/repository_store.h"

class QLabel;
class QPushButton;

namespace corvane::views {
class FileStatusPage;
}

namespace corvane::shell {

class ConfirmationDialog;
class StatusArea;
class TabSheetHost;

// What one repository tab shows: the workspace page above the status area, and the sheets the
// tab's store asks for (the error alert) over the tab's own content only.
class MainWindowContent : public QWidget {
    Q_OBJECT

  public:
    explicit MainWindowContent(store::RepositoryStore& store, QWidget* parent = nullptr);

    views::FileStatusPage* fileStatusPage() const { return m_fileStatusPage; }
    StatusArea* statusArea() const { return m_statusArea; }
    TabSheetHost* sheets() const { return m_sheets; }
    // The tab's sheet host: visible while a sheet is shown.
    QWidget* errorAlert() const;
    QLabel* errorMessageLabel() const;
    QPushButton* errorDismissButton() const;
    QLabel* statusMessageLabel() const;
    QLabel* branchLabel() const;

  private:
    void reloadError();
    void reloadStatus();

    store::RepositoryStore& m_store;
    views::FileStatusPage* m_fileStatusPage = nullptr;
    StatusArea* m_statusArea = nullptr;
    TabSheetHost* m_sheets = nullptr;
    QPointer<ConfirmationDialog> m_errorAlert;
};

}  // namespace corvane::shell
