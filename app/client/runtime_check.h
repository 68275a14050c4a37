#pragma once

#include <functional>
#include <optional>
#include <string>

#include "bindings/app_generated.h"

namespace corvane::client {

using RuntimeInspection =
    std::function<bindings::GitRuntimeInfo(const std::optional<std::string>& gitExecutable)>;

// The core's check of a git: runs it and reads its version.
bindings::GitRuntimeInfo coreRuntimeInfo(const std::optional<std::string>& gitExecutable);

// The check a tab makes of its configured git before it opens a repository. Every tab makes it,
// and running git costs a process start that a busy machine makes slow, so the core's answer for
// a file is kept while the file stays the same; a failed check is never kept, so a git that
// comes back is seen at once. A git the user chooses is checked with `inspect` itself, always.
bindings::GitRuntimeInfo checkedRuntimeInfo(const RuntimeInspection& inspect,
                                            const std::optional<std::string>& gitExecutable);

}  // namespace corvane::client
