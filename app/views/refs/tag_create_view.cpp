/*
 * Builds the sheet for a new tag and keeps its inputs in step with the store. What the user enters
 * goes to the store at once, the store's change notice runs reload(), and reload() writes back
 * only where a text differs, so typing is not disturbed. Creating and cancelling are likewise
 * calls on the store; the sheet does not close itself.
 */
#include "views/refs/tag_create_view.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "platform/icons.h"
#include "text/localized_text.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/page_controls.h"
#include "views/kit/sheet_form.h"
#include "views/kit/store_changes.h"

namespace corvane::views {

using bindings::TagKind;
using store::StoreProperty;
using text::LocalizedText;

TagCreateView::TagCreateView(store::RepositoryStore& store, store::TagCreateRequest request,
                             QWidget* parent)
    : SheetPanel(parent), m_store(store), m_request(std::move(request)) {
    setObjectName(QStringLiteral("tagCreate"));
    setFixedWidth(540);
    QVBoxLayout* layout = sheetLayout(this);
    auto* titleRow = new QHBoxLayout;
    auto* symbol = new QLabel(this);
    symbol->setPixmap(platform::symbolIcon(QStringLiteral("tag.badge.plus"))
                          .pixmap(QSize(20, 20), devicePixelRatioF()));
    titleRow->addWidget(symbol);
    titleRow->addWidget(sheetTitleLabel(LocalizedText::tagCreate(), this), 1);
    layout->addLayout(titleRow);

    QFormLayout* form = sheetForm();
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("tagCreate.name"));
    form->addRow(LocalizedText::tagName(), m_name);
    auto* kinds = new QHBoxLayout;
    kinds->setSpacing(0);
    m_annotated = segmentButton(LocalizedText::forAction(LocalizedText::tagAnnotated()), this);
    m_lightweight = segmentButton(LocalizedText::forAction(LocalizedText::tagLightweight()), this);
    // The group is exclusive by default, so checking one segment unchecks the other.
    auto* group = new QButtonGroup(this);
    for (QPushButton* segment : {m_annotated, m_lightweight}) {
        group->addButton(segment);
        kinds->addWidget(segment);
    }
    kinds->addStretch(1);
    form->addRow(LocalizedText::tagType(), kinds);
    m_target = new MiddleElidedLabel(this);
    m_target->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_target->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Without a start point the row shows the text for HEAD.
    m_target->setFullText(m_request.startPoint.value_or(LocalizedText::branchHead()));
    form->addRow(LocalizedText::tagTargetCommit(), m_target);
    m_messageTitle = new QLabel(LocalizedText::tagMessage(), this);
    m_messageTitle->setTextFormat(Qt::PlainText);
    m_message = new QPlainTextEdit(this);
    m_message->setObjectName(QStringLiteral("tagCreate.message"));
    m_message->setMinimumHeight(100);
    // Tab moves on to the next control instead of putting a tab character into the message.
    m_message->setTabChangesFocus(true);
    form->addRow(m_messageTitle, m_message);
    layout->addLayout(form);

    m_cancel = sheetButton(LocalizedText::actionCancel(), this);
    m_create = sheetDefaultButton(LocalizedText::tagCreate(), this);
    layout->addLayout(sheetButtonRow(m_cancel, m_create));

    onFieldEdited(*m_name, this, [this](const QString& text) { m_store.assignTagName(text); });
    connect(m_annotated, &QPushButton::clicked, this,
            [this] { m_store.assignTagKind(TagKind::annotated); });
    connect(m_lightweight, &QPushButton::clicked, this,
            [this] { m_store.assignTagKind(TagKind::lightweight); });
    // textChanged also reports changes made by code and carries no text, so the handler compares
    // with the store and writes only a real difference.
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        if (m_message->toPlainText() != m_store.tagMessage()) {
            m_store.assignTagMessage(m_message->toPlainText());
        }
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    // The condition is asked again at the click, so creation does not hang on the button's enabled
    // state being up to date.
    connect(m_create, &QPushButton::clicked, this, [this] {
        if (m_store.canCreateTag()) {
            m_store.createTag();
        }
    });
    onEscape = [this] { cancel(); };
    initialFocus = m_name;
    reloadOnChanges(m_store, this,
                    {StoreProperty::tagName, StoreProperty::tagKind, StoreProperty::tagMessage,
                     StoreProperty::isMutating},
                    [this] { reload(); });
    reload();
}

void TagCreateView::reload() {
    showFieldText(*m_name, m_store.tagName());
    // Replacing the text resets the cursor and the undo history, so it happens only when the store
    // holds something else. The blocker keeps the replacement from being reported as typing.
    if (m_message->toPlainText() != m_store.tagMessage()) {
        const QSignalBlocker blocker(m_message);
        m_message->setPlainText(m_store.tagMessage());
    }
    const bool annotated = m_store.tagKind() == TagKind::annotated;
    // The checked button of an exclusive group cannot be unchecked directly. On a switch to
    // lightweight, this line has no effect and the next one, by checking the other segment, makes
    // the change. Neither emits clicked, so nothing is written back to the store.
    m_annotated->setChecked(annotated);
    m_lightweight->setChecked(!annotated);
    // Hidden, the message keeps its text for when the kind is switched back.
    m_messageTitle->setVisible(annotated);
    m_message->setVisible(annotated);
    m_create->setEnabled(m_store.canCreateTag());
    // Showing or hiding the message changes the height needed; the width stays fixed at 540.
    adjustSize();
}

// Withdraws the request only if the store still shows the one this sheet was opened for. If a
// newer request has replaced it, a late cancel leaves that one alone.
void TagCreateView::cancel() {
    const std::optional<store::TagCreateRequest>& shown = m_store.tagCreateRequest();
    if (shown && shown->id == m_request.id) {
        m_store.assignTagCreateRequest(std::nullopt);
    }
}

}  // namespace corvane::views
