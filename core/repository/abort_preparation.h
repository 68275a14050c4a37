#pragma once

#include <filesystem>
#include <string>

#include "changes/status.h"
#include "git/command.h"

// What an abort of an operation in progress needs around git's own run.
namespace corvane::core::abort_preparation {

// Brings the stat data of the repository's index up to date. Git refuses to overwrite a file
// whose stat data differ from its index entry ("not uptodate") even when only its time
// changed, and the core's reads never write the real index. The refresh starts no program the
// repository names: no file-system monitor, no hook.
void refresh_index(const command::GitCommandRunner& runner, const std::filesystem::path& root_path);

// The sentence that says what a failed command left changed, from the status before it and
// after it: nothing, or the files and the commit it moved to.
std::string change_outcome(const status::StatusSnapshot& before,
                           const status::StatusSnapshot& after);

}  // namespace corvane::core::abort_preparation
