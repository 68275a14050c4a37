#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "git/command_log.h"

namespace corvane::core::command_log {

// One run of the command log as the application shows it.
struct GitCommandLogEntry {
    std::uint64_t id = 0;
    std::string source;
    std::string display_command;
    std::uint64_t started_at_milliseconds = 0;
    std::uint64_t duration_milliseconds = 0;
    std::optional<std::int32_t> exit_code;
    GitCommandOutcome outcome = GitCommandOutcome::failed;
    std::string stdout_text;
    std::string stderr_text;
    std::uint64_t stdout_bytes = 0;
    std::uint64_t stderr_bytes = 0;

    bool operator==(const GitCommandLogEntry&) const = default;
};

// Masks the values of query pairs that signed and keyed URLs carry besides the ones the log
// already masks: "sig", "key", and every name that contains "auth" or "apikey" in any case.
std::string redact_listing_text(std::string_view text);

// A copy of the stored entry with its texts masked once more. The log keeps no unmasked texts,
// so the ordinary and the sensitive listing are the same.
GitCommandLogEntry listing_entry(const StoredGitCommandLogEntry& stored);

// The entries of a newest-first snapshot, oldest first, as the application lists them.
std::vector<GitCommandLogEntry> listing(std::span<const StoredGitCommandLogEntry> newest_first);

}  // namespace corvane::core::command_log
