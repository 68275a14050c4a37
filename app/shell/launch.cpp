#include "shell/launch.h"

#include <QFileInfo>

namespace corvane::shell {

std::optional<QString> repositoryPathSwitch(const std::optional<QString>& environmentValue,
                                            const settings::BackgroundSyncedSettings& settings) {
    if (environmentValue && !environmentValue->isEmpty()) {
        return environmentValue;
    }
    const QString stored =
        settings.value(QStringLiteral("CORVANE_REPOSITORY_PATH")).toString().trimmed();
    if (!stored.isEmpty()) {
        return stored;
    }
    return std::nullopt;
}

std::optional<QString> launchRepositoryPath(const std::optional<QString>& environmentPath,
                                            const QStringList& arguments) {
    if (environmentPath && !environmentPath->isEmpty() && QFileInfo::exists(*environmentPath)) {
        return environmentPath;
    }
    // A file is not enough for the argument: only a folder is taken.
    if (arguments.size() >= 2 && !arguments.at(1).isEmpty() && QFileInfo(arguments.at(1)).isDir()) {
        return arguments.at(1);
    }
    return std::nullopt;
}

}  // namespace corvane::shell
