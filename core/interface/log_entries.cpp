#include "interface/log_entries.h"

#include "history/command_log_listing.h"

namespace corvane::core::interface {

std::vector<GitCommandLogEntry> log_entries(
    std::span<const command_log::StoredGitCommandLogEntry> newest_first) {
    std::vector<GitCommandLogEntry> entries;
    entries.reserve(newest_first.size());
    for (auto& entry : command_log::listing(newest_first)) {
        entries.push_back(GitCommandLogEntry{
            .id = entry.id,
            .source = std::move(entry.source),
            .display_command = std::move(entry.display_command),
            .started_at_milliseconds = entry.started_at_milliseconds,
            .duration_milliseconds = entry.duration_milliseconds,
            .exit_code = entry.exit_code,
            // The core counts its outcomes from 0, the interface from 1, in the same order.
            .outcome = static_cast<GitCommandOutcome>(static_cast<int>(entry.outcome) + 1),
            .stdout_ = std::move(entry.stdout_text),
            .stderr_ = std::move(entry.stderr_text),
            .stdout_bytes = entry.stdout_bytes,
            .stderr_bytes = entry.stderr_bytes,
        });
    }
    return entries;
}

}  // namespace corvane::core::interface
