#pragma once

#include <QCoreApplication>
#include <QString>

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::windows {

// The relaunch that a change of the interface language asks for from a tab: every window saves
// its tabs and every tab its navigation, and once the settings and those documents are on disk
// (the new instance reads them, the language among them), `program` starts as a new instance
// without this instance's launch request, and this one quits the way the Quit command does (a
// window whose git still writes asks first). When the program cannot be started, nothing is
// closed: this instance goes on and the tab says so.
void relaunchForLanguageChange(store::RepositoryStore& requester,
                               const QString& program = QCoreApplication::applicationFilePath());

}  // namespace corvane::windows
