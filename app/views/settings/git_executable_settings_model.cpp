/*
 * Holds the git picked on the settings page and checks it in the background. A user's pick runs
 * through select(), which starts a delayed inspection and then, if the path differs from the
 * store's git, asks the store to switch. Corrections made by the model itself go through
 * setSelectionQuietly(), which inspects but never switches, so that a reverted pick cannot set off
 * another change. Results arrive in coroutines that may outlive the model or their selection, so
 * each tests for both after waiting before it writes a field.
 */
#include "views/settings/git_executable_settings_model.h"

#include <QFileInfo>
#include <QThreadPool>

#include <chrono>

#include "client/lifecycle.h"
#include "store/repository_store.h"
#include "text/localized_text.h"

namespace corvane::views {

using text::LocalizedText;

// The list starts with the store's own git alone, so the picker has an entry before
// discoverCandidates() has run; a blank path leaves both list and selection empty.
GitExecutableSettingsModel::GitExecutableSettingsModel(store::RepositoryStore& store,
                                                       QObject* parent)
    : QObject(parent), m_store(&store) {
    const QString current = store.gitExecutable();
    if (!current.trimmed().isEmpty()) {
        m_discoveredPaths = {current};
    }
    m_selection = m_discoveredPaths.isEmpty() ? QString() : m_discoveredPaths.front();
    m_inspectionDelay.setSingleShot(true);
    m_inspectionDelay.setInterval(std::chrono::milliseconds(250));
    connect(&m_inspectionDelay, &QTimer::timeout, this, [this] {
        if (m_inspection) {
            inspect(m_inspectedKey, *m_inspection);
        }
    });
    restartInspection();
}

GitExecutableSettingsModel::~GitExecutableSettingsModel() {
    if (m_inspection) {
        m_inspection->cancel();
    }
}

// Follows links to the real file. A path that does not exist has no canonical form and comes back
// unchanged, so the result is empty only for an empty path.
QString GitExecutableSettingsModel::resolved(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

QString GitExecutableSettingsModel::matchingCandidate(const QString& path,
                                                      const QStringList& candidates) {
    // Only the path is resolved, not the candidates: with /usr/bin/git linking to
    // /opt/git/bin/git, an entry spelled either way matches, but an entry that is some other link
    // to the same file does not.
    const QString resolvedPath = resolved(path);
    for (const QString& candidate : candidates) {
        if (candidate == path || candidate == resolvedPath) {
            return candidate;
        }
    }
    return candidates.isEmpty() ? QString() : candidates.front();
}

// A store that is gone counts as busy, which keeps callers from starting a change on it.
bool GitExecutableSettingsModel::isBusy() const {
    return !m_store || m_store->isChangingGitExecutable() || m_store->diagnosticsActivity() ||
           (isGitWorkRunning && isGitWorkRunning());
}

QCoro::Task<> GitExecutableSettingsModel::discoverCandidates() {
    if (!m_store) {
        co_return;
    }
    QPointer<GitExecutableSettingsModel> self(this);
    const QString current = m_store->gitExecutable();
    QCoro::Task<std::vector<std::string>> discovering = client::GitExecutableDiscovery::discover(
        client::GitDiscoveryEnvironment::current(current.toStdString()));
    const std::vector<std::string> found = co_await std::move(discovering);
    if (!self || !m_store) {
        co_return;
    }
    m_discoveredPaths.clear();
    for (const std::string& path : found) {
        m_discoveredPaths.push_back(QString::fromStdString(path));
    }
    // The store is asked for its git again, since it may have changed while the discovery ran.
    setSelectionQuietly(matchingCandidate(m_store->gitExecutable(), m_discoveredPaths));
}

void GitExecutableSettingsModel::setSelectionQuietly(const QString& path) {
    m_selection = path;
    restartInspection();
    emit changed();
}

void GitExecutableSettingsModel::select(const QString& path) {
    if (path == m_selection) {
        return;
    }
    m_selection = path;
    restartInspection();
    emit changed();
    selectionChanged();
}

void GitExecutableSettingsModel::selectionChanged() {
    if (!m_store) {
        return;
    }
    const QString trimmed = m_selection.trimmed();
    const QString current = m_store->gitExecutable();
    // Two spellings of the same file are no change: picking a link to the git in use is inspected
    // but not activated.
    if (trimmed.isEmpty() || trimmed == current || resolved(trimmed) == resolved(current)) {
        return;
    }
    // A running commit, push or rebase is never cut short for another git: the choice waits.
    if (isBusy()) {
        m_validationError = LocalizedText::gitRuntimeBusy();
        setSelectionQuietly(matchingCandidate(current, m_discoveredPaths));
        // Set a second time because going back to the store's git restarts the inspection, which
        // clears the error whenever the trimmed path differs.
        m_validationError = LocalizedText::gitRuntimeBusy();
        emit changed();
        return;
    }
    activate(trimmed);
}

void GitExecutableSettingsModel::chooseExecutableAt(const QString& path) {
    const QString resolvedPath = resolved(path);
    const QFileInfo info(resolvedPath);
    if (!info.isFile() || !info.isExecutable()) {
        m_validationError = LocalizedText::gitRuntimeUnavailableDetail(
            resolvedPath, LocalizedText::gitRuntimeNotExecutable());
        emit changed();
        return;
    }
    // Listing the file first lets matchingCandidate() find it once the switch is done; otherwise
    // the selection would fall back to the first entry.
    if (!m_discoveredPaths.contains(resolvedPath)) {
        m_discoveredPaths.push_back(resolvedPath);
    }
    select(resolvedPath);
}

void GitExecutableSettingsModel::restartInspection() {
    const QString key = m_selection.trimmed();
    // Selecting the same path again keeps the running or finished check together with its results
    // and error.
    if (m_inspection && key == m_inspectedKey) {
        return;
    }
    if (m_inspection) {
        m_inspection->cancel();
    }
    m_inspectedKey = key;
    // Each selection gets a token of its own, so cancelling the previous check leaves this one
    // alone.
    m_inspection = client::CancellationToken();
    m_candidateRuntime.reset();
    m_candidateSignature.reset();
    m_validationError.reset();
    if (key.isEmpty()) {
        m_inspectionDelay.stop();
        emit changed();
        return;
    }
    m_isChecking = true;
    emit changed();
    // Starting a running timer begins its 250 ms anew: picks at 0, 100 and 200 ms lead to one
    // check at 450 ms.
    m_inspectionDelay.start();
}

QCoro::Task<> GitExecutableSettingsModel::inspect(QString path, client::CancellationToken token) {
    QPointer<GitExecutableSettingsModel> self(this);
    std::exception_ptr failure;
    std::optional<bindings::GitRuntimeInfo> runtime;
    std::optional<client::ExecutableSignatureInfo> signature;
    try {
        if (!m_store) {
            co_return;
        }
        QCoro::Task<bindings::GitRuntimeInfo> inspecting =
            m_store->gitClient().inspectCandidate(path.toStdString());
        runtime = co_await std::move(inspecting);
        if (!self || token.isCancelled()) {
            co_return;
        }
        // The signature is checked on the executable the inspection reported, which need not be
        // the path passed in, and on a pool thread so that the interface does not wait for it.
        QCoro::Task<client::ExecutableSignatureInfo> checking =
            client::runOn(*QThreadPool::globalInstance(), [executable = runtime->executable] {
                return client::ExecutableSignatureInfo::check(executable);
            });
        signature = co_await std::move(checking);
    } catch (...) {
        failure = std::current_exception();
    }
    // A superseded check leaves everything alone, its failure included: the fields already belong
    // to the newer selection.
    if (!self || token.isCancelled()) {
        co_return;
    }
    if (failure) {
        if (!client::isCancellation(failure)) {
            m_validationError = client::userFacingErrorMessage(failure);
        }
    } else {
        // Both results are stored only after both steps succeeded, so a runtime is never shown
        // without its signature.
        m_candidateRuntime = runtime;
        m_candidateSignature = signature;
    }
    m_isChecking = false;
    emit changed();
}

QCoro::Task<> GitExecutableSettingsModel::activate(QString path) {
    QPointer<GitExecutableSettingsModel> self(this);
    QPointer<store::RepositoryStore> store = m_store;
    m_isActivating = true;
    emit changed();
    std::exception_ptr failure;
    std::optional<bindings::GitRuntimeInfo> runtime;
    try {
        QCoro::Task<bindings::GitRuntimeInfo> changing = store->changeGitExecutable(path, true);
        runtime = co_await std::move(changing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !store) {
        co_return;
    }
    m_isActivating = false;
    if (failure) {
        const QString message = client::userFacingErrorMessage(failure);
        // After a failure the store's git is selected again, and the message is set afterwards
        // because the restarted inspection would clear it.
        setSelectionQuietly(matchingCandidate(store->gitExecutable(), m_discoveredPaths));
        m_validationError = message;
        emit changed();
        co_return;
    }
    setSelectionQuietly(
        matchingCandidate(QString::fromStdString(runtime->executable), m_discoveredPaths));
}

}  // namespace corvane::views
