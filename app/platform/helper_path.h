#pragma once

#include <QString>

#include <optional>
#include <string>

namespace corvane::platform {

// The askpass helper installed with the application: `corvane-askpass` in the folder of the
// running program (an installation, and the build tree), or where packages keep a program's
// helpers, ../libexec/corvane or ../lib/corvane beside it; absent when none is an executable.
std::optional<std::string> askPassHelperPath(const QString& applicationDirectory);

}  // namespace corvane::platform
