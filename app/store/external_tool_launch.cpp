#include <qcoro/qcorofuture.h>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "client/core_calls.h"
#include "store/external_tool_settings.h"
#include "store/repository_store.h"

namespace corvane::store {

using text::LocalizedText;

namespace {

text::ExternalToolKind toolKind(const client::ExternalToolLaunchRequest& request) {
    if (request.kind == u"diff") {
        return text::ExternalToolKind::diff;
    }
    if (request.kind == u"merge") {
        return text::ExternalToolKind::merge;
    }
    return text::ExternalToolKind::editor;
}

// What git's merge tool adds to the name of the file it merges for the copies it writes beside
// it: "_BACKUP_<n>", "_BASE_<n>", "_LOCAL_<n>" or "_REMOTE_<n>" before the extension, or ".orig"
// after the whole name for the backup it may keep.
struct MergeBackup {
    std::string added;
    bool beforeExtension = true;
    auto operator<=>(const MergeBackup&) const = default;
};

// The copies of git's merge tool that lie beside the file now.
std::set<MergeBackup> mergeBackups(const QString& root, const std::vector<std::uint8_t>& path) {
    const std::filesystem::path file =
        std::filesystem::path(root.toStdString()) / std::string(path.begin(), path.end());
    const std::string stem = file.stem().string();
    const std::string extension = file.extension().string();
    const std::string whole = file.filename().string();
    std::set<MergeBackup> found;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(file.parent_path(), error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name == whole + ".orig") {
            found.insert({".orig", false});
            continue;
        }
        if (!name.starts_with(stem + "_") || !name.ends_with(extension) ||
            name.size() <= stem.size() + extension.size()) {
            continue;
        }
        const std::string added =
            name.substr(stem.size(), name.size() - stem.size() - extension.size());
        for (const char* kind : {"_BACKUP_", "_BASE_", "_LOCAL_", "_REMOTE_"}) {
            const std::string_view digits = std::string_view(added).substr(
                std::min(added.size(), std::string_view(kind).size()));
            if (added.starts_with(kind) && !digits.empty() &&
                std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
                found.insert({added, true});
            }
        }
    }
    return found;
}

// A copy as the shown path of the file it was made of names it.
QString shownBackup(const QString& displayPath, const MergeBackup& backup) {
    const QString added = QString::fromStdString(backup.added);
    const qsizetype slash = displayPath.lastIndexOf(u'/');
    const qsizetype dot = displayPath.lastIndexOf(u'.');
    // A name without an extension (".profile" has none either) gets the copy's mark at its end.
    if (!backup.beforeExtension || dot <= slash + 1) {
        return displayPath + added;
    }
    return displayPath.left(dot) + added + displayPath.mid(dot);
}

}  // namespace

std::vector<std::string> RepositoryStore::externalToolCommandLine(
    const client::ExternalToolLaunchRequest& request) {
    // The core fills in the same placeholders when it starts the program: the user confirms
    // the very words the program receives, with the file named absolutely, because a tool
    // resolves a relative name against a folder of its own choosing.
    std::string root = request.repositoryPath.toStdString();
    std::string file = root;
    if (!file.ends_with('/')) {
        file += '/';
    }
    file.append(request.path.begin(), request.path.end());
    std::vector<std::string> commandLine{request.executable};
    for (const std::string& argument : request.arguments) {
        if (argument == "{file}") {
            commandLine.push_back(file);
        } else if (argument == "{line}") {
            commandLine.push_back(
                std::to_string(request.line.value_or(0) == 0 ? 1 : *request.line));
        } else if (argument == "{repository}") {
            commandLine.push_back(root);
        } else {
            commandLine.push_back(argument);
        }
    }
    return commandLine;
}

QString RepositoryStore::externalToolCommandLineText(
    const client::ExternalToolLaunchRequest& request) {
    return store::commandLineText(externalToolCommandLine(request));
}

void RepositoryStore::publishExternalToolLaunchRequestWithGitsTool(
    client::ExternalToolLaunchRequest request) {
    runExternalToolChoice(m_repositoryGeneration, std::move(request));
}

QCoro::Task<> RepositoryStore::runExternalToolChoice(std::int64_t generation,
                                                     client::ExternalToolLaunchRequest request) {
    QPointer<RepositoryStore> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<bindings::ExternalToolChoice> reading = m_client->externalToolChoice(request);
        request.gitsTool = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_repositoryGeneration || m_isMutating) {
        co_return;
    }
    if (failure) {
        // Without the tool the confirmation would not show what runs: no launch is offered.
        presentError(failure);
        co_return;
    }
    assignExternalToolLaunchRequest(std::move(request));
}

void RepositoryStore::confirmExternalToolLaunch() {
    if (!m_externalToolLaunchRequest || m_isMutating) {
        return;
    }
    client::ExternalToolLaunchRequest request = *m_externalToolLaunchRequest;
    assignExternalToolLaunchRequest(std::nullopt);
    // The file was named inside the repository the tab had open when the request was made; in
    // another one the same relative path is another file.
    if (!m_repositoryInfo ||
        QString::fromStdString(m_repositoryInfo->rootPath) != request.repositoryPath) {
        return;
    }
    const WorkspaceSection section = m_workspaceSection;
    const std::int64_t generation =
        beginMutation(LocalizedText::statusLaunchingExternalTool(toolKind(request)));
    assignIsExternalToolRunning(true);
    runExternalToolLaunch(generation, std::move(request), section);
}

void RepositoryStore::stopExternalTool() {
    if (!m_isExternalToolRunning) {
        return;
    }
    // The launch's own task reports the end once the tool's process group is gone.
    m_client->stopExternalTool();
}

QCoro::Task<> RepositoryStore::runExternalToolLaunch(std::int64_t generation,
                                                     client::ExternalToolLaunchRequest request,
                                                     WorkspaceSection section) {
    QPointer<RepositoryStore> self(this);
    const text::ExternalToolKind kind = toolKind(request);
    const bool gitChoosesTool =
        request.gitsTool && !request.gitsTool->name && !request.gitsTool->command;
    const QString displayPath = request.displayPath;
    const auto listBackups = [root = request.repositoryPath, path = request.path] {
        return mergeBackups(root, path);
    };
    std::set<MergeBackup> backupsBefore;
    if (kind == text::ExternalToolKind::merge) {
        QFuture<std::set<MergeBackup>> listing = QtConcurrent::run(listBackups);
        backupsBefore = co_await listing;
        if (!self) {
            co_return;
        }
    }
    std::optional<client::AfterMutation<client::OperationMutationResult>> result;
    std::exception_ptr failure;
    try {
        QCoro::Task<client::AfterMutation<client::OperationMutationResult>> launching =
            m_client->launchExternalTool(std::move(request));
        result = co_await std::move(launching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    assignIsExternalToolRunning(false);
    if (generation != m_repositoryGeneration) {
        finishMutation(generation);
        co_return;
    }
    if (failure && client::isStoppedCommand(failure)) {
        // Stopped by the user: nothing failed, but what the tool left behind is read again.
        QCoro::Task<bool> reconciling = reconcileAfterFailedMutation(generation);
        co_await std::move(reconciling);
        if (!self) {
            co_return;
        }
        assignStatusMessage(LocalizedText::syncCancelled());
        finishMutation(generation);
        co_return;
    }
    if (failure) {
        QCoro::Task<bool> reconciling = reconcileAfterFailedMutation(generation);
        co_await std::move(reconciling);
        if (!self) {
            co_return;
        }
        std::set<MergeBackup> left;
        if (kind == text::ExternalToolKind::merge) {
            QFuture<std::set<MergeBackup>> listing = QtConcurrent::run(listBackups);
            const std::set<MergeBackup> backupsAfter = co_await listing;
            if (!self) {
                co_return;
            }
            std::ranges::set_difference(backupsAfter, backupsBefore,
                                        std::inserter(left, left.end()));
        }
        assignStatusMessage(LocalizedText::statusExternalToolFailed());
        if (gitChoosesTool || !left.empty()) {
            QStringList files;
            for (const MergeBackup& backup : left) {
                files.push_back(shownBackup(displayPath, backup));
            }
            // Git's exit status says nothing here: what it did and what it left says more.
            presentNotice(LocalizedText::statusExternalToolFailed(),
                          gitChoosesTool && left.empty()
                              ? LocalizedText::externalToolNoneInstalled(kind)
                              : LocalizedText::externalToolBackupsLeft(files));
        } else {
            presentError(failure);
        }
        finishMutation(generation);
        co_return;
    }
    if (result->refreshed) {
        client::OperationMutationResult& refreshed = *result->refreshed;
        publishLocalBranches(std::move(refreshed.branches));
        const bool inProgress = refreshed.operationState.has_value();
        syncOperationState(refreshed.operationState);
        QCoro::Task<bool> showing =
            applySnapshotBuiltOnWorker(generation, std::move(refreshed.snapshot), std::nullopt);
        co_await std::move(showing);
        if (!self) {
            co_return;
        }
        if (inProgress) {
            assignWorkspaceSection(WorkspaceSection::conflicts);
        } else if (section != WorkspaceSection::conflicts) {
            assignWorkspaceSection(section);
        }
    } else {
        // The tool ran; only the state read after it failed. The queued refresh reads it.
        requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    }
    assignStatusMessage(LocalizedText::statusLaunchedExternalTool(kind));
    invalidateHistory();
    finishMutation(generation);
}

}  // namespace corvane::store
