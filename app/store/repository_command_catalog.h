#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "bindings/app_generated.h"
#include "store/repository_library.h"
#include "store/repository_path.h"
#include "store/store_types.h"
#include "text/text_choices.h"

namespace corvane::store {

QString repositoryCommandCategoryTitle(RepositoryCommandCategory category);

// What the palette's catalog is built from: the tab's state at the moment of the build.
struct RepositoryCommandCatalogContext {
    bool canUseGit = false;
    std::optional<RepositoryPath> currentRepositoryPath;
    bool isMutating = false;
    QStringList recentRepositoryPaths;
    SharedList<bindings::BranchInfo> localBranches;
    SharedList<bindings::TagInfo> tags;
    std::vector<bindings::StashEntry> stashes;
    std::vector<bindings::WorktreeInfo> worktrees;
    bool hasOperationConflicts = false;
    text::DistributionChannel distributionChannel = text::DistributionChannel::direct;
    bool canManageFsmonitor = false;
    std::optional<QString> primarySelectionActionTitle;
    bool canPerformPrimarySelectionAction = false;
    bool showsHunkNavigation = false;
    bool canSelectPreviousHunk = false;
    bool canSelectNextHunk = false;
    bool canCommit = false;
    RepositoryLibrary repositoryLibrary;
    bool operator==(const RepositoryCommandCatalogContext&) const = default;

    // Every command of the palette in catalog order; pure, it runs nothing.
    std::vector<RepositoryCommand> commands() const;
    // Every command but those of references that could not be the one of `id`, in catalog
    // order: a command judged alone, without making one for each of many references.
    static std::vector<RepositoryCommand> commandsFor(RepositoryCommandCatalogContext context,
                                                      const QString& id);

    std::vector<RepositoryCommand> libraryCommands() const;
    std::vector<RepositoryCommand> recentRepositoryCommands() const;
    std::vector<RepositoryCommand> navigationCommands() const;
    std::vector<RepositoryCommand> repositoryCommands() const;
    std::vector<RepositoryCommand> contextCommands() const;
    std::vector<RepositoryCommand> branchCommands() const;
    std::vector<RepositoryCommand> tagCommands() const;
    std::vector<RepositoryCommand> stashCommands() const;
    std::vector<RepositoryCommand> worktreeCommands() const;
    std::vector<RepositoryCommand> maintenanceCommands() const;
};

}  // namespace corvane::store
