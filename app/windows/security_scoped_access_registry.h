#pragma once

#include <QSet>

#include "store/repository_path.h"

namespace corvane::windows {

// Access to folders outside a sandbox's container is started at most once per folder and stopped
// on request. Linux builds have no sandbox, so every start is granted; the starts and stops are
// still made and counted, so that their pairing can be checked.
class SecurityScopedAccessRegistry {
  public:
    // Answers whether access for the folder is held afterwards.
    bool startAccessing(const store::RepositoryPath& path);
    // A folder that was never started is ignored.
    void stopAccessing(const store::RepositoryPath& path);

    bool isAccessing(const store::RepositoryPath& path) const;
    int startCount() const { return m_starts; }
    int stopCount() const { return m_stops; }

  private:
    QSet<store::RepositoryPath> m_activePaths;
    int m_starts = 0;
    int m_stops = 0;
};

}  // namespace corvane::windows
