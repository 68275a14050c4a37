#pragma once

#include <filesystem>

#include "git/error.h"

// The private folders for the core's temporary sockets and files. Each is created with mode 0700
// and refused when it already exists as a symbolic link, as something other than a folder, with
// another owner, or with access for anyone but its owner.
namespace corvane::core::private_temp {

// "$XDG_RUNTIME_DIR/corvane" when XDG_RUNTIME_DIR is an absolute path, else file_directory().
Result<std::filesystem::path> socket_directory();

// "${TMPDIR:-/tmp}/corvane-<uid>": disk-backed, unlike the small RAM-backed runtime folder.
Result<std::filesystem::path> file_directory();

// "<parent>/corvane-<uid>".
Result<std::filesystem::path> user_directory_in(const std::filesystem::path& parent);

}  // namespace corvane::core::private_temp
