/*
 * Reads reflog entries by running git twice per attempt, once for the entries and once for their
 * times, and joining the two outputs. reflog_entries checks the limit and, when only HEAD is asked
 * for, that HEAD names a commit; read_reflog then runs the listings and tries again while they
 * disagree. A failed git run or unreadable output ends the call at once.
 */
#include "history/reflog.h"

#include "base/text.h"
#include "repository/repository.h"

namespace corvane::core::repository {

Result<std::vector<reflog::ReflogEntry>> Repository::reflog_entries(std::uint32_t limit,
                                                                    bool all_references) const {
    if (limit < 1 || limit > reflog::max_reflog_limit) {
        return std::unexpected(
            GitCoreError::InvalidHistory{"reflog limit must be between 1 and 500"});
    }
    if (!all_references) {
        // Exit status 1 is accepted because rev-parse --verify --quiet ends that way, without
        // output, when HEAD has no commit yet. A new repository then gives an empty list instead
        // of an error.
        auto head = m_runner.run(command::Initiator::automatic, m_root_path,
                                 {"rev-parse", "--verify", "--quiet", "--end-of-options", "HEAD"},
                                 std::nullopt, true, {0, 1});
        if (!head) {
            return std::unexpected(std::move(head.error()));
        }
        if (text::trim_line_ends(head->stdout_bytes).empty()) {
            return std::vector<reflog::ReflogEntry>{};
        }
    }
    return read_reflog(limit, reflog::reflog_scope(all_references));
}

Result<std::vector<reflog::ReflogEntry>> Repository::read_reflog(
    std::uint32_t limit, const std::vector<std::string>& scope) const {
    // The entries by number, then their times by date: a reflog written in between is read
    // again, since the two listings would then pair different entries.
    constexpr int attempts = 3;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        auto listing =
            m_runner.run(command::Initiator::automatic, m_root_path,
                         reflog::reflog_arguments(limit, scope), std::nullopt, true, {0});
        if (!listing) {
            return std::unexpected(std::move(listing.error()));
        }
        auto entries = reflog::parse_reflog(listing->stdout_bytes);
        if (!entries) {
            return std::unexpected(std::move(entries.error()));
        }
        auto dated =
            m_runner.run(command::Initiator::automatic, m_root_path,
                         reflog::reflog_arguments(limit, scope, true), std::nullopt, true, {0});
        if (!dated) {
            return std::unexpected(std::move(dated.error()));
        }
        // A false result is not an error: the entries just parsed are dropped and both listings
        // run again, so three attempts cost at most six git runs.
        Result<bool> paired = reflog::add_reflog_times(*entries, dated->stdout_bytes);
        if (!paired) {
            return std::unexpected(std::move(paired.error()));
        }
        if (*paired) {
            return entries;
        }
    }
    return std::unexpected(GitCoreError::InvalidHistory{
        "the reflog kept changing while it was read; refresh the reflog and try again", true});
}

}  // namespace corvane::core::repository
