#pragma once

#include <QString>

namespace corvane::platform {

// The program's version, as the build declares it once ("0.1.0").
QString applicationVersion();

// The commit the program was built from (its first twelve digits), or "unknown" for a build
// outside a git checkout.
QString applicationBuild();

}  // namespace corvane::platform
