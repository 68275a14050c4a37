#pragma once

#include <span>
#include <vector>

#include "git/command_log.h"
#include "interface/core_generated.h"

namespace corvane::core::interface {

// The entries of a newest-first log snapshot, oldest first, masked as the application lists
// them.
std::vector<GitCommandLogEntry> log_entries(
    std::span<const command_log::StoredGitCommandLogEntry> newest_first);

}  // namespace corvane::core::interface
