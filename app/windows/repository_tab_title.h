#pragma once

#include <QIcon>

namespace corvane::windows {

class RepositoryTabSession;

// What a tab's icon says, first rule first: a credential prompt waits, git runs (or the
// repository opens), an error is to be read; else the plain folder.
enum class RepositoryTabStatus { credential, busy, error, idle };

RepositoryTabStatus repositoryTabStatus(const RepositoryTabSession& tab);
QIcon repositoryTabStatusIcon(RepositoryTabStatus status, bool selected);

}  // namespace corvane::windows
