#pragma once

#include <QCoreApplication>
#include <QString>

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::windows {

// Starts `program` as a new instance of the application and then quits this one the way the
// Quit command does (a window whose git still writes asks first). Every window saves its tabs
// and every tab its navigation before the new instance starts, so that it comes back to them;
// it starts without this instance's launch request for that reason. When the program cannot
// be started, nothing is closed and the answer is false.
bool relaunchApplication(const QString& program);

// The relaunch that a change of the interface language asks for from a tab: when the new
// instance cannot start, this one goes on and the tab says so.
void relaunchForLanguageChange(store::RepositoryStore& requester,
                               const QString& program = QCoreApplication::applicationFilePath());

}  // namespace corvane::windows
