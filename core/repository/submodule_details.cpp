// The details of one selected submodule and the safe-removal check (module
// submodule_management).
#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/text.h"
#include "repository/discovery.h"
#include "repository/submodule_management.h"

namespace corvane::core::repository::submodule_management {

namespace fs = std::filesystem;

namespace {

// Limits handed to the git queries below according to the answer expected: small for a single
// object ID or count, largest for a status, which names each untracked and ignored path.
constexpr std::size_t LISTING_LIMIT = 1048576;
constexpr std::size_t ENTRY_LIMIT = 4096;
constexpr std::size_t OID_LIMIT = 256;
constexpr std::size_t PATH_LIMIT = 65536;
constexpr std::size_t LOG_LIMIT = 4194304;
constexpr std::size_t STATUS_LIMIT = 8388608;

// False for errors other than a failed command, so callers can treat one exit code as an answer
// and pass the rest on.
bool failed_with_exit(const GitCoreError& error, std::int32_t code) {
    const auto* failed = error.get_if<GitCoreError::CommandFailed>();
    return failed && failed->exit_code == code;
}

// Whether `directory`/".git" exists in any form, links followed.
Result<bool> has_checkout(const fs::path& directory) {
    struct stat info {};
    const fs::path dot_git = directory / ".git";
    if (::stat(dot_git.c_str(), &info) == 0) {
        return true;
    }
    // Only a missing path counts as "no checkout", and a .git link with a missing target counts as
    // missing too. Other failures, such as a denied permission, are reported because the answer is
    // then unknown.
    if (errno == ENOENT || errno == ENOTDIR) {
        return false;
    }
    return std::unexpected(GitCoreError::io_errno(errno));
}

// Whether `directory` is a folder (links followed) that holds at least one entry.
Result<bool> holds_entries(const fs::path& directory) {
    std::error_code error;
    if (!fs::is_directory(directory, error)) {
        return false;
    }
    fs::directory_iterator entries(directory, error);
    if (error) {
        return std::unexpected(GitCoreError::io(error));
    }
    // A fresh iterator equals the end iterator only when the folder is empty, so nothing beyond
    // the first entry has to be read.
    return entries != fs::directory_iterator();
}

// Reads the object ID that the parent's Index records for the submodule. An empty optional is not
// an error here; details() turns it into one on the first read and treats it as a change on the
// second.
Result<std::optional<std::string>> read_index_gitlink(const SubmoduleQuery& query) {
    auto output = run_query_command(
        query, query.root(), {"ls-files", "--stage", "-z", "--", query.path()}, {0}, ENTRY_LIMIT);
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    return parse_gitlink_entry(output->stdout_bytes, true);
}

Result<std::string> read_checkout_head(const SubmoduleQuery& query, const fs::path& directory) {
    auto output =
        run_query_command(query, directory, {"rev-parse", "--verify", "HEAD"}, {0}, OID_LIMIT);
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    return parse_submodule_oid(output->stdout_bytes);
}

// The checkout's own top level must be the folder itself: a folder without a repository of its
// own would answer with the parent's top level.
Result<fs::path> checked_checkout(const SubmoduleQuery& query, const fs::path& directory) {
    std::error_code error;
    // Both sides are made canonical before they are compared, so a symbolic link in either path
    // does not look like a different folder.
    fs::path canonical = fs::canonical(directory, error);
    if (error) {
        return std::unexpected(GitCoreError::io(error));
    }
    auto output =
        run_query_command(query, directory, {"rev-parse", "--show-toplevel"}, {0}, PATH_LIMIT);
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    std::string_view top_level = output->stdout_bytes;
    // Removes just the one newline git appends, because a folder name may itself end in a newline.
    if (top_level.ends_with('\n')) {
        top_level.remove_suffix(1);
    }
    const fs::path reported = fs::canonical(fs::path(std::string(top_level)), error);
    if (error) {
        return std::unexpected(GitCoreError::io(error));
    }
    if (!same_path(reported, canonical)) {
        return std::unexpected(
            invalid_operation_error("The selected directory is not the submodule checkout"));
    }
    return canonical;
}

// Expects old_oid, new_oid and objects_available to be set already, and fills in the commits, the
// truncation flag and the remote status.
Result<void> read_commits(const SubmoduleQuery& query, const fs::path& directory,
                          std::uint32_t limit, SubmoduleDetails& details) {
    for (const auto& oid : {details.old_oid, details.new_oid}) {
        if (!oid) {
            continue;
        }
        // The "^{commit}" suffix makes git check that the ID leads to a commit and not merely that
        // some object exists. A missing commit is an answer, not an error: the flag is lowered and
        // the commit list stays empty.
        auto present =
            run_probe_command(query, directory, {"cat-file", "-e", *oid + "^{commit}"}, {1, 128});
        if (!present) {
            return std::unexpected(std::move(present.error()));
        }
        if (!*present) {
            details.objects_available = false;
        }
    }
    if (!details.objects_available || !details.new_oid) {
        return {};
    }
    // Three dots select the commits reachable from just one of the two sides, and %m then marks
    // each with "<" for old or ">" for new, so a rewind shows up as well as an advance. Without an
    // old ID, the history of the new one is listed.
    const std::string range =
        details.old_oid ? *details.old_oid + "..." + *details.new_oid : *details.new_oid;
    // Asks for one commit more than the limit to learn whether others exist: with a limit of 100,
    // a reply of 101 sets the truncated flag and is cut back to 100.
    auto output = run_query_command(
        query, directory,
        {"log", "--no-decorate", "--no-color", "--no-show-signature", "--left-right",
         "--format=%m%H%x00%s%x00", "--max-count=" + std::to_string(limit + 1), range, "--"},
        {0}, LOG_LIMIT);
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    auto commits = parse_submodule_commits(output->stdout_bytes);
    if (!commits) {
        return std::unexpected(std::move(commits.error()));
    }
    details.commits_truncated = commits->size() > limit;
    if (details.commits_truncated) {
        commits->resize(limit);
    }
    details.commits = std::move(*commits);
    return read_remote_status(query, directory, *details.new_oid, details);
}

}  // namespace

// Tells three states apart: a readable HEAD gives its object ID, a branch with no commit yet gives
// an empty optional, and a HEAD that should resolve but does not gives an error.
Result<std::optional<std::string>> read_parent_head(const SubmoduleQuery& query) {
    auto head = run_query_command(query, query.root(), {"rev-parse", "--verify", "--quiet", "HEAD"},
                                  {0}, OID_LIMIT);
    if (head) {
        auto oid = parse_submodule_oid(head->stdout_bytes);
        if (!oid) {
            return std::unexpected(std::move(oid.error()));
        }
        return std::optional<std::string>(std::move(*oid));
    }
    // With --verify --quiet, exit code 1 means the name did not resolve; other failures say
    // nothing about HEAD and are returned as they are.
    if (!failed_with_exit(head.error(), 1)) {
        return std::unexpected(std::move(head.error()));
    }
    auto reference =
        run_query_command(query, query.root(), {"symbolic-ref", "-q", "HEAD"}, {0}, ENTRY_LIMIT);
    if (!reference) {
        // Exit code 1 from symbolic-ref -q means HEAD is detached. It then names a commit
        // directly, so failing to resolve it cannot mean a branch without commits.
        if (failed_with_exit(reference.error(), 1)) {
            return std::unexpected(
                invalid_operation_error("Cannot resolve the parent repository HEAD"));
        }
        return std::unexpected(std::move(reference.error()));
    }
    std::string name = reference->stdout_bytes;
    while (name.ends_with('\n') || name.ends_with('\r')) {
        name.pop_back();
    }
    // Separates a new branch from a damaged one. If the ref exists although HEAD did not resolve,
    // something is broken; if show-ref exits with 1, the branch has not been born and there is no
    // parent commit to report.
    auto branch = run_query_command(query, query.root(), {"show-ref", "--verify", "--quiet", name},
                                    {0}, OID_LIMIT);
    if (branch) {
        return std::unexpected(invalid_operation_error(
            "The parent HEAD cannot be read; repair missing objects first"));
    }
    if (failed_with_exit(branch.error(), 1)) {
        return std::nullopt;
    }
    return std::unexpected(std::move(branch.error()));
}

// Judges by the remote-tracking refs already in the checkout; no fetch is made here, so the result
// is only as recent as those refs.
Result<void> read_remote_status(const SubmoduleQuery& query, const fs::path& directory,
                                std::string_view oid, SubmoduleDetails& details) {
    auto remotes = run_query_command(
        query, directory, {"for-each-ref", "--count=1", "--format=%(refname)", "refs/remotes/"},
        {0}, PATH_LIMIT);
    if (!remotes) {
        return std::unexpected(std::move(remotes.error()));
    }
    // One ref is enough to decide this. Without the early return, --remotes would exclude nothing
    // and the whole history would be counted as unpublished.
    if (remotes->stdout_bytes.empty()) {
        details.remote_status = SubmoduleRemoteStatus::no_remote_refs;
        return {};
    }
    // Counts commits reachable from the ID but from no remote-tracking ref: 0 means the commit is
    // known at a remote, while 3 means it and two of its ancestors are not.
    auto counted = run_query_command(
        query, directory, {"rev-list", "--count", std::string(oid), "--not", "--remotes", "--"},
        {0}, OID_LIMIT);
    if (!counted) {
        return std::unexpected(std::move(counted.error()));
    }
    const std::string decoded = text::decode_lossy(counted->stdout_bytes);
    const auto count = text::parse_u64(text::trim_whitespace(decoded));
    if (!count) {
        return std::unexpected(
            invalid_operation_error("Invalid unpublished submodule commit count"));
    }
    details.unpublished_count = *count;
    details.remote_status = *count == 0 ? SubmoduleRemoteStatus::known_at_remote
                                        : SubmoduleRemoteStatus::not_at_known_remote;
    return {};
}

// Returns true when removing the folder would lose something and false when these checks find
// nothing. An error means the question could not be answered and must not be read as false.
Result<bool> check_safe_removal(const SubmoduleQuery& query, const fs::path& directory,
                                std::uint32_t depth) {
    // The first call passes 0 and each nested level adds 1, which bounds the recursion. Going too
    // deep is an error rather than a guess.
    if (depth > MAX_NESTED_DEPTH) {
        return std::unexpected(
            invalid_operation_error("Nested submodules exceed the safety-check depth"));
    }
    // Untracked and ignored files are asked for because deleting the folder deletes them as well.
    // Any output at all counts as a loss, so the records need no parsing.
    auto status = run_query_command(query, directory,
                                    {"status", "--porcelain=v1", "-z", "--untracked-files=all",
                                     "--ignored=matching", "--ignore-submodules=none"},
                                    {0}, STATUS_LIMIT);
    if (!status) {
        return std::unexpected(std::move(status.error()));
    }
    if (!status->stdout_bytes.empty()) {
        return true;
    }
    struct stat info {};
    const fs::path gitmodules = directory / ".gitmodules";
    // With a clean status and no regular .gitmodules file, there are no listed submodules to
    // descend into.
    if (::stat(gitmodules.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    if (auto checked = resolve_checked_worktree_path(directory, ".gitmodules"); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    auto entries = list_gitmodules(query, directory, LISTING_LIMIT);
    if (!entries) {
        return std::unexpected(std::move(entries.error()));
    }
    if (entries->size() > MAX_NESTED_ENTRIES) {
        return std::unexpected(
            invalid_operation_error("Too many nested submodules for a safe removal"));
    }
    for (const SubmodulePathRecord& entry : *entries) {
        auto nested = resolve_checked_worktree_path(directory, entry.path);
        if (!nested) {
            return std::unexpected(std::move(nested.error()));
        }
        auto checkout = has_checkout(*nested);
        if (!checkout) {
            return std::unexpected(std::move(checkout.error()));
        }
        // A nested checkout is examined in its own right, since the outer status does not report
        // files ignored inside it. A nested folder without a checkout has no status to ask for, so
        // any entry in it counts as a loss.
        auto loses =
            *checkout ? check_safe_removal(query, *nested, depth + 1) : holds_entries(*nested);
        if (!loses) {
            return std::unexpected(std::move(loses.error()));
        }
        if (*loses) {
            return true;
        }
    }
    return false;
}

// Collects the details with many separate git commands, which do not see one common snapshot. The
// selection, parent HEAD, Index entry and checkout HEAD are therefore read again at the end, and a
// difference fails the query instead of returning mixed states.
Result<SubmoduleDetails> SubmoduleQuery::details(SubmoduleComparisonScope scope,
                                                 std::uint32_t limit) const {
    // Rejecting large values here also keeps the limit + 1 in read_commits from overflowing.
    if (limit == 0 || limit > MAX_COMMIT_LIMIT) {
        return std::unexpected(invalid_operation_error("Commit limit must be between 1 and 1000"));
    }
    if (auto selected = verify_selected_submodule(*this); !selected) {
        return std::unexpected(std::move(selected.error()));
    }
    auto parent_head = read_parent_head(*this);
    if (!parent_head) {
        return std::unexpected(std::move(parent_head.error()));
    }
    SubmoduleDetails details;
    details.path = m_path;
    details.url = m_expected_url;
    details.scope = scope;
    details.parent_head_oid = *parent_head;
    // A parent without commits has no tree to look in, so head_gitlink_oid stays empty and the
    // query goes on.
    if (*parent_head) {
        auto tree = run_query_command(*this, m_root, {"ls-tree", "-z", **parent_head, "--", m_path},
                                      {0}, ENTRY_LIMIT);
        if (!tree) {
            return std::unexpected(std::move(tree.error()));
        }
        auto gitlink = parse_gitlink_entry(tree->stdout_bytes, false);
        if (!gitlink) {
            return std::unexpected(std::move(gitlink.error()));
        }
        details.head_gitlink_oid = std::move(*gitlink);
    }
    auto index = read_index_gitlink(*this);
    if (!index) {
        return std::unexpected(std::move(index.error()));
    }
    if (!*index) {
        return std::unexpected(
            invalid_operation_error("The submodule has no unconflicted Index entry"));
    }
    details.index_oid = *index;

    auto relative = validate_relative_path(m_path);
    if (!relative) {
        return std::unexpected(std::move(relative.error()));
    }
    const fs::path directory = m_root / *relative;
    auto checkout = has_checkout(directory);
    if (!checkout) {
        return std::unexpected(std::move(checkout.error()));
    }
    if (*checkout) {
        // Must come before the other commands run in this folder: if git resolved it to the parent
        // repository, the HEAD and status read next would be the parent's.
        auto canonical = checked_checkout(*this, directory);
        if (!canonical) {
            return std::unexpected(std::move(canonical.error()));
        }
        auto head = read_checkout_head(*this, directory);
        if (!head) {
            return std::unexpected(std::move(head.error()));
        }
        details.worktree_oid = std::move(*head);
        auto loses = check_safe_removal(*this, directory, 0);
        if (!loses) {
            return std::unexpected(std::move(loses.error()));
        }
        details.has_local_changes = *loses;
        // A path that is not UTF-8 is left out of the result, and the rest of the details are
        // still returned.
        if (text::is_valid_utf8(canonical->native())) {
            details.repository_path = canonical->native();
        }
    } else {
        // Without a checkout there is no git status to consult, so any entry in the folder is
        // reported as a local change.
        auto holds = holds_entries(directory);
        if (!holds) {
            return std::unexpected(std::move(holds.error()));
        }
        details.has_local_changes = *holds;
    }
    // If the parent HEAD records A, the Index B and the checkout is at C, head_to_index compares A
    // with B and the other scope B with C. Either side may be empty: A for a submodule not yet
    // committed, C when there is no checkout.
    if (scope == SubmoduleComparisonScope::head_to_index) {
        details.old_oid = details.head_gitlink_oid;
        details.new_oid = details.index_oid;
    } else {
        details.old_oid = details.index_oid;
        details.new_oid = details.worktree_oid;
    }
    // Set before read_commits, which only ever lowers it. Without a checkout there is no
    // repository here to search for the commits, so it stays false.
    details.objects_available = *checkout;
    if (*checkout) {
        if (auto read = read_commits(*this, directory, limit, details); !read) {
            return std::unexpected(std::move(read.error()));
        }
    }

    if (auto selected = verify_selected_submodule(*this); !selected) {
        return std::unexpected(std::move(selected.error()));
    }
    auto parent_again = read_parent_head(*this);
    if (!parent_again) {
        return std::unexpected(std::move(parent_again.error()));
    }
    // Compares optionals, so a parent that still has no commit matches, while one that gained its
    // first commit in the meantime does not.
    if (*parent_again != details.parent_head_oid) {
        return std::unexpected(
            invalid_operation_error("The parent HEAD changed during the query; refresh"));
    }
    auto index_again = read_index_gitlink(*this);
    if (!index_again) {
        return std::unexpected(std::move(index_again.error()));
    }
    // An entry that was removed or became conflicted reads as empty and so also differs from the
    // recorded ID.
    if (*index_again != details.index_oid) {
        return std::unexpected(
            invalid_operation_error("The submodule Index entry changed during the query; refresh"));
    }
    // The checkout HEAD is compared only if it was read the first time; has_checkout itself is not
    // asked again.
    if (*checkout) {
        auto head_again = read_checkout_head(*this, directory);
        if (!head_again) {
            return std::unexpected(std::move(head_again.error()));
        }
        if (*head_again != details.worktree_oid) {
            return std::unexpected(invalid_operation_error(
                "The submodule checkout changed during the query; refresh"));
        }
    }
    return details;
}

}  // namespace corvane::core::repository::submodule_management
