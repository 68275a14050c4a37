/*
 * Lists, shows, creates, applies, pops, drops and branches from stash entries by running git.
 * Callers name an entry by its list position and the object id they last saw there; the two are
 * checked against each other first, and from then on the object id identifies the entry, because
 * positions shift as entries come and go. The operations that change the repository hold the write
 * guard for their whole run, and the cached state is reset once git has changed something. Where
 * git was ended by a signal, a push, apply or drop is compared with state recorded beforehand, so
 * that it is either settled or reported with what it may have left behind.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "git/runtime.h"
#include "history/history.h"
#include "repository/killed_git.h"
#include "repository/killed_stash.h"
#include "repository/repository.h"
#include "repository/stash.h"

namespace corvane::core::repository {

namespace {

GitCoreError invalid_stash(std::string detail) {
    return GitCoreError::InvalidStash{std::move(detail)};
}

// Tells whether a Git version is at least 2.minor. For minor 35, 2.35 and 2.40 pass and 2.34 does
// not; 3.0 passes whatever its minor number is, and 1.99 fails.
bool at_least(const runtime::VersionTriplet& version, std::uint32_t minor) {
    return version.major > 2 || (version.major == 2 && version.minor >= minor);
}

bool contains_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// The failure of a killed stash command that was not finished: the entries count as part of
// the state that must be as before for "Nothing was changed".
GitCoreError killed_stash_failure(Repository& session, const BeforeCommand& before,
                                  const std::vector<StashEntry>& entries,
                                  const GitCoreError& failure) {
    // Runs before the list is read again, so the comparison below sees the entries as they are
    // after settling.
    const GitCoreError told = settled_failure(session, before, failure);
    Result<std::vector<StashEntry>> now = session.stashes();
    // A list that cannot be read counts as changed: the settled failure is passed on only when the
    // entries are known to equal the earlier ones.
    return now && *now == entries ? told : failure.with_outcome(error::CHANGES_MAY_BE_MADE);
}

}  // namespace

// Runs git anew on each call and caches nothing, so callers can compare a list taken before a
// command with one taken after it.
Result<std::vector<StashEntry>> Repository::stashes() const {
    auto listing =
        m_runner.run(command::Initiator::automatic, m_root_path,
                     {"stash", "list", std::string(STASH_LIST_FORMAT)}, std::nullopt, true, {0});
    if (!listing) {
        return std::unexpected(std::move(listing.error()));
    }
    return parse_stash_list(listing->stdout_bytes);
}

// Checks that the reference still names the commit the caller saw. Operations that write call it
// while holding the write guard, before their first change, and then go on with the object id
// alone.
Result<void> Repository::ensure_stash_matches(std::string_view reference,
                                              std::string_view expected_oid) const {
    // The parsed index is not needed here; parsing only makes sure that nothing but a well-formed
    // stash reference is built into the revision below.
    if (auto index = parse_stash_reference(reference); !index) {
        return std::unexpected(std::move(index.error()));
    }
    if (!history::validate_commit_oid(expected_oid)) {
        return std::unexpected(invalid_stash("stash object ID has an invalid format"));
    }
    // An entry dropped since the list was read is as stale as a shifted one; git refuses an
    // entry beyond the end of the list even with --quiet.
    auto resolved =
        m_runner.run(command::Initiator::automatic, m_root_path,
                     {"rev-parse", "--verify", "--quiet", std::string(reference) + "^{commit}"},
                     std::nullopt, true, {0, 1, 128});
    // Exit codes 1 and 128 are accepted above, so an entry that no longer exists does not end
    // here; its missing output fails the comparison below and gives the stale reference message.
    if (!resolved) {
        return std::unexpected(std::move(resolved.error()));
    }
    // Git ends the id with a line feed, which must go before comparing. Empty output cannot match,
    // since the expected id has already passed validation.
    if (text::decode_lossy(text::trim_line_ends(resolved->stdout_bytes)) != expected_oid) {
        return std::unexpected(
            invalid_stash("stash reference changed; refresh the stash list and try again"));
    }
    return {};
}

// Builds the file list and the diff of one entry. After the check it works by object id, so a list
// that shifts in the meantime cannot make it show another entry. Untracked files come from git
// stash show where Git supports that, and otherwise from a second diff of the commit that holds
// them.
Result<StashDetail> Repository::stash_detail(std::string_view reference,
                                             std::string_view expected_oid,
                                             std::uint64_t max_bytes) {
    if (auto matches = ensure_stash_matches(reference, expected_oid); !matches) {
        return std::unexpected(std::move(matches.error()));
    }
    auto version = runtime::parse_version_triplet(m_git_version);
    if (!version) {
        return std::unexpected(std::move(version.error()));
    }
    // git stash show knows --include-untracked from Git 2.32 on. The same answer must steer the
    // file list, the patch and the fallback below, or untracked files would be missing or listed
    // twice.
    const bool untracked_support = at_least(*version, 32);
    const std::string oid(expected_oid);

    std::vector<std::string> list_arguments{"stash", "show", "--name-only", "-z", "--format="};
    if (untracked_support) {
        list_arguments.emplace_back("--include-untracked");
    }
    list_arguments.push_back(oid);
    auto listed = m_runner.run(command::Initiator::automatic, m_root_path,
                               std::move(list_arguments), std::nullopt, true, {0});
    if (!listed) {
        return std::unexpected(std::move(listed.error()));
    }
    StashDetail detail;
    detail.files = parse_stash_files(listed->stdout_bytes);

    // The patch is parsed, so the user's prefixes, colours and drivers must not shape it.
    std::vector<std::string> patch{"-c",
                                   "diff.suppressBlankEmpty=false",
                                   "stash",
                                   "show",
                                   "--patch",
                                   "--no-ext-diff",
                                   "--no-textconv",
                                   "--no-color",
                                   "--src-prefix=a/",
                                   "--dst-prefix=b/"};
    if (untracked_support) {
        patch.emplace_back("--include-untracked");
    }
    patch.push_back(oid);
    // Holds one command, or two when the fallback adds the untracked files; their output becomes a
    // single diff document.
    std::vector<std::vector<std::string>> commands{std::move(patch)};

    if (!untracked_support) {
        // Prints the stash commit followed by its parents on one line, separated by spaces.
        auto parents =
            m_runner.run(command::Initiator::automatic, m_root_path,
                         {"rev-list", "--parents", "-n", "1", oid}, std::nullopt, true, {0});
        if (!parents) {
            return std::unexpected(std::move(parents.error()));
        }
        const std::string line = text::decode_lossy(parents->stdout_bytes);
        std::vector<std::string_view> pieces;
        std::size_t start = 0;
        // Splits the line at whitespace and skips empty pieces. "S H I U" with a line feed gives
        // four pieces, so pieces[3] is U, the third parent; a stash without untracked files gives
        // only three. The pieces are views into line, which has to outlive them.
        while (start < line.size()) {
            const std::size_t end = line.find_first_of(" \t\n\f\r", start);
            const std::size_t stop = end == std::string::npos ? line.size() : end;
            if (stop > start) {
                pieces.push_back(std::string_view(line).substr(start, stop - start));
            }
            start = stop + 1;
        }
        // The third parent of a stash commit holds its untracked files.
        if (pieces.size() >= 4) {
            const std::string untracked(pieces[3]);
            if (auto valid = history::validate_commit_oid(untracked); !valid) {
                return std::unexpected(std::move(valid.error()));
            }
            // The untracked files' commit has no parent, so without --root diff-tree would print
            // nothing for it; with it, the files show up as added.
            auto files = m_runner.run(
                command::Initiator::automatic, m_root_path,
                {"diff-tree", "--root", "--no-commit-id", "-r", "--name-only", "-z", untracked},
                std::nullopt, true, {0});
            if (!files) {
                return std::unexpected(std::move(files.error()));
            }
            for (StashFile& file : parse_stash_files(files->stdout_bytes)) {
                detail.files.push_back(std::move(file));
            }
            commands.push_back({"-c", "diff.suppressBlankEmpty=false", "diff-tree", "--root",
                                "--no-commit-id", "-r", "-p", "--no-ext-diff", "--no-textconv",
                                "--no-color", "--src-prefix=a/", "--dst-prefix=b/", untracked});
        }
    }

    const std::uint64_t operation_id = begin_diff();
    auto document = run_diff_commands(operation_id, commands, {0}, max_bytes);
    // Comes before the result is checked, so the operation is closed on failure as well as on
    // success.
    finish_diff_operation(operation_id);
    if (!document) {
        return std::unexpected(std::move(document.error()));
    }
    detail.diff = std::move(*document);
    return detail;
}

// Pushes a new stash and returns its entry. Options that contradict each other are refused before
// the lock is taken, and the list, the state and the reference are all read before git runs,
// because none of them could be recovered afterwards.
Result<StashEntry> Repository::create_stash(const StashCreateOptions& options) {
    if (options.mode == StashCreateMode::staged && options.include_untracked) {
        return std::unexpected(invalid_stash("staged-only stash cannot include untracked files"));
    }
    // A process argument ends at its first NUL byte, so the rest of such a message would be lost.
    if (options.message && contains_nul(*options.message)) {
        return std::unexpected(invalid_stash("stash message cannot contain a NUL byte"));
    }
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return std::unexpected(std::move(unlocked.error()));
    }
    if (options.mode == StashCreateMode::staged) {
        auto version = runtime::parse_version_triplet(m_git_version);
        if (!version) {
            return std::unexpected(std::move(version.error()));
        }
        if (!at_least(*version, 35)) {
            return std::unexpected(invalid_stash("staged-only stash requires Git 2.35 or newer"));
        }
    }
    // Serves twice: to find the new entry after a push, and to tell whether a killed push altered
    // the list.
    auto before = stashes();
    if (!before) {
        return std::unexpected(std::move(before.error()));
    }
    // Staged mode stashes only the index and unstaged mode leaves the index as it is; any other
    // mode adds no option, and git stashes both.
    std::vector<std::string> arguments{"stash", "push"};
    if (options.mode == StashCreateMode::staged) {
        arguments.emplace_back("--staged");
    } else if (options.mode == StashCreateMode::unstaged) {
        arguments.emplace_back("--keep-index");
    }
    if (options.include_untracked) {
        arguments.emplace_back("--include-untracked");
    }
    if (options.message) {
        const std::string message = text::decode_lossy(*options.message);
        const std::string_view trimmed = text::trim_whitespace(message);
        // A message of nothing but whitespace is dropped, and git then writes its default one.
        if (!trimmed.empty()) {
            arguments.emplace_back("--message");
            arguments.emplace_back(trimmed);
        }
    }
    Result<BeforeCommand> before_command = BeforeCommand::take(*this);
    if (!before_command) {
        return std::unexpected(std::move(before_command.error()));
    }
    const Result<StashReference> reference = StashReference::read(*this, options.mode);
    if (!reference) {
        return std::unexpected(reference.error());
    }
    auto created =
        m_runner.run_without_literal_pathspecs(command::Initiator::user_action, m_root_path,
                                               std::move(arguments), std::nullopt, false, {0});
    // Done before the outcome is looked at, since a push that failed or was killed may have
    // changed files or the index too.
    reset_cached_state();
    if (!created && ended_by_signal(created.error())) {
        if (!settle_killed_stash_push(*this, *before_command, *reference, options.mode,
                                      options.include_untracked)) {
            return std::unexpected(
                killed_stash_failure(*this, *before_command, *before, created.error()));
        }
        // The killed push has been settled as done, so it continues as a success with empty
        // output, and the new entry must be found without git's text.
        created = command::CommandOutput{};
    }
    if (!created) {
        return std::unexpected(std::move(created.error()));
    }
    auto after = stashes();
    if (!after) {
        return std::unexpected(std::move(after.error()));
    }
    return pushed_stash_entry(*before, std::move(*after), created->stdout_bytes);
}

// Git applies, pops and branches by index, which another program may shift between our check
// and git's run; the entry is therefore applied by its object id and dropped by the index it
// has right then.
Result<void> Repository::drop_stash_entry(std::string_view oid, bool finish_when_killed) {
    auto listed = stashes();
    if (!listed) {
        return std::unexpected(std::move(listed.error()));
    }
    // Finds the position the entry has now. If it was checked as stash@{0} and another stash was
    // pushed since, it is found here as stash@{1}, and that reference is dropped.
    const auto entry =
        std::ranges::find_if(*listed, [&](const StashEntry& e) { return e.oid == oid; });
    if (entry == listed->end()) {
        return std::unexpected(
            invalid_stash("stash reference changed; refresh the stash list and try again"));
    }
    // Dropping an entry touches neither the working tree nor the index, so an empty status is
    // recorded instead of running git for a real one.
    const BeforeCommand before_command = BeforeCommand::of(*this, status::StatusSnapshot{});
    auto dropped = m_runner.run_without_literal_pathspecs(
        command::Initiator::user_action, m_root_path,
        {"stash", "drop", "--quiet", entry->reference}, std::nullopt, false, {0});
    reset_cached_state();
    if (!dropped && ended_by_signal(dropped.error())) {
        // A true result means the entry's removal is settled, and the killed drop then counts as a
        // success.
        if (settle_killed_stash_drop(*this, before_command, oid, finish_when_killed)) {
            return {};
        }
        // Nothing is reported as unchanged unless the list can be read and equals the one from
        // before the drop; a failed reading counts as a possible change.
        Result<std::vector<StashEntry>> now = stashes();
        return std::unexpected(dropped.error().with_outcome(
            now && *now == *listed ? error::NOTHING_CHANGED : error::CHANGES_MAY_BE_MADE));
    }
    if (!dropped) {
        return std::unexpected(std::move(dropped.error()));
    }
    return {};
}

// Applies the entry by object id and leaves it in the list. The caller must hold the write guard
// and have checked the id.
Result<void> Repository::run_stash_apply(std::string_view oid, bool restore_index) {
    Result<BeforeCommand> before_command = BeforeCommand::take(*this);
    if (!before_command) {
        return std::unexpected(std::move(before_command.error()));
    }
    std::vector<std::string> arguments{"stash", "apply"};
    if (restore_index) {
        arguments.emplace_back("--index");
    }
    arguments.emplace_back(oid);
    auto applied =
        m_runner.run_without_literal_pathspecs(command::Initiator::user_action, m_root_path,
                                               std::move(arguments), std::nullopt, false, {0});
    // Needed on failure too: an apply that stops on conflicts exits with an error but has already
    // written files.
    reset_cached_state();
    if (!applied && ended_by_signal(applied.error())) {
        // What a killed apply wrote is put back; the entry it applies is still listed.
        settle_killed_stash_apply(*this, *before_command, oid);
        // A killed apply is an error even after it was settled, which keeps run_stash_pop from
        // dropping the entry.
        return std::unexpected(settled_failure(*this, *before_command, applied.error()));
    }
    if (!applied) {
        return std::unexpected(std::move(applied.error()));
    }
    return {};
}

// Applies first and drops second, so the entry is not removed before its changes are in the
// working tree. If the drop fails, its error is returned although the changes have been applied,
// and the entry may still be listed.
Result<void> Repository::run_stash_pop(std::string_view oid, bool restore_index) {
    // A pop that stops on conflicts keeps the entry, as git's own does.
    if (auto applied = run_stash_apply(oid, restore_index); !applied) {
        return applied;
    }
    // Once applied, the pop is all but done: a killed drop is finished.
    return drop_stash_entry(oid, true);
}

// The reference serves only the check; what is applied is the object id. The guard comes first so
// that the check and the apply happen under the same lock.
Result<void> Repository::apply_stash(std::string_view reference, std::string_view expected_oid) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    if (auto matches = ensure_stash_matches(reference, expected_oid); !matches) {
        return matches;
    }
    return run_stash_apply(expected_oid, false);
}

Result<void> Repository::pop_stash(std::string_view reference, std::string_view expected_oid) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    if (auto matches = ensure_stash_matches(reference, expected_oid); !matches) {
        return matches;
    }
    return run_stash_pop(expected_oid, false);
}

// Does not look at the index lock, because dropping an entry does not write the index. It passes
// false since, unlike a pop or a branch, no earlier step depends on the drop being completed.
Result<void> Repository::drop_stash(std::string_view reference, std::string_view expected_oid) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto matches = ensure_stash_matches(reference, expected_oid); !matches) {
        return matches;
    }
    return drop_stash_entry(expected_oid, false);
}

Result<void> Repository::branch_from_stash(std::string_view name, std::string_view reference,
                                           std::string_view expected_oid) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    // A bad name is refused here, before git has created or checked out anything.
    if (auto valid = check_branch_name(name); !valid) {
        return valid;
    }
    if (auto matches = ensure_stash_matches(reference, expected_oid); !matches) {
        return matches;
    }
    // Given an object id, git makes the branch and applies the entry but leaves it listed.
    auto branched = m_runner.run_without_literal_pathspecs(
        command::Initiator::user_action, m_root_path,
        {"stash", "branch", std::string(name), std::string(expected_oid)}, std::nullopt, false,
        {0});
    if (!branched) {
        return std::unexpected(std::move(branched.error()));
    }
    // The branch, the index and the files have changed by now, and drop_stash_entry can return
    // early without resetting anything itself.
    reset_cached_state();
    // As in a pop, the main work is already done, so a killed drop is to be finished. An error
    // from here leaves the new branch in place.
    return drop_stash_entry(expected_oid, true);
}

}  // namespace corvane::core::repository
