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
#include "views/kit/text_styles.h"

namespace corvane::views {

using bindings::TagKind;
using store::StoreProperty;
using text::LocalizedText;

TagCreateView::TagCreateView(store::RepositoryStore& store, store::TagCreateRequest request,
                             QWidget* parent)
    : SheetPanel(parent), m_store(store), m_request(std::move(request)) {
    setObjectName(QStringLiteral("tagCreate"));
    setFixedWidth(540);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto* titleRow = new QHBoxLayout;
    auto* symbol = new QLabel(this);
    symbol->setPixmap(platform::symbolIcon(QStringLiteral("tag.badge.plus"))
                          .pixmap(QSize(20, 20), devicePixelRatioF()));
    titleRow->addWidget(symbol);
    auto* title = new QLabel(LocalizedText::tagCreate(), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(textFont(TextStyle::title));
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("tagCreate.name"));
    form->addRow(LocalizedText::tagName(), m_name);
    auto* kinds = new QHBoxLayout;
    kinds->setSpacing(0);
    m_annotated = new QPushButton(LocalizedText::forAction(LocalizedText::tagAnnotated()), this);
    m_lightweight =
        new QPushButton(LocalizedText::forAction(LocalizedText::tagLightweight()), this);
    auto* group = new QButtonGroup(this);
    for (QPushButton* segment : {m_annotated, m_lightweight}) {
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        group->addButton(segment);
        kinds->addWidget(segment);
    }
    kinds->addStretch(1);
    form->addRow(LocalizedText::tagType(), kinds);
    m_target = new MiddleElidedLabel(this);
    m_target->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_target->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_target->setFullText(m_request.startPoint.value_or(LocalizedText::branchHead()));
    form->addRow(LocalizedText::tagTargetCommit(), m_target);
    m_messageTitle = new QLabel(LocalizedText::tagMessage(), this);
    m_messageTitle->setTextFormat(Qt::PlainText);
    m_message = new QPlainTextEdit(this);
    m_message->setObjectName(QStringLiteral("tagCreate.message"));
    m_message->setMinimumHeight(100);
    m_message->setTabChangesFocus(true);
    form->addRow(m_messageTitle, m_message);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(LocalizedText::forAction(LocalizedText::actionCancel()), this);
    m_cancel->setAutoDefault(false);
    m_create = new QPushButton(LocalizedText::forAction(LocalizedText::tagCreate()), this);
    m_create->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_create);
    layout->addLayout(buttons);

    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_store.assignTagName(text); });
    connect(m_annotated, &QPushButton::clicked, this,
            [this] { m_store.assignTagKind(TagKind::annotated); });
    connect(m_lightweight, &QPushButton::clicked, this,
            [this] { m_store.assignTagKind(TagKind::lightweight); });
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        if (m_message->toPlainText() != m_store.tagMessage()) {
            m_store.assignTagMessage(m_message->toPlainText());
        }
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_create, &QPushButton::clicked, this, [this] {
        if (m_store.canCreateTag()) {
            m_store.createTag();
        }
    });
    onEscape = [this] { cancel(); };
    initialFocus = m_name;
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        switch (property) {
            case StoreProperty::tagName:
            case StoreProperty::tagKind:
            case StoreProperty::tagMessage:
            case StoreProperty::isMutating:
                reload();
                break;
            default:
                break;
        }
    });
    reload();
}

void TagCreateView::reload() {
    if (m_name->text() != m_store.tagName()) {
        m_name->setText(m_store.tagName());
    }
    if (m_message->toPlainText() != m_store.tagMessage()) {
        const QSignalBlocker blocker(m_message);
        m_message->setPlainText(m_store.tagMessage());
    }
    const bool annotated = m_store.tagKind() == TagKind::annotated;
    m_annotated->setChecked(annotated);
    m_lightweight->setChecked(!annotated);
    // Hidden, the message keeps its text for when the kind is switched back.
    m_messageTitle->setVisible(annotated);
    m_message->setVisible(annotated);
    m_create->setEnabled(m_store.canCreateTag());
    adjustSize();
}

void TagCreateView::cancel() {
    const std::optional<store::TagCreateRequest>& shown = m_store.tagCreateRequest();
    if (shown && shown->id == m_request.id) {
        m_store.assignTagCreateRequest(std::nullopt);
    }
}

}  // namespace corvane::views
