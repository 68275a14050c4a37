#include "views/inspection/file_inspection_store.h"

#include <utility>

namespace corvane::views {

FileInspectionStore::FileInspectionStore(store::RepositoryFileActionTarget target,
                                         std::optional<QString> revision, bool directory,
                                         Mode mode)
    : m_target(std::move(target)),
      m_revision(std::move(revision)),
      m_directory(directory),
      m_mode(directory ? Mode::history : mode) {
    m_target.isDirectory = directory;
}

void FileInspectionStore::cancel() {
    if (!m_isCancelled) {
        m_isCancelled = true;
        emit changed();
    }
}

}  // namespace corvane::views
