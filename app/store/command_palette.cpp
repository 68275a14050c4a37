/*
 * Builds, ranks and runs the commands of the palette. Small catalogs are handled on the calling
 * thread; large ones go to a worker through runCommandPaletteSearch, and the results on show stay
 * until it returns. Two counters, one for builds and one for rankings, tell a returning run
 * whether it is still wanted. The catalog last built on a worker is kept with the state it came
 * from, so a reopening on the same state needs just a ranking. A chosen command is looked up
 * again, the palette is closed, and performCommandAction then carries it out.
 */
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotimer.h>

#include "client/thread_hand_off.h"
#include "store/repository_command_catalog.h"
#include "store/repository_command_search.h"
#include "store/repository_store.h"
#include "store/store_environment.h"
#include "store/store_text.h"

namespace corvane::store {

using Kind = RepositoryCommandAction::Kind;
using text::LocalizedText;

namespace {

// Frees a long list on a worker: twenty thousand commands take longer than a frame to free.
template <class Value>
void retireOnWorker(Value value) {
    // The value is moved into the shared holder, so the calling thread pays for a move and not for
    // the freeing. Given a shared pointer, the worker drops one reference, and the contents are
    // freed there if it was the last.
    client::startOn(
        client::backgroundPool(),
        [retired = std::make_shared<Value>(std::move(value))]() mutable { retired.reset(); });
}

// What a ranking on a worker hands back: the catalog it built, when it built one, and the
// ranked results.
struct PaletteRanking {
    // Holds the same commands as `catalog`. This list can be moved into m_commandPaletteCommands,
    // while `catalog` is an immutable copy that later workers share.
    std::vector<RepositoryCommand> commands;
    std::shared_ptr<const std::vector<RepositoryCommand>> catalog;
    std::shared_ptr<const RepositoryCommandSearch::FoldedCatalog> folded;
    std::vector<RepositoryCommand> results;
    // What the catalog was built from.
    std::optional<RepositoryCommandCatalogContext> context;
};

}  // namespace

RepositoryCommandCatalogContext RepositoryStore::commandPaletteContext() {
    RepositoryCommandCatalogContext context = commandPaletteContextWithoutReferences();
    addCommandPaletteReferences(context);
    return context;
}

// Split from the rest so that the palette can open on the other commands first, and so that a kept
// catalog can be compared with the lists of the moment.
void RepositoryStore::addCommandPaletteReferences(RepositoryCommandCatalogContext& context) const {
    context.localBranches = m_localBranches;
    context.tags = m_tags;
    context.stashes = m_stashes;
    context.worktrees = m_worktrees;
}

RepositoryCommandCatalogContext RepositoryStore::commandPaletteContextWithoutReferences() {
    RepositoryCommandCatalogContext context;
    context.canUseGit = m_detectedGitRuntimeState.state() == client::GitRuntimeState::Case::ready;
    if (m_repositoryInfo) {
        context.currentRepositoryPath = m_repositoryRoot;
    }
    context.isMutating = m_isMutating;
    context.recentRepositoryPaths = m_recentRepositoryPaths;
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
    return context;
}

std::vector<RepositoryCommand> RepositoryStore::rebuildCommandPaletteCommands() {
    return commandPaletteContext().commands();
}

// The argument carries the rest of the state, and the reference lists are added from the store
// here, so a change of the branches, tags, stashes or worktrees also makes the kept catalog unfit.
bool RepositoryStore::lastBuiltCommandCatalogIsFor(
    const RepositoryCommandCatalogContext& withoutReferences) {
    if (!m_lastBuiltCommandCatalog) {
        return false;
    }
    // The long lists are shared, not copied: the same list compares by its address.
    RepositoryCommandCatalogContext current = withoutReferences;
    addCommandPaletteReferences(current);
    return m_lastBuiltCommandCatalog->context == current;
}

// Needs a kept catalog; rankCommandPaletteWithReferences has checked that there is one.
void RepositoryStore::useLastBuiltCommandCatalog() {
    BuiltCommandCatalog& built = *m_lastBuiltCommandCatalog;
    // When the palette already uses this catalog, built.commands is empty, as the list has moved
    // to the palette. Moving it again would wipe the palette's list.
    if (m_commandPaletteCatalog != built.catalog) {
        retireOnWorker(std::exchange(m_commandPaletteCommands, std::move(built.commands)));
        // Move assignment does not promise an empty source, so the list is emptied outright.
        // dismissCommandPalette hands the commands back.
        built.commands.clear();
        m_commandPaletteCatalog = built.catalog;
        m_commandPaletteFolded = built.folded;
    }
}

void RepositoryStore::rankCommandPaletteWithReferences(
    RepositoryCommandCatalogContext withoutReferences, bool preservingSelection) {
    if (lastBuiltCommandCatalogIsFor(withoutReferences)) {
        // Built for this very state before: only the ranking runs.
        useLastBuiltCommandCatalog();
        runCommandPaletteSearch(std::nullopt, preservingSelection);
        return;
    }
    addCommandPaletteReferences(withoutReferences);
    runCommandPaletteSearch(std::move(withoutReferences), preservingSelection);
}

// Counts the four reference lists alone, whereas filterCommandPalette looks at the size of the
// whole catalog. A catalog built on the calling thread can therefore still be ranked on a worker,
// when its other commands bring it up to the size.
bool RepositoryStore::buildsCommandPaletteInBackground() const {
    return m_localBranches.size() + m_tags.size() + m_stashes.size() + m_worktrees.size() >=
           backgroundCatalogSize;
}

void RepositoryStore::installCommandPaletteCatalog(std::vector<RepositoryCommand> commands,
                                                   bool preservingSelection) {
    // The member is replaced first because the shared catalog and its folded form are both made
    // from it.
    retireOnWorker(std::exchange(m_commandPaletteCommands, std::move(commands)));
    m_commandPaletteCatalog =
        std::make_shared<const std::vector<RepositoryCommand>>(m_commandPaletteCommands);
    m_commandPaletteFolded =
        std::make_shared<RepositoryCommandSearch::FoldedCatalog>(m_commandPaletteCommands);
    filterCommandPalette(preservingSelection);
}

// Asks for the selection to be kept, as the user may have moved it since the palette opened.
void RepositoryStore::refreshShownCommandPalette() {
    if (!m_isCommandPalettePresented) {
        return;
    }
    if (buildsCommandPaletteInBackground()) {
        rankCommandPaletteWithReferences(commandPaletteContextWithoutReferences(), true);
        return;
    }
    installCommandPaletteCatalog(rebuildCommandPaletteCommands(), true);
}

void RepositoryStore::presentCommandPalette() {
    setCommandPaletteQuery({});
    if (buildsCommandPaletteInBackground()) {
        // The commands of the tab's references are many: the palette shows the others at once,
        // and all of them once they are built.
        RepositoryCommandCatalogContext fixed = commandPaletteContextWithoutReferences();
        installCommandPaletteCatalog(fixed.commands(), false);
        // Set before the ranking is started: a result that arrives while the palette is not
        // presented is thrown away.
        assignIsCommandPalettePresented(true);
        rankCommandPaletteWithReferences(std::move(fixed), false);
        return;
    }
    installCommandPaletteCatalog(rebuildCommandPaletteCommands(), false);
    assignIsCommandPalettePresented(true);
    // The worktree list is loaded by its own feature once it is on the page; the palette shows
    // it as soon as it arrives.
}

void RepositoryStore::dismissCommandPalette() {
    assignIsCommandPalettePresented(false);
    // Compared before the catalog pointer is reset below. Equal pointers mean that the palette's
    // command list belongs to the kept catalog, so it is handed back there, and what is then sent
    // to the worker is an empty list.
    if (m_lastBuiltCommandCatalog &&
        m_commandPaletteCatalog == m_lastBuiltCommandCatalog->catalog) {
        // Kept for an opening on the same state.
        m_lastBuiltCommandCatalog->commands = std::exchange(m_commandPaletteCommands, {});
    }
    retireOnWorker(std::exchange(m_commandPaletteCommands, {}));
    m_commandPaletteFolded.reset();
    m_commandPaletteCatalog.reset();
    // Ranked at once over no catalog, and every ranking on its way dropped.
    setCommandPaletteQuery({});
    ++m_commandPaletteSearchGeneration;
    ++m_commandPaletteBuildGeneration;
    // Both flags are lowered here because a run that finds its number outdated leaves them as they
    // are.
    m_commandPaletteSearching = false;
    m_commandPaletteBuilding = false;
    retireOnWorker(std::exchange(m_commandPaletteResults, {}));
    assignCommandPaletteResults({});
    assignSelectedCommandPaletteID(std::nullopt);
}

// Setting the same text again starts no ranking, so when the palette opens on a query that is
// already empty, the ranking comes from installing the catalog.
void RepositoryStore::setCommandPaletteQuery(const QString& text) {
    const bool changed = text != m_commandPaletteQuery;
    assignCommandPaletteQuery(text);
    if (changed) {
        filterCommandPalette(false);
    }
}

// Small catalogs are ranked before this returns; large ones are ranked on a worker, with the old
// results left on show meanwhile.
void RepositoryStore::filterCommandPalette(bool preservingSelection) {
    if (m_commandPaletteCatalog && m_commandPaletteCatalog->size() >= backgroundCatalogSize) {
        runCommandPaletteSearch(std::nullopt, preservingSelection);
        return;
    }
    // A ranking still on its way would land over this one.
    ++m_commandPaletteSearchGeneration;
    m_commandPaletteSearching = false;
    // The folded form is missing once the palette has been dismissed, and the command list is then
    // empty too.
    showCommandPaletteResults(
        m_commandPaletteFolded
            ? RepositoryCommandSearch::results(m_commandPaletteCommands, *m_commandPaletteFolded,
                                               m_commandPaletteQuery)
            : RepositoryCommandSearch::results(m_commandPaletteCommands, m_commandPaletteQuery),
        preservingSelection);
}

// With a context it builds a catalog and ranks it; without one it ranks the catalog in use. A
// build raises both counters, a plain ranking just its own, so typing does not discard a costly
// build. Say build 4 starts with search 9 and the query then changes, making search 10: build 4 is
// still current and its catalog is taken over, but its results were ranked for the old query and
// are dropped.
QCoro::Task<> RepositoryStore::runCommandPaletteSearch(
    std::optional<RepositoryCommandCatalogContext> context, bool preservingSelection) {
    const bool builds = context.has_value();
    const std::uint64_t build = builds ? ++m_commandPaletteBuildGeneration : 0;
    const std::uint64_t search = ++m_commandPaletteSearchGeneration;
    (builds ? m_commandPaletteBuilding : m_commandPaletteSearching) = true;
    QPointer<RepositoryStore> self(this);
    std::optional<PaletteRanking> ranked;
    try {
        // The worker gets shares of the immutable catalog and its folded form, and its own copy of
        // the query, so the store may replace its members while the ranking runs.
        QCoro::Task<PaletteRanking> ranking = m_client->runOnWorker(
            [context = std::move(context), catalog = m_commandPaletteCatalog,
             folded = m_commandPaletteFolded, query = m_commandPaletteQuery]() mutable {
                PaletteRanking done;
                if (context) {
                    done.commands = context->commands();
                    done.context = std::move(context);
                    done.catalog =
                        std::make_shared<const std::vector<RepositoryCommand>>(done.commands);
                    done.folded =
                        std::make_shared<RepositoryCommandSearch::FoldedCatalog>(done.commands);
                    catalog = done.catalog;
                    folded = done.folded;
                }
                done.results = catalog ? RepositoryCommandSearch::results(*catalog, *folded, query)
                                       : std::vector<RepositoryCommand>();
                return done;
            });
        ranked = co_await std::move(ranking);
    } catch (...) {
        // Only memory can fail here; the results shown stay.
    }
    if (!self) {
        co_return;
    }
    const bool current = builds ? build == m_commandPaletteBuildGeneration
                                : search == m_commandPaletteSearchGeneration;
    if (!ranked || !current || !m_isCommandPalettePresented) {
        // An outdated run leaves the flag up, since a newer run or dismissCommandPalette has taken
        // charge of it.
        if (current) {
            (builds ? m_commandPaletteBuilding : m_commandPaletteSearching) = false;
        }
        if (ranked) {
            retireOnWorker(std::move(*ranked));
        }
        co_return;
    }
    if (builds) {
        m_commandPaletteBuilding = false;
        retireOnWorker(std::exchange(m_commandPaletteCommands, std::move(ranked->commands)));
        // The catalog shown until now holds the commands it opened with: freed off this thread.
        retireOnWorker(std::exchange(m_commandPaletteCatalog, std::move(ranked->catalog)));
        retireOnWorker(std::exchange(m_commandPaletteFolded, std::move(ranked->folded)));
        // The worker hands the context back whenever it built, so it is present here. The kept
        // catalog starts with an empty command list, because the palette holds that list until it
        // is dismissed.
        retireOnWorker(std::exchange(
            m_lastBuiltCommandCatalog,
            std::make_shared<BuiltCommandCatalog>(BuiltCommandCatalog{std::move(*ranked->context),
                                                                      m_commandPaletteCatalog,
                                                                      m_commandPaletteFolded,
                                                                      {}})));
        if (search != m_commandPaletteSearchGeneration) {
            // The query changed while the catalog was built: it is ranked again.
            retireOnWorker(std::move(ranked->results));
            filterCommandPalette(true);
            co_return;
        }
    }
    m_commandPaletteSearching = false;
    showCommandPaletteResults(std::move(ranked->results), preservingSelection);
}

// Selects the first enabled result, unless the earlier selection is to be kept and is still
// enabled. With A disabled and B and C enabled, an earlier C stays and an earlier A gives way to
// B. With no enabled result the selection is cleared.
void RepositoryStore::showCommandPaletteResults(std::vector<RepositoryCommand> results,
                                                bool preservingSelection) {
    const std::optional<QString> previous =
        preservingSelection ? m_selectedCommandPaletteID : std::nullopt;
    retireOnWorker(std::exchange(m_commandPaletteResults, {}));
    assignCommandPaletteResults(std::move(results));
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

// Steps through the enabled results and stops at the ends instead of wrapping. With three enabled,
// the second selected and an offset of 5, position 1 + 5 is held at 2, the last. Without a usable
// selection, a negative offset starts from the end and another from the front.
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
    // Signed, so that stepping back by one from the first entry gives -1, which the clamp turns
    // into 0.
    const auto last = static_cast<std::int64_t>(enabled.size()) - 1;
    const std::int64_t position =
        std::clamp<std::int64_t>((current - enabled.begin()) + offset, 0, last);
    assignSelectedCommandPaletteID(enabled[static_cast<std::size_t>(position)]);
}

// A disabled or unlisted id leaves the selection unchanged.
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
    if (m_isCommandPalettePresented && buildsCommandPaletteInBackground()) {
        // The command is judged against the state of this moment, built alone: the whole
        // catalog is rebuilt on the workers.
        const bool listed =
            std::any_of(m_commandPaletteResults.begin(), m_commandPaletteResults.end(),
                        [&](const RepositoryCommand& command) { return command.id == id; });
        // Built from the present state, so a command shown as enabled a while ago is refused if it
        // no longer is. `listed` adds the rule that the id must be among the results on show.
        const std::vector<RepositoryCommand> current =
            RepositoryCommandCatalogContext::commandsFor(commandPaletteContext(), id);
        const auto found =
            std::find_if(current.begin(), current.end(),
                         [&](const RepositoryCommand& command) { return command.id == id; });
        if (!listed || found == current.end() || !found->availability.isEnabled()) {
            // Nothing runs; the palette stays open and is refreshed, as the refusal can mean that
            // its results are out of date.
            refreshShownCommandPalette();
            return;
        }
        const RepositoryCommand command = *found;
        dismissCommandPalette();
        runChosenCommand(command);
        return;
    }
    refreshShownCommandPalette();
    const auto found =
        std::find_if(m_commandPaletteResults.begin(), m_commandPaletteResults.end(),
                     [&](const RepositoryCommand& command) { return command.id == id; });
    if (found == m_commandPaletteResults.end() || !found->availability.isEnabled()) {
        return;
    }
    // Copied before the dismissal, which empties m_commandPaletteResults and would leave `found`
    // dangling.
    const RepositoryCommand command = *found;
    dismissCommandPalette();
    runChosenCommand(command);
}

// Holds the command by value, as the caller's copy is gone by the time the wait ends. The store
// may be destroyed during that wait, hence the check before the action.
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

// An action names its tag, stash, branch or worktree by text, which is looked up in the list of
// the moment. One that has vanished since matches nothing, and the action ends without effect. The
// break inside such a loop leaves the loop, the one after it the switch.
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
            // While a discard waits for its confirmation, this action does nothing.
            if (m_patchDiscardConfirmation) {
                break;
            }
            // Outside the diff the action works on the selected changes; inside it, on the
            // selected lines, and without lines it can act on, nothing happens.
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
            presentSyncDialog(bindings::SyncOperationKind::fetch, std::nullopt, false, false,
                              false);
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
                if (textOf(branch.displayName) == action.name) {
                    requestBranchSwitch(branch);
                    break;
                }
            }
            break;
        case Kind::createStash:
            presentStashCreation();
            break;
        case Kind::createTag:
            // The commit selected in the history is passed along while the history is the section
            // on show; elsewhere a selection left over there is ignored.
            presentTagCreation(m_workspaceSection == WorkspaceSection::history ? m_selectedCommitOID
                                                                               : std::nullopt);
            break;
        case Kind::findRepositoryFile:
            openFileFinder();
            break;
    }
}

}  // namespace corvane::store
