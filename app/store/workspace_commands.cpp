/*
 * Switches the workspace section and fetches what it shows where that is missing, and lets the
 * user pick a repository folder to open. The picked folder is offered to an external handler first
 * and opened in this store only if that declines.
 */
#include <QFileDialog>

#include "store/repository_store.h"
#include "text/localized_text.h"

namespace corvane::store {

using text::LocalizedText;

void RepositoryStore::selectWorkspaceSection(WorkspaceSection section) {
    if (m_workspaceSection == section) {
        return;
    }
    assignWorkspaceSection(section);
    if (!m_repositoryInfo || m_isOpening) {
        // The opening loads what the section shows once the repository is there.
        return;
    }
    switch (section) {
    case WorkspaceSection::history:
        // History is fetched only if it was never loaded and no load runs; the reflog below is
        // read again on each switch to it unless a read is running.
        if (!m_hasLoadedHistory && !m_isLoadingHistory) {
            loadHistoryPage(true, false, false);
        }
        break;
    case WorkspaceSection::remotes:
        if (m_remotes.empty() && !m_isLoadingRemotes) {
            loadRemotes();
        }
        break;
    case WorkspaceSection::reflog:
        if (!m_isLoadingReflog) {
            loadReflog();
        }
        break;
    default:
        break;
    }
}

void RepositoryStore::presentOpenRepositoryPanel() {
    std::optional<QString> chosen;
    if (repositoryFolderPanel) {
        chosen = repositoryFolderPanel();
    } else {
        QFileDialog panel(nullptr, LocalizedText::repositoryOpenPanelTitle());
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly, true);
        panel.setLabelText(QFileDialog::Accept, LocalizedText::actionOpen());
        if (panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty()) {
            chosen = panel.selectedFiles().front();
        }
    }
    // No value and an empty path both count as a cancelled choice, whichever panel was used.
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    if (externalRepositoryOpenHandler && externalRepositoryOpenHandler(*chosen, std::nullopt)) {
        return;
    }
    openRepository(*chosen);
}

}  // namespace corvane::store
