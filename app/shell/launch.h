#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "settings/background_synced_settings.h"

namespace corvane::shell {

// The repository the first window opens: the path in CORVANE_REPOSITORY_PATH when something
// exists there, else the first argument when it is a folder. A path that does not exist is
// passed over, and the later launch rules (saved windows, recent repositories) decide.
// The repository-path launch switch: the environment's value when it is not empty, taken as it
// is; else the stored setting of the same name with white space trimmed from both ends, when
// anything is left.
std::optional<QString> repositoryPathSwitch(const std::optional<QString>& environmentValue,
                                            const settings::BackgroundSyncedSettings& settings);

std::optional<QString> launchRepositoryPath(const std::optional<QString>& environmentPath,
                                            const QStringList& arguments);

}  // namespace corvane::shell
