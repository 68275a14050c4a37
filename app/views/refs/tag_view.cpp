/*
 * Shows the selected tag of a repository, or a placeholder when there is none to show. The
 * constructor builds the header buttons and five stacked pages once; from then on reload() does
 * the updating, run at the end of construction and again on changes of the store properties listed
 * there. reload() reads the store afresh, derives one State from it, fills the labels when a tag
 * is selected and turns to the page with that number. Clicks travel the other way: each handler
 * calls the store and changes no widget itself, so results become visible through the next reload.
 */
#include "views/refs/tag_view.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/icons.h"
#include "store/store_text.h"
#include "text/clock_text.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/history/history_placeholder.h"
#include "views/kit/divider.h"
#include "views/kit/page_controls.h"
#include "views/kit/page_header.h"
#include "views/kit/plain_label.h"
#include "views/kit/store_changes.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using store::StoreProperty;
using text::LocalizedText;

namespace {

// Starts out empty, as the constructor only lays out the grid; reload() sets the text once a tag
// is selected. The text can be selected with the mouse, so an object id can be copied but not
// edited.
QLabel* selectableValue(QWidget* parent) {
    QLabel* label = plainLabel(QString(), parent);
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

// Takes seconds since the Unix epoch and counts everything below 1 as unknown: 0 and -5 both give
// the "none" text, while 1 gives one second past midnight UTC on 1 January 1970, converted to the
// local time zone. The zone is written with the time, since the result depends on where it is
// read.
QString TagView::createdText(std::int64_t createdAt) {
    if (createdAt < 1) {
        return LocalizedText::historyNone();
    }
    return text::dateAndTimeText(QDateTime::fromSecsSinceEpoch(createdAt).toLocalTime(),
                                 QLocale::ShortFormat, QLocale::LongFormat, text::ZoneShown::yes);
}

TagView::TagView(store::RepositoryStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
    setObjectName(QStringLiteral("tagView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new PageHeader(QStringLiteral("tag"), LocalizedText::tagTitle(), this);
    m_header->titleLabel()->setAccessibleName(QStringLiteral("workspace.tags.title"));
    m_refresh =
        pageIconButton(QStringLiteral("arrow.clockwise"), LocalizedText::tagRefresh(), m_header);
    m_header->addTrailingWidget(m_refresh);
    m_checkout = pageActionButton(QStringLiteral("arrow.right.circle"),
                                  LocalizedText::tagCheckout(), m_header);
    m_header->addTrailingWidget(m_checkout);
    m_push =
        pageActionButton(QStringLiteral("arrow.up.to.line"), LocalizedText::tagPush(), m_header);
    m_header->addTrailingWidget(m_push);
    m_delete = pageActionButton(QStringLiteral("trash"), LocalizedText::tagDelete(), m_header);
    m_header->addTrailingWidget(m_delete);
    m_create = pageActionButton(QStringLiteral("plus"), LocalizedText::tagCreate(), m_header);
    m_header->addTrailingWidget(m_create);
    layout->addWidget(m_header);
    layout->addWidget(divider(this));

    m_content = new QStackedWidget(this);
    layout->addWidget(m_content, 1);
    auto* loading = new HistoryPlaceholder(LocalizedText::tagLoading(), m_content);
    // Retrying calls the same loadTags() as the refresh button. The description is left unset here
    // because it is the store's error text, which reload() puts in when this page is chosen.
    m_failed = new HistoryPlaceholder(
        QStringLiteral("exclamationmark.triangle"), LocalizedText::tagLoadFailed(),
        [this] { m_store.loadTags(); }, m_content);
    auto* select =
        new HistoryPlaceholder(QStringLiteral("tag"), LocalizedText::tagSelect(), {}, m_content);
    select->setDescription(LocalizedText::tagSelectDescription());
    auto* empty =
        new HistoryPlaceholder(QStringLiteral("tag"), LocalizedText::tagEmpty(), {}, m_content);
    empty->setDescription(LocalizedText::tagEmptyDescription());
    m_emptyCreate = new QPushButton(LocalizedText::forAction(LocalizedText::tagCreate()), empty);
    // The cast holds only while the placeholder's layout is a QVBoxLayout. Inserting at count() -
    // 1 puts the button ahead of the layout's last item instead of after it; with four items it
    // goes in at index 3 and the old last item moves to 4.
    auto* emptyLayout = static_cast<QVBoxLayout*>(empty->layout());
    emptyLayout->insertWidget(emptyLayout->count() - 1, m_emptyCreate, 0, Qt::AlignCenter);

    auto* scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it. That call comes after the layout is in place, as QScrollArea requires for the
    // content to be sized properly.
    auto* detailWidget = new QWidget;
    auto* detail = new QVBoxLayout(detailWidget);
    detail->setContentsMargins(20, 20, 20, 20);
    detail->setSpacing(18);
    auto* titleRow = new QHBoxLayout;
    m_name = plainLabel(QString(), detailWidget);
    m_name->setFont(textFont(TextStyle::title));
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titleRow->addWidget(m_name, 1, Qt::AlignBaseline);
    m_kindSymbol = new QLabel(detailWidget);
    titleRow->addWidget(m_kindSymbol, 0, Qt::AlignVCenter);
    m_kind = secondaryLabel(QString(), detailWidget);
    titleRow->addWidget(m_kind, 0, Qt::AlignBaseline);
    detail->addLayout(titleRow);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(10);
    // Adds a title and value pair and returns the value label, so the fields below are bound to
    // their rows as the grid is built. It captures by reference, which is fine only because it is
    // used within this constructor.
    const auto addRow = [&](int row, const QString& title) {
        grid->addWidget(secondaryLabel(title, detailWidget), row, 0,
                        Qt::AlignLeading | Qt::AlignTop);
        QLabel* value = selectableValue(detailWidget);
        grid->addWidget(value, row, 1);
        return value;
    };
    m_target = addRow(0, LocalizedText::tagTargetCommit());
    m_object = addRow(1, LocalizedText::tagObject());
    m_objectType = addRow(2, LocalizedText::tagObjectType());
    m_created = addRow(3, LocalizedText::tagCreated());
    grid->setColumnStretch(1, 1);
    detail->addLayout(grid);
    detail->addWidget(divider(detailWidget));
    auto* messageTitle = plainLabel(LocalizedText::tagMessage(), detailWidget);
    messageTitle->setFont(textFont(TextStyle::headline));
    detail->addWidget(messageTitle);
    m_message = plainLabel(QString(), detailWidget);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail->addWidget(m_message);
    detail->addStretch(1);
    scroll->setWidget(detailWidget);

    // The order of these five calls must match the State enum, because reload() uses the enum's
    // number as the page index: loading 0, failed 1, selectTag 2, detail 3, empty 4. A page added
    // or moved here needs the same change there.
    m_content->addWidget(loading);
    m_content->addWidget(m_failed);
    m_content->addWidget(select);
    m_content->addWidget(scroll);
    m_content->addWidget(empty);

    connect(m_refresh, &QToolButton::clicked, this, [this] { m_store.loadTags(); });
    // The handlers ask for the selected tag at the moment of the click instead of remembering one
    // from the last reload, and do nothing if the selection is gone by then.
    connect(m_checkout, &QPushButton::clicked, this, [this] {
        if (const auto tag = m_store.selectedTag()) {
            m_store.requestTagCheckout(*tag);
        }
    });
    connect(m_push, &QPushButton::clicked, this, [this] {
        if (const auto tag = m_store.selectedTag()) {
            m_store.presentTagPush(*tag);
        }
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (const auto tag = m_store.selectedTag()) {
            m_store.presentTagDeleteConfirmation(*tag);
        }
    });
    connect(m_create, &QPushButton::clicked, this, [this] {
        // The commit selected in the history is offered as the new tag's target only while the
        // history section is the current one. From other sections nullopt is passed, so a
        // selection left behind there does not slip into the new tag.
        m_store.presentTagCreation(m_store.workspaceSection() == store::WorkspaceSection::history
                                       ? m_store.selectedCommitOID()
                                       : std::nullopt);
    });
    connect(m_emptyCreate, &QPushButton::clicked, this,
            [this] { m_store.presentTagCreation(std::nullopt); });
    // This list has to cover each store property that reload() reads. If reload() starts to use
    // another one, add it here, or the page will keep its old contents when only that property
    // changes.
    reloadOnChanges(m_store, this,
                    {StoreProperty::tags, StoreProperty::isLoadingTags, StoreProperty::tagsError,
                     StoreProperty::selectedTagName, StoreProperty::isMutating},
                    [this] { reload(); });
    // The labels and the current page hold nothing meaningful until this first call, which must
    // come after the pages are in the stack.
    reload();
}

void TagView::reload() {
    const std::vector<bindings::TagInfo>& tags = m_store.tags();
    const std::optional<bindings::TagInfo> selected = m_store.selectedTag();
    const bool mutating = m_store.isMutating();
    m_header->setSubtitle(selected ? store::visibleTextOf(selected->displayName) : QString());
    // Without a selected tag these three have nothing to act on and are hidden. While the store is
    // changing the repository they stay visible but disabled, so the header does not jump about
    // during an operation.
    for (QPushButton* button : {m_checkout, m_push, m_delete}) {
        button->setVisible(selected.has_value());
        button->setEnabled(!mutating);
    }
    m_create->setEnabled(!mutating);

    // The order of the cases matters. Loading and failure take over the page only when there are
    // no tags: with 12 tags already listed, a refresh or a failed reload leaves the detail or the
    // selection hint in place. The error is dereferenced only in the branch that has tested it.
    if (m_store.isLoadingTags() && tags.empty()) {
        m_state = State::loading;
    } else if (tags.empty() && m_store.tagsError()) {
        m_state = State::failed;
        m_failed->setDescription(*m_store.tagsError());
    } else if (!tags.empty() && !selected) {
        m_state = State::selectTag;
    } else if (selected) {
        m_state = State::detail;
        m_name->setText(store::visibleTextOf(selected->displayName));
        // The kind is the object's: an annotated tag may carry an empty message.
        const bool annotated = selected->kind == bindings::TagKind::annotated;
        m_kind->setText(annotated ? LocalizedText::tagAnnotated()
                                  : LocalizedText::tagLightweight());
        // A pixmap has its colour and pixel density fixed when drawn, so it is made from the
        // current palette and pixel ratio each time a tag is shown.
        m_kindSymbol->setPixmap(tintedPixmap(
            platform::symbolIcon(annotated ? QStringLiteral("tag.fill") : QStringLiteral("tag")),
            QSize(14, 14), devicePixelRatioF(), colorFor(ColorRole::secondary, palette())));
        m_target->setText(store::textOf(selected->targetOid));
        m_object->setText(store::textOf(selected->oid));
        m_objectType->setText(store::textOf(selected->targetType));
        m_created->setText(createdText(selected->createdAt));
        // Only a lightweight tag has no message at all; an annotated one's may be empty, which
        // is said as plainly as an unknown date.
        const bool hasMessage = !selected->message.empty();
        // Three outcomes: a message with text is shown in the primary colour; an empty one gives
        // the "none" text for an annotated tag and the "no message" text for a lightweight one,
        // both in the secondary colour so they are not taken for the tag's own words.
        m_message->setText(hasMessage  ? text::visibleLines(store::textOf(selected->message))
                           : annotated ? LocalizedText::historyNone()
                                       : LocalizedText::tagNoMessage());
        setLabelColor(*m_message, hasMessage ? ColorRole::primary : ColorRole::secondary);
    } else {
        m_state = State::empty;
    }
    // Done last, so the page is already filled in when it comes to the front.
    m_content->setCurrentIndex(static_cast<int>(m_state));
}

}  // namespace corvane::views
