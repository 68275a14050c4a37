#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvane::shell {

// The repository the first window opens: the path in CORVANE_REPOSITORY_PATH when something
// exists there, else the first argument when it is a folder. A path that does not exist is
// passed over, and the later launch rules (saved windows, recent repositories) decide.
std::optional<QString> launchRepositoryPath(const std::optional<QString>& environmentPath,
                                            const QStringList& arguments);

}  // namespace corvane::shell
