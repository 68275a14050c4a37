/*
 * Runs the clone side of repository setup: it resets the clone form, lists a remote's branches for
 * the source entered, picks the destination folder and runs the clone. Plain methods record a task
 * and its cancellation token, then start a coroutine that does the waiting. startRepositorySetup
 * raises the mutating flag and leads through startClone to performClone, while pollCloneProgress
 * reports beside it. After a wait the coroutines check that the store still exists before they
 * touch it, and a finished clone goes on to openSetUpRepository.
 */
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <limits>
#include <string>
#include <utility>

#include "store/repository_path.h"
#include "store/repository_store.h"
#include "store/store_environment.h"
#include "store/store_text.h"
#include "text/localized_text.h"

namespace corvane::store {

using client::CancellationToken;
using text::LocalizedText;

namespace {

constexpr std::chrono::milliseconds cloneBranchesPause{500};
constexpr std::chrono::milliseconds cloneProgressInterval{100};

bool hasLineBreakOrNul(const QString& text) {
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        if (code == 0 || (code >= 0x0A && code <= 0x0D) || code == 0x85 || code == 0x2028 ||
            code == 0x2029) {
            return true;
        }
    }
    return false;
}

// A name is made of labels split by single dots, and a label starts and ends with a letter or
// digit: "my-host.example" passes, while "-host", "a..b" and "host." do not. An IPv6 address must
// arrive in its brackets. The caller has refused line breaks beforehand, which matters because `$`
// also matches before a final newline.
bool isHostName(const QString& host) {
    static const QRegularExpression name(QStringLiteral(
        "^([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    static const QRegularExpression ipv6(QStringLiteral("^\\[[0-9A-Fa-f:.]+\\]$"));
    return name.match(host).hasMatch() || ipv6.match(host).hasMatch();
}

bool hasRepositoryPath(const QString& path) {
    QString rest = path;
    while (rest.startsWith(u'/')) {
        rest.remove(0, 1);
    }
    return !rest.isEmpty();
}

}  // namespace

// Decides whether a source is finished enough to be asked for its branches, trying three forms in
// turn: a URL, an absolute local path that must exist as a folder, and the scp-like form. The
// order matters, since a URL also holds a colon and would otherwise reach the scp-like test. Text
// such as "://x" falls through to false because its colon stands first.
bool RepositoryStore::isCompleteCloneSource(const QString& source) {
    if (source.isEmpty() || hasLineBreakOrNul(source) || source.trimmed() != source ||
        source.contains(u' ')) {
        return false;
    }
    const qsizetype scheme = source.indexOf(QStringLiteral("://"));
    if (scheme > 0) {
        const QString name = source.left(scheme).toLower();
        const QUrl url(source, QUrl::StrictMode);
        if (!url.isValid()) {
            return false;
        }
        if (name == u"file") {
            return hasRepositoryPath(url.path());
        }
        static const QStringList network = {QStringLiteral("http"),    QStringLiteral("https"),
                                            QStringLiteral("ssh"),     QStringLiteral("git"),
                                            QStringLiteral("git+ssh"), QStringLiteral("ssh+git")};
        const QString host = url.host(QUrl::FullyEncoded);
        // QUrl gives an IPv6 host without its brackets, so they are put back before isHostName
        // sees it.
        return network.contains(name) && !host.isEmpty() &&
               isHostName(host.contains(u':') ? u'[' + host + u']' : host) &&
               hasRepositoryPath(url.path());
    }
    if (source.startsWith(u'/')) {
        return QFileInfo(source).isDir();
    }
    // The scp-like form: [user@]host:path, with no slash before the colon. "name::address"
    // names a remote helper instead, which is never run unasked.
    const qsizetype colon = source.indexOf(u':');
    if (colon <= 0 || source.left(colon).contains(u'/') || colon + 1 >= source.size() ||
        source.at(colon + 1) == u':') {
        return false;
    }
    // For "me@host:team/app" the colon is at 7, `at` is 2, the host is "host" and the path
    // "team/app". An `at` of 0 means an empty user and is refused; -1 means that no user was
    // given.
    const QString authority = source.left(colon);
    const qsizetype at = authority.lastIndexOf(u'@');
    const QString host = at < 0 ? authority : authority.mid(at + 1);
    return (at != 0) && !host.isEmpty() && isHostName(host) &&
           hasRepositoryPath(source.mid(colon + 1));
}

// A handler that is offered the request and takes it replaces the whole form. Otherwise the form
// starts afresh, unless a change is running, in which case the present form and request are left
// as they are.
void RepositoryStore::presentCloneRepository(bool offerToHandler) {
    if (offerToHandler && externalRepositorySetupHandler &&
        externalRepositorySetupHandler(RepositorySetupMode::clone)) {
        return;
    }
    if (m_isMutating) {
        return;
    }
    assignRepositorySetupError(std::nullopt);
    assignCloneProgress(std::nullopt);
    cancelCloneBranchesLoad();
    assignCloneBranches({});
    assignCloneBranchesFailed(false);
    assignCloneSourceURL({});
    assignCloneDestinationPath({});
    // A folder picked for an earlier clone would otherwise be passed on as the access folder of
    // the next one.
    m_authorizedCloneDirectoryURL.reset();
    assignCloneBranch({});
    assignCloneUseDepth(false);
    assignCloneDepth(1);
    assignCloneRecurseSubmodules(false);
    assignRepositorySetupRequest(
        RepositorySetupRequest{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                               .mode = RepositorySetupMode::clone});
    cancelCloneBranchesLoadIfUnneeded();
}

// Restarts the listing for the source as it stands now. The old load is cancelled and its result
// cleared before the checks, so a source that fails them leaves no old branches on show. With two
// calls 300 ms apart, the remote is asked 800 ms after the first, since the second begins the
// pause anew.
void RepositoryStore::scheduleCloneBranchesLoad() {
    cancelCloneBranchesLoad();
    assignCloneBranches({});
    assignCloneBranchesFailed(false);
    const QString url = m_cloneSourceURL.trimmed();
    if (m_isShutdown || !m_repositorySetupRequest ||
        m_repositorySetupRequest->mode != RepositorySetupMode::clone ||
        (m_repositorySetupTask && m_isMutating) || url.isEmpty() || hasLineBreakOrNul(url)) {
        return;
    }
    // A source still being typed is never asked: a half-typed host would be offered the user's
    // keys, or answer with a host-key question.
    if (!isCompleteCloneSource(url)) {
        return;
    }
    const std::int64_t generation = m_cloneBranchesGeneration;
    assignIsLoadingCloneBranches(true);
    const CancellationToken token = startTask(m_cloneBranchesTask);
    loadCloneBranches(generation, url, token);
}

// Takes the source by value because the caller's string is gone once the first wait hands control
// back. A load that finds itself replaced returns without touching the loading flag or the task,
// which by then are no longer its own.
QCoro::Task<> RepositoryStore::loadCloneBranches(std::int64_t generation, QString sourceURL,
                                                 CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    // The wait can outlast the store, so the coroutine holds its own share of the clock.
    const std::shared_ptr<StoreClock> clock = m_clock;
    QCoro::Task<> pausing = clock->sleepUntil(clock->now() + cloneBranchesPause, token);
    co_await std::move(pausing);
    if (!self || token.isCancelled() || generation != m_cloneBranchesGeneration) {
        co_return;
    }
    std::optional<std::vector<std::string>> names;
    try {
        QCoro::Task<std::vector<std::string>> listing =
            m_client->cloneBranches(sourceURL.toStdString(), token);
        names = co_await std::move(listing);
    } catch (...) {
        names.reset();
    }
    if (!self || token.isCancelled() || generation != m_cloneBranchesGeneration) {
        co_return;
    }
    if (names) {
        if (!m_repositorySetupRequest ||
            m_repositorySetupRequest->mode != RepositorySetupMode::clone) {
            co_return;
        }
        QStringList branches;
        for (const std::string& name : *names) {
            branches.append(QString::fromStdString(name));
        }
        assignCloneBranches(branches);
        assignIsLoadingCloneBranches(false);
        m_cloneBranchesTask.reset();
        co_return;
    }
    assignIsLoadingCloneBranches(false);
    assignCloneBranchesFailed(true);
    m_cloneBranchesTask.reset();
}

std::optional<QString> RepositoryStore::chooseFolder(
    const std::function<std::optional<QString>(const QString&)>& panel, const QString& title,
    bool createsFolders) {
    if (panel) {
        return panel(title);
    }
    QFileDialog dialog(nullptr, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::ReadOnly, !createsFolders);
    dialog.setLabelText(QFileDialog::Accept, LocalizedText::actionChoose());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front();
}

void RepositoryStore::chooseCloneDestination() {
    const std::optional<QString> chosen =
        chooseFolder(cloneDestinationPanel, LocalizedText::cloneChooseDestination(), true);
    if (!chosen) {
        return;
    }
    m_authorizedCloneDirectoryURL = *chosen;
    assignCloneDestinationPath(*chosen);
}

// With the depth in use, 1 and 4294967295 pass while 0 and 4294967296 do not; with it off, the
// number is ignored. The source is judged trimmed, as startClone trims it, but the destination is
// taken as it stands.
bool RepositoryStore::canStartRepositorySetup() const {
    if (!m_repositorySetupRequest || (m_repositorySetupTask && m_isMutating)) {
        return false;
    }
    if (m_repositorySetupRequest->mode == RepositorySetupMode::initialize) {
        return !m_initializeRepositoryPath.trimmed().isEmpty() &&
               !m_initialRepositoryBranch.trimmed().isEmpty();
    }
    // The depth travels as an unsigned 32-bit number: a larger one is refused, never cut.
    const bool depthFits =
        !m_cloneUseDepth ||
        (m_cloneDepth > 0 &&
         m_cloneDepth <= std::int64_t{std::numeric_limits<std::uint32_t>::max()});
    return !m_cloneSourceURL.trimmed().isEmpty() && !m_cloneDestinationPath.isEmpty() && depthFits;
}

void RepositoryStore::startRepositorySetup() {
    if (!m_repositorySetupRequest || !canStartRepositorySetup()) {
        return;
    }
    assignRepositorySetupError(std::nullopt);
    cancelCloneBranchesLoad();
    assignIsMutating(true);
    if (m_repositorySetupRequest->mode == RepositorySetupMode::clone) {
        startClone();
    } else {
        startInitialize();
    }
}

bool RepositoryStore::isRepositorySetupRunning() const {
    return m_repositorySetupTask && m_isMutating;
}

// Signals the token and returns. For a clone, performClone settles the flag, the task and the
// status text once its own wait ends.
void RepositoryStore::cancelRepositorySetup() {
    if (isRepositorySetupRunning()) {
        m_repositorySetupTask->cancel();
    }
}

void RepositoryStore::startClone() {
    bindings::CloneOptions options;
    options.sourceUrl = m_cloneSourceURL.trimmed().toStdString();
    options.destinationPath = m_cloneDestinationPath.toStdString();
    const QString branch = withoutSurroundingAsciiSpace(m_cloneBranch);
    if (!branch.isEmpty()) {
        options.branch = branch.toStdString();
    }
    if (m_cloneUseDepth) {
        // The cast loses nothing, as canStartRepositorySetup has checked the range.
        options.depth = static_cast<std::uint32_t>(m_cloneDepth);
    }
    options.recurseSubmodules = m_cloneRecurseSubmodules;
    clearAskPassPrompt();
    assignStatusMessage(LocalizedText::statusCloningRepository());
    const CancellationToken token = startTask(m_repositorySetupTask);
    performClone(std::move(options), token);
}

QCoro::Task<> RepositoryStore::performClone(bindings::CloneOptions options,
                                            CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    client::GitClient* client = m_client;
    std::optional<std::uint64_t> operationId;
    std::exception_ptr failure;
    // Set once an operation number was obtained; without it, a TaskCancelled error is reported as
    // a failure.
    bool started = false;
    try {
        QCoro::Task<std::uint64_t> beginning = client->beginClone();
        operationId = co_await std::move(beginning);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    std::optional<client::OpenRepositoryResult> result;
    if (operationId) {
        started = true;
        cancelTask(m_cloneProgressTask);
        const CancellationToken polling = startTask(m_cloneProgressTask);
        // Not awaited: the polling runs beside the clone on its own token and is cancelled once
        // the clone has ended.
        pollCloneProgress(*operationId, polling);
        try {
            QCoro::Task<client::OpenRepositoryResult> cloning =
                client->cloneRepository(*operationId, std::move(options), token);
            result = co_await std::move(cloning);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
        // The polling loop rests between reads and may have missed the end, so the progress is
        // read once more; its status helps decide below between cancelled and failed. If this read
        // fails, the shown progress is emptied and the exception decides.
        QCoro::Task<std::optional<bindings::CloneProgress>> reading =
            client->cloneProgress(*operationId);
        std::optional<bindings::CloneProgress> final;
        try {
            final = co_await std::move(reading);
        } catch (...) {
            final.reset();
        }
        if (!self) {
            co_return;
        }
        assignCloneProgress(final);
    }
    // The polling is stopped first, as it could otherwise bring back a prompt after it was
    // cleared.
    cancelTask(m_cloneProgressTask);
    clearAskPassPrompt();
    m_repositorySetupTask.reset();
    assignIsMutating(false);
    // A result wins over a cancel that came too late: the repository exists, so it is opened.
    if (result) {
        assignRepositorySetupRequest(std::nullopt);
        cancelCloneBranchesLoadIfUnneeded();
        openSetUpRepository(QString::fromStdString(result->info.rootPath),
                            m_authorizedCloneDirectoryURL);
        co_return;
    }
    bool cancelled =
        m_cloneProgress && m_cloneProgress->status == bindings::SyncOperationStatus::cancelled;
    if (!cancelled && failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const client::TaskCancelled&) {
            cancelled = started;
        } catch (...) {
        }
    }
    if (cancelled) {
        assignStatusMessage(LocalizedText::statusCloneCancelled());
        co_return;
    }
    assignStatusMessage(LocalizedText::statusCloneFailed());
    assignRepositorySetupError(userFacingErrorText(failure));
}

// Ends when the token is cancelled, the store is gone or the status leaves running. A read that
// fails or yields nothing keeps the last progress on show, and another read follows after the
// pause.
QCoro::Task<> RepositoryStore::pollCloneProgress(std::uint64_t operationId,
                                                 CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    const std::shared_ptr<StoreClock> clock = m_clock;
    while (!token.isCancelled()) {
        QCoro::Task<std::optional<bindings::CloneProgress>> reading =
            m_client->cloneProgress(operationId);
        std::optional<bindings::CloneProgress> progress;
        try {
            progress = co_await std::move(reading);
        } catch (...) {
            progress.reset();
        }
        if (!self || token.isCancelled()) {
            co_return;
        }
        if (progress) {
            assignCloneProgress(progress);
            if (progress->status != bindings::SyncOperationStatus::running) {
                co_return;
            }
        }
        QCoro::Task<> prompting = pollAskPassRequests(AskPassOperation::clone, operationId, token);
        co_await std::move(prompting);
        if (!self) {
            co_return;
        }
        QCoro::Task<> sleeping = clock->sleepUntil(clock->now() + cloneProgressInterval, token);
        co_await std::move(sleeping);
        if (!self) {
            co_return;
        }
    }
}

// The access URL is the folder the user picked, or the repository's root when none was picked. A
// handler that returns true has taken over the opening.
void RepositoryStore::openSetUpRepository(const QString& rootPath,
                                          const std::optional<QString>& authorized) {
    const QUrl access = QUrl::fromLocalFile(authorized.value_or(rootPath));
    const RepositoryPath root = RepositoryPath::resolve(rootPath);
    if (externalRepositoryOpenHandler && externalRepositoryOpenHandler(root, access)) {
        return;
    }
    openRepository(root, access);
}

}  // namespace corvane::store
