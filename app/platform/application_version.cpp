/*
 * Turns the version and commit macros of the build into strings, without state.
 */
#include "platform/application_version.h"

#include "build_info.h"

namespace corvane::platform {

QString applicationVersion() {
    return QStringLiteral(CORVANE_VERSION);
}

QString applicationBuild() {
    return QStringLiteral(CORVANE_BUILD);
}

}  // namespace corvane::platform
