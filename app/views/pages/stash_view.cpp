/*
 * Shows one stash as a header with action buttons above a page stack, where the detail page sets
 * the changed files beside the diff. The widgets are built once in the constructor, and from then
 * on the store's changed signal drives them: storeChanged maps each property to the reloads that
 * depend on it. Buttons only call the store, so a result reaches the page through that signal and
 * not through the click handler. The diff takes a longer way: reloadDetail raises a revision,
 * startDiffBuild projects the text on a worker, and the watcher's handler shows the result and
 * builds again if the revision has moved on.
 */
#include "views/pages/stash_view.h"

#include <QByteArray>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include "platform/icons.h"
#include "text/byte_count.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/code/diff_code_view.h"
#include "views/history/history_placeholder.h"
#include "views/kit/divider.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/page_controls.h"
#include "views/kit/page_header.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using store::StoreProperty;
using text::LocalizedText;

namespace {

// A bar over a pane: its title and then whatever the caller adds.
QWidget* paneBar(const QString& title, int padding, int height, QLabel** titleLabel,
                 QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setFixedHeight(height);
    // A child widget paints no background of its own without this, so the role set next would have
    // no effect.
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Window);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(padding, 0, padding, 0);
    auto* label = new QLabel(title, bar);
    // A title holding markup characters is shown as written instead of being taken for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(TextStyle::headline, label->font()));
    layout->addWidget(label);
    layout->addStretch(1);
    // The files pane asks for the label because reloadDetail rewrites its count; the diff pane
    // passes nullptr as its title stays fixed.
    if (titleLabel) {
        *titleLabel = label;
    }
    return bar;
}

// The changed files of a stash; the source tells the list to rebuild its rows.
NativeList<bindings::StashFile> fileList(std::vector<bindings::StashFile> files, QString source) {
    NativeList<bindings::StashFile> list;
    list.rows = std::move(files);
    // Rows are identified by file.path and not by the displayPath they show, so two files whose
    // shown text happens to match still count as two rows.
    list.id = [](const bindings::StashFile& file) {
        return NativeListIdentity::of(pathBytes(file.path));
    };
    NativeListColumn<bindings::StashFile> path;
    path.id = QStringLiteral("path");
    path.width = 280;
    path.flexible = true;
    path.text = [](const bindings::StashFile& file) {
        NativeListText text;
        text.title = pageText(file.displayPath);
        text.symbol = QStringLiteral("doc");
        return text;
    };
    list.columns = {path};
    list.source = NativeListIdentity::of(std::move(source));
    list.rowHeight = 30;
    list.accessibilityID = QStringLiteral("stash.changedFiles");
    return list;
}

}  // namespace

// The list's own flags matter only while there are no stashes. With three stashes and a refresh
// running, noStashes is false, the first three tests fail and the detail stays on screen; a
// refresh that fails leaves it there too.
StashView::State StashView::stateFor(const store::RepositoryStore& store) {
    const bool noStashes = store.stashes().empty();
    if (store.isLoadingStashes() && noStashes) {
        return State::listLoading;
    }
    // Tested after the loading flag, so a new attempt shows the loading page even if the error of
    // the last one is still set.
    if (noStashes && store.stashesError()) {
        return State::listFailed;
    }
    if (noStashes) {
        return State::empty;
    }
    // Loading replaces the page only when there is no detail yet. While one is published, a
    // further read, such as one for more of the diff, does not blank it.
    if (store.isLoadingStashDetail() && !store.stashDetail()) {
        return State::detailLoading;
    }
    if (store.isStashDetailLoadingCancelled() && !store.stashDetail()) {
        return State::detailCancelled;
    }
    // Comes before the test for a detail, so an error wins over a detail that is still published.
    if (store.stashDetailError()) {
        return State::detailFailed;
    }
    if (store.stashDetail()) {
        return State::detail;
    }
    return State::nothingSelected;
}

StashView::StashView(store::RepositoryStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    setObjectName(QStringLiteral("stashView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new PageHeader(QStringLiteral("archivebox"), LocalizedText::stashTitle(), this);
    m_header->titleLabel()->setAccessibleName(QStringLiteral("workspace.stashes.title"));
    // Takes turns with the refresh button: reloadHeader shows the one while a detail loads and the
    // other the rest of the time.
    m_cancelLoading =
        pageIconButton(QStringLiteral("xmark.circle"), LocalizedText::stashCancelLoading(), this);
    m_refresh =
        pageIconButton(QStringLiteral("arrow.clockwise"), LocalizedText::stashRefresh(), this);
    m_apply = new QPushButton(LocalizedText::forAction(LocalizedText::stashApply()), this);
    m_pop = new QPushButton(LocalizedText::forAction(LocalizedText::stashPop()), this);
    m_branch = new QPushButton(platform::symbolIcon(QStringLiteral("arrow.triangle.branch")),
                               LocalizedText::forAction(LocalizedText::stashBranch()), this);
    m_drop = new QPushButton(platform::symbolIcon(QStringLiteral("trash")),
                             LocalizedText::forAction(LocalizedText::stashDrop()), this);
    m_create = new QPushButton(platform::symbolIcon(QStringLiteral("plus")),
                               LocalizedText::forAction(LocalizedText::stashCreate()), this);
    for (QWidget* control : std::initializer_list<QWidget*>{m_cancelLoading, m_refresh, m_apply,
                                                            m_pop, m_branch, m_drop, m_create}) {
        m_header->addTrailingWidget(control);
    }
    layout->addWidget(m_header);
    layout->addWidget(divider(this));

    m_content = new QStackedWidget(this);
    // Shared by the refresh button and the failed list page; retry below serves both the cancelled
    // and the failed detail page.
    const auto reloadList = [this] { m_store.loadStashes(); };
    const auto retry = [this] { retryDetail(); };
    m_listLoading = new HistoryPlaceholder(LocalizedText::stashLoadingList(), m_content);
    m_listFailed = new HistoryPlaceholder(QStringLiteral("exclamationmark.triangle"),
                                          LocalizedText::stashLoadFailed(), reloadList, m_content);
    m_empty = new HistoryPlaceholder(QStringLiteral("archivebox"), LocalizedText::stashEmpty(), {},
                                     m_content);
    m_empty->setDescription(LocalizedText::stashEmptyDescription());
    auto* emptyCreate =
        new QPushButton(LocalizedText::forAction(LocalizedText::stashCreate()), m_empty);
    // emptyCreateButton finds the button by this name, so the two strings must change together.
    // reloadContent uses the result without a null check.
    emptyCreate->setObjectName(QStringLiteral("stash.emptyCreate"));
    // Below the description, above the lower stretch.
    static_cast<QVBoxLayout*>(m_empty->layout())
        ->insertWidget(m_empty->layout()->count() - 1, emptyCreate, 0, Qt::AlignCenter);
    connect(emptyCreate, &QPushButton::clicked, this, [this] { m_store.presentStashCreation(); });
    m_detailLoading = new HistoryPlaceholder(LocalizedText::stashLoadingDetail(), m_content);
    m_detailCancelled = new HistoryPlaceholder(
        QStringLiteral("xmark.circle"), LocalizedText::stashLoadingCancelled(), retry, m_content);
    m_detailCancelled->setDescription(LocalizedText::stashLoadingCancelledDescription());
    m_detailFailed = new HistoryPlaceholder(QStringLiteral("exclamationmark.triangle"),
                                            LocalizedText::stashLoadFailed(), retry, m_content);
    m_nothingSelected = new HistoryPlaceholder(QStringLiteral("archivebox"),
                                               LocalizedText::stashSelect(), {}, m_content);
    m_nothingSelected->setDescription(LocalizedText::stashSelectDescription());
    m_detail = buildDetail();
    // Each widget stateWidget can return for a state has to be in this list, because a stacked
    // widget can only switch to a page it holds. The order does not matter, as reloadContent picks
    // the page by pointer.
    for (QWidget* page : std::initializer_list<QWidget*>{
             m_listLoading, m_listFailed, m_empty, m_detailLoading, m_detailCancelled,
             m_detailFailed, m_detail, m_nothingSelected}) {
        m_content->addWidget(page);
    }
    layout->addWidget(m_content, 1);

    connect(m_refresh, &QToolButton::clicked, this, reloadList);
    connect(m_cancelLoading, &QToolButton::clicked, this,
            [this] { m_store.cancelStashDetailLoading(); });
    // Each action takes the stash as the page shows it; the store compares it with the
    // repository before it acts.
    const auto shown = [this] { return m_store.selectedStash(); };
    // The selection is read at the click, not at the time of connecting, and a click without one
    // does nothing. Apply goes to the store at once, while pop and drop first ask for a
    // confirmation.
    connect(m_apply, &QPushButton::clicked, this, [this, shown] {
        if (const auto entry = shown()) {
            m_store.applyStash(*entry);
        }
    });
    connect(m_pop, &QPushButton::clicked, this, [this, shown] {
        if (const auto entry = shown()) {
            m_store.presentStashActionConfirmation(store::StashActionConfirmation::Action::pop,
                                                   *entry);
        }
    });
    connect(m_branch, &QPushButton::clicked, this, [this, shown] {
        if (const auto entry = shown()) {
            m_store.presentStashBranchCreation(*entry);
        }
    });
    connect(m_drop, &QPushButton::clicked, this, [this, shown] {
        if (const auto entry = shown()) {
            m_store.presentStashActionConfirmation(store::StashActionConfirmation::Action::drop,
                                                   *entry);
        }
    });
    connect(m_create, &QPushButton::clicked, this, [this] { m_store.presentStashCreation(); });

    // Has to exist, with its handler connected, before the reloadDetail call at the end of the
    // constructor starts the first build. The handler runs on this widget's thread, so it may
    // touch the diff view.
    m_watcher = new QFutureWatcher<std::shared_ptr<const store::DiffCodeProjection>>(this);
    connect(m_watcher, &QFutureWatcherBase::finished, this, [this] {
        // Cleared first, since startDiffBuild returns without doing anything while it is set.
        m_building = false;
        m_diff->setProjection(m_watcher->result(), true, true);
        m_shownRevision = m_buildingRevision;
        // Details that arrived during the build are caught up with in one step. If revision 4 was
        // being built while 5 and 6 came in, 4 is shown, differs from 6, and the next build is for
        // 6; 5 is never projected.
        if (m_shownRevision != m_detailRevision) {
            startDiffBuild();
        }
    });
    connect(&m_store, &store::RepositoryStore::changed, this,
            [this](StoreProperty property) { storeChanged(property); });
    // The signal reports only later changes, so what the store already holds is read here once.
    // All widgets and the watcher must exist by now.
    reloadHeader();
    reloadContent();
    reloadDetail();
}

// Builds the detail page without data; reloadDetail fills it. It must run after m_content is
// created, which becomes the parent, and the constructor adds the returned page to the stack.
QWidget* StashView::buildDetail() {
    auto* detail = new QWidget(m_content);
    auto* layout = new QVBoxLayout(detail);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, detail);
    // Without this a pane could be dragged shut in spite of its minimum width.
    m_splitter->setChildrenCollapsible(false);
    layout->addWidget(m_splitter);

    auto* filesPane = new QWidget(m_splitter);
    filesPane->setMinimumWidth(220);
    filesPane->setMaximumWidth(360);
    auto* filesLayout = new QVBoxLayout(filesPane);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    filesLayout->setSpacing(0);
    filesLayout->addWidget(paneBar(QString(), 10, 34, &m_filesTitle, filesPane));
    filesLayout->addWidget(divider(filesPane));
    m_files = new NativeListTableView(fileList({}, QString()), filesPane);
    filesLayout->addWidget(m_files, 1);

    auto* diffPane = new QWidget(m_splitter);
    diffPane->setMinimumWidth(500);
    auto* diffLayout = new QVBoxLayout(diffPane);
    diffLayout->setContentsMargins(0, 0, 0, 0);
    diffLayout->setSpacing(0);
    diffLayout->addWidget(paneBar(LocalizedText::stashDiff(), 12, 34, nullptr, diffPane));
    diffLayout->addWidget(divider(diffPane));
    // Holds the diff and the placeholder for a diff without text; reloadDetail chooses between
    // them.
    m_diffArea = new QStackedWidget(diffPane);
    m_diff = new DiffCodeView(true, m_diffArea);
    m_diff->setObjectName(QStringLiteral("stash.diff"));
    auto* noText = new HistoryPlaceholder(QStringLiteral("doc"), LocalizedText::diffNoTextTitle(),
                                          {}, m_diffArea);
    noText->setDescription(LocalizedText::diffNoTextDescription());
    m_noText = noText;
    m_diffArea->addWidget(m_diff);
    m_diffArea->addWidget(m_noText);
    diffLayout->addWidget(m_diffArea, 1);

    // The divider is part of this widget, so hiding it removes the line together with the footer.
    m_truncation = new QWidget(diffPane);
    auto* truncationColumn = new QVBoxLayout(m_truncation);
    truncationColumn->setContentsMargins(0, 0, 0, 0);
    truncationColumn->setSpacing(0);
    truncationColumn->addWidget(divider(m_truncation));
    auto* footer = new QWidget(m_truncation);
    footer->setFixedHeight(32);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(10, 0, 10, 0);
    footerLayout->setSpacing(8);
    auto* warning = new QLabel(footer);
    warning->setPixmap(
        tintedPixmap(platform::symbolIcon(QStringLiteral("exclamationmark.triangle")),
                     QSize(14, 14), devicePixelRatioF(), colorFor(ColorRole::orange, palette())));
    footerLayout->addWidget(warning);
    m_truncationText = captionLabel(QString(), footer);
    // The footer has a fixed height of 32, which leaves no room for a second line.
    m_truncationText->setWordWrap(false);
    m_truncationText->setForegroundRole(QPalette::PlaceholderText);
    footerLayout->addWidget(m_truncationText);
    footerLayout->addStretch(1);
    m_loadMore =
        new QPushButton(LocalizedText::forAction(LocalizedText::historyLoadMore()), footer);
    m_loadMore->setFlat(true);
    connect(m_loadMore, &QPushButton::clicked, this, [this] { m_store.loadMoreStashDiff(); });
    footerLayout->addWidget(m_loadMore);
    m_maximumReached = captionLabel(LocalizedText::diffMaximumReached(), footer);
    m_maximumReached->setWordWrap(false);
    m_maximumReached->setForegroundRole(QPalette::PlaceholderText);
    footerLayout->addWidget(m_maximumReached);
    truncationColumn->addWidget(footer);
    diffLayout->addWidget(m_truncation);

    m_splitter->addWidget(filesPane);
    m_splitter->addWidget(diffPane);
    // Index 1 is the diff pane: it takes the extra width when the window grows, while the file
    // list keeps its own.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({280, 720});
    return detail;
}

QPushButton* StashView::emptyCreateButton() const {
    return m_empty->findChild<QPushButton*>(QStringLiteral("stash.emptyCreate"));
}

QWidget* StashView::stateWidget(State state) const {
    // There is no default case, so a compiler can warn when a new state is left out. The return
    // after the switch is reached only by a value outside the enum.
    switch (state) {
        case State::listLoading:
            return m_listLoading;
        case State::listFailed:
            return m_listFailed;
        case State::empty:
            return m_empty;
        case State::detailLoading:
            return m_detailLoading;
        case State::detailCancelled:
            return m_detailCancelled;
        case State::detailFailed:
            return m_detailFailed;
        case State::detail:
            return m_detail;
        case State::nothingSelected:
            return m_nothingSelected;
    }
    return nullptr;
}

// After construction the detail is at revision 1, the shown one at 0 and a build is running, so
// this is false. It turns true once that build ends, provided no newer detail came in meanwhile.
bool StashView::isShowingCurrentDiff() const {
    return !m_building && m_shownRevision == m_detailRevision;
}

// reloadDetail is the costly one, as each call projects the diff again, so it runs only for
// properties it reads its content from.
void StashView::storeChanged(StoreProperty property) {
    switch (property) {
        case StoreProperty::stashes:
        case StoreProperty::selectedStashReference:
            reloadHeader();
            reloadContent();
            reloadDetail();
            break;
        case StoreProperty::stashDetail:
        // The root path is part of the file list's source, so a change of repository has to reach
        // reloadDetail as well.
        case StoreProperty::repositoryInfo:
            reloadContent();
            reloadDetail();
            break;
        case StoreProperty::isLoadingStashes:
        case StoreProperty::stashesError:
        case StoreProperty::stashDetailError:
        case StoreProperty::isStashDetailLoadingCancelled:
            reloadContent();
            break;
        case StoreProperty::isLoadingStashDetail:
            reloadHeader();
            reloadContent();
            break;
        case StoreProperty::isMutating:
        // The snapshot decides whether the create button on the empty page is enabled.
        case StoreProperty::snapshot:
            reloadHeader();
            reloadContent();
            break;
        case StoreProperty::diffWrapsLines:
            // Set straight on the view; wrapping does not alter the projection, so no build is
            // needed.
            m_diff->setWrapsLines(m_store.diffWrapsLines());
            break;
        default:
            break;
    }
}

void StashView::reloadHeader() {
    const std::optional<bindings::StashEntry> selected = m_store.selectedStash();
    // Only the first line of the message is used. Reference "stash@{1}" with a message of "Fix
    // parser" and further lines gives "stash@{1}  Fix parser".
    m_header->setSubtitle(
        selected ? text::visibleName(pageText(selected->reference) + QStringLiteral("  ") +
                                     pageText(selected->message).section(u'\n', 0, 0))
                 : QString());
    const bool loading = m_store.isLoadingStashDetail();
    m_cancelLoading->setVisible(loading);
    m_refresh->setVisible(!loading);
    const bool mutating = m_store.isMutating();
    // These four need a stash and vanish without one; a running change only disables them. Create
    // needs no selection and therefore stays visible.
    for (QPushButton* button : {m_apply, m_pop, m_branch, m_drop}) {
        button->setVisible(selected.has_value());
        button->setEnabled(!mutating);
    }
    m_create->setEnabled(!mutating);
}

void StashView::reloadContent() {
    m_state = stateFor(m_store);
    // Both error texts are set whatever the state, so a page never appears with the message of an
    // earlier failure. No error gives an empty text.
    m_listFailed->setDescription(m_store.stashesError().value_or(QString()));
    m_detailFailed->setDescription(m_store.stashDetailError().value_or(QString()));
    // Offered with anything to stash; the store itself refuses while a change runs.
    const auto& snapshot = m_store.snapshot();
    emptyCreateButton()->setEnabled(snapshot && !snapshot->files.empty());
    m_content->setCurrentWidget(stateWidget(m_state));
}

void StashView::reloadDetail() {
    const std::optional<bindings::StashDetail>& detail = m_store.stashDetail();
    // The reference below needs an object that outlives the expression. With two lvalues of the
    // same type the conditional binds to either one without copying the files.
    static const std::vector<bindings::StashFile> none;
    const std::vector<bindings::StashFile>& files = detail ? detail->files : none;
    m_filesTitle->setText(
        LocalizedText::historyChangedFiles(static_cast<std::int64_t>(files.size())));
    const std::optional<bindings::StashEntry> selected = m_store.selectedStash();
    const QString root =
        m_store.repositoryInfo() ? pageText(m_store.repositoryInfo()->rootPath) : QString();
    // Another stash or repository rebuilds the rows even where the paths are the same.
    m_files->update(
        fileList(files, root + u'\n' + (selected ? pageText(selected->oid) : QString())));

    const bool hasText = detail && !detail->diff.text.empty();
    // The placeholder is for a detail whose diff is empty. With no detail at all the diff view
    // stays, and the build below empties it.
    m_diffArea->setCurrentWidget(hasText || !detail ? static_cast<QWidget*>(m_diff) : m_noText);
    // Must be raised before startDiffBuild, which records it for the new build. If one is already
    // running, the raised number is what makes its handler start another.
    ++m_detailRevision;
    startDiffBuild();
    const bool truncated = detail && detail->diff.isTruncated;
    m_truncation->setVisible(truncated);
    if (truncated) {
        m_truncationText->setText(
            LocalizedText::diffTruncated(text::byteCountText(detail->diff.loadedBytes)));
        // Exactly one of the two is visible: the button below the maximum, the label once the
        // limit has reached it.
        const bool more = m_store.stashDiffByteLimit() < store::RepositoryStore::maximumDiffBytes;
        m_loadMore->setVisible(more);
        m_maximumReached->setVisible(!more);
    }
}

void StashView::startDiffBuild() {
    if (m_building) {
        return;  // the build in flight starts the next one when it ends
    }
    m_building = true;
    m_buildingRevision = m_detailRevision;
    // Without a detail this stays an empty document and is projected like any other, which clears
    // the previous diff by the same route.
    bindings::DiffDocument document;
    if (const std::optional<bindings::StashDetail>& detail = m_store.stashDetail()) {
        document = detail->diff;
    }
    // A stash's diff may hold a million lines: its projection is made off the main thread.
    m_watcher->setFuture(QtConcurrent::run([document = std::move(document)] {
        return std::make_shared<const store::DiffCodeProjection>(
            store::DiffCodeProjection::fromDocument(document));
    }));
}

void StashView::retryDetail() {
    // The selection is passed on as the optional it is, without the check for an empty one that
    // the buttons make.
    m_store.loadStashDetail(m_store.selectedStash(), true);
}

}  // namespace corvane::views
