/*
 * Lays out a sheet that asks for a branch name for one reflog entry and leaves the work to the
 * store. Typing goes from the field to the store, and reload brings the store's name, error and
 * busy state back to the widgets. Create calls confirmReflogRecovery; Cancel and Escape share
 * cancel, which withdraws the request from the store. Nothing here closes the sheet directly.
 */
#include "views/reflog/reflog_recovery_view.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "text/localized_text.h"
#include "text/text_format.h"
#include "views/kit/page_controls.h"
#include "views/kit/plain_label.h"
#include "views/kit/sheet_form.h"
#include "views/kit/store_changes.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using store::StoreProperty;
using text::LocalizedText;

ReflogRecoveryView::ReflogRecoveryView(store::RepositoryStore& store,
                                       store::ReflogRecoveryRequest request, QWidget* parent)
    : SheetPanel(parent), m_store(store), m_request(std::move(request)) {
    setObjectName(QStringLiteral("reflogRecovery"));
    setFixedWidth(520);
    QVBoxLayout* layout = sheetLayout(this);
    QLabel* title = plainLabel(text::withoutEllipsis(LocalizedText::reflogRecoverBranch()), this);
    title->setFont(textFont(TextStyle::title));
    layout->addWidget(title);
    QLabel* hint = plainLabel(LocalizedText::reflogRecoveryHint(), this);
    setLabelColor(*hint, ColorRole::secondary);
    layout->addWidget(hint);
    // Read from m_request because the request parameter has been moved from.
    QLabel* oid = plainLabel(QString::fromStdString(m_request.entry.oid), this);
    const QFont mono =
        textFont(TextStyle::caption, QFontDatabase::systemFont(QFontDatabase::FixedFont));
    oid->setFont(mono);
    oid->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(oid);
    // The field is filled when the sheet opens, so its name stands beside it, not only in it.
    auto* nameRow = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("reflog.recovery.branchName"));
    m_name->setPlaceholderText(LocalizedText::branchName());
    m_name->setAccessibleName(LocalizedText::branchName());
    nameRow->addRow(LocalizedText::branchName(), m_name);
    layout->addLayout(nameRow);
    m_error = coloredCaption(QString(), ColorRole::red, this);
    m_error->setObjectName(QStringLiteral("reflog.recovery.error"));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_error);
    m_cancel = sheetButton(LocalizedText::actionCancel(), this);
    m_create = sheetDefaultButton(LocalizedText::actionCreate(), this);
    m_create->setObjectName(QStringLiteral("reflog.recovery.create"));
    layout->addLayout(sheetButtonRow(m_cancel, m_create));

    onFieldEdited(*m_name, this,
                  [this](const QString& text) { m_store.assignReflogRecoveryBranchName(text); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_create, &QPushButton::clicked, this, [this] { m_store.confirmReflogRecovery(); });
    onEscape = [this] { cancel(); };
    initialFocus = m_name;
    // isMutating is watched so that the field and both buttons lock and unlock as a write starts
    // and ends.
    reloadOnChanges(m_store, this,
                    {StoreProperty::reflogRecoveryBranchName, StoreProperty::reflogRecoveryError,
                     StoreProperty::isMutating},
                    [this] { reload(); });
    reload();
}

void ReflogRecoveryView::reload() {
    showFieldText(*m_name, m_store.reflogRecoveryBranchName());
    const bool mutating = m_store.isMutating();
    m_name->setEnabled(!mutating);
    m_cancel->setEnabled(!mutating);
    // A name made of spaces trims to nothing and keeps Create off. The trim serves this test
    // alone; the store's text keeps its spaces.
    m_create->setEnabled(!mutating && !m_store.reflogRecoveryBranchName().trimmed().isEmpty());
    const std::optional<QString>& error = m_store.reflogRecoveryError();
    // Without an error the text is emptied as well as hidden, so no old message stays in the
    // label.
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void ReflogRecoveryView::cancel() {
    // Disabling the Cancel button does not stop Escape, which calls this directly, so the busy
    // state is checked here too.
    if (m_store.isMutating()) {
        return;
    }
    const std::optional<store::ReflogRecoveryRequest>& shown = m_store.reflogRecoveryRequest();
    // The store may already hold another request; comparing ids keeps this sheet from clearing one
    // it was not opened for. With no request there is nothing to clear.
    if (shown && shown->id == m_request.id) {
        m_store.assignReflogRecoveryRequest(std::nullopt);
    }
}

}  // namespace corvane::views
