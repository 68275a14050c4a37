/*
 * Shows the reflog as a page: undo, redo and refresh, a scope and a search field, a stack of four
 * contents and a footer. User input goes to the store, and the store's changes come back through
 * one reload, which works out the widgets' state afresh instead of tracking what changed. makeList
 * describes the list from the filtered entries at each reload, and its row actions lead to
 * recovery or the clipboard. The widgets must exist before the first reload, so the constructor
 * runs it last.
 */
#include "views/reflog/reflog_view.h"

#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/icons.h"
#include "store/store_text.h"
#include "text/clock_text.h"
#include "text/localized_text.h"
#include "views/kit/combo_box.h"
#include "views/kit/divider.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/page_controls.h"
#include "views/kit/plain_label.h"
#include "views/kit/store_changes.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using bindings::ReflogEntry;
using store::StoreProperty;
using text::LocalizedText;

namespace {

// A centred panel: a symbol, a title, an optional description and an optional button.
QWidget* reflogUnavailablePanel(const QString& symbol, const QString& title, QLabel** description,
                                QPushButton** button, QWidget* parent) {
    // A null description or button leaves that part out; otherwise the new widget is handed back
    // through the pointer and belongs to the panel. The description starts empty for the caller to
    // fill, and the button is not connected here.
    auto* panel = new QWidget(parent);
    auto* layout = new QVBoxLayout(panel);
    layout->addStretch(1);
    auto* icon = new QLabel(panel);
    icon->setPixmap(platform::symbolIcon(symbol).pixmap(32, 32));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    QLabel* heading = plainLabel(title, panel);
    heading->setFont(textFont(TextStyle::headline));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    if (description) {
        *description = plainLabel(QString(), panel);
        (*description)->setAlignment(Qt::AlignCenter);
        setLabelColor(**description, ColorRole::secondary);
        layout->addWidget(*description);
    }
    if (button) {
        *button = new QPushButton(LocalizedText::forAction(LocalizedText::actionRetry()), panel);
        layout->addWidget(*button, 0, Qt::AlignCenter);
    }
    layout->addStretch(1);
    return panel;
}

// Wide enough to show twelve hexadecimal digits whole in the list's monospaced title font (12
// points) with the cell's insets: Linux's monospaced fonts are wider than 110 pixels allow.
int reflogCommitColumnWidth() {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(12);
    // 110 is the floor: at 7 pixels a digit, 84 + 16 = 100 gives 110; at 8 pixels, 96 + 16 = 112
    // is used.
    return std::max(110, QFontMetrics(mono).horizontalAdvance(QString(12, u'0')) + 16);
}

QString reflogEventTime(std::int64_t seconds) {
    return text::dateAndTimeText(QDateTime::fromSecsSinceEpoch(seconds), QLocale::ShortFormat,
                                 QLocale::ShortFormat, text::ZoneShown::no);
}

}  // namespace

ReflogView::ReflogView(store::RepositoryStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    setObjectName(QStringLiteral("workspace.reflog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    QHBoxLayout* headerLayout = pageBarLayout(header);
    QLabel* title = plainLabel(LocalizedText::reflogTitle(), header);
    title->setObjectName(QStringLiteral("workspace.reflog.title"));
    title->setFont(textFont(TextStyle::headline));
    headerLayout->addWidget(title);
    headerLayout->addStretch(1);
    m_undo =
        pageIconButton(QStringLiteral("arrow.uturn.backward"), LocalizedText::actionUndo(), header);
    m_redo =
        pageIconButton(QStringLiteral("arrow.uturn.forward"), LocalizedText::actionRedo(), header);
    m_refresh =
        pageIconButton(QStringLiteral("arrow.clockwise"), LocalizedText::actionRefresh(), header);
    headerLayout->addWidget(m_undo);
    headerLayout->addWidget(m_redo);
    headerLayout->addWidget(m_refresh);
    layout->addWidget(header);
    layout->addWidget(divider(this));
    m_unavailable = plainLabel(QString(), this);
    m_unavailable->setObjectName(QStringLiteral("reflog.unavailable"));
    m_unavailable->setFont(textFont(TextStyle::caption));
    setLabelColor(*m_unavailable, ColorRole::secondary);
    m_unavailable->setWordWrap(true);
    m_unavailable->setContentsMargins(14, 8, 14, 0);
    layout->addWidget(m_unavailable);

    auto* filters = new QHBoxLayout;
    filters->setContentsMargins(10, 10, 10, 10);
    m_scope = new ComboBox(this);
    m_scope->setObjectName(QStringLiteral("reflog.scope"));
    m_scope->setAccessibleName(LocalizedText::reflogTitle());
    // The item data is the all-references flag, which the activated handler reads back. reload
    // selects by position, 0 for HEAD and 1 for all references, so the order of these two items
    // matters.
    m_scope->addItem(QStringLiteral("HEAD"), false);
    m_scope->addItem(LocalizedText::reflogAllReferences(), true);
    m_scope->setMaximumWidth(180);
    filters->addWidget(m_scope);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("reflog.search"));
    m_search->setPlaceholderText(LocalizedText::reflogSearchLoaded());
    m_search->setClearButtonEnabled(true);
    filters->addWidget(m_search, 1);
    layout->addLayout(filters);

    m_content = new QStackedWidget(this);
    m_progress = new QWidget(m_content);
    auto* progressLayout = new QVBoxLayout(m_progress);
    auto* bar = new QProgressBar(m_progress);
    // A range of 0 to 0 makes Qt draw a busy bar, as there is no progress figure to show.
    bar->setRange(0, 0);
    bar->setMaximumWidth(160);
    progressLayout->addWidget(bar, 0, Qt::AlignCenter);
    // Filled by the panel helper and connected further down. The error panel owns it, so no member
    // is needed.
    QPushButton* retry = nullptr;
    m_errorState =
        reflogUnavailablePanel(QStringLiteral("exclamationmark.triangle"),
                               LocalizedText::reflogTitle(), &m_errorText, &retry, m_content);
    m_list = new NativeListTableView(makeList(), m_content);
    m_empty = reflogUnavailablePanel(QStringLiteral("clock.arrow.circlepath"),
                                     LocalizedText::reflogEmpty(), nullptr, nullptr, m_content);
    m_content->addWidget(m_progress);
    m_content->addWidget(m_errorState);
    m_content->addWidget(m_list);
    m_content->addWidget(m_empty);
    layout->addWidget(m_content, 1);
    layout->addWidget(divider(this));

    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(10, 10, 10, 10);
    footer->setSpacing(6);
    m_footerError = plainLabel(QString(), this);
    m_footerError->setFont(textFont(TextStyle::caption));
    setLabelColor(*m_footerError, ColorRole::red);
    footer->addWidget(m_footerError);
    auto* countRow = new QHBoxLayout;
    m_count = plainLabel(QString(), this);
    m_count->setFont(textFont(TextStyle::caption));
    countRow->addWidget(m_count, 1);
    m_loadMore = new QPushButton(LocalizedText::forAction(LocalizedText::historyLoadMore()), this);
    m_loadMore->setFlat(true);
    countRow->addWidget(m_loadMore);
    footer->addLayout(countRow);
    QLabel* hint = plainLabel(LocalizedText::reflogLoadedHint(), this);
    hint->setFont(textFont(TextStyle::caption));
    setLabelColor(*hint, ColorRole::secondary);
    footer->addWidget(hint);
    layout->addLayout(footer);

    connect(m_undo, &QToolButton::clicked, this, [this] { m_store.requestReflogUndo(); });
    connect(m_redo, &QToolButton::clicked, this, [this] { m_store.requestReflogRedo(); });
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_store.loadReflog(); });
    connect(retry, &QPushButton::clicked, this, [this] { m_store.loadReflog(); });
    connect(m_loadMore, &QPushButton::clicked, this, [this] { m_store.loadMoreReflog(); });
    // setText does not emit textEdited, so the text that reload writes is not echoed back to the
    // store.
    connect(m_search, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_store.assignReflogSearch(text); });
    // activated comes from the user, not from the setCurrentIndex in reload. It also fires when
    // the same item is picked again, and the comparison then keeps the pages already loaded.
    connect(m_scope, &QComboBox::activated, this, [this](int index) {
        const bool all = m_scope->itemData(index).toBool();
        if (all == m_store.reflogAllReferences()) {
            return;
        }
        // Another scope starts again from the first page.
        m_store.assignReflogAllReferences(all);
        m_store.assignReflogLimit(100);
        // Entries are dropped and filtered again before the load, so that reload finds nothing
        // loaded. It can then show progress or the full error panel instead of rows from the
        // former scope.
        m_store.assignReflogEntries({});
        m_store.filterReflogEntries();
        m_store.loadReflog();
    });
    // repositoryInfo is watched because the root path is part of the list's source, and isMutating
    // because it disables undo, redo, refresh and the recovery action.
    reloadOnChanges(
        m_store, this,
        {StoreProperty::reflogEntries, StoreProperty::filteredReflogEntries,
         StoreProperty::reflogAllReferences, StoreProperty::reflogSearch,
         StoreProperty::isLoadingReflog, StoreProperty::reflogError, StoreProperty::reflogState,
         StoreProperty::reflogLimit, StoreProperty::isMutating, StoreProperty::repositoryInfo},
        [this] { reload(); });
    reload();
}

QWidget* ReflogView::shownContent() const {
    return m_content->currentWidget();
}

NativeList<ReflogEntry> ReflogView::makeList() const {
    NativeList<ReflogEntry> list;
    list.rows = m_store.filteredReflogEntries();
    list.id = [](const ReflogEntry& entry) {
        // One commit can appear in several events, so the oid alone is not unique. Selector,
        // action and time are added, with a NUL between fields so that neighbours cannot run
        // together: "ab" with "c" and "a" with "bc" stay different.
        return NativeListIdentity::of(QString::fromStdString(entry.oid + '\0' + entry.selector +
                                                             '\0' + entry.action + '\0' +
                                                             std::to_string(entry.timestamp)));
    };
    list.columns.push_back(
        {QStringLiteral("event"), QString(), 430, true, [](const ReflogEntry& entry) {
             NativeListText text;
             text.title =
                 store::visibleTextOf(entry.action.empty() ? entry.selector : entry.action);
             text.subtitle = store::visibleTextOf(entry.selector);
             text.symbol = QStringLiteral("clock.arrow.circlepath");
             return text;
         }});
    list.columns.push_back({QStringLiteral("commit"), QString(), reflogCommitColumnWidth(), false,
                            [](const ReflogEntry& entry) {
                                NativeListText text;
                                // A shorter oid is returned whole; a longer one shows its first 12
                                // characters, the count that the column width is measured for.
                                text.title = QString::fromStdString(entry.oid.substr(0, 12));
                                text.monospaced = true;
                                return text;
                            }});
    list.columns.push_back(
        {QStringLiteral("date"), QString(), 210, false, [](const ReflogEntry& entry) {
             NativeListText text;
             text.title = reflogEventTime(entry.timestamp);
             return text;
         }});
    const QString root = m_store.repositoryInfo()
                             ? QString::fromStdString(m_store.repositoryInfo()->rootPath)
                             : QString();
    // Names what the rows come from: root path, scope and search text. Root "/r", all references
    // and the search "fix" give "/r:true:fix", so switching scope or editing the search changes
    // the source. Without repository info the root is empty.
    list.source = NativeListIdentity::of(
        root + u':' +
        (m_store.reflogAllReferences() ? QStringLiteral("true") : QStringLiteral("false")) + u':' +
        m_store.reflogSearch());
    list.rowHeight = 44;
    list.accessibilityID = QStringLiteral("reflog.entries");
    store::RepositoryStore* store = &m_store;
    list.actionTitle = LocalizedText::reflogRecoverBranch();
    list.actions = [store](const ReflogEntry& entry) {
        std::vector<NativeListAction> actions;
        // The entry is captured by copy, because a reload can replace the rows before the user
        // picks the action. Whether it is enabled is read when the actions are asked for.
        actions.push_back({LocalizedText::reflogRecoverBranch(), !store->isMutating(),
                           [store, entry] { store->presentReflogRecovery(entry); }});
        // Copies the full oid, not the 12 characters shown in the column.
        actions.push_back({LocalizedText::historyCopyHash(), true, [oid = entry.oid] {
                               QClipboard* clipboard = QGuiApplication::clipboard();
                               clipboard->clear();
                               clipboard->setText(QString::fromStdString(oid));
                           }});
        return actions;
    };
    return list;
}

void ReflogView::reload() {
    const bool loading = m_store.isLoadingReflog();
    const bool mutating = m_store.isMutating();
    const std::optional<bindings::ReflogState>& state = m_store.reflogState();
    // Without a reflog state both buttons stay off, and a running write disables them even when
    // the state allows the move.
    m_undo->setEnabled(state && state->canUndo && !mutating);
    m_redo->setEnabled(state && state->canRedo && !mutating);
    // A disabled button says why. Redo's reason is shown on the page only when there is an undo
    // to redo, and only when it differs from undo's.
    const bindings::UndoRefusal* undoRefusal =
        state && state->undoRefusal ? &*state->undoRefusal : nullptr;
    // Both refusal pointers look into the store's own state, so they must not be kept beyond this
    // call.
    const bindings::UndoRefusal* redoRefusal =
        state && state->redoRefusal ? &*state->redoRefusal : nullptr;
    const QString undoReason =
        undoRefusal ? LocalizedText::reflogUnavailable(text::ReflogAction::undo, *undoRefusal)
                    : QString();
    const QString redoReason =
        redoRefusal ? LocalizedText::reflogUnavailable(text::ReflogAction::redo, *redoRefusal)
                    : QString();
    m_undo->setToolTip(undoRefusal ? undoReason : LocalizedText::actionUndo());
    m_redo->setToolTip(redoRefusal ? redoReason : LocalizedText::actionRedo());
    QStringList shown;
    if (undoRefusal) {
        shown.push_back(undoReason);
    }
    // nothingToRedo is left to the tooltip. When both refusals have the same value, undo's line
    // stands for both; two different values give two lines.
    if (redoRefusal && *redoRefusal != bindings::UndoRefusal::nothingToRedo &&
        (!undoRefusal || *undoRefusal != *redoRefusal)) {
        shown.push_back(redoReason);
    }
    m_unavailable->setText(shown.join(u'\n'));
    m_unavailable->setVisible(!shown.isEmpty());
    m_refresh->setEnabled(!loading && !mutating);
    // Locked during a load, so that a switch of scope cannot clear the entries while a page is on
    // its way.
    m_scope->setEnabled(!loading);
    const int scopeIndex = m_store.reflogAllReferences() ? 1 : 0;
    if (m_scope->currentIndex() != scopeIndex) {
        m_scope->setCurrentIndex(scopeIndex);
    }
    // Setting equal text would still move the cursor to the end while the user types, so the field
    // is written only when it differs.
    if (m_search->text() != m_store.reflogSearch()) {
        m_search->setText(m_store.reflogSearch());
    }
    const bool loaded = !m_store.reflogEntries().empty();
    const std::optional<QString>& error = m_store.reflogError();
    // The order matters. Progress and the full error need an empty list of loaded entries, so a
    // refresh, even a failed one, leaves loaded rows in view. After that the filter decides: 100
    // entries loaded and none matching shows the empty panel.
    if (loading && !loaded) {
        m_content->setCurrentWidget(m_progress);
    } else if (error && !loaded) {
        m_errorText->setText(*error);
        m_content->setCurrentWidget(m_errorState);
    } else if (!m_store.filteredReflogEntries().empty()) {
        m_content->setCurrentWidget(m_list);
    } else {
        m_content->setCurrentWidget(m_empty);
    }
    // Updated even while another page is shown, so the list is current when the stack turns to it.
    m_list->update(makeList());
    m_footerError->setText(error.value_or(QString()));
    // With entries loaded the error goes here, since the error panel is not shown then.
    m_footerError->setVisible(error && loaded);
    // Counts the loaded entries, not the matches: with 100 loaded and 3 left by the search, 100 is
    // passed.
    m_count->setText(LocalizedText::statusLoadedReflog(
        static_cast<std::int64_t>(m_store.reflogEntries().size())));
    m_loadMore->setVisible(m_store.canLoadMoreReflog());
}

}  // namespace corvane::views
