#pragma once

namespace corvane::platform {

// Leaves only the absolute folders in the process's PATH, in their order; unsets it when none is
// left. A folder that is not absolute (".", "bin", "node_modules/.bin", an empty one) names a
// folder of whatever the working directory is: the one the program was started in, often a
// repository, and for git the repository it runs in. The files there are the repository's, not
// the user's programs, so no lookup of git, a terminal or an editor, and no program git itself
// looks up, may find one there.
//
// Called first thing in main, before any thread starts: the environment is not guarded.
void keepAbsoluteSearchPath();

}  // namespace corvane::platform
