#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "repository/repository.h"
#include "repository/stash.h"

namespace corvane::core::repository {

Result<void> Repository::run_switch(std::string_view name, bool discard_changes) {
    // The name passed the branch-name check, so it cannot be read as an option.
    std::vector<std::string> arguments{"switch"};
    if (discard_changes) {
        arguments.emplace_back("--discard-changes");
    }
    arguments.emplace_back(name);
    auto switched = m_runner.run(command::Initiator::user_action, m_root_path, std::move(arguments),
                                 std::nullopt, false, {0});
    if (!switched) {
        return std::unexpected(std::move(switched.error()));
    }
    return {};
}

Result<void> Repository::switch_branch(std::string_view name, bool discard_changes) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    if (auto valid = check_branch_name(name); !valid) {
        return valid;
    }
    if (auto switched = run_switch(name, discard_changes); !switched) {
        return switched;
    }
    reset_cached_state();
    return {};
}

namespace {

Result<StashEntry> auto_stash(Repository& repository, std::string_view name) {
    // Git refuses a switch to a branch that does not exist only after the stash was made, which
    // would leave the user's changes stashed for nothing.
    auto target = repository.resolve_name("refs/heads/" + std::string(name));
    if (!target) {
        return std::unexpected(std::move(target.error()));
    }
    if (!*target) {
        return std::unexpected(GitCoreError::InvalidRefs{"There is no local branch named " +
                                                         std::string(name) +
                                                         "; nothing was stashed or switched."});
    }
    auto before = repository.stashes();
    if (!before) {
        return std::unexpected(std::move(before.error()));
    }
    auto stashed = repository.runner().run_without_literal_pathspecs(
        command::Initiator::user_action, repository.root_path(),
        {"stash", "push", "--include-untracked", "--message",
         "Corvane auto-stash before switching to " + std::string(name)},
        std::nullopt, false, {0});
    if (!stashed) {
        return std::unexpected(std::move(stashed.error()));
    }
    auto after = repository.stashes();
    if (!after) {
        return std::unexpected(std::move(after.error()));
    }
    return pushed_stash_entry(*before, std::move(*after), stashed->stdout_bytes);
}

GitCoreError kept_in_stash(const GitCoreError& error, const StashEntry& entry) {
    return error.with_outcome("Your local changes are kept in " + entry.reference + " (" +
                              entry.oid + ").");
}

// Stashes the local changes, untracked files included, and switches to `name`. The caller holds
// the write lock.
Result<StashEntry> stash_and_switch(Repository& repository, std::string_view name) {
    auto entry = auto_stash(repository, name);
    if (!entry) {
        return entry;
    }
    auto switched = repository.run_switch(name, false);
    repository.reset_cached_state();
    if (switched) {
        return entry;
    }
    // Git refuses a switch (to a branch another worktree has checked out, say) only once the
    // changes are stashed; they go back where they were, staged ones staged, rather than stay
    // hidden in the entry.
    if (auto restored = repository.run_stash_pop(entry->oid, true); !restored) {
        return std::unexpected(kept_in_stash(switched.error(), *entry));
    }
    return std::unexpected(std::move(switched.error()));
}

}  // namespace

Result<void> Repository::stash_and_switch_branch(std::string_view name) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    if (auto valid = check_branch_name(name); !valid) {
        return valid;
    }
    if (auto stashed = stash_and_switch(*this, name); !stashed) {
        return std::unexpected(std::move(stashed.error()));
    }
    return {};
}

Result<void> Repository::auto_stash_switch_and_reapply(std::string_view name) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    if (auto valid = check_branch_name(name); !valid) {
        return valid;
    }
    auto entry = stash_and_switch(*this, name);
    if (!entry) {
        return std::unexpected(std::move(entry.error()));
    }
    if (auto matches = ensure_stash_matches(entry->reference, entry->oid); !matches) {
        return matches;
    }
    auto popped = run_stash_pop(entry->oid, false);
    const auto* failed = popped ? nullptr : popped.error().get_if<GitCoreError::CommandFailed>();
    if (failed == nullptr) {
        return popped;
    }
    // The entry git kept is the only copy of the changes that did not apply.
    GitCoreError::CommandFailed kept = *failed;
    kept.message +=
        "\nYour local changes are kept in " + entry->reference + " (" + entry->oid + ").";
    return std::unexpected<GitCoreError>(std::move(kept));
}

}  // namespace corvane::core::repository
