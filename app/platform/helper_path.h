#pragma once

#include <QString>

#include <optional>
#include <string>

namespace corvane::platform {

// A helper program installed with the application: `name` in the folder of the running program
// (an installation, and the build tree), or where packages keep a program's helpers,
// ../libexec/corvane or ../lib/corvane beside it, or the folder of the architecture's libraries
// where this build installs them (../lib/x86_64-linux-gnu/corvane on Debian); absent when none
// is an executable file.
std::optional<QString> helperProgramPath(const QString& applicationDirectory, const QString& name);

// A library installed with the application, looked for in the same folders; absent when none is
// a file.
std::optional<QString> helperLibraryPath(const QString& applicationDirectory, const QString& name);

// The folder of the running program, as the application object names it, found before that
// object is made.
QString runningProgramFolder();

// The askpass helper, `corvane-askpass`.
std::optional<std::string> askPassHelperPath(const QString& applicationDirectory);

}  // namespace corvane::platform
