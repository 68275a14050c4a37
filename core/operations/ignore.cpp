/*
 * Adds ignore rules to the root .gitignore in two steps, a preview and a commit. prepare_ignore
 * checks the paths, builds the patterns and stores them in m_prepared_ignore with a snapshot of
 * the file and a fresh token. commit_prepared_ignore takes that entry out by its token, repeats
 * the checks and writes only if the file still equals the snapshot. The session holds one prepared
 * edit at a time, so a newer preview makes the older token stale.
 */
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "changes/ignore.h"
#include "git/error.h"
#include "repository/repository.h"

namespace corvane::core::repository {
namespace {

using ignore::GitignoreSnapshot;
using ignore::PreparedIgnore;

// Tokens of every session in the process, so that a token never names another session's edit.
std::atomic<std::uint64_t> next_ignore_token{1};

GitCoreError stale_ignore() {
    return GitCoreError::StaleIgnorePreview{};
}

// Run by both the preview and the commit, because the state of the paths can change between the
// two. The bare test comes first, so the root path is used only when there is a working tree.
Result<void> check_selection(const Repository& session, const std::vector<std::string>& paths,
                             const std::shared_ptr<status_request::StatusRequest>& request) {
    if (session.is_bare()) {
        return std::unexpected(GitCoreError::InvalidIgnore{"Ignore requires a working tree"});
    }
    return ignore::check_selection(session.runner(), session.root_path(), paths, request);
}

}  // namespace

// A caller can keep this request while prepare_ignore runs with it; a cancel is noticed there by
// the checks just before the edit is stored.
std::shared_ptr<status_request::StatusRequest> Repository::ignore_preparation() const {
    return m_runner.budgeted_request("ignore preview");
}

Result<ignore::IgnorePreview> Repository::prepare_ignore(
    const std::vector<std::string>& paths, ignore::IgnoreRuleKind kind,
    const std::shared_ptr<status_request::StatusRequest>& preparation) {
    Result<std::vector<std::string>> patterns = ignore::build_ignore_patterns(paths, kind);
    if (!patterns) {
        return std::unexpected(patterns.error());
    }
    if (Result<void> selected = check_selection(*this, paths, preparation); !selected) {
        return std::unexpected(selected.error());
    }
    Result<GitignoreSnapshot> snapshot = ignore::read_root_gitignore(m_root_path);
    if (!snapshot) {
        return std::unexpected(snapshot.error());
    }
    // Refuses now what the commit would refuse later: a result over the size limit.
    if (Result<std::string> merged = ignore::merge_ignore_rules(*snapshot, *patterns); !merged) {
        return std::unexpected(merged.error());
    }
    if (Result<void> live = preparation->check(); !live) {
        return std::unexpected(live.error());
    }
    // Tokens are compared only for equality, so one spent on a preview that is cancelled below
    // leaves a harmless gap.
    const std::uint64_t token = next_ignore_token.fetch_add(1);
    std::lock_guard lock(m_prepared_ignore.mutex);
    // Read under the lock too: a cancel that arrived before this point leaves nothing stored.
    if (Result<void> live = preparation->check(); !live) {
        return std::unexpected(live.error());
    }
    // Replaces an earlier preview that was not committed. The patterns are copied here because the
    // returned preview takes the originals by move.
    m_prepared_ignore.value = PreparedIgnore{std::move(*snapshot), paths, *patterns,
                                             std::chrono::steady_clock::now(), token};
    return ignore::IgnorePreview{token, std::move(*patterns)};
}

// True means the file holds the merged rules but the result could not be confirmed; false means it
// was confirmed. The write guard is taken before the preview mutex and held to the end, while the
// mutex is released once the entry is out.
Result<bool> Repository::commit_prepared_ignore(std::uint64_t token) {
    RepositoryWriteGuard guard = lock_for_write();
    std::optional<PreparedIgnore> prepared;
    {
        std::lock_guard lock(m_prepared_ignore.mutex);
        // A token that does not match leaves the stored entry alone, so a late commit of an old
        // preview does not destroy a newer one.
        if (!m_prepared_ignore.value || m_prepared_ignore.value->token != token) {
            return std::unexpected(stale_ignore());
        }
        // Taken out whatever follows: a failed commit needs a new preview.
        prepared = std::exchange(m_prepared_ignore.value, std::nullopt);
    }
    if (ignore::preparation_expired(prepared->prepared_at, std::chrono::steady_clock::now())) {
        return std::unexpected(stale_ignore());
    }
    if (Result<void> unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return std::unexpected(unlocked.error());
    }
    // A request of its own that nobody else holds: the commit cannot be cancelled.
    const std::shared_ptr<status_request::StatusRequest> request = ignore_preparation();
    if (Result<void> selected = check_selection(*this, prepared->paths, request); !selected) {
        return std::unexpected(selected.error());
    }
    Result<GitignoreSnapshot> current = ignore::read_root_gitignore(m_root_path);
    if (!current) {
        return std::unexpected(current.error());
    }
    // Any difference from the previewed file counts as stale, so an edit made in between is not
    // overwritten.
    if (*current != prepared->snapshot) {
        return std::unexpected(stale_ignore());
    }
    Result<std::string> merged = ignore::merge_ignore_rules(*current, prepared->patterns);
    if (!merged) {
        return std::unexpected(merged.error());
    }
    // Equal text means that the merge had nothing to add. The write is skipped, but the check
    // below still runs.
    if (*merged != current->content) {
        if (Result<void> written =
                ignore::replace_root_gitignore(m_root_path, prepared->snapshot, *merged);
            !written) {
            return std::unexpected(written.error());
        }
    }
    // Failures of the check are a warning, not an error: the file is written by now.
    const Result<GitignoreSnapshot> reread = ignore::read_root_gitignore(m_root_path);
    const Result<std::string> still_listed =
        ignore::list_untracked(m_runner, m_root_path, prepared->paths, request);
    // Confirmed needs both the exact text on disk and none of the chosen paths still listed as
    // untracked. A path that stays listed, for example through a later negated rule, gives true.
    const bool confirmed =
        reread && reread->content == *merged && still_listed && still_listed->empty();
    return !confirmed;
}

// Does nothing when the token is no longer stored, so cancelling an old preview cannot drop a
// newer one, nor stop a commit that has already taken its entry out.
void Repository::cancel_prepared_ignore(std::uint64_t token) {
    std::lock_guard lock(m_prepared_ignore.mutex);
    if (m_prepared_ignore.value && m_prepared_ignore.value->token == token) {
        m_prepared_ignore.value.reset();
    }
}

}  // namespace corvane::core::repository
