/*
 * Builds the command log listing from a snapshot of the entries in the runner's log.
 */
#include "history/command_log_listing.h"
#include "repository/repository.h"

namespace corvane::core::repository {

std::vector<command_log::GitCommandLogEntry> Repository::command_log_listing() const {
    return command_log::listing(m_runner.log()->snapshot_entries());
}

}  // namespace corvane::core::repository
