/*
 * Shows the find-file sheet and decides when the tab presents it. The sheet keeps no results of
 * its own: typing, arrow keys and row clicks change the finder, whose signal makes reload() redraw
 * every part from the finder's state. Opening a match and closing go out through two callbacks,
 * which the presenter supplies. The presenter in turn watches the store and its sheet host, and
 * builds a fresh view over the same finder whenever the sheet has to come back, so the typed text
 * survives in the finder and not in the widgets.
 */
#include "views/finder/repository_file_finder_view.h"

#include <QByteArray>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "platform/icons.h"
#include "text/localized_text.h"
#include "views/finder/repository_file_finder_store.h"
#include "views/kit/divider.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/tab_sheet_host.h"

namespace corvane::views {

using bindings::RepositoryFileMatch;
using store::RepositoryFileAction;
using store::StoreProperty;
using text::LocalizedText;

namespace {

constexpr int symbolSize = 16;
constexpr int placeholderSymbolSize = 40;

// Scales the points by 10/12, so a base of 12 gives 10 and a base of 9 gives 7.5.
QFont finderCaptionFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 10.0 / 12.0);
    return font;
}

QLabel* symbolLabel(const QString& symbol, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(platform::symbolIcon(symbol).pixmap(size, size));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* textLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Left to itself QLabel guesses the format, and a message that looks like markup would be
    // rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QPushButton* button(const QString& title, QWidget* parent) {
    auto* made = new QPushButton(LocalizedText::forAction(title), parent);
    // Return belongs to the search field and the list, which open the selected match's blame.
    made->setAutoDefault(false);
    return made;
}

// A bar above or below the results, on the window's background.
QWidget* bar(QWidget* parent) {
    auto* made = new QWidget(parent);
    // A plain child widget does not paint its background unless it fills it, so the role below
    // would have no effect without this.
    made->setAutoFillBackground(true);
    made->setBackgroundRole(QPalette::Window);
    return made;
}

// Copies the raw bytes of the path without decoding them, so two paths that are not valid UTF-8
// and would look alike as text still get different keys.
QByteArray pathKey(const std::vector<std::uint8_t>& path) {
    return QByteArray(reinterpret_cast<const char*>(path.data()),
                      static_cast<qsizetype>(path.size()));
}

}  // namespace

RepositoryFileFinderView::RepositoryFileFinderView(
    std::shared_ptr<RepositoryFileFinderStore> finder, Open open, std::function<void()> close,
    QWidget* parent)
    : SheetPanel(parent),
      m_finder(std::move(finder)),
      m_open(std::move(open)),
      m_close(std::move(close)) {
    setObjectName(QStringLiteral("fileFinder"));
    setFixedSize(760, 540);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QWidget* header = bar(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 14, 14, 14);
    headerLayout->setSpacing(10);
    headerLayout->addWidget(
        symbolLabel(QStringLiteral("doc.text.magnifyingglass"), symbolSize, header));
    m_search = new QLineEdit(header);
    m_search->setFrame(false);
    m_search->setPlaceholderText(LocalizedText::fileFinderSearch());
    m_search->setAccessibleName(QStringLiteral("fileFinder.search"));
    // A view made again over an existing finder starts with the text typed before.
    m_search->setText(m_finder->query());
    // The field has the focus while the user types, so eventFilter() takes the arrow keys, Return
    // and Escape from it.
    m_search->installEventFilter(this);
    // textEdited fires for the user's typing only, not for setText(), so the text that reload()
    // writes back is not reported as a new query.
    connect(m_search, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_finder->setQuery(text); });
    headerLayout->addWidget(m_search, 1);
    m_closeButton = button(LocalizedText::actionClose(), header);
    connect(m_closeButton, &QPushButton::clicked, this, [this] { m_close(); });
    headerLayout->addWidget(m_closeButton);
    layout->addWidget(header);
    layout->addWidget(divider(this));

    // reload() and results() cast between the page index and Results, so the pages have to be
    // added in the order of that enum's values: loading, failed, empty, list. A new page needs its
    // place in both.
    m_results = new QStackedWidget(this);
    auto* loading = new QWidget(m_results);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch(1);
    auto* spinner = new QProgressBar(loading);
    // An empty range makes the progress bar a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(120);
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingLayout->addWidget(textLabel(LocalizedText::fileFinderLoading(), loading));
    loadingLayout->addStretch(1);
    m_results->addWidget(loading);

    auto* failed = new QWidget(m_results);
    auto* failedLayout = new QVBoxLayout(failed);
    failedLayout->addStretch(1);
    failedLayout->addWidget(
        symbolLabel(QStringLiteral("exclamationmark.triangle"), placeholderSymbolSize, failed));
    QLabel* failedTitle = textLabel(LocalizedText::fileFinderFailed(), failed);
    QFont bold = failedTitle->font();
    bold.setBold(true);
    failedTitle->setFont(bold);
    failedLayout->addWidget(failedTitle);
    m_errorText = textLabel(QString(), failed);
    m_errorText->setForegroundRole(QPalette::PlaceholderText);
    failedLayout->addWidget(m_errorText);
    m_retry = button(LocalizedText::actionRetry(), failed);
    // Searches the text the finder already holds; setQuery() would return early because that text
    // has not changed.
    connect(m_retry, &QPushButton::clicked, this, [this] { m_finder->scheduleSearch(); });
    failedLayout->addWidget(m_retry, 0, Qt::AlignHCenter);
    failedLayout->addStretch(1);
    m_results->addWidget(failed);

    auto* empty = new QWidget(m_results);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(
        symbolLabel(QStringLiteral("doc.text.magnifyingglass"), placeholderSymbolSize, empty));
    QLabel* emptyTitle = textLabel(LocalizedText::fileFinderEmpty(), empty);
    emptyTitle->setFont(bold);
    emptyLayout->addWidget(emptyTitle);
    QLabel* emptyHint = textLabel(LocalizedText::fileFinderEmptyHint(), empty);
    emptyHint->setForegroundRole(QPalette::PlaceholderText);
    emptyLayout->addWidget(emptyHint);
    emptyLayout->addStretch(1);
    m_results->addWidget(empty);

    m_list = new views::NativeListTableView(fileList(), m_results);
    m_results->addWidget(m_list);
    layout->addWidget(m_results, 1);
    layout->addWidget(divider(this));

    QWidget* footer = bar(this);
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(12, 12, 12, 12);
    footerLayout->setSpacing(8);
    // Chosen once, because whether the repository is bare is fixed for the life of a finder.
    m_scope = new QLabel(m_finder->isBare() ? LocalizedText::fileFinderBareScope()
                                            : LocalizedText::fileFinderScope(),
                         footer);
    m_scope->setTextFormat(Qt::PlainText);
    m_scope->setFont(finderCaptionFont(font()));
    m_scope->setForegroundRole(QPalette::PlaceholderText);
    footerLayout->addWidget(m_scope);
    auto* row = new QHBoxLayout;
    m_count = new QLabel(footer);
    m_count->setTextFormat(Qt::PlainText);
    // Digits of equal width keep the count from shifting as its numbers change.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(finderCaptionFont(font()).pointSizeF());
    m_count->setFont(digits);
    m_count->setAccessibleName(QStringLiteral("fileFinder.count"));
    row->addWidget(m_count);
    m_limited = new QLabel(LocalizedText::fileFinderLimited(), footer);
    m_limited->setTextFormat(Qt::PlainText);
    m_limited->setFont(finderCaptionFont(font()));
    m_limited->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_limited);
    row->addStretch(1);
    m_refresh = button(LocalizedText::actionRefresh(), footer);
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_finder->scheduleSearch(); });
    row->addWidget(m_refresh);
    m_history = button(LocalizedText::fileInspectionHistory(), footer);
    m_history->setAccessibleName(QStringLiteral("fileFinder.history"));
    connect(m_history, &QPushButton::clicked, this,
            [this] { openSelected(RepositoryFileAction::fileHistory); });
    row->addWidget(m_history);
    m_blame = button(LocalizedText::fileInspectionBlame(), footer);
    m_blame->setAccessibleName(QStringLiteral("fileFinder.blame"));
    connect(m_blame, &QPushButton::clicked, this,
            [this] { openSelected(RepositoryFileAction::blame); });
    row->addWidget(m_blame);
    footerLayout->addLayout(row);
    layout->addWidget(footer);

    onEscape = [this] { m_close(); };
    // The view is the context object, so the connection ends with it even though the finder is
    // shared and may live on.
    connect(m_finder.get(), &RepositoryFileFinderStore::changed, this, [this] { reload(); });
    reload();
}

RepositoryFileFinderView::Results RepositoryFileFinderView::results() const {
    return static_cast<Results>(m_results->currentIndex());
}

// Builds the complete description of the list from the finder's present state. The constructor and
// every reload() make a new one, so the rows and the selection in it come from the same moment.
views::NativeList<RepositoryFileMatch> RepositoryFileFinderView::fileList() {
    views::NativeList<RepositoryFileMatch> list;
    list.rows = m_finder->files();
    // A row is identified by the bytes of its path and not by its position. The selection below
    // uses the same key, which is how the two are matched.
    list.id = [](const RepositoryFileMatch& match) {
        return views::NativeListIdentity::of(pathKey(match.path));
    };
    list.columns = {views::NativeListColumn<RepositoryFileMatch>{
        QStringLiteral("path"), QString(), 600, true, [](const RepositoryFileMatch& match) {
            return views::NativeListText{
                QString::fromStdString(match.displayPath),
                QString(),
                match.isSubmodule ? QStringLiteral("shippingbox") : QStringLiteral("doc"),
                QColor(),
                QColor(),
                false};
        }}};
    list.source = views::NativeListIdentity::of(m_finder->id());
    if (const auto& selected = m_finder->selectedPath()) {
        list.selectedID = views::NativeListIdentity::of(pathKey(*selected));
    }
    list.rowHeight = 30;
    list.accessibilityID = QStringLiteral("fileFinder.results");
    list.rowAccessibilityID = [](const RepositoryFileMatch& match) {
        // Base64 turns any bytes into ASCII, so the Latin-1 conversion loses nothing: the path a.c
        // becomes fileFinder.row.YS5j.
        return QStringLiteral("fileFinder.row.") +
               QString::fromLatin1(pathKey(match.path).toBase64());
    };
    // The list's callback holds the finder weakly, so it does not prolong the finder's life, and a
    // selection that arrives after its end does nothing.
    std::weak_ptr<RepositoryFileFinderStore> finder = m_finder;
    list.onSelect = [finder](const RepositoryFileMatch& match) {
        if (auto shown = finder.lock()) {
            shown->setSelectedPath(match.path);
        }
    };
    list.onActivate = [this](const RepositoryFileMatch& match) { openBlame(match); };
    // The match is captured by value, as an action may be chosen after the reference passed in
    // here has ended. Blame is listed but disabled for a submodule, while its history stays
    // available.
    list.actions = [this](const RepositoryFileMatch& match) {
        return std::vector<views::NativeListAction>{
            {LocalizedText::fileInspectionBlame(), !match.isSubmodule,
             [this, match] { m_open(match, RepositoryFileAction::blame); }},
            {LocalizedText::fileInspectionHistory(), true,
             [this, match] { m_open(match, RepositoryFileAction::fileHistory); }},
        };
    };
    list.scrollSelectionIntoView = true;
    return list;
}

// One search raises several signals in a row, so this runs many times over and also on
// intermediate states; it only reads the finder and can be repeated freely. Loading hides an
// error, and an error hides an empty list.
void RepositoryFileFinderView::reload() {
    const RepositoryFileFinderStore& finder = *m_finder;
    // setText() moves the cursor to the end and drops the undo history, so a field that already
    // shows the query is left alone while the user types in it.
    if (m_search->text() != finder.query()) {
        m_search->setText(finder.query());
    }
    Results shown = Results::list;
    if (finder.isLoading()) {
        shown = Results::loading;
    } else if (finder.error()) {
        shown = Results::failed;
        m_errorText->setText(*finder.error());
    } else if (finder.files().empty()) {
        shown = Results::empty;
    }
    // Filled before the page is switched, so the list does not appear with the rows of the
    // previous search.
    m_list->update(fileList());
    m_results->setCurrentIndex(static_cast<int>(shown));
    // Shows the listed matches against all of them. With 50 files of 1200 matches it reads 50 /
    // 1200 and the note about the limit appears; with 12 of 12 the note is hidden.
    m_count->setText(QStringLiteral("%1 / %2")
                         .arg(static_cast<qint64>(finder.files().size()))
                         .arg(static_cast<quint64>(finder.totalMatches())));
    m_limited->setVisible(finder.totalMatches() > finder.files().size());
    m_refresh->setEnabled(!finder.isLoading());
    // Empty while a search is pending and after a failed one, which disables both buttons along
    // with the case of no selection.
    const std::optional<RepositoryFileMatch> selected = finder.selectedMatch();
    m_history->setEnabled(selected.has_value());
    m_blame->setEnabled(selected.has_value() && !selected->isSubmodule);
}

void RepositoryFileFinderView::openSelected(RepositoryFileAction action) {
    // selectedMatch() returns a copy, so the match stays valid even when the callback closes the
    // finder and its list is emptied.
    if (const std::optional<RepositoryFileMatch> selected = m_finder->selectedMatch()) {
        if (action == RepositoryFileAction::blame) {
            openBlame(*selected);
        } else {
            m_open(*selected, action);
        }
    }
}

// Return, the blame button and activating a row all come through here, so on a submodule each of
// them does nothing and the sheet stays open.
void RepositoryFileFinderView::openBlame(const RepositoryFileMatch& match) {
    // A submodule has no lines to blame.
    if (!match.isSubmodule) {
        m_open(match, RepositoryFileAction::blame);
    }
}

// Spontaneous events come from the window system, for example when a minimized window is restored;
// the search starts only when the application itself shows the sheet. An empty query is searched
// too, and a sheet that returns searches its old text again, since hideEvent() dropped the
// results.
void RepositoryFileFinderView::showEvent(QShowEvent* event) {
    SheetPanel::showEvent(event);
    if (!event->spontaneous()) {
        m_search->setFocus(Qt::OtherFocusReason);
        m_finder->scheduleSearch();
    }
}

// Stops a search nobody is looking at. reset() keeps the query, which is what lets the next
// showEvent() repeat it, and a minimized window keeps its results.
void RepositoryFileFinderView::hideEvent(QHideEvent* event) {
    SheetPanel::hideEvent(event);
    if (!event->spontaneous()) {
        m_finder->reset();
    }
}

// Returning true keeps a handled key from the line edit, so the arrows move the selection in the
// list while the cursor and the focus stay in the field. Other keys go on to the field as usual.
bool RepositoryFileFinderView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Down:
                m_finder->moveSelection(1);
                return true;
            case Qt::Key_Up:
                m_finder->moveSelection(-1);
                return true;
            case Qt::Key_Return:
            // Qt reports the keypad's key as Key_Enter and the main one as Key_Return.
            case Qt::Key_Enter:
                openSelected(RepositoryFileAction::blame);
                return true;
            case Qt::Key_Escape:
                m_close();
                return true;
            default:
                break;
        }
    }
    return SheetPanel::eventFilter(watched, event);
}

// The host is the parent, so the presenter ends with it. The last reload() picks up a request made
// before the presenter existed, for which no signal will come.
RepositoryFileFinderPresenter::RepositoryFileFinderPresenter(store::RepositoryStore& store,
                                                             views::TabSheetHost& host)
    : QObject(&host), m_store(store), m_host(host) {
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        if (property == StoreProperty::fileFinderRequest ||
            property == StoreProperty::presentedError) {
            reload();
        }
    });
    m_host.installEventFilter(this);
    reload();
}

bool RepositoryFileFinderPresenter::eventFilter(QObject* watched, QEvent* event) {
    // A hide event also reaches the host when one of its ancestors is hidden. isHidden() is true
    // only when the host itself was hidden, so closing or switching away the surrounding window
    // does not count. The event is only observed and still goes to the host.
    if (watched == &m_host && event->type() == QEvent::Hide && m_host.isHidden()) {
        // The host let its last sheet go: a finder it covered comes back, once the dismissal
        // that hid the host is over.
        QTimer::singleShot(0, this, [this] { reload(); });
    }
    return QObject::eventFilter(watched, event);
}

// Brings the host in line with the store and may be called at any time: it keeps the right sheet,
// takes down an outdated one and presents a missing one.
void RepositoryFileFinderPresenter::reload() {
    // The error alert goes over the finder; the finder comes back with its text once the alert
    // is dismissed.
    const std::shared_ptr<RepositoryFileFinderStore> wanted =
        m_store.presentedError() ? nullptr : shownFileFinder(m_store);
    // The wanted finder is already on top. Building its view again would lose the focus and the
    // cursor, and would start the search over.
    if (m_view && m_host.sheet() == m_view && wanted && &m_view->finder() == wanted.get()) {
        return;
    }
    // Dismisses only when the sheet on top is this presenter's own, so a sheet that something else
    // put on the host is never taken down here.
    if (m_view && m_host.sheet() == m_view) {
        m_host.dismiss();
    }
    m_view.clear();
    // Another sheet on the host keeps its place; the finder follows once it is gone.
    if (!wanted || m_host.sheet()) {
        return;
    }
    store::RepositoryStore& store = m_store;
    // A plain pointer is enough, because the view that holds these callbacks also shares ownership
    // of the finder. The callbacks refer to the store itself and not to the presenter.
    RepositoryFileFinderStore* shown = wanted.get();
    auto open = [&store, shown](const RepositoryFileMatch& match, RepositoryFileAction action) {
        performFileFinderAction(store, *shown, match, action);
    };
    // A close that arrives late, after the tab has moved on to another finder, must not end that
    // newer request.
    auto close = [&store, shown] {
        if (shownFileFinder(store).get() == shown) {
            store.closeFileFinder();
        }
    };
    m_view = new RepositoryFileFinderView(wanted, std::move(open), std::move(close));
    m_host.present(m_view);
}

}  // namespace corvane::views
