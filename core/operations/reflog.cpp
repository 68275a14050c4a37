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
        auto head = m_runner.run(m_root_path,
                                 {"rev-parse", "--verify", "--quiet", "--end-of-options", "HEAD"},
                                 std::nullopt, true, {0, 1});
        if (!head) {
            return std::unexpected(std::move(head.error()));
        }
        if (text::trim_line_ends(head->stdout_bytes).empty()) {
            return std::vector<reflog::ReflogEntry>{};
        }
    }
    auto listing = m_runner.run(m_root_path, reflog::reflog_arguments(limit, all_references),
                                std::nullopt, true, {0});
    if (!listing) {
        return std::unexpected(std::move(listing.error()));
    }
    return reflog::parse_reflog(listing->stdout_bytes);
}

}  // namespace corvane::core::repository
