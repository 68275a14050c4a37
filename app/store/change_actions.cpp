// The selected change of the working tree opened in an external tool, or it or its selected
// hunk exported as a patch.

#include "store/external_tool_requests.h"
#include "store/repository_store.h"

namespace corvane::store {

void RepositoryStore::openSelectedChangeInEditor() {
    requestExternalToolLaunch(text::ExternalToolKind::editor);
}

void RepositoryStore::openSelectedChangeInDiffTool() {
    requestExternalToolLaunch(text::ExternalToolKind::diff);
}

// Both launchers end here, differing only in the kind they pass; with no change selected the
// request is dropped silently.
void RepositoryStore::requestExternalToolLaunch(text::ExternalToolKind kind) {
    if (!m_selectedItem) {
        return;
    }
    requestExternalToolLaunchForFile(*this, kind, m_selectedItem->change->path,
                                     QString::fromStdString(m_selectedItem->change->displayPath));
}

std::optional<PatchExportDescription> RepositoryStore::selectedChangePatchDescription() const {
    if (!m_selectedItem) {
        return std::nullopt;
    }
    // A file with both staged and unstaged changes has a row in each area, so the same path yields
    // a working tree patch from one row and an index patch from the other.
    const bool unstaged = m_selectedItem->area == ChangeArea::unstaged;
    PatchExportDescription description;
    description.options.source =
        unstaged ? bindings::PatchSourceKind::workingTree : bindings::PatchSourceKind::index;
    // Set only for an unstaged row of an untracked file; a staged row leaves it false whatever its
    // kind.
    description.options.includeUntracked =
        unstaged && m_selectedItem->change->kind == bindings::FileChangeKind::untracked;
    description.options.paths = {m_selectedItem->change->path};
    description.name =
        suggestedPatchFileName(QString::fromStdString(m_selectedItem->change->displayPath));
    return description;
}

void RepositoryStore::exportSelectedChangePatch() {
    // Passed as a callable, not a ready description, and it answers nullopt when no change is
    // selected.
    exportPatchToFile([this] { return selectedChangePatchDescription(); });
}

void RepositoryStore::copySelectedHunkPatch() {
    const std::optional<bindings::DiffHunk> hunk = selectedHunk();
    if (!hunk) {
        return;
    }
    // The hunk check above does not cover m_selectedItem, so the name falls back to "change"
    // instead of dereferencing an empty selection.
    const QString name = suggestedPatchFileName(
        m_selectedItem ? QString::fromStdString(m_selectedItem->change->displayPath)
                       : QStringLiteral("change"));
    exportPatchData(hunk->patch, PatchExportDestination{}, name);
}

void RepositoryStore::saveSelectedHunkPatch() {
    // Held in a local from before the destination is chosen, so a later change of selection does
    // not alter which hunk is exported.
    const std::optional<bindings::DiffHunk> hunk = selectedHunk();
    if (!hunk) {
        return;
    }
    const QString name = suggestedPatchFileName(
        m_selectedItem ? QString::fromStdString(m_selectedItem->change->displayPath)
                       : QStringLiteral("change"));
    const std::optional<QUrl> url = choosePatchDestination(name);
    if (!url) {
        return;
    }
    exportPatchData(hunk->patch, PatchExportDestination{url}, name);
}

}  // namespace corvane::store
