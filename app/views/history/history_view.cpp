/*
 * Builds the History page and keeps it in step with the repository store: title row with search,
 * filter rows, error banner, and a stack holding either the commit table with its detail pane or a
 * page for the loading, failed, cancelled or empty state. User edits go to the store, whose
 * changed signal reaches storeChanged, and that reruns the reload methods concerned; the widgets
 * are then set from the store's values. m_syncing keeps the date pickers from writing back what
 * reloadFilters shows. Layout can lead back into reloadContent, which therefore repeats until
 * nothing has changed meanwhile.
 */
#include "views/history/history_view.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/icons.h"
#include "store/revision_comparison_store.h"
#include "store/store_text.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/history/commit_detail_view.h"
#include "views/history/history_placeholder.h"
#include "views/history/history_table_view.h"
#include "views/kit/divider.h"
#include "views/kit/focus_wheel.h"
#include "views/kit/text_styles.h"
#include "views/kit/warning_bar.h"

namespace corvane::views {

using bindings::HistoryPathMatch;
using bindings::HistorySearchField;
using store::StoreProperty;
using text::LocalizedText;

namespace {

// The order here is that of the buttons in the title row. m_fieldButtons is filled from it, and
// searchFieldButton and reloadFilters rely on equal positions in both, so buttons must not be
// added in another way.
constexpr HistorySearchField searchFields[] = {HistorySearchField::all, HistorySearchField::message,
                                               HistorySearchField::author,
                                               HistorySearchField::hash};
// Parallel to m_matchActions in the same way as searchFields is to the buttons.
constexpr HistoryPathMatch pathMatches[] = {HistoryPathMatch::exact, HistoryPathMatch::contains,
                                            HistoryPathMatch::filename, HistoryPathMatch::glob};

QString searchFieldTitle(HistorySearchField field) {
    switch (field) {
        case HistorySearchField::all:
            return LocalizedText::historySearchAll();
        case HistorySearchField::message:
            return LocalizedText::historyCommitMessage();
        case HistorySearchField::author:
            return LocalizedText::historyAuthor();
        case HistorySearchField::hash:
            return LocalizedText::historyHash();
    }
    // Reached by a value outside the enumeration. The switch has no default, so a compiler can
    // point out a field that was added without a title.
    return {};
}

// The button shows nothing but an icon, so the help text also becomes its accessible name;
// otherwise a screen reader would have no words for it.
QToolButton* historyButton(QWidget* parent, const QString& symbol, const QString& help) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(platform::symbolIcon(symbol));
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

QLabel* historyCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // A label guesses the format by default, and a branch name that looks like markup would then
    // be rendered instead of shown as it is written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(TextStyle::caption, label->font()));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A date not yet chosen is shown as today. The store's value stays invalid meanwhile, which the
// check boxes for the two dates test before they switch the filter on.
QDate shownDate(const QDateTime& value) {
    return value.isValid() ? value.date() : QDate::currentDate();
}

}  // namespace

// Builds the parts from top to bottom, then connects to the store, then fills the parts from it.
HistoryView::HistoryView(store::RepositoryStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTitleRow());
    layout->addWidget(divider(this));
    layout->addWidget(buildFilterRows());
    layout->addWidget(buildBanner());
    layout->addWidget(divider(this));
    m_content = new QStackedWidget(this);
    layout->addWidget(m_content, 1);

    m_loading = new HistoryPlaceholder(LocalizedText::historyLoading(), m_content);
    // The failed, cancelled and empty pages are made when one is first shown or asked for: each
    // renders its symbol, and a History page shows rows or its loading state first.
    for (QWidget* page : std::initializer_list<QWidget*>{m_loading, buildSplit()}) {
        m_content->addWidget(page);
    }

    connect(&m_store, &store::RepositoryStore::changed, this,
            [this](StoreProperty property) { storeChanged(property); });
    // These touch widgets from all the build methods, such as the table and footer of buildSplit,
    // so they have to come last.
    reloadFilters();
    reloadTitle();
    reloadTable();
    // m_shown is still false here, so a page without commits starts with the loading state rather
    // than with an empty or failed one.
    reloadContent();
}

QWidget* HistoryView::splitState() const {
    return m_split;
}
QWidget* HistoryView::loadingState() const {
    return m_loading;
}
// Makes the page at the first call and returns the same one later. The method is const for its
// callers, so the member is set through self; the stack is the page's parent.
QWidget* HistoryView::failedState() const {
    auto* self = const_cast<HistoryView*>(this);
    if (!m_failed) {
        self->m_failed = new HistoryPlaceholder(
            QStringLiteral("exclamationmark.triangle"), LocalizedText::historyLoadFailed(),
            [self] { self->m_store.invalidateHistory(); }, m_content);
        m_content->addWidget(m_failed);
    }
    return m_failed;
}
QWidget* HistoryView::cancelledState() const {
    auto* self = const_cast<HistoryView*>(this);
    if (!m_cancelled) {
        self->m_cancelled = new HistoryPlaceholder(
            QStringLiteral("xmark.circle"), LocalizedText::historyLoadingCancelled(),
            [self] { self->m_store.invalidateHistory(); }, m_content);
        m_cancelled->setDescription(LocalizedText::historyLoadingCancelledDescription());
        m_content->addWidget(m_cancelled);
    }
    return m_cancelled;
}
// Made on demand like the failed and cancelled pages, but given an empty action where those two
// ask for the history again.
QWidget* HistoryView::noCommitsState() const {
    auto* self = const_cast<HistoryView*>(this);
    if (!m_noCommits) {
        self->m_noCommits = new HistoryPlaceholder(
            QStringLiteral("clock"), LocalizedText::historyNoCommits(), {}, m_content);
        m_noCommits->setDescription(LocalizedText::historyNoCommitsDescription());
        m_content->addWidget(m_noCommits);
    }
    return m_noCommits;
}

// Finds the button by the field's place in searchFields: hash is at 3. A field missing from the
// table would give 4, one past the last button, and at() throws instead of handing out a wrong
// pointer.
QToolButton* HistoryView::searchFieldButton(HistorySearchField field) const {
    const auto found = std::find(std::begin(searchFields), std::end(searchFields), field);
    return m_fieldButtons.at(static_cast<std::size_t>(found - std::begin(searchFields)));
}

QAction* HistoryView::pathMatchAction(HistoryPathMatch match) const {
    const auto found = std::find(std::begin(pathMatches), std::end(pathMatches), match);
    return m_matchActions.at(static_cast<std::size_t>(found - std::begin(pathMatches)));
}

// Makes the title row and stores in members those widgets that reloadTitle and reloadFilters
// change later; the rest stay as they are made here.
QWidget* HistoryView::buildTitleRow() {
    auto* row = new QWidget(this);
    row->setFixedHeight(38);
    row->setAutoFillBackground(true);
    row->setBackgroundRole(QPalette::Window);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(8);
    auto* symbol = new QLabel(row);
    symbol->setPixmap(platform::symbolIcon(QStringLiteral("clock.arrow.circlepath"))
                          .pixmap(QSize(16, 16), devicePixelRatioF()));
    layout->addWidget(symbol);
    auto* title = new QLabel(LocalizedText::sidebarHistory(), row);
    QFont titleFont = textFont(TextStyle::body, title->font());
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);
    m_busy = new QProgressBar(row);
    // An empty range makes the bar show activity without a percentage, as the number of commits to
    // come is not known here.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(40, 10);
    layout->addWidget(m_busy);
    m_count = historyCaption(QString(), row);
    layout->addWidget(m_count);
    m_caption = historyCaption(QString(), row);
    m_caption->setObjectName(QStringLiteral("history.reference"));
    layout->addWidget(m_caption);
    m_search = new QLineEdit(row);
    m_search->setObjectName(QStringLiteral("history.commitSearch"));
    m_search->setAccessibleName(LocalizedText::historySearch());
    m_search->setToolTip(LocalizedText::historyCommitSearchHelp());
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(220);
    // textEdited is emitted for the user's typing but not for setText. reloadFilters can therefore
    // fill the field without the text going back to the store as a new edit; the path and
    // reference fields depend on this as well.
    connect(m_search, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_store.assignHistorySearchText(text); });
    layout->addWidget(m_search);
    auto* picker = new QWidget(row);
    picker->setAccessibleName(LocalizedText::historySearchField());
    picker->setFixedWidth(230);
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    // A button group is exclusive by default, so checking one field unchecks the one before.
    auto* group = new QButtonGroup(picker);
    for (HistorySearchField field : searchFields) {
        auto* button = new QToolButton(picker);
        button->setText(searchFieldTitle(field));
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        group->addButton(button);
        pickerLayout->addWidget(button);
        // clicked comes from the user, not from setChecked, so marking the current field in
        // reloadFilters does not assign it again. The check boxes below use it for the same
        // reason.
        connect(button, &QToolButton::clicked, this,
                [this, field] { m_store.assignHistorySearchField(field); });
        m_fieldButtons.push_back(button);
    }
    layout->addWidget(picker);
    layout->addStretch(1);
    m_cancel =
        historyButton(row, QStringLiteral("xmark.circle"), LocalizedText::historyCancelLoading());
    connect(m_cancel, &QToolButton::clicked, this, [this] { m_store.cancelHistoryLoading(); });
    layout->addWidget(m_cancel);
    m_refresh =
        historyButton(row, QStringLiteral("arrow.clockwise"), LocalizedText::historyRefresh());
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_store.invalidateHistory(); });
    layout->addWidget(m_refresh);
    return row;
}

// Makes the path and reference filters in the first row and the dates with the page's buttons in
// the second. The controls send changes straight to the store; none of them applies the filter
// itself, which is left to filterChanged.
QWidget* HistoryView::buildFilterRows() {
    auto* rows = new QWidget(this);
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);

    auto* pathRow = new QHBoxLayout;
    pathRow->setSpacing(8);
    auto* scope = historyCaption(LocalizedText::historyPathScope(), rows);
    scope->setObjectName(QStringLiteral("history.pathScope"));
    pathRow->addWidget(scope);
    m_pathOptions = new QToolButton(rows);
    m_pathOptions->setObjectName(QStringLiteral("history.pathOptions"));
    m_pathOptions->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_pathOptions->setIcon(
        platform::symbolIcon(QStringLiteral("line.3.horizontal.decrease.circle")));
    m_pathOptions->setToolTip(LocalizedText::historyPathHelp());
    m_pathOptions->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_pathOptions);
    // Menus do not show the tool tips of their actions by default, and the hint on following
    // renames would stay unseen.
    menu->setToolTipsVisible(true);
    QMenu* matching = menu->addMenu(LocalizedText::historyPathMatch());
    auto* matchGroup = new QActionGroup(matching);
    for (HistoryPathMatch match : pathMatches) {
        QAction* action = matching->addAction(LocalizedText::historyPathMatchName(match));
        action->setCheckable(true);
        matchGroup->addAction(action);
        // Like clicked on a button, triggered is not emitted when reloadFilters calls setChecked,
        // so showing the store's value does not assign it.
        connect(action, &QAction::triggered, this,
                [this, match] { m_store.assignHistoryPathMatch(match); });
        m_matchActions.push_back(action);
    }
    menu->addSeparator();
    m_ignoreCase = menu->addAction(LocalizedText::historyPathIgnoreCase());
    m_ignoreCase->setCheckable(true);
    connect(m_ignoreCase, &QAction::triggered, this,
            [this](bool checked) { m_store.assignHistoryPathIgnoresCase(checked); });
    m_followRenames = menu->addAction(LocalizedText::historyPathFollow());
    m_followRenames->setCheckable(true);
    m_followRenames->setToolTip(LocalizedText::historyPathFollowHint());
    connect(m_followRenames, &QAction::triggered, this,
            [this](bool checked) { m_store.assignHistoryFollowsRenames(checked); });
    m_pathOptions->setMenu(menu);
    pathRow->addWidget(m_pathOptions);
    m_path = new QLineEdit(rows);
    m_path->setObjectName(QStringLiteral("history.pathFilter"));
    m_path->setAccessibleName(LocalizedText::historyPathScope());
    m_path->setToolTip(LocalizedText::historyPathHelp());
    connect(m_path, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_store.assignHistoryPathFilter(text); });
    pathRow->addWidget(m_path, 3);
    m_reference = new QLineEdit(rows);
    m_reference->setAccessibleName(LocalizedText::historyReference());
    m_reference->setPlaceholderText(LocalizedText::historyReference());
    connect(m_reference, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_store.editHistoryRefFilter(text); });
    pathRow->addWidget(m_reference, 2);
    m_allBranches =
        new QCheckBox(LocalizedText::forAction(LocalizedText::historyAllBranches()), rows);
    connect(m_allBranches, &QCheckBox::clicked, this,
            [this](bool checked) { m_store.assignHistoryAllBranches(checked); });
    pathRow->addWidget(m_allBranches);
    layout->addLayout(pathRow);

    auto* dateRow = new QHBoxLayout;
    dateRow->setSpacing(8);
    m_since = new QCheckBox(LocalizedText::forAction(LocalizedText::historySince()), rows);
    connect(m_since, &QCheckBox::clicked, this, [this](bool checked) {
        // The picker shows today until a day is chosen; that is the day meant.
        if (!m_store.historySinceDate().isValid()) {
            m_store.assignHistorySinceDate(m_sinceDate->date().startOfDay());
        }
        // Set after the date, so the filter is not switched on while the store has no day to
        // filter by.
        m_store.assignHistoryUsesSinceDate(checked);
    });
    dateRow->addWidget(m_since);
    m_sinceDate = new DateEdit(rows);
    m_sinceDate->setCalendarPopup(true);
    m_sinceDate->setAccessibleName(LocalizedText::historySince());
    connect(m_sinceDate, &QDateEdit::dateChanged, this, [this](QDate date) {
        // Unlike the signals of the other controls, dateChanged is emitted for setDate from code
        // too. Without this test, showing today for a date not chosen would store today as if the
        // user had picked it.
        if (!m_syncing) {
            m_store.assignHistorySinceDate(date.startOfDay());
        }
    });
    dateRow->addWidget(m_sinceDate);
    m_until = new QCheckBox(LocalizedText::forAction(LocalizedText::historyUntil()), rows);
    connect(m_until, &QCheckBox::clicked, this, [this](bool checked) {
        // As with the first date: an unset day is taken from the picker before the filter is
        // switched on.
        if (!m_store.historyUntilDate().isValid()) {
            m_store.assignHistoryUntilDate(m_untilDate->date().startOfDay());
        }
        m_store.assignHistoryUsesUntilDate(checked);
    });
    dateRow->addWidget(m_until);
    m_untilDate = new DateEdit(rows);
    m_untilDate->setCalendarPopup(true);
    m_untilDate->setAccessibleName(LocalizedText::historyUntil());
    connect(m_untilDate, &QDateEdit::dateChanged, this, [this](QDate date) {
        if (!m_syncing) {
            m_store.assignHistoryUntilDate(date.startOfDay());
        }
    });
    dateRow->addWidget(m_untilDate);
    dateRow->addStretch(1);
    m_compare =
        new QPushButton(LocalizedText::forAction(LocalizedText::revisionComparisonTitle()), rows);
    m_compare->setObjectName(QStringLiteral("history.compareRevisions"));
    connect(m_compare, &QPushButton::clicked, this,
            [this] { store::openRevisionComparison(m_store); });
    dateRow->addWidget(m_compare);
    m_clear = new QPushButton(LocalizedText::forAction(LocalizedText::historyClearFilters()), rows);
    connect(m_clear, &QPushButton::clicked, this, [this] { m_store.clearHistoryFilters(); });
    dateRow->addWidget(m_clear);
    layout->addLayout(dateRow);
    return rows;
}

QWidget* HistoryView::buildBanner() {
    auto* banner = new WarningBar(12, this);
    m_banner = banner;
    m_bannerText = banner->textLabel();
    m_bannerText->setWordWrap(true);
    // Leaves room for two lines of text and 2 more, so a long error message cannot push the table
    // down the page. With a line spacing of 16 the limit is 34.
    m_bannerText->setMaximumHeight(QFontMetrics(m_bannerText->font()).lineSpacing() * 2 + 2);
    auto* retry = new QPushButton(LocalizedText::forAction(LocalizedText::actionRetry()), banner);
    retry->setFlat(true);
    connect(retry, &QPushButton::clicked, this, [this] { m_store.invalidateHistory(); });
    banner->addTrailingWidget(retry);
    return m_banner;
}

// Puts the table with its footer on the left and the commit's details on the right. It must run
// before reloadTable and reloadContent, which use the widgets made here without testing for null.
QWidget* HistoryView::buildSplit() {
    m_split = new QSplitter(Qt::Horizontal, m_content);
    // Keeps the user from dragging a side shut, so that the minimum widths of 400 and 360 hold.
    m_split->setChildrenCollapsible(false);
    auto* left = new QWidget(m_split);
    left->setMinimumWidth(400);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    m_table = new HistoryTableView(left);
    leftLayout->addWidget(m_table, 1);
    m_footer = new QWidget(left);
    auto* footerOuter = new QVBoxLayout(m_footer);
    footerOuter->setContentsMargins(0, 0, 0, 0);
    footerOuter->setSpacing(0);
    footerOuter->addWidget(divider(m_footer));
    auto* bar = new QWidget(m_footer);
    bar->setFixedHeight(30);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 8, 0);
    barLayout->addStretch(1);
    m_footerBusy = new QProgressBar(bar);
    m_footerBusy->setRange(0, 0);
    m_footerBusy->setTextVisible(false);
    m_footerBusy->setFixedSize(40, 10);
    barLayout->addWidget(m_footerBusy);
    m_footerText = historyCaption(LocalizedText::historyLoadingMore(), bar);
    barLayout->addWidget(m_footerText);
    m_loadMore = new QPushButton(LocalizedText::forAction(LocalizedText::historyLoadMore()), bar);
    m_loadMore->setFlat(true);
    connect(m_loadMore, &QPushButton::clicked, this,
            [this] { m_store.loadHistoryPage(false, false, false); });
    barLayout->addWidget(m_loadMore);
    barLayout->addStretch(1);
    footerOuter->addWidget(bar);
    leftLayout->addWidget(m_footer);
    m_detail = new CommitDetailView(m_store, m_split);
    m_detail->setMinimumWidth(360);
    m_split->addWidget(left);
    m_split->addWidget(m_detail);
    // Equal factors share a change of the window's width evenly between the sides, starting from
    // the sizes set below.
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({500, 440});
    return m_split;
}

// Maps each property of the store to the parts of the page that show it. A new property that
// affects the page has to be added to a case here, as the default ignores it.
void HistoryView::storeChanged(StoreProperty property) {
    switch (property) {
        case StoreProperty::historySearchText:
        case StoreProperty::historySearchField:
        case StoreProperty::historyPathFilter:
        case StoreProperty::historyPathMatch:
        case StoreProperty::historyPathIgnoresCase:
        case StoreProperty::historyFollowsRenames:
        case StoreProperty::historyRefFilter:
        case StoreProperty::historyAllBranches:
        case StoreProperty::historyUsesSinceDate:
        case StoreProperty::historySinceDate:
        case StoreProperty::historyUsesUntilDate:
        case StoreProperty::historyUntilDate:
            filterChanged();
            break;
        case StoreProperty::historyCommits:
            // Read now, because the rows' arrival and the end of the load are separate signals,
            // and the second one needs to know that the first came during a load.
            m_rowsCameWhileLoading = m_store.isLoadingHistory();
            [[fallthrough]];
        case StoreProperty::selectedCommitOID:
        case StoreProperty::isMutating:
        case StoreProperty::operationState:
            reloadTable();
            reloadTitle();
            reloadContent();
            break;
        case StoreProperty::isLoadingHistory:
            // A first page's rows come while it still loads, when the table cannot ask for more:
            // it asks once the load has ended, if they do not fill it.
            if (m_rowsCameWhileLoading && !m_store.isLoadingHistory()) {
                // Cleared before the reload, which can start the next page and so lead back here.
                // The table finds its revision unchanged and leaves the rows alone, but its
                // setInput ends by asking for more when they do not fill the view.
                m_rowsCameWhileLoading = false;
                reloadTable();
            }
            reloadTitle();
            reloadContent();
            break;
        case StoreProperty::hasMoreHistory:
        case StoreProperty::isHistoryLoadingCancelled:
        case StoreProperty::historyError:
        case StoreProperty::snapshot:
        case StoreProperty::repositoryInfo:
        case StoreProperty::isOpening:
            reloadTitle();
            reloadContent();
            break;
        default:
            break;
    }
}

// Shows the new filter values at once, while the commits listed stay until the store has applied
// the filter. The table is reloaded because whether merges can be collapsed is read from the store
// anew.
void HistoryView::filterChanged() {
    reloadFilters();
    reloadTitle();
    reloadTable();
    // Every change of a filter reloads after the pause, whoever made it; the store's own changes
    // (rename following turned off) included.
    if (isVisible()) {
        m_store.scheduleHistoryFilterApply();
    }
}

// Writes the store's filter values into the controls. It runs after each filter change, including
// those that began in these very controls, so it must leave alone what already matches and must
// not send anything back.
void HistoryView::reloadFilters() {
    // The previous value is put back at the end rather than false, so a nested call does not end
    // the marking of the outer one.
    const bool previous = std::exchange(m_syncing, true);
    // setText moves the cursor to the end even when the text is the same. Without the comparison,
    // a letter typed in the middle of a word would throw the cursor to the end, as each keystroke
    // comes back here through the store.
    if (m_search->text() != m_store.historySearchText()) {
        m_search->setText(m_store.historySearchText());
    }
    m_search->setPlaceholderText(
        LocalizedText::historyCommitSearchPlaceholder(m_store.historySearchField()));
    for (std::size_t index = 0; index < m_fieldButtons.size(); ++index) {
        // The exclusive group refuses to uncheck its checked button, so setting false may do
        // nothing at first; the old button goes off when the new one is checked, whichever of them
        // comes first in the loop.
        m_fieldButtons[index]->setChecked(searchFields[index] == m_store.historySearchField());
    }
    const HistoryPathMatch match = m_store.historyPathMatch();
    m_pathOptions->setText(LocalizedText::historyPathMatchName(match));
    for (std::size_t index = 0; index < m_matchActions.size(); ++index) {
        m_matchActions[index]->setChecked(pathMatches[index] == match);
    }
    m_ignoreCase->setChecked(m_store.historyPathIgnoresCase());
    m_followRenames->setChecked(m_store.historyFollowsRenames());
    m_followRenames->setEnabled(m_store.canFollowHistoryRenames());
    if (m_path->text() != m_store.historyPathFilter()) {
        m_path->setText(m_store.historyPathFilter());
    }
    m_path->setPlaceholderText(LocalizedText::historyPathMatchPlaceholder(match));
    // A reference chosen elsewhere (a branch in the sidebar) shows in its visible form; what was
    // typed here is shown as typed.
    if (const QString shown = text::visibleName(m_store.historyRefFilter());
        m_reference->text() != shown) {
        m_reference->setText(shown);
    }
    // The reference and the choice of all branches exclude each other: the field is disabled while
    // all branches are shown, and the box is disabled while a reference is entered.
    m_reference->setEnabled(!m_store.historyAllBranches());
    m_allBranches->setChecked(m_store.historyAllBranches());
    m_allBranches->setEnabled(m_store.historyRefFilter().isEmpty());
    m_since->setChecked(m_store.historyUsesSinceDate());
    // Emits dateChanged if the day differs from the one shown, which is the case m_syncing is
    // there for.
    m_sinceDate->setDate(shownDate(m_store.historySinceDate()));
    m_sinceDate->setEnabled(m_store.historyUsesSinceDate());
    m_until->setChecked(m_store.historyUsesUntilDate());
    m_untilDate->setDate(shownDate(m_store.historyUntilDate()));
    m_untilDate->setEnabled(m_store.historyUsesUntilDate());
    m_clear->setEnabled(m_store.hasActiveHistoryFilters());
    m_syncing = previous;
}

// Shows either the activity bar with the cancel button or the refresh button with the number of
// commits, depending on whether history is loading.
void HistoryView::reloadTitle() {
    const bool loading = m_store.isLoadingHistory();
    const auto& commits = m_store.historyCommits();
    m_busy->setVisible(loading);
    m_count->setVisible(!loading && !commits.empty());
    m_count->setText(QString::number(commits.size()));
    // The caption names the reference filtered by, or else the current branch of the snapshot. A
    // filter of nothing but spaces is trimmed to nothing and so gives the branch. Without a
    // snapshot either, the caption is hidden.
    QString caption = store::withoutSurroundingAsciiSpace(m_store.historyRefFilter());
    if (caption.isEmpty() && m_store.snapshot()) {
        caption = QString::fromStdString(m_store.snapshot()->branchName);
    }
    m_caption->setText(text::visibleName(caption));
    m_caption->setVisible(!caption.isEmpty());
    m_cancel->setVisible(loading);
    m_refresh->setVisible(!loading);
    m_compare->setEnabled(m_store.repositoryInfo().has_value() && !m_store.isOpening());
}

void HistoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first showing ends the time in which applyContent takes the loading page for granted;
    // later ones change nothing here.
    if (!m_shown) {
        m_shown = true;
        reloadContent();
    }
}

void HistoryView::reloadContent() {
    // Showing or hiding a part lays the page out at once, and the history table asks the store
    // for more rows when its size changes: the store can change under this call, and emit a
    // change that comes back here. The nested call only marks the content stale; it is applied
    // again, from the store as it is then, once this one ends.
    if (m_reloadingContent) {
        m_contentStale = true;
        return;
    }
    m_reloadingContent = true;
    do {
        // Cleared before the pass and not after it, so a change that arrives while applyContent
        // runs is still seen by the loop's condition.
        m_contentStale = false;
        applyContent();
    } while (m_contentStale);
    m_reloadingContent = false;
}

// Picks the page for the stack. Commits at hand win over the other states, so rows stay in view
// during a reload or after an error; without them the order is loading, error, cancelled, empty.
void HistoryView::applyContent() {
    // Copies, since the store may replace its values while the widgets take them.
    const bool hasCommits = !m_store.historyCommits().empty();
    const std::optional<QString> error = m_store.historyError();
    const bool loading = m_store.isLoadingHistory();
    const bool hasMore = m_store.hasMoreHistory();
    QWidget* state = m_split;
    if (!hasCommits) {
        // Until the page has been shown once, an empty list does not yet mean that there are no
        // commits, so the loading page stands in.
        if (loading || !m_shown) {
            state = m_loading;
        } else if (error) {
            // Git's message may name the reference it could not read.
            state = failedState();
            m_failed->setDescription(text::visibleLines(*error));
        } else if (m_store.isHistoryLoadingCancelled()) {
            state = cancelledState();
        } else {
            state = noCommitsState();
        }
    }
    // An error is told in one place: above the table when there are rows, on the failed page when
    // there are none.
    const bool banner = error.has_value() && hasCommits;
    if (banner) {
        m_bannerText->setText(text::visibleLines(*error));
    }
    m_content->setCurrentWidget(state);
    m_banner->setVisible(banner);
    // The footer stays while a page loads or more can be loaded; within it the activity bar and
    // its text take turns with the button.
    m_footer->setVisible(loading || hasMore);
    m_footerBusy->setVisible(loading);
    m_footerText->setVisible(loading);
    m_loadMore->setVisible(!loading);
}

// Gathers all that the table shows into a fresh input. Calling it without need is cheap, since the
// table compares the revision and leaves its rows alone when that is the same.
void HistoryView::reloadTable() {
    HistoryTableView::Input input;
    // The table keeps this pointer and may read the list again after a comparison on its worker,
    // by which time the store may have changed it; it then takes the list as it is at that moment.
    input.commits = &m_store.historyCommits();
    input.contentRevision = m_store.historyContentRevision();
    input.epoch = m_store.historyEpoch();
    input.selectedOID = m_store.selectedCommitOID();
    input.isMutating = m_store.isMutating();
    input.isCollapseEnabled = m_store.canCollapseHistoryMerges();
    // The callbacks hold this view, which is an ancestor of the table and so outlives the calls
    // the table makes.
    input.canInteractiveRebase = [this](const bindings::CommitSummary& commit) {
        return m_store.canInteractiveRebase(commit);
    };
    input.onSelect = [this](const std::optional<bindings::CommitSummary>& commit) {
        m_store.selectCommit(commit);
    };
    input.onCommitAction = [this](store::HistoryCommitAction action,
                                  const bindings::CommitSummary& commit) {
        m_store.performHistoryCommitAction(action, commit);
    };
    input.onToggleCollapse = [this](const bindings::CommitSummary& commit) {
        m_store.toggleHistoryMergeCollapse(commit);
    };
    // setInput can call this before it returns, when the rows end near the bottom of the view, so
    // the store may start a load and signal changes while reloadTable is still running.
    input.onLoadMore = [this] { m_store.loadHistoryPage(false, false, false); };
    m_table->setInput(std::move(input));
}

}  // namespace corvane::views
