// The selected change of the working tree opened in an external tool, or it or its selected
// hunk exported as a patch.

#include <QUuid>

#include "settings/external_tool_settings.h"
#include "store/repository_store.h"

namespace corvane::store {

void RepositoryStore::openSelectedChangeInEditor() {
    requestExternalToolLaunch(text::ExternalToolKind::editor);
}

void RepositoryStore::openSelectedChangeInDiffTool() {
    requestExternalToolLaunch(text::ExternalToolKind::diff);
}

void RepositoryStore::requestExternalToolLaunch(text::ExternalToolKind kind) {
    if (!m_selectedItem) {
        return;
    }
    requestExternalToolLaunchForFile(kind, m_selectedItem->change.path,
                                     QString::fromStdString(m_selectedItem->change.displayPath));
}

void RepositoryStore::requestExternalToolLaunchForFile(text::ExternalToolKind kind,
                                                       const std::vector<std::uint8_t>& path,
                                                       const QString& displayPath) {
    if (!m_repositoryInfo || m_isMutating) {
        return;
    }
    // Resolved now, so that the confirmation shows what will run whatever the settings do later.
    const settings::ResolvedExternalTool tool =
        settings::ExternalToolSettings(*m_preferences).resolvedTool(kind);
    client::ExternalToolLaunchRequest request;
    request.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    request.kind = kind == text::ExternalToolKind::diff    ? QStringLiteral("diff")
                   : kind == text::ExternalToolKind::merge ? QStringLiteral("merge")
                                                           : QStringLiteral("editor");
    request.executable = tool.executable;
    request.arguments = tool.arguments;
    request.path = path;
    request.displayPath = displayPath;
    request.repositoryPath = QString::fromStdString(m_repositoryInfo->rootPath);
    // The desktop's default application may run a program, script or launcher instead of
    // showing it; a repository's file is never handed to it as such.
    if (request.executable == settings::ExternalToolSettings::desktopOpener) {
        const std::vector<std::string> words = externalToolCommandLine(request);
        for (std::size_t index = 0; index < request.arguments.size(); ++index) {
            if (request.arguments[index] == "{file}" &&
                settings::runsWhenOpenedByDesktop(QString::fromStdString(words[index + 1]))) {
                return;
            }
        }
    }
    assignExternalToolLaunchRequest(std::move(request));
}

std::optional<PatchExportDescription> RepositoryStore::selectedChangePatchDescription() const {
    if (!m_selectedItem) {
        return std::nullopt;
    }
    const bool unstaged = m_selectedItem->area == ChangeArea::unstaged;
    PatchExportDescription description;
    description.options.source =
        unstaged ? bindings::PatchSourceKind::workingTree : bindings::PatchSourceKind::index;
    description.options.includeUntracked =
        unstaged && m_selectedItem->change.kind == bindings::FileChangeKind::untracked;
    description.options.paths = {m_selectedItem->change.path};
    description.name =
        suggestedPatchFileName(QString::fromStdString(m_selectedItem->change.displayPath));
    return description;
}

void RepositoryStore::exportSelectedChangePatch() {
    exportPatchToFile([this] { return selectedChangePatchDescription(); });
}

void RepositoryStore::copySelectedHunkPatch() {
    const std::optional<bindings::DiffHunk> hunk = selectedHunk();
    if (!hunk) {
        return;
    }
    const QString name = suggestedPatchFileName(
        m_selectedItem ? QString::fromStdString(m_selectedItem->change.displayPath)
                       : QStringLiteral("change"));
    exportPatchData(hunk->patch, PatchExportDestination{}, name);
}

void RepositoryStore::saveSelectedHunkPatch() {
    const std::optional<bindings::DiffHunk> hunk = selectedHunk();
    if (!hunk) {
        return;
    }
    const QString name = suggestedPatchFileName(
        m_selectedItem ? QString::fromStdString(m_selectedItem->change.displayPath)
                       : QStringLiteral("change"));
    const std::optional<QUrl> url = choosePatchDestination(name);
    if (!url) {
        return;
    }
    exportPatchData(hunk->patch, PatchExportDestination{url}, name);
}

}  // namespace corvane::store
