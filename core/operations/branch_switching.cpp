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

Result<StashEntry> auto_stash_before_switch(Repository& repository, std::string_view name) {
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

Result<void> Repository::stash_and_switch_branch(std::string_view name) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    if (auto valid = check_branch_name(name); !valid) {
        return valid;
    }
    if (auto stashed = auto_stash_before_switch(*this, name); !stashed) {
        return std::unexpected(std::move(stashed.error()));
    }
    if (auto switched = run_switch(name, false); !switched) {
        return switched;
    }
    reset_cached_state();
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
    auto entry = auto_stash_before_switch(*this, name);
    if (!entry) {
        return std::unexpected(std::move(entry.error()));
    }
    if (auto switched = run_switch(name, false); !switched) {
        return switched;
    }
    reset_cached_state();
    if (auto matches = ensure_stash_matches(entry->reference, entry->oid); !matches) {
        return matches;
    }
    auto popped = run_stash_pop(entry->oid);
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
