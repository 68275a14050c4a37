#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "text/text_choices.h"

namespace corvane::store {

class RepositoryStore;

// Publishes the launch request of the configured tool of `kind` for one file of the working
// tree (the selected change, a conflicted file), for the confirmation to show. Nothing without
// an open repository or while git works, and nothing that would hand a program, script or
// launcher of the repository to the desktop's default application.
void requestExternalToolLaunchForFile(RepositoryStore& store, text::ExternalToolKind kind,
                                      const std::vector<std::uint8_t>& path,
                                      const QString& displayPath);

}  // namespace corvane::store
