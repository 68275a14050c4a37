#include <QPointer>

#include <memory>

#include "store/repository_store.h"
#include "views/inspection/file_inspection_store.h"

namespace corvane::store {

void RepositoryStore::startFileInspection(RepositoryFileAction action,
                                          const RepositoryFileActionTarget& target) {
    // Every request replaces the inspection shown, even of the same file; the old one's loads
    // stop first.
    if (m_fileInspection) {
        m_fileInspection->cancel();
    }
    const bool history = target.isDirectory || action == RepositoryFileAction::fileHistory;
    assignFileInspection(std::make_shared<views::FileInspectionStore>(
        QPointer<client::GitClient>(m_client), target, target.revision, target.isDirectory,
        history ? views::FileInspectionStore::Mode::history
                : views::FileInspectionStore::Mode::blame));
}

}  // namespace corvane::store
