#pragma once

#include "git/error.h"
#include "interface/core_generated.h"

namespace corvane::core::interface {

// The interface's error for a core error, chosen by kind: its code, the message the user sees,
// and the command, exit code and time-out where the kind has them.
GitError git_error_from(const GitCoreError& error);

}  // namespace corvane::core::interface
