#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "git/command_log.h"

namespace corvane::core::command_log {

// One run of the command log as the application shows it: the stored entry's fields, with its
// texts masked once more.
using GitCommandLogEntry = StoredGitCommandLogEntry;

// Masks the values of query pairs that signed and keyed URLs carry besides the ones the log
// already masks: "sig", "key", and every name that contains "auth" or "apikey" in any case.
std::string redact_listing_text(std::string_view text);

// A copy of the stored entry with its texts masked once more. The log keeps no unmasked texts,
// so the ordinary and the sensitive listing are the same.
GitCommandLogEntry listing_entry(const StoredGitCommandLogEntry& stored);

// The entries of a newest-first snapshot, oldest first, as the application lists them.
std::vector<GitCommandLogEntry> listing(std::span<const StoredGitCommandLogEntry> newest_first);

}  // namespace corvane::core::command_log
