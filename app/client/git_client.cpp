#include "client/git_client.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <cstring>
#include <mutex>
#include <utility>

#include "client/launch_open.h"
#include "client/performance_interval.h"
#include "client/runtime_check.h"

namespace corvane::client {
namespace {

std::unique_ptr<QThreadPool> makePool(int threads) {
    auto pool = std::make_unique<QThreadPool>();
    pool->setMaxThreadCount(threads);
    return pool;
}

// Whether an open may begin its git at once: the first of a turn of the event loop does. The
// others of that turn (a window opening several tabs at once) begin theirs one turn after
// another: begun at once, their git and workers took the processors from the main thread while
// it still made the window and the other tabs, which held its events for tens of milliseconds.
bool openBeginsNow() {
    static bool begunThisTurn = false;
    if (begunThisTurn) {
        return false;
    }
    begunThisTurn = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { begunThisTurn = false; }, Qt::QueuedConnection);
    return true;
}

// Resumes in a later turn of the event loop, behind the results already handed back.
QCoro::Task<> laterTurn() {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> turn = promise->future();
    promise->start();
    handBackToMainThread([promise] { promise->finish(); });
    co_await turn;
}

}  // namespace

// The status read of an open begins on the worker that opened the session, without waiting for
// the main thread, which is then usually busy making the window. A stop reaches that read
// through here, and that read only: one that comes after it ended finds nothing to stop.
struct GitClient::OpeningRead {
    std::mutex mutex;
    Session session;
    std::optional<std::uint64_t> read;
    bool stopped = false;

    // Begins the state read of the opened session; absent when a stop came first, and the read
    // must not begin.
    std::optional<std::uint64_t> begin(Session opened) {
        std::lock_guard lock(mutex);
        if (stopped) {
            return std::nullopt;
        }
        session = std::move(opened);
        read = session->beginStateRead();
        return read;
    }
    // Takes over a read begun on the opened session elsewhere; false, with that read stopped,
    // when a stop came first.
    bool adopt(Session opened, std::uint64_t begun) {
        {
            std::lock_guard lock(mutex);
            if (!stopped) {
                session = std::move(opened);
                read = begun;
                return true;
            }
        }
        opened->cancelStateRead(begun);
        return false;
    }
    void stop() {
        Session running;
        std::optional<std::uint64_t> id;
        {
            std::lock_guard lock(mutex);
            stopped = true;
            running = session;
            id = read;
        }
        if (running && id) {
            running->cancelStateRead(*id);
        }
    }
};

GitClient::GitClient(Options options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_gitExecutable(m_options.gitExecutable),
      // The core lets four reads run git at once; more workers only queue inside the core.
      m_workers(makePool(6)),
      m_serial(makePool(1)),
      // Polls, prompt answers and cancel requests: short calls that must never queue behind a
      // long one.
      m_control(makePool(3)) {
    m_bootstrapper = makeBootstrapper(m_gitExecutable);
}

GitClient::~GitClient() {
    closeRepository();
    std::vector<std::unique_ptr<QThreadPool>> pools;
    // The serial queue starts an open's read on the workers: it ends first.
    pools.push_back(std::move(m_serial));
    pools.push_back(std::move(m_workers));
    pools.push_back(std::move(m_control));
    retirePools(std::move(pools));
}

PooledValue<GitClient::BootstrapperSlot> GitClient::makeBootstrapper(
    std::optional<std::string> gitExecutable) {
    // A git the core refuses is not silently replaced by its default one: the refusal stays,
    // and clones and initializations report it, as the runtime inspection does.
    auto make = [gitExecutable, helper = m_options.askPassHelperPath] {
        BootstrapperSlot slot;
        try {
            slot.bootstrapper = releasedOffMainThread(
                std::make_shared<bindings::RepositoryBootstrapper>(gitExecutable));
        } catch (...) {
            slot.refusal = std::current_exception();
            return slot;
        }
        if (helper) {
            try {
                slot.bootstrapper->configureAskpassHelper(*helper);
            } catch (...) {
                // Without the helper a prompt fails with git's own message; the rest works.
            }
        }
        return slot;
    };
    return PooledValue<BootstrapperSlot>::make(*m_serial, std::move(make));
}

QCoro::Task<GitClient::Bootstrapper> GitClient::takeBootstrapper() {
    QCoro::Task<BootstrapperSlot> pending = m_bootstrapper.value();
    BootstrapperSlot slot = co_await std::move(pending);
    if (slot.refusal) {
        std::rethrow_exception(slot.refusal);
    }
    co_return slot.bootstrapper;
}

GitClient::Session GitClient::requireSession() const {
    if (!m_session) {
        throw GitClientStateError();
    }
    return m_session;
}

GitClient::Session GitClient::openSession() const {
    return requireSession();
}

QCoro::Task<> GitClient::closeSettled() {
    if (m_closing.isValid()) {
        QCoro::Task<> closing = m_closing.value();
        co_await std::move(closing);
    }
}

void GitClient::closeRepository() {
    ++m_sessionGeneration;
    stopOpeningRead();
    if (m_session || m_openingSession) {
        m_closing =
            PooledValue<void>::make(*m_control, [session = m_session, opening = m_openingSession] {
                for (const Session& closed : {session, opening}) {
                    if (closed) {
                        closed->cancelStatus();
                    }
                }
            });
    }
    m_session.reset();
    m_openingSession.reset();
    m_openingGeneration.reset();
    m_cache.removeAll();
}

void GitClient::clearOpeningState(std::uint64_t generation) {
    if (m_openingGeneration == generation) {
        m_openingGeneration.reset();
        m_openingSession.reset();
        m_openingRead.reset();
    }
}

void GitClient::stopOpeningRead() {
    if (const std::shared_ptr<OpeningRead> reading = std::exchange(m_openingRead, nullptr)) {
        startOn(*m_control, [reading] { reading->stop(); });
    }
}

QCoro::Task<> GitClient::replaceBootstrapper(std::string gitExecutable) {
    QPointer<GitClient> self(this);
    const PooledValue<BootstrapperSlot> made = makeBootstrapper(gitExecutable);
    QCoro::Task<BootstrapperSlot> making = made.value();
    BootstrapperSlot slot = co_await std::move(making);
    if (slot.refusal) {
        std::rethrow_exception(slot.refusal);
    }
    if (!self) {
        throw TaskCancelled();
    }
    ++m_runtimeGeneration;
    closeRepository();
    m_bootstrapper = PooledValue<BootstrapperSlot>::ready(std::move(slot));
    m_gitExecutable = std::move(gitExecutable);
}

QCoro::Task<bindings::GitRuntimeInfo> GitClient::inspectRuntime(CancellationToken token) {
    token.throwIfCancelled();
    const std::optional<std::string> executable = m_gitExecutable;
    const std::uint64_t generation = m_sessionGeneration;
    const std::uint64_t runtime = m_runtimeGeneration;
    QPointer<GitClient> self(this);
    QCoro::Task<bindings::GitRuntimeInfo> inspecting =
        runOn(*m_workers, [inspect = m_options.lifecycle.inspectRuntime, executable] {
            return checkedRuntimeInfo(inspect, executable);
        });
    bindings::GitRuntimeInfo info = co_await std::move(inspecting);
    token.throwIfCancelled();
    // An open started meanwhile leaves the answer standing (the launch's check runs beside the
    // first open); only a change of git makes it another git's.
    if (!self || m_runtimeGeneration != runtime) {
        throw TaskCancelled();
    }
    // The core answers the canonical path of the git it ran, which on Linux is often not the
    // path configured (a symlink in /usr/local/bin). The resolved git is adopted while nothing
    // is open or was opened since; with a repository open the configured one stays, and the
    // answer still stands, so the runtime state never stays "checking".
    if (info.isCompatible && executable != info.executable && isIdle() &&
        m_sessionGeneration == generation) {
        QCoro::Task<> replacing = replaceBootstrapper(info.executable);
        co_await std::move(replacing);
    }
    co_return info;
}

QCoro::Task<bindings::GitRuntimeInfo> GitClient::changeGitExecutable(std::string candidate,
                                                                     CancellationToken token) {
    token.throwIfCancelled();
    const std::uint64_t runtime = ++m_runtimeGeneration;
    const std::uint64_t generation = m_sessionGeneration;
    QPointer<GitClient> self(this);
    QCoro::Task<bindings::GitRuntimeInfo> inspecting = runOn(
        *m_workers,
        [inspect = m_options.lifecycle.inspectRuntime, candidate] { return inspect(candidate); });
    bindings::GitRuntimeInfo info = co_await std::move(inspecting);
    token.throwIfCancelled();
    if (!self || m_sessionGeneration != generation || m_runtimeGeneration != runtime) {
        throw TaskCancelled();
    }
    if (info.isCompatible) {
        QCoro::Task<> replacing = replaceBootstrapper(info.executable);
        co_await std::move(replacing);
    }
    co_return info;
}

QCoro::Task<OpenRepositoryResult> GitClient::openRepository(QString path, CancellationToken token) {
    PerformanceInterval interval("repository_open");
    token.throwIfCancelled();
    closeRepository();
    const std::uint64_t generation = m_sessionGeneration;
    const std::uint64_t runtime = m_runtimeGeneration;
    m_openingGeneration = generation;
    QPointer<GitClient> self(this);
    const auto overtaken = [&] {
        return !self || token.isCancelled() || m_sessionGeneration != generation ||
               m_runtimeGeneration != runtime;
    };

    const std::string pathBytes = QFile::encodeName(path).toStdString();
    const auto reading = std::make_shared<OpeningRead>();
    m_openingRead = reading;
    const CancellationHandler handler = forwardCancellation(token, [reading] { reading->stop(); });
    using StateRead = PooledValue<std::shared_ptr<OpenRepositoryResult>>;
    struct Opened {
        Session session;
        StateRead state;
    };
    Opened opened;
    OpenRepositoryResult result;
    // The start may have begun this open before the window was made; it goes on from there.
    std::shared_ptr<LaunchOpen::Started> launched =
        LaunchOpen::take({pathBytes, m_gitExecutable, m_options.askPassHelperPath});
    const bool begun = launched != nullptr;
    try {
        // Opening and configuring a session go through the serial queue, so that two opens
        // never configure sessions at the same time; the first state read does not.
        auto open = [lifecycle = m_options.lifecycle, pathBytes, git = m_gitExecutable,
                     helper = m_options.askPassHelperPath, workers = m_workers.get(), reading,
                     token, launched = std::move(launched)] {
            Opened made;
            if (launched) {
                auto [session, read] = launched->opened();
                made.session = std::move(session);
                if (reading->adopt(made.session, read)) {
                    made.state = StateRead::make(*workers, [launched] {
                        return std::make_shared<OpenRepositoryResult>(launched->state());
                    });
                }
                return made;
            }
            made.session = releasedOffMainThread(lifecycle.openRepository(pathBytes, git));
            if (helper) {
                made.session->configureAskpassHelper(*helper);
            }
            if (token.isCancelled()) {
                return made;
            }
            // A read begun is always run: a stop that comes meanwhile ends it at its start.
            if (const std::optional<std::uint64_t> read = reading->begin(made.session)) {
                made.state = StateRead::make(*workers, [readState = lifecycle.readState,
                                                        session = made.session, id = *read] {
                    return std::make_shared<OpenRepositoryResult>(readState(*session, id));
                });
            }
            return made;
        };
        if (!openBeginsNow() && !begun) {
            QCoro::Task<> waiting = laterTurn();
            co_await std::move(waiting);
            if (overtaken()) {
                throw TaskCancelled();
            }
        }
        QCoro::Task<Opened> opening = runOn(*m_serial, std::move(open));
        opened = co_await std::move(opening);
        if (overtaken() || !opened.state.isValid()) {
            throw TaskCancelled();
        }
        m_openingSession = opened.session;
        QCoro::Task<std::shared_ptr<OpenRepositoryResult>> waiting = opened.state.value();
        const std::shared_ptr<OpenRepositoryResult> read = co_await std::move(waiting);
        token.throwIfCancelled();
        result = std::move(*read);
    } catch (...) {
        if (self) {
            // An overtaken open's read may still run: its git is stopped, not left to finish.
            if (m_openingRead == reading) {
                stopOpeningRead();
            }
            clearOpeningState(generation);
        }
        throw;
    }
    if (overtaken()) {
        if (self) {
            clearOpeningState(generation);
        }
        throw TaskCancelled();
    }
    const Session session = opened.session;
    m_session = session;
    clearOpeningState(generation);
    co_return result;
}

QCoro::Task<OpenRepositoryResult> GitClient::readState(Session session, CancellationToken token) {
    // The stop reaches this read alone: a mutation's own status reads beside it go on.
    const CancellableOperation operation(
        [session](std::uint64_t id) { session->cancelStateRead(id); });
    const CancellationHandler handler = operation.forward(token);
    token.throwIfCancelled();
    auto read = [readState = m_options.lifecycle.readState, session, operation, token] {
        token.throwIfCancelled();
        const std::uint64_t id = session->beginStateRead();
        operation.set(id);
        return readState(*session, id);
    };
    QCoro::Task<OpenRepositoryResult> reading = runOn(*m_workers, std::move(read));
    OpenRepositoryResult result = co_await std::move(reading);
    token.throwIfCancelled();
    co_return result;
}

QCoro::Task<RepositoryRefreshResult> GitClient::refresh(CancellationToken token) {
    PerformanceInterval interval("refresh_cycle");
    Session session = requireSession();
    const std::uint64_t generation = m_sessionGeneration;
    const std::uint64_t runtime = m_runtimeGeneration;
    QPointer<GitClient> self(this);
    QCoro::Task<OpenRepositoryResult> reading = readState(session, token);
    OpenRepositoryResult state = co_await std::move(reading);
    if (!self || m_sessionGeneration != generation || m_runtimeGeneration != runtime) {
        throw TaskCancelled();
    }
    co_return RepositoryRefreshResult{std::move(state.snapshot), std::move(state.operationState)};
}

QCoro::Task<bindings::IndexRepairReport> GitClient::repairIndex() {
    Session session = requireSession();
    return runOn(*m_workers, [session] { return session->repairIndex(); });
}

QCoro::Task<bindings::IndexRepairReport> GitClient::repairIndexAt(QString path) {
    // In the serial queue, as every open: it opens a session and configures nothing.
    return runOn(*m_serial,
                 [open = m_options.lifecycle.openRepository,
                  pathBytes = QFile::encodeName(path).toStdString(),
                  git = m_gitExecutable] { return open(pathBytes, git)->repairIndex(); });
}

QCoro::Task<bindings::FsmonitorRestartReport> GitClient::restartFsmonitor() {
    Session session = requireSession();
    return runOn(*m_workers, [session] { return session->restartFsmonitor(); });
}

QCoro::Task<std::vector<std::string>> GitClient::cloneBranches(std::string sourceUrl,
                                                               CancellationToken token) {
    QPointer<GitClient> self(this);
    token.throwIfCancelled();
    QCoro::Task<Bootstrapper> taking = takeBootstrapper();
    Bootstrapper bootstrapper = co_await std::move(taking);
    if (!self) {
        throw TaskCancelled();
    }
    CancellableQuery<bindings::CloneBranchQuery> query;
    const CancellationHandler handler = query.forward(token);
    QCoro::Task<std::vector<std::string>> loading =
        runOn(*m_workers, [bootstrapper, query, sourceUrl = std::move(sourceUrl)] {
            std::shared_ptr<bindings::CloneBranchQuery> made =
                bootstrapper->prepareCloneBranches(sourceUrl);
            query.set(made);
            return made->load();
        });
    std::vector<std::string> names = co_await std::move(loading);
    token.throwIfCancelled();
    co_return names;
}

QCoro::Task<OpenRepositoryResult> GitClient::cloneRepository(std::uint64_t operationId,
                                                             bindings::CloneOptions options,
                                                             CancellationToken token) {
    QPointer<GitClient> self(this);
    QCoro::Task<Bootstrapper> taking = takeBootstrapper();
    Bootstrapper bootstrapper = co_await std::move(taking);
    if (!self) {
        throw TaskCancelled();
    }
    const CancellationHandler handler = forwardCancellation(
        token, [bootstrapper, operationId] { bootstrapper->cancelClone(operationId); });
    token.throwIfCancelled();
    QCoro::Task<bindings::RepositoryInfo> cloning =
        runOn(*m_workers, [bootstrapper, operationId, options = std::move(options)] {
            return bootstrapper->cloneRepository(operationId, options);
        });
    // A clone that git finished is a clone, even when a cancel came too late to stop it: the
    // folder exists now and is opened, never reported as cancelled and left behind.
    bindings::RepositoryInfo info = co_await std::move(cloning);
    if (!self) {
        throw TaskCancelled();
    }
    QCoro::Task<OpenRepositoryResult> opening =
        openRepository(QFile::decodeName(QByteArray::fromStdString(info.rootPath)));
    co_return co_await std::move(opening);
}

QCoro::Task<OpenRepositoryResult> GitClient::initializeRepository(std::string path,
                                                                  std::string initialBranch) {
    QPointer<GitClient> self(this);
    QCoro::Task<Bootstrapper> taking = takeBootstrapper();
    Bootstrapper bootstrapper = co_await std::move(taking);
    if (!self) {
        throw TaskCancelled();
    }
    QCoro::Task<bindings::RepositoryInfo> initializing =
        runOn(*m_workers,
              [bootstrapper, path = std::move(path), initialBranch = std::move(initialBranch)] {
                  return bootstrapper->initializeRepository(path, initialBranch);
              });
    bindings::RepositoryInfo info = co_await std::move(initializing);
    if (!self) {
        throw TaskCancelled();
    }
    QCoro::Task<OpenRepositoryResult> opening =
        openRepository(QFile::decodeName(QByteArray::fromStdString(info.rootPath)));
    co_return co_await std::move(opening);
}

QCoro::Task<std::uint64_t> GitClient::beginClone() {
    QPointer<GitClient> self(this);
    QCoro::Task<Bootstrapper> taking = takeBootstrapper();
    Bootstrapper bootstrapper = co_await std::move(taking);
    if (!self) {
        throw TaskCancelled();
    }
    QCoro::Task<std::uint64_t> beginning =
        runOn(*m_control, [bootstrapper] { return bootstrapper->beginClone(); });
    co_return co_await std::move(beginning);
}

QCoro::Task<std::optional<bindings::CloneProgress>> GitClient::cloneProgress(
    std::uint64_t operationId) {
    QPointer<GitClient> self(this);
    QCoro::Task<Bootstrapper> taking = takeBootstrapper();
    Bootstrapper bootstrapper = co_await std::move(taking);
    if (!self) {
        throw TaskCancelled();
    }
    QCoro::Task<std::optional<bindings::CloneProgress>> reading =
        runOn(*m_control, [bootstrapper, operationId]() -> std::optional<bindings::CloneProgress> {
            try {
                return bootstrapper->cloneProgress(operationId);
            } catch (const bindings::GitError&) {
                // A polling loop never fails; an id that names no clone reads as nothing yet.
                return std::nullopt;
            }
        });
    co_return co_await std::move(reading);
}

QCoro::Task<std::vector<bindings::AskPassRequest>> GitClient::cloneAskpassRequests(
    std::uint64_t operationId) {
    QPointer<GitClient> self(this);
    QCoro::Task<Bootstrapper> taking = takeBootstrapper();
    Bootstrapper bootstrapper = co_await std::move(taking);
    if (!self) {
        throw TaskCancelled();
    }
    QCoro::Task<std::vector<bindings::AskPassRequest>> reading =
        runOn(*m_control,
              [bootstrapper, operationId] { return bootstrapper->askpassRequests(operationId); });
    co_return co_await std::move(reading);
}

QCoro::Task<> GitClient::respondCloneAskpass(std::uint64_t operationId, std::string requestId,
                                             std::string response) {
    QPointer<GitClient> self(this);
    // A copy, then the original wiped: a moved short string keeps its bytes behind.
    auto secret = std::make_shared<std::string>(response);
    wipeSecret(response);
    Bootstrapper bootstrapper;
    try {
        QCoro::Task<Bootstrapper> taking = takeBootstrapper();
        bootstrapper = co_await std::move(taking);
        if (!self) {
            throw TaskCancelled();
        }
    } catch (...) {
        wipeSecret(*secret);
        throw;
    }
    QCoro::Task<> answering =
        runOn(*m_control, [bootstrapper, operationId, requestId = std::move(requestId), secret] {
            try {
                bootstrapper->respondAskpass(operationId, requestId, *secret);
            } catch (...) {
                wipeSecret(*secret);
                throw;
            }
            wipeSecret(*secret);
        });
    co_await std::move(answering);
}

}  // namespace corvane::client
