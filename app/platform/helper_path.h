#pragma once

#include <QString>

#include <optional>
#include <string>

namespace corvane::platform {

// The askpass helper installed with the application: `corvane-askpass` in the folder of the
// running program, or in ../libexec/corvane beside it; absent when neither is an executable file.
std::optional<std::string> askPassHelperPath(const QString& applicationDirectory);

}  // namespace corvane::platform
