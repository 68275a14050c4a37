#include "shell/main_window_content.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "shell/confirmation_dialog.h"
#include "shell/confirmations.h"
#include "shell/status_area.h"
#include "shell/tab_sheet_host.h"
#include "views/conflicts/conflict_view.h"
#include "views/status/file_status_page.h"
#include "views/status/status_sheets.h"

namespace corvane::shell {

using store::StoreProperty;

MainWindowContent::MainWindowContent(store::RepositoryStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_operationBanner = new views::OperationBannerView(store, this);
    layout->addWidget(m_operationBanner);
    m_pages = new QStackedWidget(this);
    m_fileStatusPage = new views::FileStatusPage(store, m_pages);
    m_conflictView = new views::ConflictView(store, m_pages);
    m_pages->addWidget(m_fileStatusPage);
    m_pages->addWidget(m_conflictView);
    layout->addWidget(m_pages, 1);

    m_statusArea = new StatusArea({{}, {}}, this);
    layout->addWidget(m_statusArea);
    m_sheets = new TabSheetHost(this);

    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        switch (property) {
            case StoreProperty::presentedError:
                reloadError();
                reloadStatus();
                break;
            case StoreProperty::statusMessage:
            case StoreProperty::snapshot:
            case StoreProperty::isOpening:
            case StoreProperty::isRefreshing:
            case StoreProperty::isMutating:
                reloadStatus();
                break;
            case StoreProperty::workspaceSection:
                reloadPage();
                break;
            default:
                break;
        }
    });
    reloadError();
    reloadStatus();
    reloadPage();
    // After the error alert's handler, so that a sheet returns once an error is dismissed.
    m_statusSheets = new views::StatusSheets(store, *m_sheets);
}

void MainWindowContent::reloadPage() {
    m_pages->setCurrentWidget(m_store.workspaceSection() == store::WorkspaceSection::conflicts
                                  ? static_cast<QWidget*>(m_conflictView)
                                  : m_fileStatusPage);
}

QWidget* MainWindowContent::errorAlert() const {
    return m_sheets;
}

QLabel* MainWindowContent::errorMessageLabel() const {
    return m_errorAlert ? m_errorAlert->messageLabel() : nullptr;
}

QPushButton* MainWindowContent::errorDismissButton() const {
    return m_errorAlert ? m_errorAlert->defaultButton() : nullptr;
}

QLabel* MainWindowContent::statusMessageLabel() const {
    return m_statusArea->messageLabel();
}

QLabel* MainWindowContent::branchLabel() const {
    return m_statusArea->branchLabel();
}

void MainWindowContent::reloadError() {
    const std::optional<QString>& error = m_store.presentedError();
    if (!error) {
        if (m_errorAlert) {
            m_sheets->dismiss();
        }
        return;
    }
    // A new error replaces the one shown, with its message and offers.
    auto dismiss = [this] {
        if (m_store.presentedError()) {
            m_store.dismissPresentedError();
        }
    };
    m_errorAlert =
        new ConfirmationDialog(shell::errorAlert({error, false, false}, {{}, {}, dismiss}));
    m_sheets->present(m_errorAlert);
}

void MainWindowContent::reloadStatus() {
    StatusAreaState state;
    state.statusMessage = m_store.statusMessage();
    state.snapshot = m_store.snapshot();
    state.hasPresentedError = m_store.presentedError().has_value();
    state.isMutating = m_store.isMutating();
    state.diagnosticsActivity =
        m_store.isOpening() || m_store.isRefreshing() || m_store.isMutating();
    // No sheet reports a running mutation's progress yet, so the spinner shows it.
    state.showsMutationProgressChip = false;
    state.fsmonitorRestartSupported = fsmonitorRestartSupported();
    m_statusArea->setState(state);
}

}  // namespace corvane::shell
