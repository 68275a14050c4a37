/*
 * Shows one commit of the history as one of four stacked pages: loading, failed, no commit, or the
 * loaded page with metadata, changed files and a diff. The repository store holds the state; its
 * changed signal enters at storeChanged, which picks a full reload, a reload of the files list or
 * a reload of the actions menu. The loaded page is made late, so its widget pointers are null
 * until makeLoadedPage has run, and code that touches them has to check m_loaded or make the page
 * first. Choosing a file or a commit action calls the store, and the pane follows the store's next
 * signal.
 */
#include "views/history/commit_detail_view.h"

#include <QClipboard>
#include <QDateTime>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/icons.h"
#include "store/store_text.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/history/commit_file_diff_view.h"
#include "views/history/commit_message_view.h"
#include "views/history/commit_tree_store.h"
#include "views/history/history_commit_actions.h"
#include "views/history/history_placeholder.h"
#include "views/kit/bounded_text.h"
#include "views/kit/divider.h"
#include "views/kit/measured_label.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/system_colors.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using bindings::CommitFileChange;
using store::StoreProperty;
using text::LocalizedText;

namespace {

// How much of the subject the title shows: it wraps, and a title of pages would push the rest of
// the pane out of view.
constexpr std::size_t shownSubjectBytes = 1024;

}  // namespace

// Splits at the first line break. "Fix crash\n\n  Details\n" has its break at 9, so the subject
// comes from "Fix crash" and the rest, "\n  Details\n", is trimmed to "Details". The trimming also
// takes the indentation of the body's first line, but leaves that of later lines alone.
ShownCommitMessage shownCommitMessage(const std::string& message) {
    ShownCommitMessage shown;
    const std::string_view whole = message;
    const std::size_t end = whole.find('\n');
    shown.subject = text::visibleName(boundedText(whole.substr(0, end), shownSubjectBytes));
    // Without a line break the subject is the whole message and the body stays empty. The return
    // also keeps the end + 1 below from being computed on npos.
    if (end == std::string_view::npos) {
        return shown;
    }
    constexpr std::string_view space = " \t\n\r\v\f";
    std::string_view body = whole.substr(end + 1);
    // For a body of nothing but white space the search gives npos; min turns that into the body's
    // size, so the whole view is removed instead of running past its end.
    body.remove_prefix(std::min(body.size(), body.find_first_not_of(space)));
    // On an empty view the search gives npos, and npos + 1 wraps to 0, which keeps the body empty.
    // Otherwise the + 1 turns the index of the last kept byte into a length.
    body = body.substr(0, body.find_last_not_of(space) + 1);
    shown.body = std::string(body);
    return shown;
}

// Shortens ref names wherever they stand in the text, not just at its start: "HEAD ->
// refs/heads/main" becomes "HEAD -> main" and "tag: refs/tags/v1" becomes "tag: v1". The names are
// made displayable after the shortening, so the patterns are matched against the raw text.
QString commitDecorationLine(const std::vector<std::string>& decorations) {
    QStringList texts;
    for (const std::string& decoration : decorations) {
        QString text = QString::fromStdString(decoration);
        text.replace(QStringLiteral("refs/heads/"), QString());
        text.replace(QStringLiteral("refs/remotes/"), QString());
        text.replace(QStringLiteral("tag: refs/tags/"), QStringLiteral("tag: "));
        texts.append(text::visibleName(text));
    }
    return texts.join(QStringLiteral("  "));
}

// A commit without parents, such as the first one of a repository, gets the word for none instead
// of a blank value. A merge lists its parents in the order given.
QString commitParentsLine(const std::vector<std::string>& parents) {
    if (parents.empty()) {
        return LocalizedText::historyNone();
    }
    QStringList texts;
    for (const std::string& parent : parents) {
        // Twelve characters are shown of each id; substr takes what there is when an id is
        // shorter.
        texts.append(QString::fromStdString(parent.substr(0, 12)));
    }
    return texts.join(QStringLiteral(", "));
}

namespace {

QString identity(const std::string& name, const std::string& email) {
    return store::visibleTextOf(name + " <" + email + ">");
}

// The moment is shown in the local time zone of the machine, not in that of the commit's author.
// The date follows the user's locale, while the time is in 24-hour form with seconds whatever the
// locale.
QString dateText(std::int64_t seconds) {
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(seconds);
    return QLocale().toString(moment.date(), QLocale::ShortFormat) + QStringLiteral(" ") +
           QLocale().toString(moment.time(), QStringLiteral("HH:mm:ss"));
}

// The least widths of the two count columns: makeFilesList creates the columns with them, and
// fitCountColumns widens from them and comes back to them when the counts are small again.
constexpr int additionsColumnWidth = 75;
constexpr int deletionsColumnWidth = 65;

// Plain text is set because a QLabel otherwise guesses the format, and a commit message or name
// holding something like "<b>" would be drawn as markup rather than as written.
QLabel* selectableLabel(QLabel* label, const QFont& font) {
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFont(font);
    return label;
}

QLabel* selectableLabel(QWidget* parent, const QFont& font) {
    return selectableLabel(new QLabel(parent), font);
}

// A selectable text that wraps lays itself out on every question of its height: the subject,
// the references and the body are asked on every show or hide in the pane.
QLabel* wrappedSelectableLabel(QWidget* parent, const QFont& font) {
    QLabel* label = selectableLabel(new MeasuredLabel(parent), font);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// The store is kept by reference and has to outlive the view. The closing reload puts the pane in
// step with whatever the store already holds, since the signal reports only later changes; if a
// commit is loaded by then, the loaded page is made right here.
CommitDetailView::CommitDetailView(store::RepositoryStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = new QStackedWidget(this);
    layout->addWidget(m_content);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    m_loading = new HistoryPlaceholder(LocalizedText::historyLoadingCommit(), m_content);
    m_failed = new HistoryPlaceholder(
        QStringLiteral("exclamationmark.triangle"), LocalizedText::historyDetailLoadFailed(),
        [this] { m_store.retryCommitDetail(); }, m_content);
    m_noCommit = new HistoryPlaceholder(QStringLiteral("clock.arrow.circlepath"),
                                        LocalizedText::historySelectCommit(), {}, m_content);
    m_noCommit->setDescription(LocalizedText::historySelectCommitDescription());

    // The loaded page, with its files list and its diff view, is most of the pane's making: it
    // is made when a commit is shown or a caller asks for its parts, not with the History page
    // while the first rows are on their way.
    for (QWidget* page : std::initializer_list<QWidget*>{m_loading, m_failed, m_noCommit}) {
        m_content->addWidget(page);
    }
    connect(&m_store, &store::RepositoryStore::changed, this,
            [this](StoreProperty property) { storeChanged(property); });
    reload();
}

// Makes the widgets once and fills in none of the commit's values, so a caller has to see to it
// that a reload follows: reload itself carries on into the fill, and withLoadedPage calls it. A
// second call does nothing.
void CommitDetailView::makeLoadedPage() {
    if (m_loaded) {
        return;
    }
    m_loaded = new QSplitter(Qt::Vertical, m_content);
    // Neither the metadata and files half nor the diff half can be dragged shut; each keeps at
    // least its minimum height.
    m_loaded->setChildrenCollapsible(false);
    auto* top = new QWidget(m_loaded);
    top->setMinimumHeight(230);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);

    auto* scroll = new QScrollArea(top);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the top half at least 230 pixels high and the metadata at most 170, at least 60 pixels
    // remain for the divider, the heading and the files list.
    scroll->setMaximumHeight(170);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* block = new QWidget(scroll);
    auto* blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(16, 16, 16, 16);
    blockLayout->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    QFont subjectFont = textFont(TextStyle::title, font());
    subjectFont.setPixelSize(15);
    m_subject = wrappedSelectableLabel(block, subjectFont);
    titleRow->addWidget(m_subject, 1);
    m_browse = new QPushButton(platform::symbolIcon(QStringLiteral("folder")),
                               LocalizedText::forAction(LocalizedText::commitTreeBrowse()), block);
    m_browse->setObjectName(QStringLiteral("browseCommitFiles"));
    // The commit is looked up at the click, not when the button is made, because this page
    // outlives the commit it first showed. The check covers a click while the store has no detail.
    connect(m_browse, &QPushButton::clicked, this, [this] {
        if (m_store.commitDetail()) {
            openCommitTree(m_store, QString::fromStdString(m_store.commitDetail()->oid));
        }
    });
    titleRow->addWidget(m_browse, 0, Qt::AlignTop);
    m_actions = new QToolButton(block);
    m_actions->setAutoRaise(true);
    m_actions->setIcon(platform::symbolIcon(QStringLiteral("ellipsis.circle")));
    m_actions->setToolTip(LocalizedText::historyMoreActions());
    m_actions->setAccessibleName(LocalizedText::historyMoreActions());
    m_actions->setPopupMode(QToolButton::InstantPopup);
    // A QToolButton does not take ownership of its menu, so the button is given as the menu's
    // parent. The menu starts empty; reloadActions refills this same object for each commit.
    m_actions->setMenu(new QMenu(m_actions));
    titleRow->addWidget(m_actions, 0, Qt::AlignTop);
    m_copyHash = new QToolButton(block);
    m_copyHash->setAutoRaise(true);
    m_copyHash->setIcon(platform::symbolIcon(QStringLiteral("doc.on.doc")));
    m_copyHash->setToolTip(LocalizedText::historyCopyHash());
    m_copyHash->setAccessibleName(LocalizedText::historyCopyHash());
    connect(m_copyHash, &QToolButton::clicked, this, [this] {
        if (m_store.commitDetail()) {
            QGuiApplication::clipboard()->setText(
                QString::fromStdString(m_store.commitDetail()->oid));
        }
    });
    titleRow->addWidget(m_copyHash, 0, Qt::AlignTop);
    blockLayout->addLayout(titleRow);
    QFont medium = textFont(TextStyle::small, font());
    medium.setWeight(QFont::Medium);
    m_decorations = wrappedSelectableLabel(block, medium);
    QPalette blue = m_decorations->palette();
    blue.setColor(QPalette::WindowText, systemBlue());
    m_decorations->setPalette(blue);
    blockLayout->addWidget(m_decorations);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(pointSize(TextStyle::small));
    m_oid = selectableLabel(block, mono);
    m_oid->setForegroundRole(QPalette::PlaceholderText);
    blockLayout->addWidget(m_oid);
    blockLayout->addSpacing(10);
    blockLayout->addWidget(divider(block));
    blockLayout->addSpacing(10);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(7);
    const QFont caption = textFont(TextStyle::small, font());
    const QString labels[] = {LocalizedText::historyAuthor(), LocalizedText::historyAuthored(),
                              LocalizedText::historyCommitter(), LocalizedText::historyCommitted(),
                              LocalizedText::historyParents()};
    // Addresses of the members, so that one loop can make each caption and store its value label.
    // The order has to match the captions above, and the count the loop's 5: row 0 pairs the
    // author caption with m_author, row 4 the parents caption with m_parents.
    QLabel** values[] = {&m_author, &m_authored, &m_committer, &m_committed, &m_parents};
    for (int row = 0; row < 5; ++row) {
        auto* label = new QLabel(labels[row], block);
        label->setTextFormat(Qt::PlainText);
        label->setFont(caption);
        label->setForegroundRole(QPalette::PlaceholderText);
        label->setFixedWidth(72);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, row, 0);
        *values[row] = selectableLabel(block, caption);
        grid->addWidget(*values[row], row, 1);
    }
    grid->setColumnStretch(1, 1);
    blockLayout->addLayout(grid);
    m_bodyDivider = divider(block);
    blockLayout->addSpacing(10);
    blockLayout->addWidget(m_bodyDivider);
    QFont bodyFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    bodyFont.setPixelSize(pointSize(TextStyle::body));
    // The whole body, as tall as the metadata area at most; a longer one scrolls in itself.
    m_body = new CommitMessageView(block);
    m_body->setFont(bodyFont);
    m_body->setTallest(scroll->maximumHeight());
    blockLayout->addWidget(m_body);
    blockLayout->addStretch(1);
    scroll->setWidget(block);
    topLayout->addWidget(scroll);
    topLayout->addWidget(divider(top));
    m_heading = new QLabel(top);
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setFont(textFont(TextStyle::headline, font()));
    m_heading->setContentsMargins(16, 8, 16, 8);
    topLayout->addWidget(m_heading);
    // Built with its columns: the list makes its columns once.
    m_files = new NativeListTableView(makeFilesList(), top);
    topLayout->addWidget(m_files, 1);
    m_diff = new CommitFileDiffView(m_store, m_loaded);
    m_diff->setMinimumHeight(180);
    m_loaded->addWidget(top);
    m_loaded->addWidget(m_diff);
    m_loaded->setSizes({340, 400});
    // The stack already has pages, so adding this one does not bring it to the front; reload
    // chooses the page to show.
    m_content->addWidget(m_loaded);
}

// Makes the page on demand for the const accessors, hence the cast. The reload fills it from the
// store without forcing it on screen: while a commit is loading, the loading page stays current
// and the metadata labels exist but are still empty. It does not recurse, as reload calls
// makeLoadedPage directly.
CommitDetailView* CommitDetailView::withLoadedPage() const {
    auto* self = const_cast<CommitDetailView*>(this);
    if (!m_loaded) {
        self->makeLoadedPage();
        self->reload();
    }
    return self;
}

QWidget* CommitDetailView::loadingState() const {
    return m_loading;
}
QWidget* CommitDetailView::failedState() const {
    return m_failed;
}
QWidget* CommitDetailView::noCommitState() const {
    return m_noCommit;
}
QWidget* CommitDetailView::loadedState() const {
    return withLoadedPage()->m_loaded;
}

QMenu* CommitDetailView::actionsMenu() const {
    return withLoadedPage()->m_actions->menu();
}

// The first group can change which page is shown, so it takes the full reload. The other two touch
// only a part of the loaded page and are skipped while that page does not exist: the next full
// reload that makes it reads the same values from the store.
void CommitDetailView::storeChanged(StoreProperty property) {
    switch (property) {
        case StoreProperty::isLoadingCommitDetail:
        case StoreProperty::commitDetailError:
        case StoreProperty::commitDetail:
            reload();
            break;
        case StoreProperty::selectedCommitFilePath:
        case StoreProperty::repositoryInfo:
            if (m_loaded) {
                reloadFiles();
            }
            break;
        case StoreProperty::historyCommits:
        case StoreProperty::isMutating:
        case StoreProperty::operationState:
            if (m_loaded) {
                reloadActions();
            }
            break;
        default:
            break;
    }
}

// The menu actions need the row of the history list, not the detail. A commit whose row is not
// among the loaded ones has no summary, and reloadActions then hides the button.
std::optional<bindings::CommitSummary> CommitDetailView::summary() const {
    if (!m_store.commitDetail()) {
        return std::nullopt;
    }
    const std::optional<std::size_t> row = m_store.loadedHistoryRowOf(m_store.commitDetail()->oid);
    return row ? std::optional(m_store.historyCommits()[*row]) : std::nullopt;
}

// Picks the page in order of precedence: loading hides an earlier error or commit, and an error
// hides a commit. With none of these, state keeps its starting value m_loaded, which is null when
// the page has not been made yet; that null is the sign to make it.
void CommitDetailView::reload() {
    QWidget* state = m_loaded;
    if (m_store.isLoadingCommitDetail()) {
        state = m_loading;
    } else if (m_store.commitDetailError()) {
        m_failed->setDescription(*m_store.commitDetailError());
        state = m_failed;
    } else if (!m_store.commitDetail()) {
        state = m_noCommit;
    }
    if (!state) {
        makeLoadedPage();
        state = m_loaded;
    }
    m_content->setCurrentWidget(state);
    // Everything below reaches into widgets of the loaded page, which do not exist while only
    // placeholders have been shown.
    if (!m_loaded) {
        return;
    }
    // reloadMetadata dereferences the commit detail, and only this state guarantees that there is
    // one. The files and actions are reloaded in the other states too: the list then gets no rows,
    // so those of an earlier commit do not linger.
    if (state == m_loaded) {
        reloadMetadata();
    }
    reloadFiles();
    reloadActions();
}

// Needs a commit detail in the store and the loaded page made; reload checks both before calling.
void CommitDetailView::reloadMetadata() {
    const bindings::CommitDetail& detail = *m_store.commitDetail();
    ShownCommitMessage message = shownCommitMessage(detail.message);
    m_subject->setText(message.subject);
    m_decorations->setText(commitDecorationLine(detail.decorations));
    m_decorations->setVisible(!detail.decorations.empty());
    m_oid->setText(QString::fromStdString(detail.oid));
    m_author->setText(identity(detail.authorName, detail.authorEmail));
    m_authored->setText(dateText(detail.authorTime));
    m_committer->setText(identity(detail.committerName, detail.committerEmail));
    m_committed->setText(dateText(detail.committerTime));
    m_parents->setText(commitParentsLine(detail.parents));
    // Both visibility calls read the body and so have to come before showBody, which is given the
    // string by move.
    m_body->setVisible(!message.body.empty());
    m_bodyDivider->setVisible(!message.body.empty());
    m_body->showBody(std::move(message.body));
    m_heading->setText(
        LocalizedText::historyChangedFiles(static_cast<std::int64_t>(detail.files.size())));
}

void CommitDetailView::reloadFiles() {
    m_files->update(makeFilesList());
    fitCountColumns();
}

// Call it after the loaded page is made, whatever the store holds: with no detail both counts stay
// 0 and the columns take their least widths. A file without counts is taken as 0.
void CommitDetailView::fitCountColumns() {
    // A change of many lines has a count wider than its column: the column grows to show it
    // whole. Digits are as wide as each other, so the largest count is the widest text.
    std::uint64_t additions = 0;
    std::uint64_t deletions = 0;
    if (const std::optional<bindings::CommitDetail>& detail = m_store.commitDetail()) {
        for (const CommitFileChange& file : detail->files) {
            additions = std::max(additions, file.additions.value_or(0));
            deletions = std::max(deletions, file.deletions.value_or(0));
        }
    }
    const QFontMetrics metrics(nativeListTitleFont(false));
    // The 13 is the 6 pixels on each side and one to spare. A text 70 pixels wide gives 83 and
    // widens a 75 pixel column; one of 40 gives 53 and leaves it at 75.
    const auto fitted = [&](int width, const QString& text) {
        // The cell leaves 6 pixels on each side of its text.
        return std::max(width, metrics.horizontalAdvance(text) + 13);
    };
    QHeaderView& header = *m_files->table()->horizontalHeader();
    // Sections 1 and 2 are the additions and deletions columns by their place in makeFilesList; a
    // column added or moved there has to be followed here.
    header.resizeSection(
        1, fitted(additionsColumnWidth, QStringLiteral("+") + QString::number(additions)));
    header.resizeSection(
        2, fitted(deletionsColumnWidth, QStringLiteral("-") + QString::number(deletions)));
}

// Describes the whole list anew, both for making the table and for each update. Rows are given
// only when there is a detail with no loading or error, the same condition under which reload
// shows the loaded page.
NativeList<CommitFileChange> CommitDetailView::makeFilesList() {
    NativeList<CommitFileChange> list;
    const std::optional<bindings::CommitDetail>& detail = m_store.commitDetail();
    if (detail && !m_store.isLoadingCommitDetail() && !m_store.commitDetailError()) {
        list.rows = detail->files;
    }
    // Rows are identified by the path, not by the display path, because the selection below is
    // built from the store's selected path and the two have to match.
    list.id = [](const CommitFileChange& file) { return NativeListIdentity::of(file.path); };
    list.columns.push_back(
        {QStringLiteral("path"), QString(), 300, true, [](const CommitFileChange& file) {
             NativeListText text;
             text.title = QString::fromStdString(file.displayPath);
             text.symbol = QStringLiteral("doc");
             return text;
         }});
    list.columns.push_back({QStringLiteral("additions"), QString(), additionsColumnWidth, false,
                            [](const CommitFileChange& file) {
                                NativeListText text;
                                // A file without an additions count says that it is binary, in
                                // grey. Its deletions cell, when that count is missing as well,
                                // stays blank, so the word stands in the row once.
                                if (file.additions) {
                                    text.title =
                                        QStringLiteral("+") + QString::number(*file.additions);
                                    text.color = systemGreen();
                                } else {
                                    text.title = LocalizedText::historyBinary();
                                    text.color = QColor(0x8a, 0x8a, 0x8e);
                                }
                                return text;
                            }});
    list.columns.push_back({QStringLiteral("deletions"), QString(), deletionsColumnWidth, false,
                            [](const CommitFileChange& file) {
                                NativeListText text;
                                if (file.deletions) {
                                    text.title =
                                        QStringLiteral("-") + QString::number(*file.deletions);
                                    text.color = systemRed();
                                }
                                return text;
                            }});
    const QString root = m_store.repositoryInfo()
                             ? QString::fromStdString(m_store.repositoryInfo()->rootPath)
                             : QString();
    // The repository's root and the commit's id together name where the rows come from, so the
    // same path in two commits belongs to two different sources.
    list.source = NativeListIdentity::of(
        QStringList{root, detail ? QString::fromStdString(detail->oid) : QString()});
    if (m_store.selectedCommitFilePath()) {
        list.selectedID = NativeListIdentity::of(*m_store.selectedCommitFilePath());
    }
    list.rowHeight = 30;
    list.accessibilityID = QStringLiteral("history.changedFiles");
    // Only hands the choice to the store. The list is made again, with selectedID set to match,
    // when the store reports a new selectedCommitFilePath.
    list.onSelect = [this](const CommitFileChange& file) { m_store.selectCommitFile(file); };
    // Copied into the actions, so a menu opened on these rows acts on the commit they were listed
    // for, even if the store has moved on to another one by the time an entry is chosen.
    const std::string oid = detail ? detail->oid : std::string();
    list.actions = [this, oid](const CommitFileChange& file) {
        std::vector<NativeListAction> actions;
        const store::RepositoryFileActionTarget target{file.path,
                                                       QString::fromStdString(file.displayPath),
                                                       QString::fromStdString(oid), false};
        const std::pair<QString, store::RepositoryFileAction> entries[] = {
            {LocalizedText::actionOpenInFinder(), store::RepositoryFileAction::revealInFinder},
            {LocalizedText::actionCopyPath(), store::RepositoryFileAction::copyPath},
            {LocalizedText::fileInspectionHistory(), store::RepositoryFileAction::fileHistory},
            {LocalizedText::fileInspectionBlame(), store::RepositoryFileAction::blame}};
        for (const auto& [title, action] : entries) {
            // The callback runs after this function has returned, so it holds copies of the action
            // and the target, not references into the local table. The action = action form is
            // there because C++17 does not let a lambda capture a structured binding by its name.
            actions.push_back({title, true, [this, action = action, target] {
                                   m_store.openFileInspection(action, target);
                               }});
        }
        return actions;
    };
    return list;
}

// The menu is emptied before the early return, so a commit without a summary leaves no entries of
// the last one behind the hidden button. The flags are read while filling, which is why
// storeChanged calls this again when a mutation starts or ends.
void CommitDetailView::reloadActions() {
    const std::optional<bindings::CommitSummary> commit = summary();
    m_actions->setVisible(commit.has_value());
    QMenu* menu = m_actions->menu();
    menu->clear();
    if (!commit) {
        return;
    }
    fillHistoryCommitMenu(
        *menu, *commit, m_store.isMutating(), m_store.canInteractiveRebase(*commit),
        [this](store::HistoryCommitAction action, const bindings::CommitSummary& chosen) {
            m_store.performHistoryCommitAction(action, chosen);
        });
}

}  // namespace corvane::views
