#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvane::shell {

// The repository the first window opens: the path in CORVANE_REPOSITORY_PATH when something
// exists there, else the first argument when it is a folder. A path that was given but does not
// exist is still returned when no rule matched, so that the window says why it cannot be opened
// instead of silently showing nothing. Absent: an empty window.
std::optional<QString> launchRepositoryPath(const std::optional<QString>& environmentPath,
                                            const QStringList& arguments);

}  // namespace corvane::shell
