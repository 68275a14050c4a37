/*
 * Turns a snapshot of stored command log entries into interface records: `command_log::listing`
 * sets their order and masking, and each one then passes through `from_core`.
 */
#include "interface/log_entries.h"

#include "history/command_log_listing.h"
#include "interface/records_from_core.h"

namespace corvane::core::interface {

std::vector<GitCommandLogEntry> log_entries(
    std::span<const command_log::StoredGitCommandLogEntry> newest_first) {
    std::vector<GitCommandLogEntry> entries;
    entries.reserve(newest_first.size());
    for (const auto& entry : command_log::listing(newest_first)) {
        entries.push_back(from_core(entry));
    }
    return entries;
}

}  // namespace corvane::core::interface
