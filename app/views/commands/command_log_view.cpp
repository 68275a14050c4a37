/*
 * Shows the log of git commands as a list above the details of the selected entry, with buttons to
 * reload, export, clear and copy. The store holds all the state: buttons and list selection write
 * to it, and its changed signal comes back through storeChanged, which rereads the store and
 * updates the widgets. refresh picks the page to show, hands the list a new description of its
 * rows and then rebuilds the detail pane. While the log is presented, a coroutine begun by
 * startFollowing keeps the store's monitor running; a cancellation token marks whether that loop
 * is still alive. The export sheet opens and closes by a store property too, through refreshSheet.
 */
#include "views/commands/command_log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/icons.h"
#include "store/repository_store.h"
#include "text/clock_text.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/plain_label.h"
#include "views/kit/system_colors.h"
#include "views/kit/tab_sheet_host.h"
#include "views/kit/text_styles.h"
#include "views/settings/diagnostics_export_view.h"

namespace corvane::views {

using bindings::GitCommandLogEntry;
using bindings::GitCommandOutcome;
using store::StoreProperty;
using text::LocalizedText;

namespace {

// How one outcome is drawn. The list row uses the symbol and the colour, the detail bar uses the
// colour and the title.
struct OutcomeLook {
    QString symbol;
    QColor color;
    QString title;
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when one is added. A value that matches no case gets an empty symbol, an invalid colour and an
// empty title.
OutcomeLook outcomeLook(GitCommandOutcome outcome, const QPalette& palette) {
    switch (outcome) {
        case GitCommandOutcome::succeeded:
            return {QStringLiteral("checkmark.circle.fill"), systemGreen(),
                    LocalizedText::commandLogSucceeded()};
        case GitCommandOutcome::failed:
            return {QStringLiteral("xmark.circle.fill"), systemRed(),
                    LocalizedText::commandLogFailed()};
        case GitCommandOutcome::cancelled:
            return {QStringLiteral("stop.circle.fill"), colorFor(ColorRole::secondary, palette),
                    LocalizedText::commandLogCancelled()};
        case GitCommandOutcome::timedOut:
            return {QStringLiteral("clock.badge.exclamationmark.fill"), systemOrange(),
                    LocalizedText::commandLogTimedOut()};
        case GitCommandOutcome::truncated:
            return {QStringLiteral("ellipsis.circle.fill"), systemOrange(),
                    LocalizedText::commandLogTruncated()};
    }
    return {};
}

// Decodes UTF-8 by the string's own length, so NUL characters inside a command's output survive;
// shownOutput depends on that to find the separators.
QString decoded(const std::string& text) {
    return QString::fromStdString(text);
}

// What the log shows of a command or its output; a copy keeps the text as git wrote it.
QString shown(const std::string& text) {
    return text::visibleGitText(decoded(text));
}

// Hour, minute and second in the interface language's own style, without the time zone.
QString startTimeText(std::uint64_t startedAtMilliseconds) {
    // fromMSecsSinceEpoch gives local time here, so the list shows the clock time of the user's
    // own zone.
    return text::timeOfDayText(
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(startedAtMilliseconds)),
        QLocale::LongFormat, text::ZoneShown::no);
}

// The time column holds the longest time of day in the interface language: every hour, with the
// widest minutes and seconds, in the font and the margins of the list's cells.
int timeColumnWidth() {
    // Measured anew on each call and not cached, so the width follows the interface language and
    // font in use when the list is next described.
    const QFontMetrics metrics(nativeListTitleFont(true));
    int widest = 0;
    for (int hour = 0; hour < 24; ++hour) {
        // Only the time of day varies; the date is a fixed carrier. All 24 hours are tried because
        // the text's length can change with the hour, as 9 and 10 do, or with a day-period word.
        const QDateTime moment(QDate(2000, 1, 1), QTime(hour, 58, 58));
        widest = std::max(widest, metrics.horizontalAdvance(text::timeOfDayText(
                                      moment, QLocale::LongFormat, text::ZoneShown::no)));
    }
    return widest + 2 * 6 + 4;
}

// Output as it is shown: the NUL separators of `-z` and `--null` output are line ends there, so
// that its fields do not run together, and the rest as git's text is shown. Copies keep the bytes.
QString shownOutput(const std::string& output) {
    QString lines = decoded(output);
    // Done before visibleGitText, so that function meets line ends and not NULs: "a", NUL, "b",
    // NUL becomes two lines, "a" and "b".
    lines.replace(QChar(u'\0'), QChar(u'\n'));
    return text::visibleGitText(lines);
}

// A centred state of the content: a symbol, a title, an optional description and action.
QWidget* stateView(const QString& symbol, const QString& title, QLabel** description,
                   QWidget* parent) {
    // The layout holds five items: stretch, icon, heading, description, stretch. A caller that
    // inserts a widget by index relies on this order. The description label is made even when the
    // caller does not ask for it, and stays empty until its text is set.
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->addStretch(1);
    auto* icon = new QLabel(view);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(tintedPixmap(platform::symbolIcon(symbol), QSize(32, 32),
                                 view->devicePixelRatioF(),
                                 colorFor(ColorRole::secondary, view->palette())));
    layout->addWidget(icon);
    QLabel* heading = plainLabel(title, view);
    heading->setAlignment(Qt::AlignCenter);
    heading->setFont(textFont(TextStyle::title));
    layout->addWidget(heading);
    QLabel* text = plainLabel(QString(), view);
    text->setAlignment(Qt::AlignCenter);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    if (description) {
        *description = text;
    }
    layout->addStretch(1);
    return view;
}

// The button shows only an icon, so the same help text serves as its tooltip and as the name that
// assistive tools read out.
QToolButton* symbolButton(const QString& symbol, const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(platform::symbolIcon(symbol));
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

}  // namespace

// Builds every page once and keeps them all; later changes only switch pages and fill in texts.
// The handlers look at m_store when they run, not when they are connected, and do nothing if it is
// gone.
CommandLogView::CommandLogView(store::RepositoryStore& store, QWidget* parent)
    : QWidget(parent), m_store(&store) {
    setObjectName(QStringLiteral("commandLog"));
    setMinimumSize(760, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(42);
    header->setAutoFillBackground(true);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 0, 12, 0);
    headerLayout->setSpacing(8);
    m_count = new QLabel(header);
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(textFont(TextStyle::caption));
    headerLayout->addWidget(m_count);
    headerLayout->addStretch(1);
    m_spinner = new QProgressBar(header);
    // An empty range turns a progress bar into a busy indicator, as the length of a reload is not
    // known.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(48, 10);
    headerLayout->addWidget(m_spinner);
    m_refresh =
        symbolButton(QStringLiteral("arrow.clockwise"), LocalizedText::commandLogRefresh(), header);
    m_refresh->setObjectName(QStringLiteral("commandLog.refresh"));
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        if (m_store) {
            m_store->reloadCommandLogIfPresented();
        }
    });
    headerLayout->addWidget(m_refresh);
    m_export = symbolButton(QStringLiteral("square.and.arrow.up"),
                            LocalizedText::diagnosticsExport(), header);
    m_export->setObjectName(QStringLiteral("commandLog.export"));
    connect(m_export, &QToolButton::clicked, this, [this] {
        if (m_store) {
            // The refusal of an earlier export is cleared before the sheet is asked for, so the
            // new sheet does not start with it. The sheet itself is opened by refreshSheet once
            // the store reports the change.
            m_store->assignDiagnosticsExportRefusal(std::nullopt);
            m_store->assignIsDiagnosticsExportPresented(true);
        }
    });
    headerLayout->addWidget(m_export);
    m_clean = symbolButton(QStringLiteral("trash"), LocalizedText::commandLogClear(), header);
    // This button shows its text beside the icon, unlike the others made by symbolButton.
    m_clean->setText(LocalizedText::forAction(LocalizedText::commandLogClear()));
    m_clean->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_clean->setObjectName(QStringLiteral("commandLog.clear"));
    connect(m_clean, &QToolButton::clicked, this, [this] {
        if (m_store) {
            m_store->clearCommandLog();
        }
    });
    headerLayout->addWidget(m_clean);
    layout->addWidget(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);

    m_content = new QStackedWidget(this);
    layout->addWidget(m_content, 1);

    // The page for a first load, when there are no rows to show yet. A reload with rows present
    // leaves the list up and shows only the header's spinner.
    m_loading = new QWidget(m_content);
    {
        auto* loading = new QVBoxLayout(m_loading);
        loading->addStretch(1);
        auto* bar = new QProgressBar(m_loading);
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setMaximumWidth(200);
        loading->addWidget(bar, 0, Qt::AlignHCenter);
        QLabel* label = plainLabel(LocalizedText::commandLogLoading(), m_loading);
        label->setAlignment(Qt::AlignCenter);
        loading->addWidget(label);
        loading->addStretch(1);
    }
    m_content->addWidget(m_loading);

    // m_unavailableText is kept because refresh fills it with the store's error each time this
    // page is chosen.
    m_unavailable =
        stateView(QStringLiteral("exclamationmark.triangle"),
                  LocalizedText::commandLogUnavailable(), &m_unavailableText, m_content);
    m_retry =
        new QPushButton(LocalizedText::forAction(LocalizedText::actionRetry()), m_unavailable);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_store) {
            m_store->reloadCommandLogIfPresented();
        }
    });
    // Index 4 is the place of the lower stretch in stateView's layout, so the button lands right
    // below the description and the group stays centred. An item added to stateView before that
    // stretch would shift this index.
    static_cast<QVBoxLayout*>(m_unavailable->layout())
        ->insertWidget(4, m_retry, 0, Qt::AlignHCenter);
    m_content->addWidget(m_unavailable);

    QLabel* emptyDescription = nullptr;
    m_empty = stateView(QStringLiteral("terminal"), LocalizedText::commandLogEmpty(),
                        &emptyDescription, m_content);
    emptyDescription->setText(LocalizedText::commandLogEmptyDescription());
    m_content->addWidget(m_empty);

    auto* split = new QSplitter(Qt::Vertical, m_content);
    // Together with the minimum height of 180 on each side, this keeps either pane from being
    // dragged out of sight.
    split->setChildrenCollapsible(false);
    m_entries = split;
    // entryList reads the store and this widget's palette but none of the child widgets, so it can
    // be called while they are still being built.
    m_list = new NativeListTableView(entryList(), split);
    m_list->setMinimumHeight(180);
    split->addWidget(m_list);

    // A second stack inside the splitter: refreshDetail switches it between the "nothing selected"
    // page and the details, apart from the outer stack that refresh controls.
    m_detail = new QStackedWidget(split);
    m_detail->setMinimumHeight(180);
    QLabel* selectDescription = nullptr;
    m_noSelection = stateView(QStringLiteral("terminal"), LocalizedText::commandLogSelect(),
                              &selectDescription, m_detail);
    selectDescription->setText(LocalizedText::commandLogSelectDescription());
    m_detail->addWidget(m_noSelection);

    m_selected = new QWidget(m_detail);
    auto* selectedLayout = new QVBoxLayout(m_selected);
    selectedLayout->setContentsMargins(0, 0, 0, 0);
    selectedLayout->setSpacing(0);
    auto* bar = new QWidget(m_selected);
    bar->setFixedHeight(36);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 0, 12, 0);
    barLayout->setSpacing(8);
    m_outcome = new QLabel(bar);
    m_outcome->setTextFormat(Qt::PlainText);
    QFont outcomeFont = font();
    outcomeFont.setPixelSize(12);
    outcomeFont.setWeight(QFont::DemiBold);
    m_outcome->setFont(outcomeFont);
    barLayout->addWidget(m_outcome);
    m_sizes = new QLabel(bar);
    m_sizes->setTextFormat(Qt::PlainText);
    m_sizes->setFont(textFont(TextStyle::caption));
    barLayout->addWidget(m_sizes);
    barLayout->addStretch(1);
    m_copy = symbolButton(QStringLiteral("doc.on.doc"), LocalizedText::commandLogCopy(), bar);
    m_copy->setObjectName(QStringLiteral("commandLog.copy"));
    connect(m_copy, &QToolButton::clicked, this, [this] {
        if (m_store) {
            // The entry is looked up at the click, so the copy is of what the store has selected
            // at that moment; with no selection nothing is copied.
            if (const std::optional<GitCommandLogEntry> entry =
                    m_store->selectedCommandLogEntry()) {
                copyEntry(*entry);
            }
        }
    });
    barLayout->addWidget(m_copy);
    selectedLayout->addWidget(bar);
    auto* scroll = new QScrollArea(m_selected);
    // Lets the inner widget take the width of the viewport and grow in height with its sections.
    // Without it, the content would keep its own size when the pane is resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_sections = new QWidget(scroll);
    m_sectionLayout = new QVBoxLayout(m_sections);
    m_sectionLayout->setContentsMargins(12, 12, 12, 12);
    m_sectionLayout->setSpacing(12);
    scroll->setWidget(m_sections);
    selectedLayout->addWidget(scroll, 1);
    m_detail->addWidget(m_selected);
    split->addWidget(m_detail);
    // These act as proportions: the splitter shares out the height it really has by the ratio 360
    // to 260.
    split->setSizes({360, 260});
    m_content->addWidget(split);

    m_sheetHost = new TabSheetHost(this);

    connect(&store, &store::RepositoryStore::changed, this, &CommandLogView::storeChanged);
    // Comes last because it writes to the labels, buttons, stacks and list created above.
    refresh();
}

// The coroutine can outlive the view, so its token is cancelled here to let the monitor end.
CommandLogView::~CommandLogView() {
    if (m_following) {
        m_following->cancel();
    }
}

// Whole milliseconds below one second, seconds with two decimals from there on: 999 gives "999
// ms", 1000 gives "1.00 s" and 61250 gives "61.25 s". There is no step to minutes.
QString CommandLogView::formatDuration(std::uint64_t milliseconds) {
    if (milliseconds < 1000) {
        return QString::number(milliseconds) + QStringLiteral(" ms");
    }
    // Two decimals with a point in every locale.
    std::array<char, 64> buffer{};
    const double seconds = static_cast<double>(milliseconds) / 1000.0;
    // The largest 64-bit count is a number of seconds with 17 digits, so with the point and two
    // decimals it takes 20 characters and the buffer of 64 cannot run out.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds,
                                      std::chars_format::fixed, 2);
    // to_chars writes no terminating NUL, so the length must come from the end pointer it returns.
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data()) + QStringLiteral(" s");
}

// Joins the command and each stream that is not empty with a blank line between them; a command
// that printed nothing gives just its own text. It uses decoded and not shown, so the display
// changes for git text stay out of the copy.
QString CommandLogView::detailText(const GitCommandLogEntry& entry) {
    QStringList pieces{decoded(entry.displayCommand)};
    if (!entry.stdout_.empty()) {
        pieces << LocalizedText::commandLogStdout() + QStringLiteral(":\n") +
                      decoded(entry.stdout_);
    }
    if (!entry.stderr_.empty()) {
        pieces << LocalizedText::commandLogStderr() + QStringLiteral(":\n") +
                      decoded(entry.stderr_);
    }
    return pieces.join(QStringLiteral("\n\n"));
}

void CommandLogView::copyEntry(const GitCommandLogEntry& entry) {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(detailText(entry));
}

QWidget* CommandLogView::currentContent() const {
    return m_content->currentWidget();
}

QWidget* CommandLogView::exportSheet() const {
    return m_sheetHost->sheet();
}

QStringList CommandLogView::detailTexts() const {
    QStringList texts{m_outcome->text(), m_sizes->text()};
    // Searches through all levels, since the labels sit inside section widgets. This gives a
    // heading and a body for each section, after the outcome and the sizes.
    for (QLabel* label : m_sections->findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

// Each time the view is shown the loop is asked for again; startFollowing ignores the request if
// one is already running.
void CommandLogView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    startFollowing();
}

void CommandLogView::startFollowing() {
    // A token that is present and not cancelled means a loop is running, so at most one runs for
    // this view.
    if (!m_store || (m_following && !m_following->isCancelled())) {
        return;
    }
    // The loop ends by itself once the log is no longer presented; a later show starts it again.
    client::CancellationToken token;
    // Every loop gets its own token, stored before the coroutine starts, because the coroutine
    // compares its end against m_following.
    m_following = token;
    QPointer<CommandLogView> self(this);
    // The lambda captures nothing and takes its values as parameters, which are kept in the
    // coroutine's frame. Captures would live in the temporary lambda, which is gone after this
    // statement while the coroutine may still be suspended. The returned task is dropped, and the
    // coroutine carries on without it.
    [](QPointer<CommandLogView> view, QPointer<store::RepositoryStore> store,
       client::CancellationToken stop) -> QCoro::Task<> {
        if (store) {
            QCoro::Task<> following = store->monitorCommandLog(stop);
            co_await std::move(following);
        }
        // The view may have been destroyed during the wait, hence the pointer check. If this
        // loop's token was not cancelled, startFollowing cannot have replaced it, so m_following
        // is still this loop's; cancelling it marks the loop as over and lets a later call start a
        // new one. If it was cancelled, m_following may belong to a newer loop and is left alone.
        if (view && view->m_following && !stop.isCancelled()) {
            view->m_following->cancel();
        }
    }(self, m_store, token);
}

// Sorts the store's changes by what they touch. The repository is among the causes of a refresh
// because the list's source is made from its root path; properties this view does not show are
// ignored.
void CommandLogView::storeChanged(StoreProperty property) {
    switch (property) {
        case StoreProperty::commandLogEntries:
        case StoreProperty::selectedCommandLogID:
        case StoreProperty::commandLogError:
        case StoreProperty::isLoadingCommandLog:
        case StoreProperty::repositoryInfo:
            refresh();
            break;
        case StoreProperty::isCommandLogPresented:
            // Covers a log presented again while the view is already visible, when no show event
            // would come. A hidden view waits for its showEvent.
            if (m_store && m_store->isCommandLogPresented() && isVisible()) {
                startFollowing();
            }
            break;
        case StoreProperty::isDiagnosticsExportPresented:
            refreshSheet();
            break;
        default:
            break;
    }
}

// Describes the whole list afresh from the store on every call: rows, selection, source and the
// functions that make the cells. Without a store it has columns but no rows.
NativeList<GitCommandLogEntry> CommandLogView::entryList() const {
    NativeList<GitCommandLogEntry> list;
    if (m_store) {
        list.rows = m_store->commandLogEntries();
        if (m_store->selectedCommandLogID()) {
            list.selectedID = NativeListIdentity::of(*m_store->selectedCommandLogID());
        }
        if (m_store->repositoryInfo()) {
            list.source = NativeListIdentity::of(decoded(m_store->repositoryInfo()->rootPath));
        } else {
            list.source = NativeListIdentity::of(QString());
        }
    }
    list.id = [](const GitCommandLogEntry& entry) { return NativeListIdentity::of(entry.id); };
    list.rowHeight = 44;
    list.accessibilityID = QStringLiteral("commandLog.entries");
    // Copied into the cell function, which is called after this method has returned; it therefore
    // needs no pointer to the view.
    const QPalette palette = this->palette();
    list.columns = {
        NativeListColumn<GitCommandLogEntry>{
            QStringLiteral("command"), QString(), 620, true,
            [palette](const GitCommandLogEntry& entry) {
                const OutcomeLook look = outcomeLook(entry.outcome, palette);
                return NativeListText{
                    shown(entry.displayCommand),
                    LocalizedText::commandLogMetadata(shown(entry.source),
                                                      formatDuration(entry.durationMilliseconds),
                                                      entry.exitCode),
                    look.symbol,
                    look.color,
                    {},
                    true};
            }},
        NativeListColumn<GitCommandLogEntry>{
            QStringLiteral("time"), QString(), timeColumnWidth(), false,
            [](const GitCommandLogEntry& entry) {
                return NativeListText{startTimeText(entry.startedAtMilliseconds),
                                      QString(),
                                      std::nullopt,
                                      {},
                                      {},
                                      true};
            }},
    };
    // The handler holds its own guarded pointer to the store and not the view, and tests it on
    // each selection.
    QPointer<store::RepositoryStore> store = m_store;
    list.onSelect = [store](const GitCommandLogEntry& entry) {
        // Only a different ID is assigned, so a report of the row that is already selected writes
        // nothing back and sets off no further round of updates.
        if (store && store->selectedCommandLogID() != entry.id) {
            store->assignSelectedCommandLogID(entry.id);
        }
    };
    return list;
}

// Brings every widget in line with the store and can be called at any time and repeatedly. All the
// pages that replace the list require an empty log, so entries once loaded stay visible during a
// reload or after an error.
void CommandLogView::refresh() {
    if (!m_store) {
        return;
    }
    const auto& entries = m_store->commandLogEntries();
    const bool loading = m_store->isLoadingCommandLog();
    m_count->setText(LocalizedText::commandLogCount(static_cast<std::int64_t>(entries.size())));
    m_spinner->setVisible(loading);
    m_refresh->setEnabled(!loading);
    // Clearing is blocked during a load as well as for an empty log, so it cannot be started from
    // here while entries are being fetched.
    m_clean->setEnabled(!loading && !entries.empty());
    // The order of the tests matters: with no entries, a running load hides an earlier error, and
    // an error takes precedence over the plain empty page.
    if (loading && entries.empty()) {
        m_content->setCurrentWidget(m_loading);
    } else if (m_store->commandLogError() && entries.empty()) {
        m_unavailableText->setText(*m_store->commandLogError());
        m_content->setCurrentWidget(m_unavailable);
    } else if (entries.empty()) {
        m_content->setCurrentWidget(m_empty);
    } else {
        m_content->setCurrentWidget(m_entries);
    }
    // The list is updated even when another page is in front, so it holds the current rows when it
    // appears, and an emptied log does not leave old ones in it.
    m_list->update(entryList());
    refreshDetail();
}

// Uses m_store without a test, so it must be called only after one, as refresh does.
void CommandLogView::refreshDetail() {
    const std::optional<GitCommandLogEntry> entry = m_store->selectedCommandLogEntry();
    if (!entry) {
        // The details page is only hidden here and keeps the last entry's texts; they are replaced
        // when an entry is selected again.
        m_detail->setCurrentWidget(m_noSelection);
        return;
    }
    m_detail->setCurrentWidget(m_selected);
    const OutcomeLook look = outcomeLook(entry->outcome, palette());
    m_outcome->setText(look.title);
    // Starts from the label's own palette and changes just the text colour, leaving its other
    // colours as they are.
    QPalette outcomePalette = m_outcome->palette();
    outcomePalette.setColor(QPalette::WindowText, look.color);
    m_outcome->setPalette(outcomePalette);
    // The sizes come from the entry's own byte counts and not from the length of the texts shown
    // below.
    m_sizes->setText(LocalizedText::commandLogOutputSize(entry->stdoutBytes, entry->stderrBytes));
    // takeAt hands over the item but leaves its widget alive, so both are deleted. The closing
    // stretch has no widget, and deleting null does nothing. It must go too, or new sections would
    // be added below it and the stretches would pile up.
    while (QLayoutItem* item = m_sectionLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Adds one titled block at the end of the layout, so the order of the calls below is the order
    // on screen. Everything it makes is a child of the section widget and goes with it when the
    // next rebuild deletes it.
    const auto addSection = [this](const QString& title, const QString& body) {
        auto* section = new QWidget(m_sections);
        auto* layout = new QVBoxLayout(section);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        QLabel* heading = plainLabel(title, section);
        QFont headingFont = textFont(TextStyle::caption);
        headingFont.setWeight(QFont::DemiBold);
        heading->setFont(headingFont);
        layout->addWidget(heading);
        QLabel* text = plainLabel(body, section);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(11);
        text->setFont(mono);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        layout->addWidget(text);
        m_sectionLayout->addWidget(section);
        // Shown now rather than when the layout next runs, so the pane never shows empty.
        section->show();
    };
    addSection(LocalizedText::commandLogCommand(), shown(entry->displayCommand));
    // A stream without output gets no heading, so a command that printed nothing shows only the
    // command itself.
    if (!entry->stdout_.empty()) {
        addSection(LocalizedText::commandLogStdout(), shownOutput(entry->stdout_));
    }
    if (!entry->stderr_.empty()) {
        addSection(LocalizedText::commandLogStderr(), shownOutput(entry->stderr_));
    }
    // Takes up the spare height, so that short details stay at the top of the pane.
    m_sectionLayout->addStretch(1);
}

// Makes the sheet match the store's flag, whichever side changed it.
void CommandLogView::refreshSheet() {
    if (!m_store) {
        return;
    }
    if (!m_store->isDiagnosticsExportPresented()) {
        m_sheetHost->dismiss();
        return;
    }
    // A sheet that is already up is kept, so a repeated report of the same state does not replace
    // it and lose what the user has entered.
    if (!m_sheetHost->sheet()) {
        m_sheetHost->present(new DiagnosticsExportView(*m_store));
    }
}

}  // namespace corvane::views
