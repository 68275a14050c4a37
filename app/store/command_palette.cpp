#include <QTimer>

#include <algorithm>

#include <qcoro/qcorotimer.h>

#include "store/repository_command_catalog.h"
#include "store/repository_command_search.h"
#include "store/repository_store.h"
#include "store/store_environment.h"

namespace corvane::store {

using Kind = RepositoryCommandAction::Kind;
using text::LocalizedText;

std::vector<RepositoryCommand> RepositoryStore::rebuildCommandPaletteCommands() {
    RepositoryCommandCatalogContext context;
    context.canUseGit = m_detectedGitRuntimeState.state() == client::GitRuntimeState::Case::ready;
    if (m_repositoryInfo) {
        context.currentRepositoryPath = QString::fromStdString(m_repositoryInfo->rootPath);
    }
    context.isMutating = m_isMutating;
    context.recentRepositoryPaths = m_recentRepositoryPaths;
    context.localBranches = m_localBranches;
    context.tags = m_tags;
    context.stashes = m_stashes;
    context.worktrees = m_worktrees;
    context.hasOperationConflicts = m_operationState.has_value();
    context.distributionChannel =
        isSandboxed() ? text::DistributionChannel::appStore : text::DistributionChannel::direct;
    context.canManageFsmonitor = canManageFsmonitor();
    context.primarySelectionActionTitle = primarySelectionActionTitle();
    const bool onFileStatus = m_workspaceSection == WorkspaceSection::fileStatus;
    context.canPerformPrimarySelectionAction =
        onFileStatus && !m_isMutating && !selectedChangeItems().empty();
    context.showsHunkNavigation = onFileStatus && m_selectedHunkIndex.has_value();
    context.canSelectPreviousHunk = canSelectPreviousHunk();
    context.canSelectNextHunk = canSelectNextHunk();
    context.canCommit = canCommit();
    context.repositoryLibrary = m_repositoryLibrary;
    return context.commands();
}

void RepositoryStore::refreshShownCommandPalette() {
    if (!m_isCommandPalettePresented) {
        return;
    }
    m_commandPaletteCommands = rebuildCommandPaletteCommands();
    m_commandPaletteFolded =
        std::make_shared<RepositoryCommandSearch::FoldedCatalog>(m_commandPaletteCommands);
    filterCommandPalette(true);
}

void RepositoryStore::presentCommandPalette() {
    m_commandPaletteCommands = rebuildCommandPaletteCommands();
    m_commandPaletteFolded =
        std::make_shared<RepositoryCommandSearch::FoldedCatalog>(m_commandPaletteCommands);
    setCommandPaletteQuery({});
    filterCommandPalette(false);
    assignIsCommandPalettePresented(true);
    // The worktree list is loaded by its own feature once it is on the page; the palette shows
    // it as soon as it arrives.
}

void RepositoryStore::dismissCommandPalette() {
    assignIsCommandPalettePresented(false);
    setCommandPaletteQuery({});
    m_commandPaletteCommands.clear();
    m_commandPaletteFolded.reset();
    assignCommandPaletteResults({});
    assignSelectedCommandPaletteID(std::nullopt);
}

void RepositoryStore::setCommandPaletteQuery(const QString& text) {
    const bool changed = text != m_commandPaletteQuery;
    assignCommandPaletteQuery(text);
    if (changed) {
        filterCommandPalette(false);
    }
}

void RepositoryStore::filterCommandPalette(bool preservingSelection) {
    const std::optional<QString> previous =
        preservingSelection ? m_selectedCommandPaletteID : std::nullopt;
    assignCommandPaletteResults(
        m_commandPaletteFolded
            ? RepositoryCommandSearch::results(m_commandPaletteCommands, *m_commandPaletteFolded,
                                               m_commandPaletteQuery)
            : RepositoryCommandSearch::results(m_commandPaletteCommands, m_commandPaletteQuery));
    std::optional<QString> firstEnabled;
    for (const RepositoryCommand& command : m_commandPaletteResults) {
        if (!command.availability.isEnabled()) {
            continue;
        }
        if (previous && command.id == *previous) {
            assignSelectedCommandPaletteID(previous);
            return;
        }
        if (!firstEnabled) {
            firstEnabled = command.id;
        }
    }
    assignSelectedCommandPaletteID(firstEnabled);
}

void RepositoryStore::moveCommandPaletteSelection(int offset) {
    std::vector<QString> enabled;
    for (const RepositoryCommand& command : m_commandPaletteResults) {
        if (command.availability.isEnabled()) {
            enabled.push_back(command.id);
        }
    }
    if (enabled.empty()) {
        assignSelectedCommandPaletteID(std::nullopt);
        return;
    }
    const auto current = m_selectedCommandPaletteID ? std::find(enabled.begin(), enabled.end(),
                                                                *m_selectedCommandPaletteID)
                                                    : enabled.end();
    if (current == enabled.end()) {
        assignSelectedCommandPaletteID(offset < 0 ? enabled.back() : enabled.front());
        return;
    }
    const auto last = static_cast<std::int64_t>(enabled.size()) - 1;
    const std::int64_t position =
        std::clamp<std::int64_t>((current - enabled.begin()) + offset, 0, last);
    assignSelectedCommandPaletteID(enabled[static_cast<std::size_t>(position)]);
}

void RepositoryStore::selectCommandPaletteEntry(const QString& id) {
    for (const RepositoryCommand& command : m_commandPaletteResults) {
        if (command.id == id) {
            if (command.availability.isEnabled()) {
                assignSelectedCommandPaletteID(id);
            }
            return;
        }
    }
}

void RepositoryStore::runCommandPaletteEntry(const QString& id) {
    refreshShownCommandPalette();
    const auto found =
        std::find_if(m_commandPaletteResults.begin(), m_commandPaletteResults.end(),
                     [&](const RepositoryCommand& command) { return command.id == id; });
    if (found == m_commandPaletteResults.end() || !found->availability.isEnabled()) {
        return;
    }
    const RepositoryCommand command = *found;
    dismissCommandPalette();
    runChosenCommand(command);
}

QCoro::Task<> RepositoryStore::runChosenCommand(RepositoryCommand command) {
    QPointer<RepositoryStore> self(this);
    // The palette's dismissal reaches the views before the command runs.
    QTimer yield;
    yield.setSingleShot(true);
    yield.start(0);
    co_await qCoro(yield).waitForTimeout();
    if (self) {
        performCommandAction(command.action);
    }
}

void RepositoryStore::performCommandAction(const RepositoryCommandAction& action) {
    switch (action.kind) {
    case Kind::openRecent:
        openRepositoryAtPath(action.path, true);
        break;
    case Kind::selectWorkspace:
        selectWorkspaceSection(action.section);
        break;
    case Kind::openRepository:
        presentOpenRepositoryPanel();
        break;
    case Kind::cloneRepository:
        presentCloneRepository(true);
        break;
    case Kind::initializeRepository:
        presentInitializeRepository(true);
        break;
    case Kind::setRepositoryPinned:
        setRepositoryPinned(action.path, action.pinned);
        break;
    case Kind::showTag:
        for (const bindings::TagInfo& tag : m_tags) {
            if (QString::fromStdString(tag.displayName) == action.name) {
                assignWorkspaceSection(WorkspaceSection::tags);
                assignSelectedTagName(action.name);
                assignStatusMessage(LocalizedText::statusTagSelected(action.name));
                break;
            }
        }
        break;
    case Kind::showStash:
        for (const bindings::StashEntry& stash : m_stashes) {
            if (QString::fromStdString(stash.reference) == action.name) {
                assignWorkspaceSection(WorkspaceSection::stashes);
                loadStashDetail(stash, false);
                break;
            }
        }
        break;
    case Kind::repositoryQuickSwitch:
        reloadRepositoryLibrary();
        assignIsRepositoryQuickSwitchPresented(true);
        break;
    case Kind::refresh:
        requestRefresh(false, RepositoryRefreshScope::all(), false);
        break;
    case Kind::repairGitIndex:
        requestIndexRepair();
        break;
    case Kind::restartFsmonitor:
        requestFsmonitorRestart();
        break;
    case Kind::showCommandLog:
        showCommandLog();
        break;
    case Kind::revealRepository:
        revealRepositoryInFinder();
        break;
    case Kind::openTerminal:
        openInTerminal();
        break;
    case Kind::performPrimarySelectionAction:
        if (m_patchDiscardConfirmation) {
            break;
        }
        if (!isWorkingDiffFocused()) {
            toggleStagingOfSelection();
        } else if (hasActionableLineSelection()) {
            stageOrUnstageSelectedLines();
        }
        break;
    case Kind::authorizeSSHDirectory:
        authorizeSSHDirectory();
        break;
    case Kind::chooseGitExecutable:
        chooseGitExecutable();
        break;
    case Kind::openWorktree:
        for (const bindings::WorktreeInfo& worktree : m_worktrees) {
            if (worktree.path == action.pathBytes) {
                openWorktree(worktree);
                break;
            }
        }
        break;
    case Kind::fetch:
        presentSyncDialog(bindings::SyncOperationKind::fetch, std::nullopt, false, false, false);
        break;
    case Kind::pull:
        presentSyncDialog(bindings::SyncOperationKind::pull, std::nullopt, false, false, false);
        break;
    case Kind::push:
        presentSyncDialog(bindings::SyncOperationKind::push, std::nullopt, false, false, false);
        break;
    case Kind::createBranch:
        presentCreateBranch(std::nullopt);
        break;
    case Kind::selectPreviousHunk:
        selectPreviousHunk();
        break;
    case Kind::selectNextHunk:
        selectNextHunk();
        break;
    case Kind::commit:
        commit();
        break;
    case Kind::switchBranch:
        for (const bindings::BranchInfo& branch : m_localBranches) {
            if (QString::fromStdString(branch.name) == action.name) {
                requestBranchSwitch(branch);
                break;
            }
        }
        break;
    case Kind::createStash:
        presentStashCreation();
        break;
    case Kind::createTag:
        presentTagCreation(m_workspaceSection == WorkspaceSection::history ? m_selectedCommitOID
                                                                           : std::nullopt);
        break;
    case Kind::findRepositoryFile:
        openFileFinder();
        break;
    }
}

}  // namespace corvane::store
