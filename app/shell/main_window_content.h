#pragma once

#include <QPointer>
#include <QWidget>

#include "store/repository_store.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace corvane::views {
class ConflictView;
class FileStatusPage;
class OperationBannerView;
class StatusSheets;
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
    views::ConflictView* conflictView() const { return m_conflictView; }
    views::OperationBannerView* operationBanner() const { return m_operationBanner; }
    views::StatusSheets* statusSheets() const { return m_statusSheets; }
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
    void reloadPage();

    store::RepositoryStore& m_store;
    views::OperationBannerView* m_operationBanner = nullptr;
    QStackedWidget* m_pages = nullptr;
    views::FileStatusPage* m_fileStatusPage = nullptr;
    views::ConflictView* m_conflictView = nullptr;
    views::StatusSheets* m_statusSheets = nullptr;
    StatusArea* m_statusArea = nullptr;
    TabSheetHost* m_sheets = nullptr;
    QPointer<ConfirmationDialog> m_errorAlert;
};

}  // namespace corvane::shell
