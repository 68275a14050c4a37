#include "shell/main_window_content.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "text/localized_text.h"
#include "views/status/file_status_page.h"

namespace corvane::shell {

using store::StoreProperty;
using text::LocalizedText;

namespace {

QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

MainWindowContent::MainWindowContent(store::RepositoryStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* alert = new QFrame(this);
    alert->setFrameShape(QFrame::StyledPanel);
    alert->setAutoFillBackground(true);
    alert->setBackgroundRole(QPalette::ToolTipBase);
    auto* alertLayout = new QVBoxLayout(alert);
    alertLayout->setContentsMargins(12, 10, 12, 10);
    auto* alertTitle = plainLabel(alert);
    alertTitle->setText(LocalizedText::errorGit());
    QFont titleFont = alertTitle->font();
    titleFont.setBold(true);
    alertTitle->setFont(titleFont);
    m_errorMessage = plainLabel(alert);
    m_errorMessage->setWordWrap(true);
    m_errorMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorDismiss = new QPushButton(LocalizedText::forAction(LocalizedText::actionOk()), alert);
    m_errorDismiss->setDefault(true);
    connect(m_errorDismiss, &QPushButton::clicked, this, [this] { m_store.dismissPresentedError(); });
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(m_errorDismiss);
    alertLayout->addWidget(alertTitle);
    alertLayout->addWidget(m_errorMessage);
    alertLayout->addLayout(buttons);
    m_errorAlert = alert;
    layout->addWidget(alert);

    m_fileStatusPage = new views::FileStatusPage(store, this);
    layout->addWidget(m_fileStatusPage, 1);

    auto* statusArea = new QFrame(this);
    statusArea->setFrameShape(QFrame::NoFrame);
    auto* statusLayout = new QHBoxLayout(statusArea);
    statusLayout->setContentsMargins(10, 4, 10, 4);
    m_statusMessage = plainLabel(statusArea);
    m_branch = plainLabel(statusArea);
    m_branch->setForegroundRole(QPalette::PlaceholderText);
    statusLayout->addWidget(m_statusMessage, 1);
    statusLayout->addWidget(m_branch);
    layout->addWidget(statusArea);

    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        switch (property) {
        case StoreProperty::presentedError:
            reloadError();
            break;
        case StoreProperty::statusMessage:
        case StoreProperty::snapshot:
            reloadStatus();
            break;
        default:
            break;
        }
    });
    reloadError();
    reloadStatus();
}

void MainWindowContent::reloadError() {
    const std::optional<QString>& error = m_store.presentedError();
    m_errorMessage->setText(error.value_or(QString()));
    m_errorAlert->setVisible(error.has_value());
}

void MainWindowContent::reloadStatus() {
    m_statusMessage->setText(m_store.statusMessage());
    const auto& snapshot = m_store.snapshot();
    m_branch->setText(snapshot ? QString::fromStdString(snapshot->branchName) : QString());
}

}  // namespace corvane::shell
