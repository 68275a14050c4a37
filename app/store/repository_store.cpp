/*
 * Drives one repository tab: it opens a repository, reads its status, keeps the change rows and
 * the selection in step with the newest snapshot, and winds everything down again in shutdown.
 * State is published through assign calls, whose follow-on effects sit in didChange; callers count
 * on those having run when the assign returns, as runOpenRepository does with m_repositoryRoot.
 * Work that waits is a coroutine that notes a generation number or cancellation token before the
 * wait and compares it afterwards, so raising a counter is how an older result gets dropped. A
 * refresh travels from requestRefresh through runRefresh and applyRefreshResult to settleRefresh,
 * and what could not start meanwhile is kept as pending and replayed. Changes of the repository
 * are bracketed by beginMutation and finishMutation, which must be given the generation the former
 * returned.
 */
#include "store/repository_store.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>

#include "client/thread_hand_off.h"
#include "monitor/repository_activity_monitor.h"
#include "monitor/repository_change_monitor.h"
#include "platform/allocator.h"
#include "platform/file_manager.h"
#include "settings/background_synced_settings.h"
#include "store/repository_path.h"
#include "store/store_environment.h"
#include "store/store_notifications.h"
#include "store/store_text.h"
#include "store/text_search.h"
#include "store/typed_secret.h"

namespace corvane::store {

using client::CancellationToken;
using text::LocalizedText;

bindings::DiffDocument emptyDiffDocument() {
    return bindings::DiffDocument{};
}

// The braces value-initialise the rest of the query, so the search field is the one member set by
// name here.
bindings::HistoryQuery unfilteredHistoryQuery() {
    bindings::HistoryQuery query{};
    query.field = bindings::HistorySearchField::all;
    return query;
}

// Whatever a default StoreEnvironment leaves unset falls back in the constructor below: the
// standard settings, the system clock, and the folder of the settings file for the library.
RepositoryStore::RepositoryStore(client::GitClient::Options clientOptions, QObject* parent)
    : RepositoryStore(std::move(clientOptions), StoreEnvironment{}, parent) {}

// The initialiser of m_library reads m_preferences, and members are initialised in the order the
// class declares them, not the order written here. m_preferences therefore has to stay declared
// ahead of m_library.
RepositoryStore::RepositoryStore(client::GitClient::Options clientOptions,
                                 StoreEnvironment environment, QObject* parent)
    : QObject(parent),
      m_preferences(environment.preferences ? environment.preferences
                                            : &settings::BackgroundSyncedSettings::standard()),
      m_clock(environment.clock ? environment.clock : StoreClock::system()),
      m_library(environment.documentFolder ? *environment.documentFolder
                                           : QFileInfo(m_preferences->fileName()).absolutePath()) {
    // The date filters start out as the past month. Qt moves a day that the shorter month lacks to
    // that month's last day, so 31 March gives 28 or 29 February; should the result be invalid,
    // both ends of the range are now.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime monthBefore = now.addMonths(-1);
    m_historySinceDate = monthBefore.isValid() ? monthBefore : now;
    m_historyUntilDate = now;

    const QString git = resolveGitExecutablePreference(*m_preferences);
    // A git named by the caller wins over the preference, which only fills the gap.
    if (!clientOptions.gitExecutable) {
        clientOptions.gitExecutable = git.toStdString();
    }
    // Read before clientOptions is moved into the client below. applyGitExecutablePreference later
    // compares against this text to tell whether a preference change concerns this tab at all.
    m_gitExecutable = QString::fromStdString(*clientOptions.gitExecutable);
    if (!isScreenshotMode()) {
        m_recentRepositoryPaths = recentRepositoryPathsPreference(*m_preferences);
    }
    // As a child of the store the client is deleted in the QObject base destructor, after the body
    // of the store's own destructor, so shutdown can still call it from there.
    m_client = new client::GitClient(std::move(clientOptions), this);
    m_changeMonitorFactory = monitor::inotifyChangeMonitorFactory();
    readPreferences();

    // The handler holds the client and the page cache, never the store.
    QPointer<client::GitClient> pressuredClient(m_client);
    // The handler's shared copy keeps the page cache alive for as long as the handler exists. The
    // client is only watched through a QPointer, which turns null when the client is deleted, so
    // it alone needs a check before use.
    std::shared_ptr<client::HistoryPageCache> pages = m_historyPageCache;
    m_memoryPressureMonitor = new MemoryPressureMonitor(
        environment.memoryPressureSource, environment.memoryPressureInterval,
        [pressuredClient, pages](MemoryPressureMonitor::Level) {
            if (pressuredClient) {
                pressuredClient->cache().removeAll();
            }
            pages->removeAll();
            // What the caches held, and whatever else was freed since, is in the heap still.
            platform::handBackFreeMemory();
        },
        this);
    // The monitor asks this function for the live flag. didChange prompts the same monitor
    // whenever isMutating changes, so that work waiting for idleness gets its chance.
    monitor::RepositoryActivityMonitor::shared().registerWork(this,
                                                              [this] { return isMutating(); });
    if (!isScreenshotMode()) {
        reloadRepositoryLibrary();
    }
    // Every tab follows a git chosen in another one, and the recents and summaries another one
    // changed.
    connect(&StoreNotifications::shared(), &StoreNotifications::gitExecutableDidChange, this,
            &RepositoryStore::applyGitExecutablePreference);
    connect(&StoreNotifications::shared(), &StoreNotifications::recentRepositoriesDidChange, this,
            &RepositoryStore::reloadRecentRepositories);
    // The store hears its own signal too. updateLibraryStatusSummary saves a new summary without
    // touching m_repositoryLibrary; this reload is what brings it into the tab that wrote it.
    connect(&StoreNotifications::shared(), &StoreNotifications::repositorySummaryDidChange, this,
            &RepositoryStore::reloadRepositoryLibrary);
}

// shutdown comes first, so that tasks are cancelled and the watch is stopped before the lists they
// work with are moved away.
RepositoryStore::~RepositoryStore() {
    shutdown();
    // A closing tab's rows and lists end on a worker: freeing a hundred thousand changes, or
    // tens of thousands of references, is a stall of its own.
    releaseOffMainThread(std::move(m_cachedChangeItems));
    releaseOffMainThread(std::exchange(m_spareChangeLists, {}));
    if (m_cachedVisibleChangeItems) {
        releaseOffMainThread(std::move(*m_cachedVisibleChangeItems));
    }
    if (m_incomingChangeItems) {
        releaseOffMainThread(std::move(*m_incomingChangeItems));
    }
    // The wait for the unfinished future happens inside the pool's task, so the destructor does
    // not block on it. Emptying the copy afterwards drops the finished lists on that same worker
    // thread.
    if (m_preparedChangeLists.isValid()) {
        // Lists still being prepared end with their making, on the worker.
        client::startOn(client::backgroundPool(),
                        [prepared = std::exchange(m_preparedChangeLists, {})]() mutable {
                            prepared.waitForFinished();
                            prepared = {};
                        });
    }
    // Gathers what is left into one object, so that a single worker task lets go of all of it.
    // Rows share the snapshot, so this drops the store's reference and frees the snapshot only if
    // it was the last.
    struct Lists {
        std::shared_ptr<const bindings::StatusSnapshot> snapshot;
        HistoryCommitList history;
        SharedList<bindings::BranchInfo> branches;
        SharedList<bindings::TagInfo> tags;
        SharedList<bindings::RemoteBranchInfo> remoteBranches;
        SharedDiffDocument diff;
    };
    client::startOn(client::backgroundPool(),
                    [lists = std::make_shared<Lists>(Lists{
                         std::move(m_snapshot), std::move(m_historyCommits),
                         std::move(m_localBranches), std::move(m_tags), std::move(m_remoteBranches),
                         std::move(m_diffDocument)})]() mutable { lists.reset(); });
}

// Writes the members directly instead of through the assign calls, so no change effects run during
// construction. A missing or unknown stored text reads as the plain choice: anything but "tree" is
// the flat list, anything but "sideBySide" the unified diff.
void RepositoryStore::readPreferences() {
    m_isAutomaticRefreshEnabled = boolPreference(*m_preferences, automaticRefreshKey, true);
    m_fileStatusDisplayMode =
        m_preferences->value(QLatin1String(fileStatusDisplayModeKey)).toString() == u"tree"
            ? FileStatusDisplayMode::tree
            : FileStatusDisplayMode::flat;
    m_diffDisplayMode =
        m_preferences->value(QLatin1String(diffDisplayModeKey)).toString() == u"sideBySide"
            ? DiffDisplayMode::sideBySide
            : DiffDisplayMode::unified;
    m_diffWrapsLines = boolPreference(*m_preferences, diffWrapsLinesKey, false);
    m_diffIgnoresWhitespace = boolPreference(*m_preferences, diffIgnoresWhitespaceKey, false);
}

bool RepositoryStore::isScreenshotMode() const {
    return store::isScreenshotMode(*m_preferences);
}

// Published properties and their change effects

void RepositoryStore::didChange(StoreProperty property, const QString* previousText) {
    // Runs when the member already holds its new value. previousText is the old value of a text
    // property; the cases for reflogSearch, branchNameInput and cloneSourceURL dereference it
    // unchecked, so whoever reports those must pass it.
    switch (property) {
        case StoreProperty::repositoryInfo:
            if (!m_repositoryInfo) {
                m_repositoryRoot.reset();
                m_repositoryRootAsNamed.clear();
            } else if (const QString root = QString::fromStdString(m_repositoryInfo->rootPath);
                       !m_repositoryRoot || root != m_repositoryRootAsNamed) {
                // The folder git names enters here; each refresh names the same one again.
                m_repositoryRoot = RepositoryPath::resolve(root);
                // Kept in git's spelling next to the resolved path. If git names /work/app and
                // that resolves to /data/app, comparing the next refresh's name with the resolved
                // text would differ each time and ask the file system again.
                m_repositoryRootAsNamed = root;
            }
            break;
        // Only clearing is handled here. openRepository sets m_openingPath itself before it
        // assigns the text, because the text alone would have to be resolved again.
        case StoreProperty::openingRepositoryPath:
            if (!m_openingRepositoryPath) {
                m_openingPath.reset();
            }
            break;
        case StoreProperty::askPassResponse:
            // Each keystroke replaces the typed secret; the text it replaced is not left behind,
            // unless it is the very text kept.
            if (previousText && previousText->constData() != m_askPassResponse.constData()) {
                // The test above compares buffers, not contents: copies of a QString share their
                // data, so a shared buffer still belongs to the current value, while equal text in
                // a buffer of its own is wiped.
                wipeTypedText(*const_cast<QString*>(previousText));
            }
            break;
        case StoreProperty::snapshot:
            // applySnapshotRows leaves the finished rows in m_incomingChangeItems just before it
            // assigns the snapshot. A snapshot assigned without them, as in
            // clearRepositoryResults, leaves the cache null, and sharedChangeItems builds the rows
            // when first asked.
            m_cachedChangeItems =
                m_incomingChangeItems
                    ? std::make_shared<ChangeLists>(std::move(*m_incomingChangeItems))
                    : nullptr;
            m_incomingChangeItems.reset();
            m_changeItemsTransition = std::exchange(m_incomingTransition, std::nullopt);
            if (m_changeItemsTransition) {
                // Written before the revision moves on, hence the added one: at revision 7 the
                // transition is marked as leading to 8, and the next statement makes the revision
                // 8. The exchange above ensures a transition serves a single snapshot.
                m_changeItemsTransition->to = m_changeItemsRevision + 1;
            }
            ++m_changeItemsRevision;
            m_cachedVisibleChangeItems.reset();
            // The old cache points into rows that have just been replaced, so it must go in every
            // case. applySnapshotRows may have found the selection among the new rows already;
            // otherwise selectedRows searches again.
            m_selectedRowsCache = std::exchange(m_snapshotSelectedRows, std::nullopt);
            break;
        case StoreProperty::presentedError:
            // Any other message shown in its place is git's, under git's title.
            if (!m_presentingNotice && m_presentedErrorTitle) {
                assignPresentedErrorTitle(std::nullopt);
            }
            break;
        // Under an active filter the selected-row pointers lead into the visible lists, so the two
        // caches have to be dropped together.
        case StoreProperty::fileStatusFilter:
        case StoreProperty::hidesUntrackedFiles:
            m_cachedVisibleChangeItems.reset();
            m_selectedRowsCache.reset();
            break;
        case StoreProperty::workspaceSection:
        case StoreProperty::historyRefFilter:
            m_historyReferenceSelectionCache.reset();
            scheduleNavigationSave();
            break;
        // The revision lets applySnapshotRows tell whether marks that a worker made for a copied
        // selection still describe the current one. Rows handed over in m_incomingSelectedRows
        // spare selectedRows its search; without them the cache is left empty.
        case StoreProperty::selectedItemIDs:
            ++m_selectionRevision;
            m_selectedRowsCache = std::exchange(m_incomingSelectedRows, std::nullopt);
            scheduleNavigationSave();
            break;
        // These properties are part of the saved navigation context and have no other effect here
        // than restarting the delayed save.
        case StoreProperty::selectedItem:
        case StoreProperty::selectedCommitOID:
        case StoreProperty::collapsedHistoryMergeOIDs:
        case StoreProperty::historySearchText:
        case StoreProperty::historySearchField:
        case StoreProperty::historyPathFilter:
        case StoreProperty::historyUsesSinceDate:
        case StoreProperty::historyUsesUntilDate:
        case StoreProperty::historySinceDate:
        case StoreProperty::historyUntilDate:
            scheduleNavigationSave();
            break;
        // No save is scheduled directly in this case or the next: normalizeHistoryFollowsRenames
        // ends by scheduling it, after it has settled the option that depends on these.
        case StoreProperty::historyAllBranches:
            m_historyReferenceSelectionCache.reset();
            normalizeHistoryFollowsRenames();
            break;
        case StoreProperty::historyPathMatch:
        case StoreProperty::historyPathIgnoresCase:
        case StoreProperty::historyFollowsRenames:
            normalizeHistoryFollowsRenames();
            break;
        case StoreProperty::localBranches:
        case StoreProperty::tags:
            noteReferenceListsMoved();
            referenceListsDidChange();
            break;
        case StoreProperty::remoteBranches:
            noteReferenceListsMoved();
            m_historyReferenceSelectionCache.reset();
            break;
        // Each of the four flags leads to the same check, which acts only once none of them is set
        // any more.
        case StoreProperty::isLoadingBranches:
        case StoreProperty::isLoadingRemotes:
        case StoreProperty::isLoadingTags:
        case StoreProperty::isLoadingStashes:
            referenceListReadsDidChange();
            break;
        case StoreProperty::isMutating:
            monitor::RepositoryActivityMonitor::shared().runIdleHandlersIfIdle();
            refreshShownCommandPalette();
            break;
        case StoreProperty::stashes:
            noteReferenceListsMoved();
            refreshShownCommandPalette();
            break;
        case StoreProperty::recentRepositoryPaths:
        case StoreProperty::worktrees:
        case StoreProperty::repositoryLibrary:
            refreshShownCommandPalette();
            break;
        case StoreProperty::diffDocument:
            diffDocumentDidChange();
            break;
        case StoreProperty::historyDiffDocument:
            adoptSharedHistoryDiffDocument();
            break;
        case StoreProperty::reflogEntries:
            filterReflogEntries();
            break;
        case StoreProperty::reflogSearch:
            if (*previousText != m_reflogSearch) {
                filterReflogEntries();
            }
            break;
        case StoreProperty::branchNameInput:
            updateBranchTrackRemote(*previousText);
            break;
        case StoreProperty::repositorySetupRequest:
            cancelCloneBranchesLoadIfUnneeded();
            break;
        case StoreProperty::cloneSourceURL:
            if (*previousText != m_cloneSourceURL) {
                scheduleCloneBranchesLoad();
            }
            break;
        default:
            break;
    }
}

void RepositoryStore::referenceListsDidChange() {
    m_historyReferenceSelectionCache.reset();
    refreshShownCommandPalette();
}

// Keeps the rule that renames are followed only for one exact, case-sensitive path on a single
// line of history. The option is switched off when a setting stops allowing it, but is not
// switched on again when the setting returns. Should the assign report back through didChange, the
// second pass finds the flag false and goes no deeper.
void RepositoryStore::normalizeHistoryFollowsRenames() {
    const bool canFollowRenames = m_historyPathMatch == bindings::HistoryPathMatch::exact &&
                                  !m_historyPathIgnoresCase && !m_historyAllBranches;
    if (m_historyFollowsRenames && !canFollowRenames) {
        assignHistoryFollowsRenames(false);
    }
    scheduleNavigationSave();
}

// Everything that counts lines or hunks of the previous document is cleared first, since an index
// kept from it would point at unrelated lines of the new one. Then the file header alone decides
// whether single lines of this diff may be written back.
void RepositoryStore::diffDocumentDidChange() {
    ++m_diffSearchRevision;
    assignSelectedDiffSources({});
    assignSelectedDiffLineIndices({});
    assignDiffSelectionBlocked(false);
    QString header;
    if (!diffDocument().hunks.empty()) {
        // Only the file header is decoded: a diff of megabytes would hold the main thread. No
        // UTF-16 unit takes more than three bytes, so that many bytes hold the whole header.
        const auto headerUnits =
            static_cast<qsizetype>(diffDocument().hunks.front().headerUtf16Offset);
        const std::string& text = diffDocument().text;
        // A header of 120 units decodes at most 360 bytes. For plain ASCII that yields 360 units,
        // of which left keeps the first 120; the cut may split a character beyond the header, but
        // that part is thrown away. A shorter document limits the count to its own size.
        const auto headerBytes =
            std::min<std::size_t>(text.size(), 3 * static_cast<std::size_t>(headerUnits));
        header =
            QString::fromUtf8(text.data(), static_cast<qsizetype>(headerBytes)).left(headerUnits);
    }
    bool plainFileMode = false;
    bool changesShape = false;
    for (const QString& line : header.split(u'\n')) {
        // Git adds the mode to the index line when the file keeps it, as in "index
        // 1a2b3c4..5d6e7f8 100644". Links and submodules carry other modes, so their lines do not
        // set the flag.
        if (line.startsWith(u"index ") &&
            (line.endsWith(u" 100644") || line.endsWith(u" 100755"))) {
            plainFileMode = true;
        }
        for (const char* prefix : {"old mode ", "new mode ", "new file mode ", "deleted file mode ",
                                   "rename from ", "rename to "}) {
            if (line.startsWith(QLatin1String(prefix))) {
                changesShape = true;
            }
        }
    }
    // Three conditions must hold: a regular file, no change of mode, name or existence, and no
    // repository filter on the document. A diff without hunks leaves the header empty, finds no
    // index line and so ends as false.
    m_diffSupportsContentLineWrites =
        plainFileMode && !changesShape && !diffDocument().repositoryFilter;
}

// The work keeps a copy of the token and looks at it after its waits. The member is emptied as
// well, so that an empty member means no current task; a second call does nothing.
void RepositoryStore::cancelTask(std::optional<CancellationToken>& task) {
    if (task) {
        task->cancel();
        task.reset();
    }
}

// Overwrites the stored token without cancelling the one before. A caller that replaces running
// work calls cancelTask first, as openRepository and scheduleNavigationSave do.
CancellationToken RepositoryStore::startTask(std::optional<CancellationToken>& task) {
    CancellationToken token;
    task = token;
    return token;
}

// Opening and closing

QCoro::Task<> RepositoryStore::prepareForLaunch() {
    if (m_isShutdown) {
        co_return;
    }
    // A QCoro task runs at once up to its first wait, so runLaunchPreparation has stored its token
    // before a second caller can get here. The token is not cleared at the end, which makes the
    // preparation happen once per store.
    if (!m_launchPreparationTask) {
        QCoro::Task<> preparing = runLaunchPreparation();
        co_await std::move(preparing);
        co_return;
    }
    if (!m_launchPrepared) {
        // A later caller waits for the run the first one started; shutting down rings too.
        QCoro::Task<> prepared = nextRing(*m_launchPreparedAlarm);
        co_await std::move(prepared);
    }
}

// Settles the SSH folder access and inspects git once per launch. When the store is already shut
// down the body is skipped, but the run still counts as prepared, so that nobody waits for it.
QCoro::Task<> RepositoryStore::runLaunchPreparation() {
    QPointer<RepositoryStore> self(this);
    const CancellationToken token = startTask(m_launchPreparationTask);
    if (!m_isShutdown && !token.isCancelled()) {
        if (isScreenshotMode()) {
            assignRecentRepositoryPaths({});
            m_authorizedSSHDirectoryURL.reset();
            assignSshDirectoryPath(std::nullopt);
            assignHasSSHDirectoryAccess(false);
        } else {
            restoreSSHDirectoryAccess();
        }
        QCoro::Task<> inspecting = inspectGitRuntime();
        co_await std::move(inspecting);
    }
    // The inspection may outlive the store; only the local pointer may be asked until it is known
    // to be set.
    if (!self) {
        co_return;
    }
    // Set before the alarm rings, so that a caller who arrives while the waiting ones are resumed
    // sees a finished preparation instead of waiting for a ring that has passed.
    m_launchPrepared = true;
    emit m_launchPreparedAlarm->rang();
}

// Starts an open and returns before it is finished. The checks come first, and only once they have
// passed is the running work cancelled and the tab marked as opening, so a refused path leaves the
// shown repository as it was.
void RepositoryStore::openRepository(const RepositoryPath& path, const std::optional<QUrl>& url) {
    if (m_isShutdown) {
        return;
    }
    // Only one open is remembered: if the user asks for two folders while git writes, the later
    // one replaces the earlier.
    if (m_isMutating) {
        // The running git write finishes first; the open follows it (see finishMutation).
        m_deferredOpen = std::make_pair(path, url);
        return;
    }
    // Has to precede the opening flag, because saveNavigationState returns without saving while
    // that is set, and has to run while m_repositoryInfo still names the repository being left.
    saveNavigationState();
    m_hasAttemptedLaunchRepositoryOpen = true;
    m_pendingOpenBookmarkSourceURL =
        url ? std::optional<QString>(url->toLocalFile()) : std::optional<QString>();
    // A folder the user chose or dropped is granted; inside a sandbox any other path must lie in
    // the home or temporary folder.
    if (!url && isSandboxed() && !isInsideHomeOrTemporaryDirectory(path.text())) {
        assignPresentedError(LocalizedText::statusRepositoryAuthorizationRequired());
        assignCanRepairGitIndex(false);
        assignCanRestartFsmonitor(false);
        assignStatusMessage(LocalizedText::statusUnableToOpenRepository());
        return;
    }
    cancelTask(m_repositoryTask);
    closeFileFinder();
    m_unopenedRepositoryPath.reset();
    const std::int64_t generation = ++m_repositoryGeneration;
    // The epoch identifies the open itself. A refresh that finds changes, or a change made by the
    // user, raises the generation but leaves the epoch alone, so work that must survive those
    // compares the epoch.
    ++m_openEpoch;
    assignIsOpening(true);
    // Held before the text is published, so that a listener of the opening path finds the resolved
    // form in place.
    m_openingPath = path;
    assignOpeningRepositoryPath(path.text());
    // The cancelled refresh carries an old generation and will return without settling, so its
    // flags are cleared here; left set, they would hold back later refreshes.
    m_isRefreshInFlight = false;
    if (m_isRefreshing) {
        assignIsRefreshing(false);
    }
    assignIsMutating(false);
    assignPresentedError(std::nullopt);
    assignStatusMessage(LocalizedText::statusOpeningRepository());
    const CancellationToken token = startTask(m_repositoryTask);
    // Runs within this call up to its first wait. Its result is not awaited: the coroutine reports
    // through the published properties.
    runOpenRepository(generation, path, token);
}

// Takes the first local folder and ignores the rest: of a dropped file, /a and /b, only /a is
// opened. The external handler may claim the folder, which also counts as accepted; false means
// that nothing dropped was a folder.
bool RepositoryStore::openDroppedRepository(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) {
        if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isDir()) {
            continue;
        }
        // The dropped folder enters here.
        const RepositoryPath path = RepositoryPath::resolve(url.toLocalFile());
        if (externalRepositoryOpenHandler && externalRepositoryOpenHandler(path, url)) {
            return true;
        }
        openRepository(path, url);
        return true;
    }
    return false;
}

// Closes the old session, opens the new one, then publishes in a fixed order: the navigation
// context, the repository, the rows and last the status text. After every wait both the store's
// existence and the generation are checked, since another open may have replaced this one; the one
// that lost returns without touching any state.
QCoro::Task<> RepositoryStore::runOpenRepository(std::int64_t generation, RepositoryPath path,
                                                 CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    // Taken before anything of the open is shown: what hears of its first status may already
    // begin another open.
    const std::uint64_t epoch = m_openEpoch;
    if (generation != m_repositoryGeneration || token.isCancelled()) {
        co_return;
    }
    // The launch's runtime check runs beside the open rather than before it: the open does not
    // depend on its answer, and the status read of a large tree is most of the wait.
    if (m_isShutdown) {
        co_return;
    }
    // Started here and awaited further down, so it runs while git opens the folder.
    QCoro::Task<> preparing = prepareForLaunch();
    // Clears what belongs to the previous repository while its session still exists, and raises
    // the counters of the loads still running, so that their late answers are not shown in the new
    // repository.
    resetRepositoryScopedState();
    // The previous repository's watch ends with its session; a failed open must not leave it
    // reporting changes of a repository no longer shown.
    stopChangeMonitor();
    m_client->closeRepository();
    // The watch begins after the first status is shown; whatever changes from here on may be
    // missing from that status, and the watch's setup reports it.
    const std::int64_t changedSince = monitor::fileClockNow();
    std::optional<client::OpenRepositoryResult> opened;
    std::exception_ptr failure;
    try {
        QCoro::Task<client::OpenRepositoryResult> opening =
            m_client->openRepository(path.text(), token);
        opened = co_await std::move(opening);
    } catch (...) {
        // Held instead of handled on the spot: the launch preparation must be awaited on either
        // path, and whether this open still counts has to be known before a failure may be shown.
        failure = std::current_exception();
    }
    co_await std::move(preparing);
    if (!self || generation != m_repositoryGeneration) {
        co_return;
    }
    if (failure) {
        // The flag goes down before applyDeferredGitExecutable is reached, which does nothing
        // while the tab counts as opening. A git chosen during the failed open is therefore still
        // taken up.
        assignIsOpening(false);
        assignOpeningRepositoryPath(std::nullopt);
        // The previous repository's session is closed already: its results must not stay on
        // screen as if they were this folder's.
        clearRepositoryResults();
        m_unopenedRepositoryPath = path;
        assignStatusMessage(LocalizedText::statusUnableToOpenRepository());
        presentError(failure);
        applyDeferredGitExecutable();
        co_return;
    }
    // The section left in this repository is the one its pages show from the start: restored
    // after them, the file page stayed in front for a turn and took the rows built in this one.
    restoreNavigationContext(QString::fromStdString(opened->info.rootPath));
    // m_isOpening is still set, so neither the restored context nor this assign schedules a
    // navigation save. didChange resolves the named folder into m_repositoryRoot here, and the
    // next statement relies on it.
    assignRepositoryInfo(opened->info);
    recordRecentRepository(m_repositoryRoot->text());
    // Moved once into the snapshot the rows share: a large tree's snapshot is a stall to copy
    // and another to free.
    auto snapshot = shareStatusSnapshot(std::move(opened->snapshot));
    // A large tree's rows are built off the main thread, with the restored selection marked;
    // the tab stays opening until they are in place. A small tree's are built in this turn:
    // across a worker's turn the window painted the page once more, its lists still empty,
    // before it painted their rows.
    std::optional<BuiltChangeLists> built;
    // Below the limit the rows are made in this turn without a wait. Above it the wait gives other
    // code a turn, which is why the generation is checked again afterwards.
    if (snapshot->files.size() < openRowsBuiltOnWorker) {
        built = changeListsBuild(snapshot).make();
    } else {
        QCoro::Task<std::optional<BuiltChangeLists>> building =
            buildChangeListsOnWorker(generation, snapshot);
        built = co_await std::move(building);
    }
    // What heard of the repository and its restored section may have begun another open.
    if (!self || generation != m_repositoryGeneration) {
        co_return;
    }
    assignIsOpening(false);
    assignOpeningRepositoryPath(std::nullopt);
    syncOperationState(opened->operationState);
    applySnapshotRows(std::move(snapshot), std::nullopt, std::move(built), std::nullopt);
    const QString summary = shownSnapshotSummaryText();
    // The open's other reads begin behind the first status's repaint. Begun in the turn that
    // applied it, their git and workers took the processors from the main thread while it still
    // drew the status and installed a large tree's rows: on two busy cores that turn was held
    // for tens of milliseconds. Their lists are loading from this turn on all the same, as when
    // their reads began in it. None of it is asked once another open or a close came.
    if (epoch == m_openEpoch) {
        // resetRepositoryScopedState clears the loading flags, and the last one cleared marks the
        // lists as read. It is undone here, so that the first lists of this repository do not
        // count as having moved.
        m_hasReadReferenceLists = false;
        assignIsLoadingBranches(true);
        assignIsLoadingWorktrees(true);
        assignIsLoadingCommitConfiguration(true);
        assignIsLoadingRemotes(true);
        assignIsLoadingTags(true);
        assignIsLoadingStashes(true);
        // Compares the epoch and not the generation: a refresh or a staging that ran before the
        // repaint raised the generation, yet the repository still needs its lists and its watch.
        auto begin = [this, epoch, changedSince, info = opened->info] {
            if (epoch != m_openEpoch) {
                return;
            }
            loadBranches();
            loadCommitConfiguration();
            loadRemotes();
            loadTags();
            loadStashes();
            startChangeMonitor(info, changedSince);
        };
        // Two gates in a row: first the repaint, then any OpenReadsHold alive at that moment. The
        // epoch is checked inside begin, hence only after both, when another open may have come in
        // between.
        client::callBehindRepaints(this, true, [this, begin = std::move(begin)]() mutable {
            afterOpenReadsHolds(std::move(begin));
        });
    }
    // An unfinished merge, rebase or the like overrides the section restored above: the conflicts
    // page comes to the front, and its message takes the place of the summary.
    if (opened->operationState) {
        assignWorkspaceSection(WorkspaceSection::conflicts);
        assignStatusMessage(
            LocalizedText::operationRequiresAttention(opened->operationState->kind));
    } else {
        assignStatusMessage(summary);
    }
    // Asks for the list of the page in front, which may have become the conflicts page just above.
    // The history has a loader of its own; the pages loadVisiblePageList does not name need
    // nothing here.
    if (m_workspaceSection == WorkspaceSection::history) {
        loadHistoryPage(true, false, false);
    } else {
        loadVisiblePageList();
    }
    applyDeferredGitExecutable();
}

// While at least one hold is alive, afterOpenReadsHolds queues its work. Holds are counted rather
// than flagged, because several may overlap.
RepositoryStore::OpenReadsHold::OpenReadsHold(RepositoryStore& store) : m_store(&store) {
    ++store.m_openReadsHolds;
}

// The order of the tests matters: without a store nothing is counted down. With two holds the
// first to end takes the count from 2 to 1 and returns; the second takes it to 0 and releases the
// queue, provided there is one. The queue is moved out first, so work queued later is not mixed
// in.
RepositoryStore::OpenReadsHold::~OpenReadsHold() {
    if (!m_store || --m_store->m_openReadsHolds > 0 || m_store->m_heldOpenReads.empty()) {
        return;
    }
    // Behind the repaint of what was awaited.
    client::callBehindRepaints(m_store, true, [held = std::exchange(m_store->m_heldOpenReads, {})] {
        for (const std::function<void()>& work : held) {
            work();
        }
    });
}

// Without a hold the work runs inside this call, so a caller must be ready for it to have happened
// already on return.
void RepositoryStore::afterOpenReadsHolds(std::function<void()> work) {
    if (m_openReadsHolds > 0) {
        m_heldOpenReads.push_back(std::move(work));
    } else {
        work();
    }
}

// The array holds shared pointers of its own, so the models live until the end of the function.
// All are stopped before the first member is cleared, so whoever hears of that change finds none
// of them still running.
void RepositoryStore::stopTabSubModels() {
    const std::shared_ptr<TabSubModel> models[] = {
        m_fileInspectionRequest ? m_fileInspectionRequest->model : nullptr, m_commitTree,
        m_revisionComparison};
    for (const std::shared_ptr<TabSubModel>& model : models) {
        if (model) {
            model->stop();
        }
    }
    if (m_fileInspectionRequest) {
        assignFileInspectionRequest(std::nullopt);
    }
    if (m_commitTree) {
        assignCommitTree(nullptr);
    }
    if (m_revisionComparison) {
        assignRevisionComparison(nullptr);
    }
}

// Brings every feature back to its empty state for runOpenRepository. Where a counter is raised,
// the matching loading flag is also cleared here, since the overtaken load drops its answer and
// cannot be relied on to do it. A new property that belongs to one repository needs its reset in
// here or in one of the functions called.
void RepositoryStore::resetRepositoryScopedState() {
    closeFileFinder();
    stopTabSubModels();
    assignSelectedItemIDs({});
    assignSelectedItem(std::nullopt);
    assignCommandLogEntries({});
    assignSelectedCommandLogID(std::nullopt);
    assignCommandLogError(std::nullopt);
    ++m_commandLogGeneration;
    m_commandLogRevision.reset();
    assignIsLoadingCommandLog(false);
    assignLocalBranches({});
    assignBranchesError(std::nullopt);
    ++m_branchesGeneration;
    assignIsLoadingBranches(false);
    assignBranchEditorRequest(std::nullopt);
    assignBranchSwitchConfirmation(std::nullopt);
    assignBranchIntegrationConfirmation(std::nullopt);
    dismissBranchDeletion();
    resetWorktreeSubmoduleLfsAndReflogState();
    resetRemotes();
    resetTags();
    resetStashes();
    assignDiscardConfirmation(std::nullopt);
    assignConflictResolutionConfirmation(std::nullopt);
    dismissFileDiscardConfirmation();
    dismissIgnoreConfirmation();
    dismissPatchDiscardConfirmation();
    assignPatchDiscardConfirmation(std::nullopt);
    dismissPatchApply();
    dismissConflictEditor();
    resetSync();
    dismissRepositorySetup();
    resetCommitOperation();
    ++m_commitConfigurationGeneration;
    assignCommitConfiguration(std::nullopt);
    assignCommitConfigurationError(std::nullopt);
    assignIsLoadingCommitConfiguration(false);
    assignIsCommitIdentityEditorPresented(false);
    assignCommitIdentityName({});
    assignCommitIdentityEmail({});
    assignIsSavingCommitIdentity(false);
    assignCommitIdentityEditorError(std::nullopt);
    assignCommitMessage({});
    assignCommitAmend(false);
    assignCommitSignOff(false);
    assignCommitSkipHooks(false);
    assignCommitPush(false);
    resetWorkingDiff();
    resetHistory();
    syncOperationState(std::nullopt);
    assignIsOperationAbortConfirmationPresented(false);
    assignExternalToolLaunchRequest(std::nullopt);
}

// The repository info goes first on purpose. Without it scheduleNavigationSave does nothing, so
// emptying the selection afterwards is not recorded as the last state of a repository.
void RepositoryStore::clearRepositoryResults() {
    assignRepositoryInfo(std::nullopt);
    assignSnapshot(nullptr);
    assignSelectedItemIDs({});
    assignSelectedItem(std::nullopt);
    syncOperationState(std::nullopt);
}

// Called before an open, by startChangeMonitor and on shutdown. The generation rises even when
// there was no watch, so a number handed out earlier cannot match a watch begun later.
void RepositoryStore::stopChangeMonitor() {
    if (m_changeMonitor) {
        m_changeMonitor->stop();
        m_changeMonitor.reset();
    }
    // The count of own work belongs to the watch that is gone.
    ++m_changeMonitorGeneration;
    m_ownGitWorkInFlight = 0;
}

// The index events of the store's own index writes (staging edits, discards, patches and ignore
// rules, each of which reads the status again) would only ask for the picture the store is
// reading already. Two such writes may overlap, so the watch hears of the end only when the last
// of them ends. The answer names the watch the work began under: a watch replaced meanwhile is
// never marked.
std::uint64_t RepositoryStore::beginOwnGitWork() {
    // Without a watch nothing is counted, but the current number is returned all the same.
    // endOwnGitWork can still be called with it: it finds either no watch or one with a higher
    // number, and returns.
    if (m_changeMonitor) {
        ++m_ownGitWorkInFlight;
        m_changeMonitor->setStatusReadActive(true);
        m_changeMonitor->setGitIndexSuppressionDeadline(std::nullopt);
    }
    return m_changeMonitorGeneration;
}

void RepositoryStore::endOwnGitWork(std::uint64_t watch) {
    // The decrement stands last, so that an end belonging to a replaced watch does not count
    // against the new one. Of two overlapping writes the first end goes from 2 to 1 and returns,
    // the second reaches 0 and goes on.
    if (!m_changeMonitor || watch != m_changeMonitorGeneration || m_ownGitWorkInFlight == 0 ||
        --m_ownGitWorkInFlight > 0) {
        return;
    }
    m_changeMonitor->setStatusReadActive(false);
    // Index events can arrive a little after the write that caused them, so suppression lasts one
    // second past the end, measured on the monitor's own clock. The next beginOwnGitWork clears
    // this deadline again.
    m_changeMonitor->setGitIndexSuppressionDeadline(m_changeMonitor->now() +
                                                    std::chrono::seconds(1));
}

void RepositoryStore::setChangeMonitorFactory(monitor::ChangeMonitorFactory factory) {
    m_changeMonitorFactory = std::move(factory);
}

// Replaces any watch already there. With no factory set the repository is simply not watched, and
// the factory may also give back no monitor, which is why the pointer is checked before the start.
void RepositoryStore::startChangeMonitor(const bindings::RepositoryInfo& info,
                                         std::int64_t changedSince) {
    stopChangeMonitor();
    if (!m_changeMonitorFactory) {
        return;
    }
    QPointer<RepositoryStore> self(this);
    m_changeMonitor =
        m_changeMonitorFactory(info, changeMonitorDebounce, [self](RepositoryRefreshScope scope) {
            if (self) {
                self->handleRepositoryChanges(scope);
            }
        });
    if (m_changeMonitor) {
        // The time was taken before the first status was read. Changes from then on are reported
        // even though the watch itself begins later, so nothing falls between the two.
        m_changeMonitor->start(changedSince);
    }
}

// May be called more than once: a tab can be shut down explicitly, and the destructor calls it
// again. The flag is set before anything is cancelled, so that an open or a change of git
// triggered by the cancelling is turned away.
void RepositoryStore::shutdown() {
    if (m_isShutdown) {
        return;
    }
    m_isShutdown = true;
    m_deferredOpen.reset();
    cancelTask(m_navigationSaveTask);
    ++m_gitRuntimeGeneration;
    if (m_launchPreparationTask) {
        m_launchPreparationTask->cancel();
    }
    // Callers waiting in prepareForLaunch would depend on a run that has just been cancelled, and
    // which does not ring if the store is gone when it resumes.
    if (!m_launchPrepared) {
        emit m_launchPreparedAlarm->rang();
    }
    cancelAllTasks();
    m_authorizedSSHDirectoryURL.reset();
    if (m_hasSSHDirectoryAccess) {
        assignHasSSHDirectoryAccess(false);
    }
    m_client->closeRepository();
}

// Raises both counters, closes the sheets whose work belongs to the session, cancels the running
// tasks and clears the flags that those tasks would otherwise have cleared themselves.
void RepositoryStore::cancelAllTasks() {
    ++m_repositoryGeneration;
    ++m_openEpoch;
    if (m_submoduleDetailsRequest) {
        if (m_submoduleDetailsRequest->details) {
            m_submoduleDetailsRequest->details->stop();
        }
        assignSubmoduleDetailsRequest(std::nullopt);
    }
    assignIsSubmoduleAddPresented(false);
    cancelTask(m_submodulesTask);
    dismissFileDiscardConfirmation();
    closeFileFinder();
    dismissIgnoreConfirmation();
    dismissPatchDiscardConfirmation();
    stopTabSubModels();
    cancelTask(m_repositoryTask);
    // These tokens are cancelled but stay in their members, unlike with cancelTask, so a set
    // member here does not mean that work is still running.
    for (auto* task :
         {&m_historyTask, &m_historyFilterTask, &m_commitDetailTask, &m_historyDiffTask,
          &m_historyImageDiffTask, &m_diffTask, &m_imageDiffTask}) {
        if (*task) {
            (*task)->cancel();
        }
    }
    dismissPatchApply();
    dismissConflictEditor();
    if (m_stashDetailTask) {
        m_stashDetailTask->cancel();
    }
    cancelTask(m_diffPipelineTail);
    for (auto* task : {&m_tagRemoteTask, &m_tagDeleteTask, &m_tagRemoteProgressTask,
                       &m_branchDeleteTask, &m_branchDeleteProgressTask, &m_syncTask,
                       &m_syncProgressTask, &m_repositorySetupTask, &m_cloneProgressTask}) {
        if (*task) {
            (*task)->cancel();
        }
    }
    cancelCloneBranchesLoad();
    for (auto* task : {&m_commitTask, &m_commitProgressTask}) {
        if (*task) {
            (*task)->cancel();
        }
    }
    clearAskPassPrompt();
    stopChangeMonitor();
    // Requests still waiting belong to the session that ends; kept, they would start a refresh at
    // the next occasion that replays them.
    m_pendingRefreshScope = RepositoryRefreshScope::none();
    m_pendingRefreshShowsProgress = false;
    m_pendingRefreshAllowsOccludedWindow = false;
    m_pendingTabHistoryReload = false;
    m_preserveHistoryOnNextReload = false;
    assignIsOpening(false);
    assignOpeningRepositoryPath(std::nullopt);
    m_isRefreshInFlight = false;
    if (m_isRefreshing) {
        assignIsRefreshing(false);
    }
    // A change still running holds the old generation, so its finishMutation returns early and
    // will not clear the flag.
    assignIsMutating(false);
}

// The two offers of repair belong to the message shown, so they go away with it.
void RepositoryStore::dismissPresentedError() {
    assignPresentedError(std::nullopt);
    assignCanRepairGitIndex(false);
    assignCanRestartFsmonitor(false);
}

// The paths are published only when they differ. The library is looked at even when they are the
// same, because it also holds summaries and navigation contexts that another tab may have changed.
void RepositoryStore::reloadRecentRepositories() {
    const QStringList paths =
        isScreenshotMode() ? QStringList() : recentRepositoryPathsPreference(*m_preferences);
    if (paths != m_recentRepositoryPaths) {
        assignRecentRepositoryPaths(paths);
    }
    if (!isScreenshotMode()) {
        reloadRepositoryLibrary();
    }
}

// The comparison keeps a notification without news from reaching the views, and from refreshing an
// open command palette through didChange.
void RepositoryStore::reloadRepositoryLibrary() {
    if (isScreenshotMode()) {
        return;
    }
    RepositoryLibrary library = m_library.loadMergingRecents(m_recentRepositoryPaths);
    if (!(library == m_repositoryLibrary)) {
        assignRepositoryLibrary(std::move(library));
    }
}

// The library is updated against the list as it was before this open, and only then is the list
// itself replaced. Other tabs are told only when one of the two really changed, so reopening the
// repository already recorded causes no round of reloads.
void RepositoryStore::recordRecentRepository(const QString& path) {
    if (isScreenshotMode()) {
        return;
    }
    const bool libraryChanged = m_library.recordOpenedRepository(path, m_recentRepositoryPaths,
                                                                 QDateTime::currentDateTimeUtc());
    const QStringList paths = recordRecentRepositoryPath(*m_preferences, path);
    const bool listChanged = paths != m_recentRepositoryPaths;
    assignRecentRepositoryPaths(paths);
    reloadRepositoryLibrary();
    if (listChanged || libraryChanged) {
        postRecentRepositoriesDidChange();
    }
}

// Tries the candidates in order and stops at the first that starts. The process is started
// detached, so it outlives the local QProcess object.
void RepositoryStore::openInTerminal() {
    if (!m_repositoryInfo) {
        return;
    }
    const std::vector<TerminalCommand> terminals = terminalCommands();
    for (const TerminalCommand& terminal : terminals) {
        QProcess process;
        process.setProgram(terminal.program);
        process.setArguments(terminal.arguments);
        // The repository is the terminal's working folder, never part of its command line.
        process.setWorkingDirectory(QString::fromStdString(m_repositoryInfo->rootPath));
        if (process.startDetached()) {
            return;
        }
    }
    // Reached only when no terminal started. With several candidates the message names the first
    // one; with one candidate or none it says that no terminal was found.
    presentNotice(LocalizedText::terminalStartFailedTitle(),
                  terminals.size() > 1
                      ? LocalizedText::terminalStartFailed(terminals.front().program)
                      : LocalizedText::terminalNotFound());
}

// A change or an open in progress goes on with the git it began with; the new path is kept until
// applyDeferredGitExecutable is called at its end. A second choice in the meantime replaces the
// first.
void RepositoryStore::applyGitExecutablePreference(const QString& path) {
    if (path == m_gitExecutable || m_isShutdown) {
        return;
    }
    if (m_isMutating || m_isOpening) {
        m_deferredGitExecutable = path;
        return;
    }
    runGitExecutableChange(path);
}

// The exchange empties the member before the path is applied, so that a path deferred once more
// from inside the call is not wiped out afterwards.
void RepositoryStore::applyDeferredGitExecutable() {
    if (m_deferredGitExecutable && !m_isMutating && !m_isOpening) {
        applyGitExecutablePreference(*std::exchange(m_deferredGitExecutable, std::nullopt));
    }
}

QCoro::Task<> RepositoryStore::runGitExecutableChange(QString path) {
    try {
        QCoro::Task<bindings::GitRuntimeInfo> changing = changeGitExecutable(path, false);
        co_await std::move(changing);
    } catch (...) {
        // A switch asked for by another window that fails here leaves this tab as it was.
    }
}

void RepositoryStore::openFileInspection(RepositoryFileAction action,
                                         const RepositoryFileActionTarget& target) {
    if (!m_repositoryInfo) {
        return;
    }
    switch (action) {
        case RepositoryFileAction::revealInFinder: {
            // The path's bytes, never its display text, name the item: a name that is not UTF-8
            // must still be found. A path that climbs out of the repository shows the repository,
            // and an item that is gone shows its nearest folder that is still there.
            const std::string& root = m_repositoryInfo->rootPath;
            // Normalising resolves the dots in the text alone, without asking the file system.
            // "src/../lib/a.c" becomes "lib/a.c", and "src/../../x" becomes "../x", whose first
            // part then gives it away as leading outside.
            const std::filesystem::path relative =
                std::filesystem::path(std::string(target.path.begin(), target.path.end()))
                    .lexically_normal();
            std::filesystem::path shown(root);
            // Appending an absolute path with the slash operator would replace the root
            // altogether, so only relative ones pass. An empty path or a single dot leaves the
            // repository folder itself.
            if (!relative.empty() && relative != "." && relative.is_relative() &&
                *relative.begin() != "..") {
                shown /= relative;
            }
            std::error_code error;
            // symlink_status does not follow a link, so a link whose target is gone still counts
            // as present. With /r/a/b.txt and the folder a both gone, the loop goes to /r/a and
            // then to /r, where the comparison with the root ends it. Any error other than a
            // missing item leaves the path as it is.
            while (shown.native() != root && std::filesystem::symlink_status(shown, error).type() ==
                                                 std::filesystem::file_type::not_found) {
                shown = shown.parent_path();
            }
            platform::revealInFileManager(shown.native());
            break;
        }
        case RepositoryFileAction::copyPath:
            QGuiApplication::clipboard()->setText(target.displayPath);
            break;
        case RepositoryFileAction::fileHistory:
        case RepositoryFileAction::blame:
            startFileInspection(action, target);
            break;
    }
}

void RepositoryStore::revealRepositoryInFinder() {
    if (!m_repositoryInfo) {
        return;
    }
    platform::revealInFileManager(m_repositoryInfo->rootPath);
}

// The refresh cycle

void RepositoryStore::requestRefresh(bool quiet, RepositoryRefreshScope scope,
                                     bool requiresVisibleWindow) {
    if (!m_repositoryInfo || m_isOpening) {
        return;
    }
    // A refresh the user asked for makes the shown diff count as outdated, even if the status
    // turns out the same. A quiet one leaves the revision alone, so an unchanged diff is not
    // loaded again.
    if (!quiet) {
        ++m_workingDiffInputRevision;
    }
    // One refresh at a time, and none while git writes or the tab is hidden. A hidden window holds
    // it back only if the caller requires a visible one.
    const bool mayStart = m_isTabVisible && (m_isWindowVisible || !requiresVisibleWindow) &&
                          !m_isMutating && !m_isRefreshInFlight;
    if (!mayStart) {
        // Requests that cannot start are merged into one: the scopes are joined, progress is shown
        // if any of them wanted it, and a hidden window is accepted if any of them accepted it.
        // replayPendingRefresh issues the sum later.
        m_pendingRefreshScope |= scope;
        m_pendingRefreshShowsProgress |= !quiet;
        m_pendingRefreshAllowsOccludedWindow |= !requiresVisibleWindow;
        return;
    }
    // The generation ties the result to the repository's state, the serial to this particular
    // refresh, since two refreshes that found nothing new share a generation.
    const RefreshTicket ticket{m_repositoryGeneration, ++m_refreshSerial};
    m_isRefreshInFlight = true;
    m_refreshAwaitsListReads = false;
    // The flag should be true only for a refresh with visible progress, and the assign is skipped
    // when it already says so.
    if (m_isRefreshing != !quiet) {
        assignIsRefreshing(!quiet);
    }
    if (!quiet) {
        assignStatusMessage(LocalizedText::statusRefreshing());
    }
    // The status read writes only a private copy of the index: an index event while it runs is
    // another program's, and the watch must hear of it.
    const CancellationToken token = startTask(m_repositoryTask);
    runRefresh(ticket, scope, quiet, token);
}

// Reads the status, shares the snapshot, has the rows built on a worker if the snapshot differs,
// and then applies the result in one turn. The snapshot is compared before the build, so that an
// unchanged repository costs no rows at all; a ticket that is out of date skips both.
QCoro::Task<> RepositoryStore::runRefresh(RefreshTicket ticket, RepositoryRefreshScope scope,
                                          bool quiet, CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    std::optional<client::RepositoryRefreshResult> result;
    std::exception_ptr failure;
    try {
        QCoro::Task<client::RepositoryRefreshResult> reading = m_client->refresh(token);
        result = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    std::optional<BuiltChangeLists> built;
    // Whether the snapshot read equals the one shown, while no other snapshot replaced that.
    std::optional<bool> sameAsShown;
    // Moved once into the snapshot the rows share.
    std::shared_ptr<const bindings::StatusSnapshot> snapshot;
    if (result) {
        snapshot = shareStatusSnapshot(std::move(result->snapshot));
    }
    if (result && isCurrentRefresh(ticket)) {
        sameAsShown = m_snapshot && *m_snapshot == *snapshot;
        if (!*sameAsShown) {
            QCoro::Task<std::optional<BuiltChangeLists>> building =
                buildChangeListsOnWorker(ticket.generation, snapshot);
            built = co_await std::move(building);
            if (!self) {
                co_return;
            }
            // Without finished rows the comparison made before the wait cannot be relied on, as
            // the snapshot shown may have been replaced meanwhile. applyRefreshResult then
            // compares again.
            if (!built) {
                sameAsShown.reset();
            }
        }
    }
    if (result) {
        applyRefreshResult(ticket, std::move(*result), std::move(snapshot), scope, quiet,
                           std::move(built), sameAsShown);
    } else {
        handleRefreshFailure(ticket, quiet, failure);
    }
}

// The order counts: the generation rises before the lists are asked for, the old head is noted
// before the rows replace it, and the refresh is settled last. All of it runs without a wait, so
// the ticket is checked only once.
void RepositoryStore::applyRefreshResult(RefreshTicket ticket,
                                         client::RepositoryRefreshResult result,
                                         std::shared_ptr<const bindings::StatusSnapshot> snapshot,
                                         RepositoryRefreshScope scope, bool quiet,
                                         std::optional<BuiltChangeLists> built,
                                         std::optional<bool> sameAsShown) {
    if (!isCurrentRefresh(ticket)) {
        return;
    }
    if (!sameAsShown) {
        sameAsShown = m_snapshot && *m_snapshot == *snapshot;
    }
    // A refresh that found the state shown leaves what the user confirms as it was. The
    // references and stashes it reads again are published only where they differ from those
    // shown, which moves their revision; a sheet that depends on them compares that as well.
    if (!*sameAsShown || result.operationState != m_operationState) {
        // From here on the ticket no longer matches m_repositoryGeneration. That does no harm to
        // this refresh: the rest runs in the same turn, and settleRefresh asks for no ticket.
        ++m_repositoryGeneration;
    }
    syncOperationState(result.operationState);
    if (scope.contains(RepositoryRefreshScope::references())) {
        loadBranches();
        loadCommitConfiguration();
        loadRemotes();
        loadTags();
        loadVisiblePageList();
    }
    if (scope.contains(RepositoryRefreshScope::stashes())) {
        loadStashes();
    }
    // A copy, made before applySnapshotRows replaces m_snapshot and moves the new one away.
    // headMoved is worked out here for the same reason, although it is used only further down.
    const std::optional<std::string> currentHead =
        m_snapshot ? m_snapshot->headOid : std::optional<std::string>();
    const bool headMoved =
        scope.contains(RepositoryRefreshScope::history()) || currentHead != snapshot->headOid;
    if (!*sameAsShown) {
        // The preferred selection is the selection itself, which the carry-over starts from.
        applySnapshotRows(std::move(snapshot), std::nullopt, std::move(built), false);
    }
    // The snapshot shown is the one read now, whether applied or found the same.
    const QString text =
        result.operationState
            ? LocalizedText::operationRequiresAttention(result.operationState->kind)
            : shownSnapshotSummaryText();
    // Comparing first spares the views a change on each quiet refresh. After a refresh with
    // progress the text still says that it is running, so it differs and is replaced.
    if (text != m_statusMessage) {
        assignStatusMessage(text);
    }
    if (headMoved) {
        invalidateHistory();
    }
    // After the rows, because they may have changed the focused file or marked the diff as
    // outdated. The force flag lets a refresh asked for by the user reload a diff whose loading
    // had been cancelled.
    reloadWorkingDiffIfNeeded(!quiet);
    // The refresh has read the repository only once its lists are read: until then what it
    // found is not all shown, and what waits for it must go on waiting.
    m_refreshAwaitsListReads = true;
    // If no list is being read the refresh ends now. Otherwise m_refreshAwaitsListReads hands the
    // ending over to referenceListReadsDidChange, which runs when the last loading flag falls.
    if (!isReadingReferenceLists()) {
        settleRefresh();
    }
}

// A quiet refresh that fails changes only the status text; the error is presented when the user
// asked. It is settled either way, so requests that waited for it get their turn.
void RepositoryStore::handleRefreshFailure(RefreshTicket ticket, bool quiet,
                                           const std::exception_ptr& error) {
    if (!isCurrentRefresh(ticket)) {
        return;
    }
    assignStatusMessage(LocalizedText::statusRefreshFailed());
    if (!quiet) {
        presentError(error);
    }
    settleRefresh();
}

void RepositoryStore::noteReferenceListsMoved() {
    // Lists published while a refresh reads are what it found moved. The first reads of a
    // repository just opened fill lists that nothing showed yet, and those that follow a change
    // made here come under a generation that is new already.
    if (m_isRefreshInFlight && m_hasReadReferenceLists) {
        ++m_referenceListsRevision;
    }
}

// Only these four lists hold a refresh open. Worktrees, submodules, the reflog and the commit
// configuration are read beside it without delaying its end.
bool RepositoryStore::isReadingReferenceLists() const {
    return m_isLoadingBranches || m_isLoadingRemotes || m_isLoadingTags || m_isLoadingStashes;
}

// Called on each change of a loading flag and passes only when all four are down. If the lists
// finish before applyRefreshResult has set m_refreshAwaitsListReads, nothing is settled here and
// that function does it itself.
void RepositoryStore::referenceListReadsDidChange() {
    if (isReadingReferenceLists()) {
        return;
    }
    m_hasReadReferenceLists = true;
    if (m_isRefreshInFlight && m_refreshAwaitsListReads) {
        settleRefresh();
    }
}

// The flag is cleared first, as a replayed request would otherwise only be put back as pending.
// The waiting reset goes before the replay: if it begins a change of the repository, the replay
// finds that running and the refresh waits for its end.
void RepositoryStore::settleRefresh() {
    m_isRefreshInFlight = false;
    m_refreshAwaitsListReads = false;
    if (m_isRefreshing) {
        assignIsRefreshing(false);
    }
    // A hard reset confirmed while the refresh read acts on what it found, before another
    // refresh begins.
    if (std::optional<HistoryOperationRequest> reset =
            std::exchange(m_hardResetAwaitingRefresh, std::nullopt)) {
        resetHardAsShown(*reset);
    }
    replayPendingRefresh();
}

// Asks for the lists of pages that are read only while they are in front. Branches, remotes, tags
// and stashes have their own loads, independent of the page.
void RepositoryStore::loadVisiblePageList() {
    switch (m_workspaceSection) {
        case WorkspaceSection::worktrees:
            loadWorktrees(false);
            break;
        case WorkspaceSection::submodules:
            loadSubmodules();
            break;
        case WorkspaceSection::lfs:
            loadLfsStatus();
            break;
        case WorkspaceSection::reflog:
            loadReflog();
            break;
        default:
            break;
    }
}

// The members are emptied before the request goes out, because requestRefresh puts the same values
// back if it still cannot start. Both flags are stored in the opposite sense of its parameters,
// hence the negations.
void RepositoryStore::replayPendingRefresh() {
    if (!m_isTabVisible || !(m_isWindowVisible || m_pendingRefreshAllowsOccludedWindow) ||
        m_pendingRefreshScope.isEmpty()) {
        return;
    }
    const RepositoryRefreshScope scope = std::exchange(m_pendingRefreshScope, {});
    const bool showsProgress = std::exchange(m_pendingRefreshShowsProgress, false);
    const bool allowsOccluded = std::exchange(m_pendingRefreshAllowsOccludedWindow, false);
    requestRefresh(!showsProgress, scope, !allowsOccluded);
}

// Two numbers decide: the revision of what the diff depends on, and the one last asked for. With
// both at 5 nothing happens, even with force; once a change makes it 6, the diff is loaded again.
// Force overrides only a loading that was cancelled.
void RepositoryStore::reloadWorkingDiffIfNeeded(bool force) {
    if (!m_isTabVisible || m_workspaceSection != WorkspaceSection::fileStatus || !m_selectedItem) {
        return;
    }
    if (m_requestedWorkingDiffInputRevision &&
        *m_requestedWorkingDiffInputRevision == m_workingDiffInputRevision) {
        return;
    }
    if (!force && m_isDiffLoadingCancelled) {
        return;
    }
    reloadWorkingDiff();
}

// A hidden tab gathers what happened and catches up here: first the pending refresh, then the
// history, then the diff. With automatic refresh switched off, only a pending request that had
// accepted a hidden window is replayed.
void RepositoryStore::setTabVisible(bool visible) {
    if (m_isTabVisible == visible) {
        return;
    }
    assignIsTabVisible(visible);
    if (!visible) {
        return;
    }
    m_preserveHistoryOnNextReload = !m_historyCommits.empty();
    if (!m_pendingRefreshScope.isEmpty() &&
        (m_isAutomaticRefreshEnabled || m_pendingRefreshAllowsOccludedWindow)) {
        replayPendingRefresh();
    }
    if (m_pendingTabHistoryReload) {
        m_pendingTabHistoryReload = false;
        invalidateHistory();
    }
    reloadWorkingDiffIfNeeded(false);
}

// The same catching up for the window, but only when the tab is the visible one; otherwise
// setTabVisible does it later.
void RepositoryStore::setWindowVisible(bool visible) {
    if (m_isWindowVisible == visible) {
        return;
    }
    assignIsWindowVisible(visible);
    if (!visible) {
        return;
    }
    if (m_isTabVisible && !m_pendingRefreshScope.isEmpty() &&
        (m_isAutomaticRefreshEnabled || m_pendingRefreshAllowsOccludedWindow)) {
        replayPendingRefresh();
    }
}

// handleRepositoryChanges only notes changes while the application is inactive. They are acted on
// here, but only with automatic refresh on, even if a pending request accepts a hidden window.
void RepositoryStore::setApplicationActive(bool active) {
    if (m_isApplicationActive == active) {
        return;
    }
    assignIsApplicationActive(active);
    if (!active) {
        return;
    }
    if (m_isTabVisible && m_isAutomaticRefreshEnabled && !m_pendingRefreshScope.isEmpty()) {
        replayPendingRefresh();
    }
}

// While it was off, changes may have gone unread, so switching it on asks for everything. A hidden
// tab notes that for later, a visible one without pending work refreshes at once, and one with
// pending work replays that if the application is active.
void RepositoryStore::setAutomaticRefreshEnabled(bool enabled) {
    if (m_isAutomaticRefreshEnabled == enabled) {
        return;
    }
    assignIsAutomaticRefreshEnabled(enabled);
    if (!enabled || !m_repositoryInfo) {
        return;
    }
    if (!m_isTabVisible) {
        m_pendingRefreshScope |= RepositoryRefreshScope::all();
        return;
    }
    if (m_pendingRefreshScope.isEmpty()) {
        requestRefresh(true, RepositoryRefreshScope::all(), true);
        return;
    }
    if (m_isApplicationActive) {
        replayPendingRefresh();
    }
}

// Picks the interval anew on each round, so a change of the application's activity takes effect
// after the sleep in progress. The local clock pointer keeps the clock alive through a sleep that
// outlasts the store. Requests from here need a visible window; without one they only add to the
// pending scope.
QCoro::Task<> RepositoryStore::runPeriodicRefresh(CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    while (self && !token.isCancelled()) {
        const auto interval =
            m_isApplicationActive ? activeRefreshInterval : inactiveRefreshInterval;
        const std::shared_ptr<StoreClock> clock = m_clock;
        QCoro::Task<> sleeping = clock->sleepUntil(clock->now() + interval, token);
        co_await std::move(sleeping);
        if (!self || token.isCancelled()) {
            co_return;
        }
        if (m_isTabVisible && m_isAutomaticRefreshEnabled) {
            requestRefresh(true, RepositoryRefreshScope::workingTree(), true);
        }
    }
}

void RepositoryStore::handleRepositoryChanges(RepositoryRefreshScope scope) {
    if (scope.isEmpty()) {
        return;
    }
    QPointer<RepositoryStore> self(this);
    // Delivered from the monitor's own turn; the store acts on a turn of its own.
    QMetaObject::invokeMethod(
        this,
        [self, scope] {
            if (!self) {
                return;
            }
            // A file that was modified already and is edited again gives the same status, so the
            // snapshot would not tell that its diff is outdated. The revision does.
            if (scope.contains(RepositoryRefreshScope::workingTree())) {
                ++self->m_workingDiffInputRevision;
            }
            if (self->m_isTabVisible && self->m_isApplicationActive &&
                self->m_isAutomaticRefreshEnabled) {
                self->requestRefresh(true, scope, true);
            } else {
                self->m_pendingRefreshScope |= scope;
            }
        },
        Qt::QueuedConnection);
}

// Mutation bookkeeping

std::int64_t RepositoryStore::beginMutation(const QString& statusText) {
    // A refresh still reading would describe the repository from before the change. It is
    // cancelled, and the raised generation also turns away a result that is already on its way.
    // The new number goes back to the caller, who passes it to finishMutation.
    cancelTask(m_repositoryTask);
    const std::int64_t generation = ++m_repositoryGeneration;
    m_isRefreshInFlight = false;
    if (m_isRefreshing) {
        assignIsRefreshing(false);
    }
    // What was true before git writes: the kind of operation in progress, if any, and the head
    // commit. It has to be taken now, as the snapshot may be replaced once the change has run.
    m_mutationBaseline = {m_operationState ? std::optional(m_operationState->kind) : std::nullopt,
                          m_snapshot ? m_snapshot->headOid : std::nullopt};
    assignIsMutating(true);
    assignStatusMessage(statusText);
    return generation;
}

// Acts only for the change that is still the current one. After cancelAllTasks or a later
// beginMutation the generation differs, and the flag then belongs to someone else. It is cleared
// before anything below, because the open, the switch of git and the refresh all hold back while
// it is set.
void RepositoryStore::finishMutation(std::int64_t generation) {
    if (generation != m_repositoryGeneration || !m_isMutating) {
        return;
    }
    assignIsMutating(false);
    if (m_deferredOpen) {
        // The open the user asked for while git wrote supersedes the refresh that was queued.
        const auto [path, url] = *std::exchange(m_deferredOpen, std::nullopt);
        openRepository(path, url);
        return;
    }
    applyDeferredGitExecutable();
    if (!m_isTabVisible) {
        return;
    }
    // A hidden window leaves the pending refresh for setWindowVisible, unless one of the merged
    // requests accepted a hidden window.
    if (!m_isWindowVisible && !m_pendingRefreshAllowsOccludedWindow) {
        return;
    }
    replayPendingRefresh();
}

// The navigation context

namespace {

// These texts are stored in the library and read back by sectionNamed, so changing one makes
// contexts already saved open on the file status page. The last return covers a value outside the
// enumeration.
const char* sectionName(WorkspaceSection section) {
    switch (section) {
        case WorkspaceSection::fileStatus:
            return "fileStatus";
        case WorkspaceSection::conflicts:
            return "conflicts";
        case WorkspaceSection::history:
            return "history";
        case WorkspaceSection::remotes:
            return "remotes";
        case WorkspaceSection::tags:
            return "tags";
        case WorkspaceSection::stashes:
            return "stashes";
        case WorkspaceSection::worktrees:
            return "worktrees";
        case WorkspaceSection::submodules:
            return "submodules";
        case WorkspaceSection::lfs:
            return "lfs";
        case WorkspaceSection::reflog:
            return "reflog";
    }
    return "fileStatus";
}

// Compares with the names that sectionName writes, so the two cannot drift apart. "fileStatus",
// "conflicts" and unknown texts match nothing in the list and end at the file status page.
WorkspaceSection sectionNamed(const QString& name) {
    for (WorkspaceSection section :
         {WorkspaceSection::history, WorkspaceSection::remotes, WorkspaceSection::tags,
          WorkspaceSection::stashes, WorkspaceSection::worktrees, WorkspaceSection::submodules,
          WorkspaceSection::lfs, WorkspaceSection::reflog}) {
        if (name == QLatin1String(sectionName(section))) {
            return section;
        }
    }
    // The conflicts page shows only while an operation runs, which the opening decides anew.
    return WorkspaceSection::fileStatus;
}

// Counterpart of searchFieldNamed; both meet at "all", which stands for the unrestricted search
// and for any text not recognised.
QString searchFieldName(bindings::HistorySearchField field) {
    switch (field) {
        case bindings::HistorySearchField::message:
            return QStringLiteral("message");
        case bindings::HistorySearchField::author:
            return QStringLiteral("author");
        case bindings::HistorySearchField::hash:
            return QStringLiteral("hash");
        default:
            return QStringLiteral("all");
    }
}

bindings::HistorySearchField searchFieldNamed(const QString& name) {
    if (name == u"message") {
        return bindings::HistorySearchField::message;
    }
    if (name == u"author") {
        return bindings::HistorySearchField::author;
    }
    if (name == u"hash") {
        return bindings::HistorySearchField::hash;
    }
    return bindings::HistorySearchField::all;
}

QString pathMatchName(bindings::HistoryPathMatch match) {
    switch (match) {
        case bindings::HistoryPathMatch::contains:
            return QStringLiteral("contains");
        case bindings::HistoryPathMatch::filename:
            return QStringLiteral("filename");
        case bindings::HistoryPathMatch::glob:
            return QStringLiteral("glob");
        default:
            return QStringLiteral("exact");
    }
}

// A missing name compares unequal to each text and so gives the exact match, as does an unknown
// one. That is also what pathMatchName writes for the exact case, so the value survives a round
// trip.
bindings::HistoryPathMatch pathMatchNamed(const std::optional<QString>& name) {
    if (name == u"contains") {
        return bindings::HistoryPathMatch::contains;
    }
    if (name == u"filename") {
        return bindings::HistoryPathMatch::filename;
    }
    if (name == u"glob") {
        return bindings::HistoryPathMatch::glob;
    }
    return bindings::HistoryPathMatch::exact;
}

// Bounds how many selected files go into the library. Of 250 selected files the first 100 in the
// order of their ids are saved.
constexpr qsizetype savedSelectionLimit = 100;

}  // namespace

// Collects what applyNavigationContext puts back. The dates are included only while their filter
// is on, since their presence is what switches the filter on again when restoring.
RepositoryNavigationContext RepositoryStore::navigationContext() const {
    RepositoryNavigationContext context;
    context.section = QLatin1String(sectionName(m_workspaceSection));
    context.searchText = m_historySearchText;
    context.searchField = searchFieldName(m_historySearchField);
    context.pathFilter = m_historyPathFilter;
    context.refFilter = m_historyRefFilter;
    context.allBranches = m_historyAllBranches;
    if (m_historyUsesSinceDate) {
        context.sinceDate = m_historySinceDate;
    }
    if (m_historyUsesUntilDate) {
        context.untilDate = m_historyUntilDate;
    }
    QStringList ids(m_selectedItemIDs.begin(), m_selectedItemIDs.end());
    // The set has no dependable order. Sorting makes the same selection give the same saved list,
    // and makes the cut at the limit repeatable.
    std::sort(ids.begin(), ids.end());
    context.selectedFileIDs = ids.mid(0, savedSelectionLimit);
    if (m_selectedItem) {
        context.focusedFileID = m_selectedItem->id;
    }
    // Until the history is loaded no commit is selected. Saving then keeps the commit that was to
    // be selected, instead of forgetting it because the page was not opened.
    context.commitOID = m_selectedCommitOID ? m_selectedCommitOID : m_historyPreferredSelectionOID;
    context.collapsedMergeOIDs = m_collapsedHistoryMergeOIDs;
    context.hidesUntrackedFiles = m_hidesUntrackedFiles;
    context.pathMatch = pathMatchName(m_historyPathMatch);
    context.pathIgnoresCase = m_historyPathIgnoresCase;
    context.pathFollowsRenames = m_historyFollowsRenames;
    return context;
}

// Writes at once and drops a delayed save, which would only repeat it. While a repository is
// opening, the state is a mixture of two and must not be stored.
void RepositoryStore::saveNavigationState() {
    cancelTask(m_navigationSaveTask);
    if (m_isOpening || isScreenshotMode() || !m_repositoryInfo) {
        return;
    }
    // The library is loaded again instead of writing back the copy the tab holds, which may be
    // older than another tab's changes. Only the navigation part of this repository's entry is
    // replaced; a repository without an entry is not added here.
    RepositoryLibrary library = m_library.loadMergingRecents(m_recentRepositoryPaths);
    const std::optional<qsizetype> index =
        library.entryIndex(QString::fromStdString(m_repositoryInfo->rootPath));
    if (!index) {
        return;
    }
    QJsonObject entry = library.entries.at(*index).toObject();
    entry.insert(QStringLiteral("navigation"), navigationContext().toJson());
    library.entries.replace(*index, entry);
    m_library.save(library);
}

// Each call cancels the save waiting before it and starts the delay anew, so letters typed in
// quick succession end in a single save after the last one.
void RepositoryStore::scheduleNavigationSave() {
    if (m_isOpening || !m_repositoryInfo || isScreenshotMode()) {
        return;
    }
    cancelTask(m_navigationSaveTask);
    const CancellationToken token = startTask(m_navigationSaveTask);
    runNavigationSave(m_repositoryGeneration, token);
}

// The generation is the one from when the save was scheduled. If the repository was switched,
// changed or found changed during the delay, this save is given up.
QCoro::Task<> RepositoryStore::runNavigationSave(std::int64_t generation, CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    const std::shared_ptr<StoreClock> clock = m_clock;
    QCoro::Task<> sleeping = clock->sleepUntil(clock->now() + navigationSaveDelay, token);
    co_await std::move(sleeping);
    if (token.isCancelled() || !self || generation != m_repositoryGeneration) {
        co_return;
    }
    saveNavigationState();
}

// With nothing saved, a default context is applied all the same, so that the filters of the
// previous repository do not carry over into this one.
void RepositoryStore::restoreNavigationContext(const QString& rootPath) {
    std::optional<RepositoryNavigationContext> saved;
    if (!isScreenshotMode()) {
        saved = m_library.load().navigation(rootPath);
    }
    applyNavigationContext(saved.value_or(RepositoryNavigationContext{}));
}

// Publishes the saved values one by one. Fields missing from the saved form get the value that
// means no restriction, while a missing date leaves the current date in place and only switches
// its filter off.
void RepositoryStore::applyNavigationContext(const RepositoryNavigationContext& context) {
    assignWorkspaceSection(sectionNamed(context.section));
    assignHistorySearchText(context.searchText);
    assignHistorySearchField(searchFieldNamed(context.searchField));
    assignHistoryPathFilter(context.pathFilter);
    assignHistoryRefFilter(context.refFilter);
    assignHistoryAllBranches(context.allBranches);
    assignHistoryPathMatch(pathMatchNamed(context.pathMatch));
    assignHistoryPathIgnoresCase(context.pathIgnoresCase.value_or(false));
    // Must follow the branches, the match and the case option. didChange checks the option against
    // those each time: set while the previous repository's match was still in force, it would be
    // switched off and lost.
    assignHistoryFollowsRenames(context.pathFollowsRenames.value_or(false));
    assignHistoryUsesSinceDate(context.sinceDate.has_value());
    assignHistoryUsesUntilDate(context.untilDate.has_value());
    if (context.sinceDate) {
        assignHistorySinceDate(*context.sinceDate);
    }
    if (context.untilDate) {
        assignHistoryUntilDate(*context.untilDate);
    }
    assignCollapsedHistoryMergeOIDs(context.collapsedMergeOIDs.value_or(QStringList()));
    // The commit and the files cannot be selected yet, as nothing has been read. They are only
    // noted: the next applySnapshotRows uses the file ids once, and the commit waits for the
    // history.
    m_historyPreferredSelectionOID = context.commitOID;
    m_historySelectionBeforeFilter.reset();
    m_historyFiltersWereActive = hasActiveHistoryFilters();
    m_restoredFileIDs = StringSet(context.selectedFileIDs.begin(), context.selectedFileIDs.end());
    m_restoredFocusedFileID = context.focusedFileID;
    assignHidesUntrackedFiles(context.hidesUntrackedFiles.value_or(false));
    m_cachedVisibleChangeItems.reset();
    m_selectedRowsCache.reset();
}

// The change list and its selection

const ChangeLists& RepositoryStore::changeItems() {
    return *sharedChangeItems();
}

// Builds the rows when they are first asked for after a snapshot that came without any. The result
// is shared, and applySnapshotRows reuses the memory of the old rows only if nobody else holds
// them.
std::shared_ptr<const ChangeLists> RepositoryStore::sharedChangeItems() {
    if (!m_cachedChangeItems) {
        m_cachedChangeItems = std::make_shared<ChangeLists>(buildChangeLists(m_snapshot));
    }
    return m_cachedChangeItems;
}

// The switch for untracked files comes first and hides them even if the text would match. The text
// may then be found in the path, in the former path of a renamed file or in the title of the
// status, so searching for the old name still finds the file.
bool RepositoryStore::matchesFileStatusFilter(const ChangeListItem& item) const {
    if (m_hidesUntrackedFiles && item.change->kind == bindings::FileChangeKind::untracked) {
        return false;
    }
    const QString filter = m_fileStatusFilter.trimmed();
    if (filter.isEmpty()) {
        return true;
    }
    if (searchTextContains(QString::fromStdString(item.change->displayPath), filter)) {
        return true;
    }
    if (item.change->originalDisplayPath &&
        searchTextContains(QString::fromStdString(*item.change->originalDisplayPath), filter)) {
        return true;
    }
    return searchTextContains(item.statusTitle(), filter);
}

// Trims as matchesFileStatusFilter does, so a filter of blanks alone counts as none and
// visibleChangeItems need not copy a row.
bool RepositoryStore::isFileStatusFilterActive() const {
    return m_hidesUntrackedFiles || !m_fileStatusFilter.trimmed().isEmpty();
}

const ChangeLists& RepositoryStore::visibleChangeItems() {
    // Without a filter every row is visible; the lists are not copied.
    if (!isFileStatusFilterActive()) {
        return changeItems();
    }
    // The filtered lists hold copies of the rows. Pointers taken from them lead into this cache
    // and not into the full lists, which markSelection has to allow for.
    if (!m_cachedVisibleChangeItems) {
        const ChangeLists& all = changeItems();
        ChangeLists visible;
        for (const ChangeListItem& item : all.unstaged) {
            if (matchesFileStatusFilter(item)) {
                visible.unstaged.push_back(item);
            }
        }
        for (const ChangeListItem& item : all.staged) {
            if (matchesFileStatusFilter(item)) {
                visible.staged.push_back(item);
            }
        }
        m_cachedVisibleChangeItems = std::move(visible);
    }
    return *m_cachedVisibleChangeItems;
}

// Gives the selected rows that are visible: the unstaged ones, then the staged ones, each in list
// order. Selected ids hidden by the filter are missing, so the result can be shorter than the
// selection. The pointers hold only until the rows, the filter or the selection change.
const std::vector<const ChangeListItem*>& RepositoryStore::selectedRows() {
    if (m_selectedRowsCache) {
        return *m_selectedRowsCache;
    }
    const ChangeLists& visible = visibleChangeItems();
    // The cache is filled before the search, so an empty answer is remembered as well and not
    // looked for again.
    std::vector<const ChangeListItem*>& selected = m_selectedRowsCache.emplace();
    if (m_selectedItemIDs.isEmpty()) {
        return selected;
    }
    selected.reserve(static_cast<std::size_t>(m_selectedItemIDs.size()));
    for (const auto* list : {&visible.unstaged, &visible.staged}) {
        for (const ChangeListItem& item : *list) {
            if (m_selectedItemIDs.contains(item.id)) {
                selected.push_back(&item);
            }
        }
    }
    return selected;
}

// Finds the same rows as selectedRows, but by place: 1 means selected, 0 means not, and unknown
// has the id looked up. With the marks 1, 0 and unknown, only the third row costs a lookup. Places
// beyond the end of the marks count as unknown.
std::vector<const ChangeListItem*> RepositoryStore::selectedRowsByMarks(
    const ChangeLists& lists, const RowMarks& marks) const {
    std::vector<const ChangeListItem*> selected;
    selected.reserve(static_cast<std::size_t>(m_selectedItemIDs.size()));
    for (const auto& [list, rowMarks] :
         {std::pair(&lists.unstaged, &marks.unstaged), std::pair(&lists.staged, &marks.staged)}) {
        for (std::size_t index = 0; index < list->size(); ++index) {
            const char mark = index < rowMarks->size() ? (*rowMarks)[index] : RowMarks::unknown;
            if (mark == 1 ||
                (mark == RowMarks::unknown && m_selectedItemIDs.contains((*list)[index].id))) {
                selected.push_back(&(*list)[index]);
            }
        }
    }
    return selected;
}

// Returns copies for callers that go on to change the selection or the rows, which would leave the
// pointers of selectedRows dangling.
std::vector<ChangeListItem> RepositoryStore::selectedChangeItems() {
    std::vector<ChangeListItem> selected;
    for (const ChangeListItem* row : selectedRows()) {
        selected.push_back(*row);
    }
    return selected;
}

// Two passes, so that an exact row wins over one that merely has the same path. The second pass
// finds a file that has moved between the unstaged and the staged side, which changes its id but
// not its path.
std::optional<ChangeListItem> RepositoryStore::matchingChangeListItem(
    const ChangeListItem& previous, const std::vector<ChangeListItem>& list) {
    for (const ChangeListItem& item : list) {
        if (item.id == previous.id) {
            return item;
        }
    }
    for (const ChangeListItem& item : list) {
        if (item.change->path == previous.change->path) {
            return item;
        }
    }
    return std::nullopt;
}

namespace {

// The same rule as matchingChangeListItem, applied to pointers and answered with one, so that no
// row is copied.
const ChangeListItem* matchingRow(const ChangeListItem& previous,
                                  const std::vector<const ChangeListItem*>& rows) {
    for (const ChangeListItem* row : rows) {
        if (row->id == previous.id) {
            return row;
        }
    }
    for (const ChangeListItem* row : rows) {
        if (row->change->path == previous.change->path) {
            return row;
        }
    }
    return nullptr;
}

}  // namespace

void RepositoryStore::applySnapshotToSelection(
    bindings::StatusSnapshot snapshot,
    const std::optional<std::vector<ChangeListItem>>& preferred) {
    applySnapshotRows(shareStatusSnapshot(std::move(snapshot)), preferred, std::nullopt);
}

// Installs a snapshot and carries the selection over to its rows. It notes which rows are wanted,
// replaces the rows unless the snapshot is the one shown, walks the files once to collect the
// wanted visible rows, settles the focus and publishes the selection. Preferred rows, given after
// staging, replace the old selection as the wanted ones, and a restored selection overrides both,
// once.
void RepositoryStore::applySnapshotRows(std::shared_ptr<const bindings::StatusSnapshot> snapshot,
                                        const std::optional<std::vector<ChangeListItem>>& preferred,
                                        std::optional<BuiltChangeLists> built,
                                        std::optional<bool> sameAsShown) {
    ++m_appliedSnapshots;
    const bool filtered = isFileStatusFilterActive();
    // The wanted rows, by id in their order: the preferred ones, or the selection so far. An id is
    // a row's area and path bytes, so the row of the same area and path is the row of that id.
    std::vector<QString> wantedIds;
    // The ids are copied because the rows they come from are about to be given up. Their order
    // matters later, when firstKeptInWantedOrder has to choose a new focus.
    if (preferred) {
        wantedIds.reserve(preferred->size());
        for (const ChangeListItem& item : *preferred) {
            wantedIds.push_back(item.id);
        }
    } else {
        const std::vector<const ChangeListItem*>& selected = selectedRows();
        wantedIds.reserve(selected.size());
        for (const ChangeListItem* row : selected) {
            wantedIds.push_back(row->id);
        }
    }
    // The selection so far marked on the rows held, by the rows' places, which the selected rows
    // give without a lookup when every row is visible. The marks travel with the rows that the
    // new lists take over, so that a large selection is not looked up again.
    const auto markSelection = [&] {
        RowMarks selectedMarks;
        // Empty marks mean that nothing is known about any row. Preferred rows are not the
        // selection, and without rows or selected ids there is nothing to mark.
        if (preferred || !m_cachedChangeItems || m_selectedItemIDs.isEmpty()) {
            return selectedMarks;
        }
        const std::pair<const std::vector<ChangeListItem>*, std::vector<char>*> lists[] = {
            {&m_cachedChangeItems->unstaged, &selectedMarks.unstaged},
            {&m_cachedChangeItems->staged, &selectedMarks.staged}};
        // Zero says that a row is known not to be selected, which saves its lookup later; unknown
        // would ask for one.
        for (const auto& [list, marks] : lists) {
            marks->assign(list->size(), 0);
        }
        // Under a filter the selected rows lie in the filtered copies, so their addresses say
        // nothing about places in the full lists. Each full row is tested instead, and a selected
        // row that the filter hides stays unmarked.
        if (filtered) {
            for (const auto& [list, marks] : lists) {
                for (std::size_t index = 0; index < list->size(); ++index) {
                    const ChangeListItem& row = (*list)[index];
                    if (matchesFileStatusFilter(row) && m_selectedItemIDs.contains(row.id)) {
                        (*marks)[index] = 1;
                    }
                }
            }
            return selectedMarks;
        }
        // Without a filter the selected rows are rows of these lists.
        const std::less<const ChangeListItem*> before;
        // A row belongs to the list whose memory its address falls into, and its distance from the
        // first element is its place: an address three rows after the start marks place 3.
        // std::less is needed because comparing pointers into different arrays with the plain
        // operator has no specified result.
        for (const ChangeListItem* row : selectedRows()) {
            for (const auto& [list, marks] : lists) {
                const ChangeListItem* first = list->data();
                if (!list->empty() && !before(row, first) && before(row, first + list->size())) {
                    (*marks)[static_cast<std::size_t>(row - first)] = 1;
                }
            }
        }
        return selectedMarks;
    };
    const std::optional<ChangeListItem> previousFocus = m_selectedItem;
    // A build was started only for a snapshot that differs from the one shown, which no other
    // snapshot has replaced since.
    const bool sameSnapshot =
        sameAsShown ? *sameAsShown : !built && m_snapshot && *m_snapshot == *snapshot;

    // A first snapshot, a new head commit or another branch makes the shown diff meaningless, even
    // if the same file stays focused. It is cleared before the rows change.
    const bool headChanged = !m_snapshot || m_snapshot->headOid != snapshot->headOid ||
                             m_snapshot->branchName != snapshot->branchName;
    if (headChanged) {
        ++m_workingDiffInputRevision;
        resetWorkingDiff();
    }
    RowMarks marks;
    // The restored selection's rows as the build marked them, while that is still the one
    // restored.
    std::optional<RowMarks> restoredMarks;
    // The preferred rows' ids as a set, when the build made it.
    std::optional<StringSet> preferredSet;
    if (sameSnapshot) {
        // The rows held are the snapshot's already.
        marks = markSelection();
        // The walk below reads one mark per row without checking the bounds. When markSelection
        // had nothing to say its lists are empty, and filling them with unknown makes every row be
        // looked up.
        const ChangeLists& current = changeItems();
        marks.unstaged.resize(current.unstaged.size(), RowMarks::unknown);
        marks.staged.resize(current.staged.size(), RowMarks::unknown);
    } else {
        ChangeLists newRows;
        if (built) {
            newRows = std::move(built->rows);
            // The worker marked the rows for the ids it was given. If another context was restored
            // in the meantime the marks describe the wrong files, and the ids are looked up
            // instead.
            if (built->restored && m_restoredFileIDs && built->restoredIds == *m_restoredFileIDs) {
                restoredMarks = std::move(built->restored);
            }
            // The build's marks hold for the preferred rows, and for the selection it copied
            // while that is still the selection; rows of their own carry no other mark.
            const bool marksHold = preferred ? !built->selectionRevision
                                             : built->selectionRevision == m_selectionRevision;
            if (marksHold) {
                marks = std::move(built->wanted);
                if (preferred) {
                    preferredSet = std::move(built->wantedIds);
                }
            } else {
                marks.unstaged.assign(newRows.unstaged.size(), RowMarks::unknown);
                marks.staged.assign(newRows.staged.size(), RowMarks::unknown);
            }
            // The build's changes hold only from the lists it began with.
            if (built->transition && built->transition->from == m_changeItemsRevision &&
                m_cachedChangeItems) {
                m_incomingTransition = std::move(built->transition);
            }
            releaseOffMainThread(std::move(m_cachedChangeItems));
        } else {
            // Read before buildChangeLists is called, since that may take over the memory of the
            // old rows, and with it the ids and addresses the marks are found by.
            const RowMarks selectedMarks = markSelection();
            // The rows of the previous snapshot lend their memory to the new ones, unless a
            // build still reads them.
            takePreparedChangeLists();
            // A use count of one means that the store alone holds the old rows. If a worker or a
            // view shares them they must stay untouched: the new rows then get other memory, and
            // the old ones are let go further down.
            ChangeLists* donor = m_cachedChangeItems && m_cachedChangeItems.use_count() == 1
                                     ? m_cachedChangeItems.get()
                                     : nullptr;
            newRows = buildChangeLists(snapshot, donor, std::move(m_spareChangeLists),
                                       preferred ? nullptr : &selectedMarks, &marks);
            if (donor) {
                // Kept for the next snapshot: its capacity is memory already in use.
                m_spareChangeLists = std::move(*donor);
                m_spareChangeLists.unstaged.clear();
                m_spareChangeLists.staged.clear();
            } else {
                releaseOffMainThread(std::move(m_cachedChangeItems));
            }
        }
        // All three refer to the old rows, directly or by pointer, and are emptied before anyone
        // hears of the new snapshot.
        m_cachedChangeItems.reset();
        m_cachedVisibleChangeItems.reset();
        m_selectedRowsCache.reset();
        // The selection's rows among the new ones, by their marks, for the views that ask while
        // they hear of the snapshot, before the selection moves on to these rows: found by the
        // id of every row instead, a hundred thousand of them held the main thread for
        // milliseconds. A filter shows rows of other lists, whose places the marks do not name.
        if (!preferred && !filtered && !m_selectedItemIDs.isEmpty()) {
            // The pointers are taken before the lists move to their final place. Moving a vector
            // hands over its buffer, so the rows keep their addresses through the two moves that
            // follow; copying the lists would break this.
            m_snapshotSelectedRows = selectedRowsByMarks(newRows, marks);
        }
        // The rows are in place before the views hear of the snapshot.
        m_incomingChangeItems = std::move(newRows);
        // didChange takes m_incomingChangeItems and m_snapshotSelectedRows over during this call.
        // From here on changeItems returns the new rows, while the selected ids are still the old
        // ones.
        assignSnapshot(std::move(snapshot));
        m_snapshotSelectedRows.reset();
    }
    // Looked up only for rows no mark tells about.
    std::optional<StringSet> lookedUpPreferred;
    const auto isPreferred = [&](const ChangeListItem& row) {
        // The set is built at most once, and only when the first row without a mark turns up; with
        // complete marks it is not built at all.
        if (!lookedUpPreferred) {
            lookedUpPreferred.emplace(wantedIds.begin(), wantedIds.end());
        }
        return lookedUpPreferred->contains(row.id);
    };

    // The new visible rows in file order: a file's unstaged row, then its staged row.
    const ChangeLists& rows = changeItems();
    // Behind the repaints these rows ask for, and after the table's own rows of them where a
    // worker makes those: the worker that maps the spare lists' pages took a processor from the
    // main thread while it still applied the rows and painted them, and from the table's worker.
    client::callBehindRepaints(
        this, true, [this, unstaged = rows.unstaged.size(), staged = rows.staged.size()] {
            afterOpenReadsHolds(
                [this, unstaged, staged] { prepareSpareChangeLists(unstaged, staged); });
        });
    // Only the first visible row is wanted of them all: a list of a large tree's rows would be
    // memory to map and fill on the main thread.
    const ChangeListItem* firstVisible = nullptr;
    std::vector<const ChangeListItem*> kept;
    // The visible rows of the restored selection, by the build's marks or else by their ids. A
    // repository opened without a saved selection restores an empty one: no row is in it, and
    // asking would hash the id of every row shown.
    std::vector<const ChangeListItem*> restoredRows;
    // With the worker's marks at hand, or an empty restored set, no id has to be looked up.
    const bool looksUpRestored =
        !restoredMarks && m_restoredFileIDs && !m_restoredFileIDs->isEmpty();
    std::size_t unstaged = 0;
    std::size_t staged = 0;
    std::size_t marked = 0;
    // With no row to keep or restore, only the first visible row is sought: walking the rest of a
    // large tree's files here held the main thread for milliseconds, for nothing.
    const bool seeksEveryRow =
        preferred || restoredMarks || looksUpRestored || !m_selectedItemIDs.isEmpty();
    // Walks the files and the two row lists side by side, relying on each list having one row per
    // matching change, in file order. If A is unstaged, B both and C staged, unstaged holds A and
    // B, staged B and C, and each counter moves only when its list has a row for the file.
    for (const bindings::FileChange& change : m_snapshot->files) {
        if (firstVisible != nullptr && !seeksEveryRow) {
            break;
        }
        for (const auto& [included, list, rowMarks, restoredList, index] :
             {std::tuple(change.isUnstaged, &rows.unstaged, &marks.unstaged,
                         restoredMarks ? &restoredMarks->unstaged : nullptr, &unstaged),
              std::tuple(change.isStaged, &rows.staged, &marks.staged,
                         restoredMarks ? &restoredMarks->staged : nullptr, &staged)}) {
            if (!included) {
                continue;
            }
            // The counter moves on before the filter is asked, because hidden rows take up places
            // too. Moving it afterwards would pair every later row with the wrong mark.
            const std::size_t position = (*index)++;
            const ChangeListItem* row = &(*list)[position];
            const char mark = (*rowMarks)[position];
            // Counts marked rows before the filter is applied, whereas kept receives only the
            // visible ones. The difference tells below whether the filter hid a preferred row.
            marked += mark == 1 ? 1 : 0;
            if (filtered && !matchesFileStatusFilter(*row)) {
                continue;
            }
            if (firstVisible == nullptr) {
                firstVisible = row;
            }
            if (restoredList ? (*restoredList)[position] == 1
                             : looksUpRestored && m_restoredFileIDs->contains(row->id)) {
                restoredRows.push_back(row);
            }
            // A known mark decides by itself. An unknown one is looked up among the preferred ids
            // if there are any, and otherwise among the selected ones.
            const bool wanted =
                mark != RowMarks::unknown ? mark == 1
                : preferred               ? isPreferred(*row)
                            : !m_selectedItemIDs.isEmpty() && m_selectedItemIDs.contains(row->id);
            if (wanted) {
                kept.push_back(row);
            }
        }
    }
    // Every kept row was selected and no two share an id: the same count is the same selection.
    bool keptIsSelection = !preferred && !m_restoredFileIDs &&
                           static_cast<qsizetype>(kept.size()) == m_selectedItemIDs.size();
    // The build's set of the preferred ids is the kept rows' ids when every preferred row was
    // found and is shown.
    std::optional<StringSet> keptIds;
    // If three rows were preferred and marked but the filter shows only two, the counts differ and
    // the set is not used. It would contain an id that is not on screen.
    if (preferredSet && !m_restoredFileIDs && marked == kept.size() &&
        static_cast<qsizetype>(kept.size()) == preferredSet->size()) {
        keptIds = std::move(preferredSet);
    }
    // Kept rows follow the wanted order, which only decides the focus when the old one is gone.
    const auto firstKeptInWantedOrder = [&]() -> const ChangeListItem* {
        // Called only when the old focus is gone, so the usual refresh does not pay for the map.
        // It returns the first wanted id that still has a row.
        QHash<QString, const ChangeListItem*> keptById;
        keptById.reserve(static_cast<qsizetype>(kept.size()));
        for (const ChangeListItem* row : kept) {
            keptById.insert(row->id, row);
        }
        for (const QString& id : wantedIds) {
            if (const ChangeListItem* row = keptById.value(id)) {
                return row;
            }
        }
        return nullptr;
    };
    // A restored selection replaces whatever was kept, including the wanted order. It is used up
    // here, so that the next refresh carries on from the selection the user has by then.
    if (m_restoredFileIDs) {
        kept = std::move(restoredRows);
        wantedIds.clear();
        for (const ChangeListItem* row : kept) {
            wantedIds.push_back(row->id);
        }
        m_restoredFileIDs.reset();
    }
    // The focus is sought in this order: the restored file, the previous focus by id or else by
    // path, the first kept row in the wanted order, and, if nothing is kept, the first visible
    // row. It stays empty only when no row is visible.
    const ChangeListItem* focus = nullptr;
    if (m_restoredFocusedFileID) {
        for (const ChangeListItem* row : kept) {
            if (row->id == *m_restoredFocusedFileID) {
                focus = row;
                break;
            }
        }
    }
    // Dropped even if its row was not found; otherwise a later refresh could jump to it once the
    // file appeared.
    m_restoredFocusedFileID.reset();
    if (focus == nullptr && previousFocus) {
        focus = matchingRow(*previousFocus, kept);
    }
    if (focus == nullptr && !kept.empty()) {
        focus = firstKeptInWantedOrder();
    }
    if (focus == nullptr && kept.empty() && firstVisible != nullptr) {
        focus = firstVisible;
    }
    // A lone focus must also be the selection. The two shortcuts prepared above no longer describe
    // the kept rows and are withdrawn.
    if (kept.empty() && focus != nullptr) {
        kept.push_back(focus);
        keptIsSelection = false;
        keptIds.reset();
    }
    const std::optional<ChangeListItem> newFocus =
        focus != nullptr ? std::optional<ChangeListItem>(*focus) : std::nullopt;

    // The kept rows are distinct visible rows, and become the whole selection: in list order,
    // the unstaged ones and then the staged ones, each in file order.
    std::vector<const ChangeListItem*>& selectedInOrder = m_incomingSelectedRows.emplace();
    selectedInOrder.reserve(kept.size());
    // The rows were collected file by file, with both sides of a file next to each other.
    // selectedRows promises all unstaged rows first, so they are put into that order before they
    // become its cache.
    for (const ChangeArea area : {ChangeArea::unstaged, ChangeArea::staged}) {
        for (const ChangeListItem* row : kept) {
            if (row->area == area) {
                selectedInOrder.push_back(row);
            }
        }
    }
    // On the file status page selectRows also loads the diff of a new focus. On other pages the
    // selection is stored without reading a diff that nobody sees.
    if (m_workspaceSection == WorkspaceSection::fileStatus) {
        selectRows(kept, newFocus, keptIsSelection, std::move(keptIds));
    } else {
        if (!(newFocus == m_selectedItem)) {
            // Marks the diff as outdated, so that reloadWorkingDiffIfNeeded loads it when the page
            // comes to the front. If the head moved, the diff was cleared already.
            ++m_workingDiffInputRevision;
            if (!headChanged) {
                resetWorkingDiff();
            }
        }
        StringSet ids;
        if (keptIds) {
            ids = std::move(*keptIds);
        } else if (keptIsSelection) {
            ids = m_selectedItemIDs;
        } else {
            ids.reserve(static_cast<qsizetype>(kept.size()));
            for (const ChangeListItem* row : kept) {
                ids.insert(row->id);
            }
        }
        assignSelectedItemIDs(std::move(ids));
        assignSelectedItem(newFocus);
    }
    if (m_incomingSelectedRows) {
        // The selection was these rows already.
        m_selectedRowsCache = std::exchange(m_incomingSelectedRows, std::nullopt);
    }
    reloadWorkingDiffIfNeeded(false);
    updateLibraryStatusSummary(*m_snapshot);
}

// Stores branch, counts and time in the library entry of this repository, so that other tabs can
// show them. A repository without an entry is left out.
void RepositoryStore::updateLibraryStatusSummary(const bindings::StatusSnapshot& snapshot) {
    if (!m_repositoryInfo) {
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QJsonObject summary{
        {QStringLiteral("branch"), QString::fromStdString(snapshot.branchName)},
        {QStringLiteral("ahead"), static_cast<qint64>(snapshot.ahead)},
        {QStringLiteral("behind"), static_cast<qint64>(snapshot.behind)},
        {QStringLiteral("changedFiles"), static_cast<qint64>(snapshot.files.size())},
        {QStringLiteral("observedAt"), now.toString(Qt::ISODateWithMs)},
    };
    if (isScreenshotMode()) {
        // Screenshots show the open repository's summary and leave the user's library alone.
        RepositoryLibrary shown;
        shown.entries.append(QJsonObject{{QStringLiteral("path"), m_repositoryRoot->text()},
                                         {QStringLiteral("isPinned"), false},
                                         {QStringLiteral("summary"), summary}});
        assignRepositoryLibrary(std::move(shown));
        return;
    }
    RepositoryLibrary library = m_library.loadMergingRecents(m_recentRepositoryPaths);
    const std::optional<qsizetype> index =
        library.entryIndex(QString::fromStdString(m_repositoryInfo->rootPath));
    if (!index) {
        return;
    }
    QJsonObject entry = library.entries.at(*index).toObject();
    const QJsonObject stored = entry.value(QStringLiteral("summary")).toObject();
    const QDateTime observed = QDateTime::fromString(
        stored.value(QStringLiteral("observedAt")).toString(), Qt::ISODateWithMs);
    // Equal values are written again only after a minute, to renew the time. Stored at 10:00:00,
    // the same summary at 10:00:45 is skipped and at 10:01:10 saved, while a changed value is
    // saved at once. This keeps frequent refreshes from writing and notifying each time.
    bool unchanged = observed.isValid() && observed.secsTo(now) < 60;
    for (const char* key : {"branch", "ahead", "behind", "changedFiles"}) {
        unchanged =
            unchanged && stored.value(QLatin1String(key)) == summary.value(QLatin1String(key));
    }
    if (unchanged) {
        return;
    }
    entry.insert(QStringLiteral("summary"), summary);
    library.entries.replace(*index, entry);
    // Announced only after a successful save, since the listeners load the library again and would
    // find nothing new.
    if (m_library.save(library)) {
        emit StoreNotifications::shared().repositorySummaryDidChange();
    }
}

// The pointers lead into the caller's list, which has to stay unchanged until the call returns; a
// caller may not pass a list that the selection change itself replaces.
void RepositoryStore::selectChangeItems(const std::vector<ChangeListItem>& items,
                                        const std::optional<ChangeListItem>& focus) {
    std::vector<const ChangeListItem*> rows;
    rows.reserve(items.size());
    for (const ChangeListItem& item : items) {
        rows.push_back(&item);
    }
    selectRows(rows, focus, false);
}

// Makes the rows the whole selection and restarts the diff for the new focus. knownSelected
// promises that the rows were selected already, so that equal counts suffice as proof. rowIds
// gives their ids ready-made and means that all of them are visible, so the filter is not applied
// again.
void RepositoryStore::selectRows(const std::vector<const ChangeListItem*>& rows,
                                 const std::optional<ChangeListItem>& focus, bool knownSelected,
                                 std::optional<StringSet> rowIds) {
    const bool filtered = isFileStatusFilterActive() && !rowIds;
    std::vector<const ChangeListItem*> visible;
    if (filtered) {
        visible.reserve(rows.size());
        for (const ChangeListItem* row : rows) {
            if (matchesFileStatusFilter(*row)) {
                visible.push_back(row);
            }
        }
    }
    const std::vector<const ChangeListItem*>& shown = filtered ? visible : rows;
    // The same rows as selected now: a large selection carried over unchanged builds no new set.
    const bool sameRows =
        static_cast<qsizetype>(shown.size()) == m_selectedItemIDs.size() &&
        (knownSelected ||
         std::all_of(shown.begin(), shown.end(), [this](const ChangeListItem* row) {
             return m_selectedItemIDs.contains(row->id);
         }));
    StringSet ids;
    if (sameRows) {
        ids = m_selectedItemIDs;
    } else if (rowIds) {
        ids = std::move(*rowIds);
    } else {
        ids.reserve(static_cast<qsizetype>(shown.size()));
        for (const ChangeListItem* row : shown) {
            ids.insert(row->id);
        }
    }
    // The focus must belong to the selection. One that the filter hides, or that was not among the
    // rows, gives way to the first row shown; an empty selection has no focus.
    std::optional<ChangeListItem> newFocus;
    if (focus && ids.contains(focus->id)) {
        newFocus = focus;
    } else if (!shown.empty()) {
        newFocus = *shown.front();
    }
    // With selection and focus as before, the loaded diff and its scroll, hunk and line state
    // stay. Ids are compared once more because rows in another order, or a ready-made set, may
    // still be the same selection.
    if ((sameRows || ids == m_selectedItemIDs) && newFocus == m_selectedItem) {
        return;
    }
    assignSelectedItemIDs(std::move(ids));
    cancelTask(m_diffTask);
    cancelTask(m_imageDiffTask);
    assignSelectedItem(newFocus);
    // The tasks are cancelled already, but an answer may be on its way; the raised numbers let it
    // be recognised as belonging to the previous file.
    ++m_diffGeneration;
    ++m_imageDiffGeneration;
    // A limit raised for the previous file does not carry over to the next.
    m_diffByteLimit = defaultDiffByteLimit;
    assignDiffDocument(emptyDiffDocument());
    assignWorkingImageDiff(std::nullopt);
    if (m_workingFilePreview) {
        for (const auto& preview : {m_workingFilePreview->before, m_workingFilePreview->after}) {
            if (preview) {
                preview->close();
            }
        }
        assignWorkingFilePreview(std::nullopt);
    }
    assignWorkingImageDiffError(std::nullopt);
    assignIsLoadingWorkingImageDiff(false);
    assignDiffError(std::nullopt);
    assignSelectedDiffSearchMatch(0);
    assignSelectedHunkIndex(std::nullopt);
    assignSelectedDiffLineIndices({});
    assignIsDiffLoadingCancelled(false);
    // Without a focus, or in a hidden tab, nothing is read. Raising the revision makes
    // setTabVisible load the diff when the tab is shown.
    if (newFocus && m_isTabVisible) {
        startWorkingDiffLoad(*newFocus);
    } else {
        assignIsLoadingDiff(false);
        ++m_workingDiffInputRevision;
    }
}

// Shrinks the selection to what the filter still shows. The focus stays if its row is visible,
// else goes to the first row kept, else to the first visible row, unstaged before staged. With
// five files selected and three still visible, those three remain selected.
void RepositoryStore::reconcileSelectionWithVisibleItems() {
    const ChangeLists& visible = visibleChangeItems();
    const std::vector<ChangeListItem> kept = selectedChangeItems();
    // Equal counts mean that the filter hid no selected row, so selection and diff stay as they
    // are.
    if (static_cast<qsizetype>(kept.size()) == m_selectedItemIDs.size()) {
        return;
    }
    std::optional<ChangeListItem> focus;
    if (m_selectedItem) {
        for (const ChangeListItem& row : kept) {
            if (row.id == m_selectedItem->id) {
                focus = row;
                break;
            }
        }
    }
    if (!focus && !kept.empty()) {
        focus = kept.front();
    }
    if (!focus && !visible.unstaged.empty()) {
        focus = visible.unstaged.front();
    }
    if (!focus && !visible.staged.empty()) {
        focus = visible.staged.front();
    }
    std::vector<ChangeListItem> list = kept;
    // When nothing selected is visible any more, the new focus becomes the selection; an empty
    // visible list leaves both empty.
    if (list.empty() && focus) {
        list.push_back(*focus);
    }
    selectChangeItems(list, focus);
}

// File-status list actions

void RepositoryStore::applyFileStatusFilterDraft(const QString& draft) {
    // The filter has to be assigned before the selection is reconciled, because didChange drops
    // the visible rows on that occasion. The draft is brought in line as well, for callers that
    // did not get the text from the field itself.
    assignFileStatusFilter(draft);
    if (m_fileStatusFilterDraft != draft) {
        assignFileStatusFilterDraft(draft);
    }
    reconcileSelectionWithVisibleItems();
}

void RepositoryStore::setFileStatusDisplayMode(FileStatusDisplayMode mode) {
    if (mode == m_fileStatusDisplayMode) {
        return;
    }
    assignFileStatusDisplayMode(mode);
    // The two texts are the ones readPreferences knows; any other would read back as the flat
    // list.
    m_preferences->setValue(
        QLatin1String(fileStatusDisplayModeKey),
        mode == FileStatusDisplayMode::tree ? QStringLiteral("tree") : QStringLiteral("flat"));
}

void RepositoryStore::setHidesUntrackedFiles(bool hides) {
    if (m_hidesUntrackedFiles == hides) {
        return;
    }
    assignHidesUntrackedFiles(hides);
    reconcileSelectionWithVisibleItems();
    // Scheduled here because didChange, on a change of this property, only drops the cached rows,
    // although the setting is part of the saved context.
    scheduleNavigationSave();
}

bool RepositoryStore::canStageOrUnstageSelection() {
    return !m_isMutating && !selectedRows().empty();
}

// The first row decides the direction, and a selection of both staged and unstaged rows does
// nothing, since one action could not serve both. The rows are copied, because the change replaces
// the lists they come from.
void RepositoryStore::toggleStagingOfSelection() {
    const std::vector<ChangeListItem> rows = selectedChangeItems();
    if (rows.empty()) {
        return;
    }
    const ChangeArea area = rows.front().area;
    if (std::any_of(rows.begin(), rows.end(),
                    [area](const ChangeListItem& row) { return row.area != area; })) {
        return;
    }
    if (m_isMutating) {
        return;
    }
    if (area == ChangeArea::staged) {
        unstageChangeItems(rows);
    } else {
        stageChangeItems(rows);
    }
}

// The list must not be empty, as the message and runStatusMutation both read its first row.
// beginMutation sets the flag that turns away a second change, and its number goes along to the
// end of the operation.
void RepositoryStore::stageChangeItems(const std::vector<ChangeListItem>& items) {
    if (items.empty() || m_isMutating || !m_repositoryInfo || m_isOpening) {
        return;
    }
    const QString path = QString::fromStdString(items.front().change->displayPath);
    const std::int64_t generation = beginMutation(
        items.size() == 1
            ? LocalizedText::statusStagingFile(path)
            : LocalizedText::statusStagingFiles(static_cast<std::int64_t>(items.size())));
    runStatusMutation(generation, items, StatusEdit::stage);
}

void RepositoryStore::unstageChangeItems(const std::vector<ChangeListItem>& items) {
    if (items.empty() || m_isMutating || !m_repositoryInfo || m_isOpening) {
        return;
    }
    const QString path = QString::fromStdString(items.front().change->displayPath);
    const std::int64_t generation = beginMutation(
        items.size() == 1
            ? LocalizedText::statusUnstagingFile(path)
            : LocalizedText::statusUnstagingFiles(static_cast<std::int64_t>(items.size())));
    runStatusMutation(generation, items, StatusEdit::unstage);
}

// Prepares the rows to select afterwards and the final message, then leaves the running to the
// overload that takes an operation.
QCoro::Task<> RepositoryStore::runStatusMutation(std::int64_t generation,
                                                 std::vector<ChangeListItem> items,
                                                 StatusEdit edit) {
    // Staged or unstaged files keep their selection in the other list; discarded ones leave it,
    // and the selection starts afresh.
    std::vector<ChangeListItem> preferred;
    if (edit == StatusEdit::stage || edit == StatusEdit::unstage) {
        const ChangeArea target =
            edit == StatusEdit::stage ? ChangeArea::staged : ChangeArea::unstaged;
        preferred.reserve(items.size());
        for (const ChangeListItem& item : items) {
            // The row does not exist yet. Its id is formed from the path and the target side,
            // which is the id the row will have in the next snapshot, so applySnapshotRows can
            // find it there.
            preferred.push_back(ChangeListItem{item.change, target,
                                               ChangeListItem::makeId(item.change->path, target)});
        }
    }
    const QString path = QString::fromStdString(items.front().change->displayPath);
    const auto count = static_cast<std::int64_t>(items.size());
    QString message;
    switch (edit) {
        case StatusEdit::stage:
            message = count == 1 ? LocalizedText::statusStagedFile(path)
                                 : LocalizedText::statusStagedFiles(count);
            break;
        case StatusEdit::unstage:
            message = count == 1 ? LocalizedText::statusUnstagedFile(path)
                                 : LocalizedText::statusUnstagedFiles(count);
            break;
        case StatusEdit::discardTracked:
            message = LocalizedText::statusDiscardedTracked(count);
            break;
        case StatusEdit::deleteUntracked:
            message = LocalizedText::statusDeletedUntracked(count);
            break;
    }
    // The operation captures the client and its own copies of the data, not the store. Path, count
    // and message are worked out above because the items are moved into the lambda.
    client::GitClient* client = m_client;
    auto operation = [client, items = std::move(items), edit, preferred = std::move(preferred),
                      message = std::move(message)] {
        QCoro::Task<client::StatusMutationResult> editing = [&] {
            switch (edit) {
                case StatusEdit::stage:
                    return client->stage(items);
                case StatusEdit::unstage:
                    return client->unstage(items);
                case StatusEdit::discardTracked:
                    return client->discardTracked(items);
                // Leaves the switch for the return below it, so that every way through the lambda
                // returns a task.
                case StatusEdit::deleteUntracked:
                    break;
            }
            return client->deleteUntracked(items);
        }();
        return withStatusOutcome(std::move(editing), preferred, message);
    };
    QCoro::Task<> running = runStatusMutation(generation, std::move(operation), false);
    co_await std::move(running);
}

// Discarding applies to unstaged rows only, and a single staged row or submodule in the selection
// rules it out for all. requestDiscardConfirmation checks the same again for rows that come from
// elsewhere.
bool RepositoryStore::canDiscardSelectedChanges() {
    const std::vector<const ChangeListItem*>& rows = selectedRows();
    if (rows.empty()) {
        return false;
    }
    if (std::any_of(rows.begin(), rows.end(), [](const ChangeListItem* row) {
            return row->area == ChangeArea::staged || row->change->isSubmodule;
        })) {
        return false;
    }
    return !m_isMutating;
}

bool RepositoryStore::selectionHoldsSubmodule() {
    const std::vector<const ChangeListItem*>& rows = selectedRows();
    return std::any_of(rows.begin(), rows.end(),
                       [](const ChangeListItem* row) { return row->change->isSubmodule; });
}

// Asks before files are discarded. The selection is first made equal to the files in question, so
// that the list on screen shows what the answer would affect. The files are split into tracked and
// untracked ones, because each kind has its own confirming action.
void RepositoryStore::requestDiscardConfirmation(const std::vector<ChangeListItem>& items,
                                                 bool askedAgain) {
    if (items.empty() || m_isMutating) {
        return;
    }
    if (std::any_of(items.begin(), items.end(), [](const ChangeListItem& row) {
            return row.area == ChangeArea::staged || row.change->isSubmodule;
        })) {
        return;
    }
    StringSet ids;
    for (const ChangeListItem& item : items) {
        ids.insert(item.id);
    }
    if (ids != m_selectedItemIDs) {
        selectChangeItems(items, items.front());
    }
    DiscardConfirmation confirmation;
    confirmation.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // confirmDiscard compares this number with the current one to notice that the repository has
    // changed or been read anew since the question was put.
    confirmation.repositoryGeneration = m_repositoryGeneration;
    confirmation.isAskedAgain = askedAgain;
    for (const ChangeListItem& item : items) {
        (item.change->kind == bindings::FileChangeKind::untracked ? confirmation.untrackedItems
                                                                  : confirmation.trackedItems)
            .push_back(item);
    }
    assignDiscardConfirmation(confirmation);
    prepareDiscardQuestionPlans(confirmation);
}

void RepositoryStore::confirmDiscardTrackedChanges() {
    confirmDiscard(StatusEdit::discardTracked);
}

void RepositoryStore::confirmDeleteUntrackedFiles() {
    confirmDiscard(StatusEdit::deleteUntracked);
}

void RepositoryStore::confirmDiscard(StatusEdit edit) {
    if (!m_discardConfirmation || m_isMutating) {
        // Another change of the repository runs: the question stays for when it has ended.
        return;
    }
    // A copy, because the assigns below clear the member while its lists are still needed.
    const DiscardConfirmation confirmation = *m_discardConfirmation;
    const std::vector<ChangeListItem>& items = edit == StatusEdit::discardTracked
                                                   ? confirmation.trackedItems
                                                   : confirmation.untrackedItems;
    if (items.empty()) {
        return;
    }
    if (confirmation.repositoryGeneration != m_repositoryGeneration) {
        // The repository was read since the question was asked, for this change or another
        // one. The answer holds while every file is still the change the question named; that
        // its content is still what the plan read, the core checks before it writes. A file
        // that changed otherwise is not thrown away unseen: the question is asked again about
        // the files as they are now, and says so.
        std::vector<ChangeListItem> current;
        // Only the unstaged side is searched, as a question is never put for staged rows. Files
        // hidden by the filter since then count as not found.
        const ChangeLists& visible = visibleChangeItems();
        for (const auto* list : {&confirmation.trackedItems, &confirmation.untrackedItems}) {
            for (const ChangeListItem& item : *list) {
                const auto found =
                    std::find_if(visible.unstaged.begin(), visible.unstaged.end(),
                                 [&item](const ChangeListItem& row) { return row.id == item.id; });
                if (found != visible.unstaged.end()) {
                    current.push_back(*found);
                }
            }
        }
        // Joined in the order in which current was filled, tracked files first, so the two lists
        // can be compared place by place. A file that is gone makes them differ in length, a
        // changed one in content.
        std::vector<ChangeListItem> asked = confirmation.trackedItems;
        asked.insert(asked.end(), confirmation.untrackedItems.begin(),
                     confirmation.untrackedItems.end());
        if (current != asked) {
            assignDiscardConfirmation(std::nullopt);
            // If none of the files is left the list is empty and the request returns at once, so
            // the question closes without a new one.
            requestDiscardConfirmation(current, true);
            return;
        }
    }
    discardAsPlanned(edit == StatusEdit::deleteUntracked);
}

// The side of the focused file decides between staging and unstaging. A selected hunk names the
// action only while fewer than two files are selected, since a hunk belongs to the one diff shown.
// Outside the file status page, or without a selection, there is no title.
std::optional<QString> RepositoryStore::primarySelectionActionTitle() const {
    if (m_workspaceSection != WorkspaceSection::fileStatus || m_selectedItemIDs.isEmpty()) {
        return std::nullopt;
    }
    const bool stagedFocus = m_selectedItem && m_selectedItem->area == ChangeArea::staged;
    const auto count = static_cast<std::int64_t>(m_selectedItemIDs.size());
    if (m_selectedHunkIndex && count < 2) {
        return stagedFocus ? LocalizedText::actionUnstageSelectedHunk()
                           : LocalizedText::actionStageSelectedHunk();
    }
    if (stagedFocus) {
        return count == 1 ? LocalizedText::actionUnstageSelectedFile()
                          : LocalizedText::actionUnstageSelectedFiles(count);
    }
    return count == 1 ? LocalizedText::actionStageSelectedFile()
                      : LocalizedText::actionStageSelectedFiles(count);
}

// Each excluded sheet belongs to a change of its own, so the chip appears only for changes that
// run without one of these sheets open.
bool RepositoryStore::showsMutationProgressChip() const {
    return m_isMutating && !m_isCommitOutputPresented && !m_syncDialogRequest &&
           !m_tagRemoteRequest && !m_tagDeleteConfirmation && !m_branchDeleteConfirmation &&
           !m_repositorySetupRequest;
}

// Feature resets and sheet dismissal

void RepositoryStore::dismissBranchDeletion() {
    cancelTask(m_branchDeleteTask);
    cancelTask(m_branchDeleteProgressTask);
    assignBranchDeleteConfirmation(std::nullopt);
    assignBranchDeleteForce(false);
    assignBranchDeleteRemote(false);
    assignBranchDeleteProgress(std::nullopt);
    assignBranchDeleteError(std::nullopt);
    assignBranchDeleteWorktrees(std::nullopt);
    assignBranchDeleteWorktreesError(std::nullopt);
    assignBranchDeleteRemoteSucceeded(false);
}

// Raises the counters of the four features, so that late answers are dropped, and returns their
// forms to the starting values, such as HEAD as the start point and 100 reflog entries. A details
// model is stopped before its request is let go.
void RepositoryStore::resetWorktreeSubmoduleLfsAndReflogState() {
    ++m_worktreesGeneration;
    assignWorktrees({});
    assignIsLoadingWorktrees(false);
    assignWorktreesError(std::nullopt);
    assignWorktreeCreateRequest(std::nullopt);
    assignWorktreeRemoveConfirmation(std::nullopt);
    assignWorktreePath({});
    assignWorktreeStartPoint(QStringLiteral("HEAD"));
    assignWorktreeNewBranch({});
    assignWorktreeBranchMode(WorktreeBranchMode::newBranch);
    assignWorktreeExistingBranch({});
    assignWorktreeTrackRemote(false);
    assignWorktreeCreateError(std::nullopt);
    m_worktreeLocationURL.reset();
    m_worktreeAccessURLs.clear();
    ++m_submodulesGeneration;
    cancelTask(m_submodulesTask);
    assignSubmodules({});
    assignIsLoadingSubmodules(false);
    assignSubmodulesError(std::nullopt);
    if (m_submoduleDetailsRequest) {
        if (m_submoduleDetailsRequest->details) {
            m_submoduleDetailsRequest->details->stop();
        }
        assignSubmoduleDetailsRequest(std::nullopt);
    }
    assignIsSubmoduleAddPresented(false);
    assignSubmoduleSourceURL({});
    assignSubmoduleDestinationPath({});
    assignSubmoduleBranch({});
    assignSubmoduleAddError(std::nullopt);
    ++m_lfsGeneration;
    assignLfsStatus(std::nullopt);
    assignIsLoadingLfsStatus(false);
    assignLfsError(std::nullopt);
    ++m_reflogGeneration;
    assignReflogState(std::nullopt);
    assignReflogEntries({});
    assignReflogAllReferences(false);
    assignReflogSearch({});
    assignReflogLimit(100);
    assignReflogRecoveryRequest(std::nullopt);
    assignReflogRecoveryBranchName({});
    assignReflogRecoveryError(std::nullopt);
    assignIsLoadingReflog(false);
    assignReflogError(std::nullopt);
    assignReflogActionConfirmation(std::nullopt);
}

void RepositoryStore::resetRemotes() {
    ++m_remotesGeneration;
    assignRemotes({});
    assignRemoteBranches({});
    assignSelectedRemoteName(std::nullopt);
    assignIsLoadingRemotes(false);
    assignRemotesError(std::nullopt);
    assignRemoteEditorRequest(std::nullopt);
    assignRemoteDeleteConfirmation(std::nullopt);
    assignRemoteName({});
    assignRemoteFetchURL({});
    assignRemotePushURL({});
    assignRemoteUsesFetchURLForPush(true);
}

// Two counters, because the tags and the remotes to push them to are loaded separately and may be
// overtaken separately.
void RepositoryStore::resetTags() {
    ++m_tagsGeneration;
    ++m_tagRemoteConfigurationGeneration;
    cancelTask(m_tagRemoteTask);
    cancelTask(m_tagDeleteTask);
    cancelTask(m_tagRemoteProgressTask);
    assignTags({});
    assignSelectedTagName(std::nullopt);
    assignIsLoadingTags(false);
    assignTagsError(std::nullopt);
    assignTagCreateRequest(std::nullopt);
    assignTagRemoteRequest(std::nullopt);
    assignTagCheckoutConfirmation(std::nullopt);
    assignTagDeleteConfirmation(std::nullopt);
    assignTagDeleteRemote(false);
    assignTagDeleteRemoteSucceeded(false);
    assignTagDeleteCompleted(false);
    assignTagDeleteProgress(std::nullopt);
    assignTagDeleteError(std::nullopt);
    assignTagRemotes({});
    assignIsLoadingTagRemotes(false);
    assignTagRemoteProgress(std::nullopt);
    assignTagRemoteError(std::nullopt);
}

// The list and the details of a stash have a counter each, for the same reason as with tags. The
// byte limit goes back to its default, so that a limit raised for one stash does not apply in the
// next repository.
void RepositoryStore::resetStashes() {
    ++m_stashesGeneration;
    ++m_stashDetailGeneration;
    cancelTask(m_stashDetailTask);
    assignStashes({});
    assignSelectedStashReference(std::nullopt);
    assignStashDetail(std::nullopt);
    assignIsLoadingStashes(false);
    assignIsLoadingStashDetail(false);
    assignIsStashDetailLoadingCancelled(false);
    assignStashesError(std::nullopt);
    assignStashDetailError(std::nullopt);
    m_stashDiffByteLimit = defaultDiffByteLimit;
    assignStashCreateRequest(std::nullopt);
    assignStashBranchRequest(std::nullopt);
    assignStashActionConfirmation(std::nullopt);
}

void RepositoryStore::dismissFileDiscardConfirmation() {
    cancelTask(m_fileDiscardTask);
    if (m_fileDiscardPreparation) {
        m_fileDiscardPreparation->cancel();
        m_fileDiscardPreparation.reset();
    }
    assignFileDiscardConfirmation(std::nullopt);
}

void RepositoryStore::dismissIgnoreConfirmation() {
    cancelTask(m_ignorePreviewTask);
    if (m_ignorePreparation) {
        m_ignorePreparation->cancel();
        m_ignorePreparation.reset();
    }
    if (m_ignoreConfirmation && m_ignoreConfirmation->prepared) {
        // A copy of the handle goes into the worker's task, so its session pointer stays usable
        // after the confirmation is cleared below.
        const client::PreparedIgnoreHandle prepared = *m_ignoreConfirmation->prepared;
        // Dropping the prepared edit is a core call: it runs off the main thread.
        client::cancellationPool().start([prepared] {
            try {
                prepared.session->cancelPreparedIgnore(prepared.preview.token);
            } catch (...) {
                // The session may be gone already; then so is the prepared edit.
            }
        });
    }
    assignIgnoreConfirmation(std::nullopt);
}

void RepositoryStore::dismissPatchApply() {
    ++m_patchCheckGeneration;
    cancelTask(m_patchCheckTask);
    cancelTask(m_patchExportTask);
    assignPatchApplyRequest(std::nullopt);
    assignPatchApplyTarget(bindings::PatchApplyTarget::worktree);
    assignPatchApplyReverse(false);
    assignPatchApplyThreeWay(false);
    assignPatchCheckReport(std::nullopt);
    assignPatchCheckError(std::nullopt);
    assignIsCheckingPatch(false);
    assignIsApplyingPatch(false);
    assignIsExportingPatch(false);
}

// The draft is kept first, while the request and the text still exist; the assigns below empty
// both. The raised counter turns away a document or a saved result that arrives afterwards.
void RepositoryStore::dismissConflictEditor() {
    keepConflictDraft();
    ++m_conflictEditorGeneration;
    cancelTask(m_conflictEditorTask);
    assignConflictEditorRequest(std::nullopt);
    assignConflictDocument(std::nullopt);
    assignConflictResultDraft({});
    assignConflictEditorError(std::nullopt);
    assignIsLoadingConflictDocument(false);
    assignIsSavingConflictResult(false);
}

void RepositoryStore::resetSync() {
    cancelTask(m_syncTask);
    cancelTask(m_syncProgressTask);
    ++m_syncConfigurationGeneration;
    m_syncAutoStartWhenReady = false;
    assignSyncDialogRequest(std::nullopt);
    assignSyncConfiguration(std::nullopt);
    assignIsLoadingSyncConfiguration(false);
    assignSyncProgress(std::nullopt);
    assignSyncOperationError(std::nullopt);
    assignSyncOperationResultMessage(std::nullopt);
    assignSyncFastForwardContext(std::nullopt);
    clearAskPassPrompt();
}

void RepositoryStore::dismissRepositorySetup() {
    // A running setup keeps its sheet until it ends; the fields stay for the next presentation
    // to reset.
    if (m_repositorySetupTask && m_isMutating) {
        return;
    }
    if (m_repositorySetupRequest) {
        assignRepositorySetupRequest(std::nullopt);
    }
    // Forgotten without being cancelled: past the check above there is either no setup task or no
    // change running.
    m_repositorySetupTask.reset();
    cancelTask(m_cloneProgressTask);
}

void RepositoryStore::resetCommitOperation() {
    cancelTask(m_commitTask);
    cancelTask(m_commitProgressTask);
    assignIsCommitOutputPresented(false);
    assignCommitProgress(std::nullopt);
    assignCommitOperationError(std::nullopt);
}

// Empties the diff of the focused file without touching the selection, for use when the file or
// the head behind it has changed. The previews have to be closed before their holder is dropped.
void RepositoryStore::resetWorkingDiff() {
    if (m_diffTask) {
        m_diffTask->cancel();
    }
    if (m_imageDiffTask) {
        m_imageDiffTask->cancel();
    }
    m_diffTask.reset();
    m_imageDiffTask.reset();
    ++m_diffGeneration;
    ++m_imageDiffGeneration;
    // With no revision on record, the next reloadWorkingDiffIfNeeded cannot take the emptied diff
    // for the current one.
    m_requestedWorkingDiffInputRevision.reset();
    assignDiffDocument(emptyDiffDocument());
    assignWorkingImageDiff(std::nullopt);
    if (m_workingFilePreview) {
        for (const auto& preview : {m_workingFilePreview->before, m_workingFilePreview->after}) {
            if (preview) {
                preview->close();
            }
        }
        assignWorkingFilePreview(std::nullopt);
    }
    assignDiffError(std::nullopt);
    assignWorkingImageDiffError(std::nullopt);
    assignSelectedHunkIndex(std::nullopt);
    assignSelectedDiffLineIndices({});
    assignIsLoadingDiff(false);
    assignIsLoadingWorkingImageDiff(false);
    assignIsDiffLoadingCancelled(false);
    m_diffByteLimit = defaultDiffByteLimit;
}

// Drops the pages held and the commits shown, and raises the counters by which loads and views
// recognise older content. A hard reset waiting for a refresh is dropped too, since it named a
// commit of the repository being left.
void RepositoryStore::resetHistory() {
    cancelTask(m_historyTask);
    cancelTask(m_historyFilterTask);
    ++m_historyGeneration;
    m_historyPageCache->removeAll();
    resetCommitDetail();
    ++m_historyEpoch;
    ++m_historyContentRevision;
    replaceHistoryCommits({});
    // Nothing is loaded yet, so more has to be assumed; false would say that the empty list is the
    // whole history.
    assignHasMoreHistory(true);
    assignIsLoadingHistory(false);
    assignIsHistoryLoadingCancelled(false);
    m_hasLoadedHistory = false;
    assignHistoryError(std::nullopt);
    assignHistoryOperationRequest(std::nullopt);
    m_hardResetAwaitingRefresh.reset();
    assignInteractiveRebaseRequest(std::nullopt);
    assignInteractiveRebaseItems({});
}

bindings::PatchApplyOptions RepositoryStore::patchApplyOptions() const {
    bindings::PatchApplyOptions options{};
    options.target = m_patchApplyTarget;
    options.reverse = m_patchApplyReverse;
    options.threeWay = m_patchApplyThreeWay;
    return options;
}

// Gives the neighbour of the file in the conflict editor. With a, b and c in conflict and b open,
// 1 gives c, -1 gives a and 2 gives nothing. The sum is formed in signed numbers, so that stepping
// back from the first file gives -1 and not a huge index.
std::optional<bindings::ConflictFile> RepositoryStore::conflictAtOffsetFromEditor(
    std::int64_t offset) const {
    if (!m_conflictEditorRequest || !m_operationState ||
        m_operationState->kind != m_conflictEditorRequest->operationKind) {
        return std::nullopt;
    }
    const auto& conflicts = m_operationState->conflicts;
    for (std::size_t index = 0; index < conflicts.size(); ++index) {
        if (conflicts[index].path == m_conflictEditorRequest->conflict.path) {
            const std::int64_t target = static_cast<std::int64_t>(index) + offset;
            if (target < 0 || target >= static_cast<std::int64_t>(conflicts.size())) {
                return std::nullopt;
            }
            return conflicts[static_cast<std::size_t>(target)];
        }
    }
    return std::nullopt;
}

// The operation in progress

void RepositoryStore::syncOperationState(const std::optional<bindings::OperationState>& state) {
    if (!(m_operationState == state)) {
        assignOperationState(state);
    }
    // Closes the editor when its file is no longer in conflict or another kind of operation runs.
    // While a result is being saved it stays, because that very save takes the file off the list.
    if (m_conflictEditorRequest && !m_isSavingConflictResult) {
        const ConflictEditorRequest& request = *m_conflictEditorRequest;
        const bool stillConflicted = state && state->kind == request.operationKind &&
                                     std::any_of(state->conflicts.begin(), state->conflicts.end(),
                                                 [&request](const bindings::ConflictFile& file) {
                                                     return file.path == request.conflict.path;
                                                 });
        if (!stillConflicted) {
            dismissConflictEditor();
        }
    }
    // The conflicts page has nothing to show once the operation is over; leaving it here also
    // covers operations ended outside the program.
    if (!state && m_workspaceSection == WorkspaceSection::conflicts) {
        assignWorkspaceSection(WorkspaceSection::fileStatus);
    }
}

// Confirmed actions and task bodies

QCoro::Task<> RepositoryStore::pollCommitProgress(std::uint64_t operationId,
                                                  CancellationToken token) {
    // Asks for the progress at intervals until the commit ends, the token is cancelled or the
    // store is gone. The store is checked after each wait, before m_client is used again on the
    // next round.
    QPointer<RepositoryStore> self(this);
    const std::shared_ptr<StoreClock> clock = m_clock;
    while (!token.isCancelled()) {
        std::optional<bindings::CommitProgress> progress;
        try {
            QCoro::Task<std::optional<bindings::CommitProgress>> reading =
                m_client->commitProgress(operationId);
            progress = co_await std::move(reading);
        } catch (...) {
            // A failed read is retried on the next tick.
        }
        if (!self || token.isCancelled()) {
            co_return;
        }
        // No progress may only mean that the operation has not reported yet, so polling goes on.
        // The final status is published before the loop ends, which lets the sheet show how it
        // went.
        if (progress) {
            assignCommitProgress(progress);
            if (progress->status != bindings::SyncOperationStatus::running) {
                co_return;
            }
        }
        QCoro::Task<> sleeping = clock->sleepUntil(clock->now() + commitProgressInterval, token);
        co_await std::move(sleeping);
        if (!self) {
            co_return;
        }
    }
}

// Reference, reflog and branch-editor helpers

const HistoryReferenceSelection& RepositoryStore::historyReferenceSelection() {
    // Works out which branch, remote branch or tag the history shows, for marking it in the lists.
    // The answer is cached until the section, the filter or the lists change, each of which clears
    // the cache in didChange. Outside the history, or with all branches shown, nothing is marked.
    if (m_historyReferenceSelectionCache) {
        return *m_historyReferenceSelectionCache;
    }
    HistoryReferenceSelection selection;
    if (m_workspaceSection == WorkspaceSection::history && !m_historyAllBranches) {
        const QString filter = withoutSurroundingAsciiSpace(m_historyRefFilter);
        // No filter means the history of the current branch, so the branch marked as head is
        // taken. With a detached head there is none, and the selection stays empty.
        if (filter.isEmpty()) {
            for (const bindings::BranchInfo& branch : m_localBranches) {
                if (branch.isHead) {
                    selection.localBranchName = QString::fromStdString(branch.displayName);
                    break;
                }
            }
        } else {
            const std::string wanted = filter.toStdString();
            for (const bindings::BranchInfo& branch : m_localBranches) {
                if (branch.displayName == wanted) {
                    selection.localBranchName = QString::fromStdString(branch.displayName);
                    break;
                }
            }
            // The short name has precedence over the full one across the whole list, hence a
            // second pass instead of one combined test.
            if (!selection.localBranchName) {
                for (const bindings::BranchInfo& branch : m_localBranches) {
                    if (branch.fullName == wanted) {
                        selection.localBranchName = QString::fromStdString(branch.displayName);
                        break;
                    }
                }
            }
            // Looked up independently of the local branches, so one filter can mark several
            // entries. "origin/main" matches here by remote and branch name, and by the same rule
            // a full reference name finds its own entry.
            for (const bindings::RemoteBranchInfo& branch : m_remoteBranches) {
                if (branch.fullName == wanted ||
                    branch.remoteDisplayName + "/" + branch.displayName == wanted) {
                    selection.remoteBranchFullName = QString::fromStdString(branch.fullName);
                    break;
                }
            }
            for (const bindings::TagInfo& tag : m_tags) {
                if (tag.fullName == wanted) {
                    selection.tagName = QString::fromStdString(tag.displayName);
                    break;
                }
            }
        }
    }
    // Stored even when nothing was found, so that an unknown filter is not searched for on every
    // request.
    m_historyReferenceSelectionCache = selection;
    return *m_historyReferenceSelectionCache;
}

// Blank text shows all entries. Otherwise an entry stays if its commit id, selector or action
// contains the text. The entries themselves are kept, so clearing the search brings them back
// without reading git again.
void RepositoryStore::filterReflogEntries() {
    const QString query = m_reflogSearch.trimmed();
    if (query.isEmpty()) {
        assignFilteredReflogEntries(m_reflogEntries);
        return;
    }
    std::vector<bindings::ReflogEntry> filtered;
    for (const bindings::ReflogEntry& entry : m_reflogEntries) {
        if (searchTextContains(QString::fromStdString(entry.oid), query) ||
            searchTextContains(QString::fromStdString(entry.selector), query) ||
            searchTextContains(QString::fromStdString(entry.action), query)) {
            filtered.push_back(entry);
        }
    }
    assignFilteredReflogEntries(std::move(filtered));
}

// Reacts to the name crossing the remote branch's name. For a remote branch "feature", typing
// "feature-x" switches tracking off and going back to "feature" switches it on. If the name
// matched before and still does, as after adding a blank, the user's own choice stands.
void RepositoryStore::updateBranchTrackRemote(const QString& previousName) {
    if (!m_branchEditorRequest || !m_branchEditorRequest->remoteBranch) {
        return;
    }
    const QString remoteName =
        QString::fromStdString(m_branchEditorRequest->remoteBranch->displayName);
    if (m_branchNameInput.trimmed() != remoteName) {
        assignBranchTrackRemote(false);
    } else if (previousName.trimmed() != remoteName) {
        assignBranchTrackRemote(true);
    }
}

// The counter turns away an answer already on its way, and the flag is cleared here because that
// answer will not do it.
void RepositoryStore::cancelCloneBranchesLoad() {
    ++m_cloneBranchesGeneration;
    cancelTask(m_cloneBranchesTask);
    assignIsLoadingCloneBranches(false);
}

// Creating a new repository has no source whose branches could be offered, so a load still running
// is given up when the sheet changes to that mode or closes.
void RepositoryStore::cancelCloneBranchesLoadIfUnneeded() {
    if (!m_repositorySetupRequest ||
        m_repositorySetupRequest->mode == RepositorySetupMode::initialize) {
        cancelCloneBranchesLoad();
    }
}

// Texts and paths

namespace {

QString changeSummaryText(std::int64_t unstaged, std::int64_t staged) {
    if (staged != 0 || unstaged != 0) {
        return LocalizedText::statusChangeSummary(unstaged, staged);
    }
    return LocalizedText::statusWorkingTreeClean();
}

}  // namespace

// A file with staged and further unstaged changes counts on both sides: one such file and one that
// is only unstaged give 2 unstaged and 1 staged. A degraded file system monitor is reported
// instead of the counts.
QString RepositoryStore::snapshotSummaryText(const bindings::StatusSnapshot& snapshot) {
    if (snapshot.isFsmonitorDegraded) {
        return LocalizedText::statusFsmonitorDegraded();
    }
    std::int64_t staged = 0;
    std::int64_t unstaged = 0;
    for (const bindings::FileChange& change : snapshot.files) {
        staged += change.isStaged ? 1 : 0;
        unstaged += change.isUnstaged ? 1 : 0;
    }
    return changeSummaryText(unstaged, staged);
}

// Takes the counts from the lengths of the lists, which spares a walk over all files of a large
// tree. There has to be a snapshot, since it is dereferenced on every path.
QString RepositoryStore::shownSnapshotSummaryText() const {
    if (!m_cachedChangeItems || m_snapshot->isFsmonitorDegraded) {
        return snapshotSummaryText(*m_snapshot);
    }
    // The lists hold a row per unstaged and per staged change of the snapshot.
    return changeSummaryText(static_cast<std::int64_t>(m_cachedChangeItems->unstaged.size()),
                             static_cast<std::int64_t>(m_cachedChangeItems->staged.size()));
}

// Uses the last part of the path: "src/app/" gives "app.patch", and a name without a slash is
// taken whole, as the search then yields -1 and the part starts at 0. A path of slashes alone
// becomes "changes.patch". The name is cut to 100 characters before the ending is added.
QString RepositoryStore::suggestedPatchFileName(const QString& path) {
    QString trimmed = path;
    while (trimmed.endsWith(u'/')) {
        trimmed.chop(1);
    }
    QString name = trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
    if (name.isEmpty()) {
        name = QStringLiteral("changes");
    }
    return firstCharacters(name, 100) + QStringLiteral(".patch");
}

bool RepositoryStore::isInsideHomeOrTemporaryDirectory(const QString& path) {
    // Resolved first, so that a link inside the home folder which leads elsewhere is judged by its
    // target.
    const QString candidate = RepositoryPath::resolve(path).text();
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString temporary = RepositoryPath::resolve(QDir::tempPath()).text();
    for (const QString& folder : {home, temporary}) {
        // The slash after the folder keeps a mere common beginning from matching: /home/user
        // contains /home/user/src but not /home/user2.
        if (candidate == folder || candidate.startsWith(folder + u'/')) {
            return true;
        }
    }
    return false;
}

}  // namespace corvane::store
