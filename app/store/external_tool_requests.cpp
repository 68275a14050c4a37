#include "store/external_tool_requests.h"

#include <QFile>
#include <QUuid>

#include <string>
#include <utility>

#include "store/external_tool_settings.h"
#include "store/repository_store.h"

namespace corvane::store {

void requestExternalToolLaunchForFile(RepositoryStore& store, text::ExternalToolKind kind,
                                      const std::vector<std::uint8_t>& path,
                                      const QString& displayPath) {
    if (!store.repositoryInfo() || store.isMutating()) {
        return;
    }
    // Resolved now, so that the confirmation shows what will run whatever the settings do later.
    const store::ExternalToolSettings settings(store.preferencesDefaults());
    const store::ResolvedExternalTool tool = settings.resolvedTool(kind);
    client::ExternalToolLaunchRequest request;
    request.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    request.kind = kind == text::ExternalToolKind::diff    ? QStringLiteral("diff")
                   : kind == text::ExternalToolKind::merge ? QStringLiteral("merge")
                                                           : QStringLiteral("editor");
    request.executable = tool.executable;
    request.arguments = tool.arguments;
    request.path = path;
    request.displayPath = displayPath;
    request.repositoryPath = QString::fromStdString(store.repositoryInfo()->rootPath);
    // The desktop's default application may run a program, script or launcher instead of
    // showing it; a repository's file is handed to it only when its type is an inert one.
    if (request.executable == store::ExternalToolSettings::desktopOpener) {
        const std::vector<std::string> words = RepositoryStore::externalToolCommandLine(request);
        for (std::size_t index = 0; index < request.arguments.size(); ++index) {
            if (request.arguments[index] == "{file}" &&
                !store::openableByDesktop(QFile::decodeName(words[index + 1].c_str()))) {
                return;
            }
        }
    }
    if (settings.runsGitsTool(kind)) {
        // Git runs the tool its configuration chooses: the confirmation names that one.
        store.publishExternalToolLaunchRequestWithGitsTool(std::move(request));
        return;
    }
    store.assignExternalToolLaunchRequest(std::move(request));
}

}  // namespace corvane::store
