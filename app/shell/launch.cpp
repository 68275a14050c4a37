#include "shell/launch.h"

#include <QFileInfo>

namespace corvane::shell {

std::optional<QString> launchRepositoryPath(const std::optional<QString>& environmentPath,
                                            const QStringList& arguments) {
    const bool hasEnvironmentPath = environmentPath && !environmentPath->isEmpty();
    if (hasEnvironmentPath && QFileInfo::exists(*environmentPath)) {
        return environmentPath;
    }
    const std::optional<QString> argument =
        arguments.size() >= 2 && !arguments.at(1).isEmpty() ? std::optional(arguments.at(1))
                                                            : std::nullopt;
    if (argument && QFileInfo(*argument).isDir()) {
        return argument;
    }
    if (hasEnvironmentPath) {
        return environmentPath;
    }
    return argument;
}

}  // namespace corvane::shell
