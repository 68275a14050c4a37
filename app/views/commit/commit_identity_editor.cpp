/*
 * Edits a name and an email that live in a store, so the fields hold no state of their own. Typing
 * sends each change to the store, and the store's changed signal leads to reload, which brings the
 * fields, the buttons and the error label in line with it. Saving and dismissing are only
 * requested here; while a save runs, the inputs are locked and both ways of dismissing do nothing.
 */
#include "views/commit/commit_identity_editor.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "text/localized_text.h"
#include "views/kit/system_colors.h"

namespace corvane::views {

using store::StoreProperty;
using text::LocalizedText;

CommitIdentityEditor::CommitIdentityEditor(store::RepositoryStore& store, QWidget* parent)
    : SheetPanel(parent), m_store(store) {
    // With the width fixed, the wrapped hint and error texts can only grow downwards.
    setFixedWidth(440);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto* title = new QLabel(LocalizedText::commitConfigureIdentity(), this);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);
    auto* hint = new QLabel(LocalizedText::commitConfigureIdentityHint(), this);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(hint);

    auto* form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_email = new QLineEdit(this);
    form->addRow(LocalizedText::commitUserName(), m_name);
    form->addRow(LocalizedText::commitUserEmail(), m_email);
    layout->addLayout(form);
    // textEdited fires for the user's edits only, not for setText, so the values reload writes do
    // not travel back to the store.
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_store.assignCommitIdentityName(text); });
    connect(m_email, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_store.assignCommitIdentityEmail(text); });

    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, systemRed());
    m_error->setPalette(errorPalette);
    layout->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(LocalizedText::forAction(LocalizedText::actionCancel()), this);
    // An auto-default button can become the default when it gets the focus; turning that off
    // leaves the role to Save.
    m_cancel->setAutoDefault(false);
    m_save = new QPushButton(LocalizedText::forAction(LocalizedText::actionSave()), this);
    m_save->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_store.isSavingCommitIdentity()) {
            m_store.dismissCommitIdentityEditor();
        }
    });
    connect(m_save, &QPushButton::clicked, this, [this] { m_store.saveCommitIdentity(); });
    // Return in a field saves, as the sheet's default action.
    for (QLineEdit* field : {m_name, m_email}) {
        connect(field, &QLineEdit::returnPressed, this, [this] { m_store.saveCommitIdentity(); });
    }
    // Escape does not pass through the Cancel button, so disabling that button is not enough and
    // the check for a running save is repeated here.
    onEscape = [this] {
        if (!m_store.isSavingCommitIdentity()) {
            m_store.dismissCommitIdentityEditor();
        }
    };

    // The listed properties can change the fields, the error or whether saving is possible; the
    // rest are ignored. One reload serves them all, since it reads everything afresh.
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        switch (property) {
            case StoreProperty::commitIdentityName:
            case StoreProperty::commitIdentityEmail:
            case StoreProperty::isSavingCommitIdentity:
            case StoreProperty::commitIdentityEditorError:
            case StoreProperty::isMutating:
            case StoreProperty::repositoryInfo:
                reload();
                break;
            default:
                break;
        }
    });
    reload();
    // Comes after reload because a disabled field cannot take the focus, and reload decides
    // whether the name field is enabled.
    m_name->setFocus(Qt::OtherFocusReason);
}

void CommitIdentityEditor::reload() {
    // setText moves the caret to the end. When the user types in the middle of a name, the store
    // already holds the same text by the time this runs, so the comparison keeps the caret in
    // place.
    if (m_name->text() != m_store.commitIdentityName()) {
        m_name->setText(m_store.commitIdentityName());
    }
    if (m_email->text() != m_store.commitIdentityEmail()) {
        m_email->setText(m_store.commitIdentityEmail());
    }
    // The fields and Cancel stay locked for as long as the save runs, so the values cannot be
    // edited under it. Save follows the store's own rule instead.
    const bool saving = m_store.isSavingCommitIdentity();
    m_name->setEnabled(!saving);
    m_email->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_save->setEnabled(m_store.canSaveCommitIdentity());
    // The label is hidden when there is no error, so it takes no room in the layout, and its old
    // text is cleared as well.
    const std::optional<QString>& error = m_store.commitIdentityEditorError();
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
}

}  // namespace corvane::views
