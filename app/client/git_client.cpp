#include "client/git_client.h"

#include <QFile>
#include <QPointer>

#include <utility>

namespace corvane::client {
namespace {

std::unique_ptr<QThreadPool> makePool(int threads) {
    auto pool = std::make_unique<QThreadPool>();
    pool->setMaxThreadCount(threads);
    return pool;
}

std::vector<std::vector<std::uint8_t>> pathsOf(const std::vector<ChangeListItem>& items) {
    std::vector<std::vector<std::uint8_t>> paths;
    paths.reserve(items.size());
    for (const ChangeListItem& item : items) {
        paths.push_back(item.change.path);
    }
    return paths;
}

}  // namespace

GitClient::GitClient(Options options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      // The core lets four reads run git at once; more workers only queue inside the core.
      m_workers(makePool(6)),
      m_serial(makePool(1)),
      m_control(makePool(2)) {}

GitClient::~GitClient() {
    closeRepository();
    std::vector<std::unique_ptr<QThreadPool>> pools;
    pools.push_back(std::move(m_workers));
    pools.push_back(std::move(m_serial));
    pools.push_back(std::move(m_control));
    retirePools(std::move(pools));
}

GitClient::Session GitClient::requireSession() const {
    if (!m_session) {
        throw GitClientStateError();
    }
    return m_session;
}

void GitClient::cancelStatusOf(const Session& session) {
    if (session) {
        m_control->start([session] { session->cancelStatus(); });
    }
}

void GitClient::closeRepository() {
    ++m_sessionGeneration;
    cancelStatusOf(m_session);
    cancelStatusOf(m_openingSession);
    m_session.reset();
    m_openingSession.reset();
    m_openingGeneration.reset();
}

void GitClient::clearOpeningState(std::uint64_t generation) {
    if (m_openingGeneration == generation) {
        m_openingGeneration.reset();
        m_openingSession.reset();
    }
}

QCoro::Task<OpenRepositoryResult> GitClient::openRepository(QString path,
                                                            CancellationToken token) {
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
    Session session;
    try {
        // Opening and configuring a session go through the serial queue, so that two opens
        // never configure sessions at the same time; the first state read does not.
        auto open = [lifecycle = m_options.lifecycle, pathBytes, git = m_options.gitExecutable,
                     helper = m_options.askPassHelperPath] {
            Session opened = releasedOffMainThread(lifecycle.openRepository(pathBytes, git));
            if (helper) {
                opened->configureAskpassHelper(*helper);
            }
            return opened;
        };
        QCoro::Task<Session> opening = runOn(*m_serial, std::move(open));
        session = co_await std::move(opening);
    } catch (...) {
        if (self) {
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
    m_openingSession = session;
    OpenRepositoryResult result;
    try {
        QCoro::Task<OpenRepositoryResult> reading = readState(session, token);
        result = co_await std::move(reading);
    } catch (...) {
        if (self) {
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
    m_session = session;
    clearOpeningState(generation);
    co_return result;
}

QCoro::Task<OpenRepositoryResult> GitClient::readState(Session session, CancellationToken token) {
    token.throwIfCancelled();
    QThreadPool* control = m_control.get();
    const CancellationHandler handler(token, [control, session] {
        control->start([session] { session->cancelStatus(); });
    });
    auto read = [readState = m_options.lifecycle.readState, session] { return readState(*session); };
    QCoro::Task<OpenRepositoryResult> reading = runOn(*m_workers, std::move(read));
    OpenRepositoryResult result = co_await std::move(reading);
    token.throwIfCancelled();
    co_return result;
}

QCoro::Task<RepositoryRefreshResult> GitClient::refresh(CancellationToken token) {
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

QCoro::Task<StatusMutationResult> GitClient::stage(std::vector<ChangeListItem> items) {
    return changeIndex(std::move(items), true);
}

QCoro::Task<StatusMutationResult> GitClient::unstage(std::vector<ChangeListItem> items) {
    return changeIndex(std::move(items), false);
}

QCoro::Task<StatusMutationResult> GitClient::changeIndex(std::vector<ChangeListItem> items,
                                                         bool stage) {
    Session session = requireSession();
    auto edit = [session, paths = pathsOf(items), stage] {
        if (stage) {
            session->stagePaths(paths);
        } else {
            session->unstagePaths(paths);
        }
        // The index has changed from here on: a failed read must not turn the edit into a
        // failure that invites doing it again.
        StatusMutationResult result;
        try {
            result.snapshot = session->status();
        } catch (...) {
            result.refreshFailure = userFacingErrorMessage(std::current_exception());
        }
        return result;
    };
    QCoro::Task<StatusMutationResult> editing = runOn(*m_workers, std::move(edit));
    co_return co_await std::move(editing);
}

}  // namespace corvane::client
