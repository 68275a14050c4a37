/*
 * Opens repositories by path or through a folder chooser, and edits the saved library of
 * workspaces and entries. An edit takes a copy of the library from librarySource, changes the JSON
 * objects in that copy and hands the whole of it to persistRepositoryLibrary; until then nothing
 * is stored. In screenshot mode both ends of that path use the copy in memory instead of the
 * document. Removal outside that mode takes a separate route, because the recent paths have to
 * change along with the library. Chosen folders are resolved to a RepositoryPath before they are
 * used as library keys.
 */
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <utility>

#include "store/recent_repositories.h"
#include "store/repository_path.h"
#include "store/repository_store.h"
#include "store/store_environment.h"
#include "text/localized_text.h"

namespace corvane::store {

using text::LocalizedText;

namespace {

// Trims before cutting, so leading spaces do not use up the 80 characters. A name of blanks alone
// becomes empty, which the callers refuse.
QString trimmedWorkspaceName(const QString& name) {
    return firstCharacters(name.trimmed(), RepositoryLibrary::maximumWorkspaceNameCharacters);
}

}  // namespace

// Opening

void RepositoryStore::openRepositoryAtPath(const QString& entered, bool offerToHandler) {
    const RepositoryPath path = RepositoryPath::resolve(entered);
    // A handler that answers true has taken the opening over, so nothing more is done here. It
    // gets no URL, since the path was entered and not picked in a chooser.
    if (offerToHandler && externalRepositoryOpenHandler &&
        externalRepositoryOpenHandler(path, std::nullopt)) {
        return;
    }
    // Folders are never sandboxed here; inside a sandbox the open itself refuses a folder
    // outside the home and temporary folders that no chooser granted.
    openRepository(path);
}

void RepositoryStore::presentOpenRepositoryPanel() {
    std::optional<QString> chosen;
    // When this hook is set it replaces the dialog, and an empty optional from it counts as a
    // cancel.
    if (openRepositoryPanel) {
        chosen = openRepositoryPanel(LocalizedText::repositoryOpenPanelTitle());
    } else {
        QFileDialog dialog(nullptr, LocalizedText::repositoryOpenPanelTitle());
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setOption(QFileDialog::ReadOnly, true);
        dialog.setLabelText(QFileDialog::Accept, LocalizedText::actionOpen());
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            chosen = dialog.selectedFiles().front();
        }
    }
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    // The URL keeps the folder as it was chosen, while the path below has its links resolved: for
    // a link /home/u/app to /data/app, the URL names the first and the path the second.
    const QUrl url = QUrl::fromLocalFile(*chosen);
    // The folder the dialog gives enters here.
    const RepositoryPath path = RepositoryPath::resolve(*chosen);
    if (externalRepositoryOpenHandler && externalRepositoryOpenHandler(path, url)) {
        return;
    }
    openRepository(path, url);
}

// The library

RepositoryLibrary RepositoryStore::librarySource() const {
    // Merging the recent paths lets an edit find an entry for a recent repository the document
    // does not list yet, as long as the library has room.
    return isScreenshotMode() ? m_repositoryLibrary
                              : m_library.loadMergingRecents(m_recentRepositoryPaths);
}

void RepositoryStore::persistRepositoryLibrary(const RepositoryLibrary& library) {
    if (isScreenshotMode()) {
        // Screenshots leave the user's library alone: the shown copy is the library.
        const RepositoryLibrary normalized = library.normalized();
        if (!(normalized == m_repositoryLibrary)) {
            assignRepositoryLibrary(normalized);
        }
        return;
    }
    // False means the library equals the stored one or is over the size limit. The reload follows
    // in either case; the notification goes out only for a real change.
    const bool wrote = m_library.save(library);
    reloadRepositoryLibrary();
    if (wrote) {
        postRecentRepositoriesDidChange();
    }
}

std::optional<QString> RepositoryStore::createLibraryWorkspace(const QString& name) {
    const QString trimmed = trimmedWorkspaceName(name);
    RepositoryLibrary library = librarySource();
    // With 31 workspaces one more is accepted, with 32 the call answers nullopt and stores
    // nothing.
    if (trimmed.isEmpty() || library.workspaces.size() >= RepositoryLibrary::maximumWorkspaces) {
        return std::nullopt;
    }
    // Ids are compared as exact text, case included, so entries must hold this same uppercase form
    // without braces.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    library.workspaces.append(
        QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), trimmed}});
    persistRepositoryLibrary(library);
    return id;
}

void RepositoryStore::renameLibraryWorkspace(const QString& workspaceID, const QString& name) {
    const QString trimmed = trimmedWorkspaceName(name);
    RepositoryLibrary library = librarySource();
    if (trimmed.isEmpty()) {
        return;
    }
    for (qsizetype index = 0; index < library.workspaces.size(); ++index) {
        // toObject gives a copy, so the new name reaches the array only through the replace below.
        // An id that matches no workspace leaves the loop without saving.
        QJsonObject workspace = library.workspaces.at(index).toObject();
        if (workspace.value(QStringLiteral("id")).toString() == workspaceID) {
            workspace.insert(QStringLiteral("name"), trimmed);
            library.workspaces.replace(index, workspace);
            persistRepositoryLibrary(library);
            return;
        }
    }
}

// Drops the workspace and the references to it in one copy and saves once, so no stored state in
// between has entries pointing at a workspace that is gone.
void RepositoryStore::deleteLibraryWorkspace(const QString& workspaceID) {
    RepositoryLibrary library = librarySource();
    QJsonArray kept;
    for (const QJsonValue& workspace : library.workspaces) {
        if (workspace.toObject().value(QStringLiteral("id")).toString() != workspaceID) {
            kept.append(workspace);
        }
    }
    library.workspaces = kept;
    // Its repositories stay in the library, in no workspace.
    for (qsizetype index = 0; index < library.entries.size(); ++index) {
        QJsonObject entry = library.entries.at(index).toObject();
        if (entry.value(QStringLiteral("workspaceID")).toString() == workspaceID) {
            entry.remove(QStringLiteral("workspaceID"));
            library.entries.replace(index, entry);
        }
    }
    persistRepositoryLibrary(library);
}

// Finds the entry for the path, or appends an unpinned one, and runs the change on it before
// saving. The path must be canonical already, as the lookup compares text and resolves nothing.
void RepositoryStore::updateRepositoryLibraryEntry(
    const QString& path, const std::function<void(QJsonObject&)>& change) {
    RepositoryLibrary library = librarySource();
    std::optional<qsizetype> index = library.entryIndex(path);
    if (!index) {
        // At 128 entries an unknown path is dropped without running the change; entries already
        // present can still be edited.
        if (library.entries.size() >= RepositoryLibrary::maximumEntries) {
            return;
        }
        library.entries.append(
            QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("isPinned"), false}});
        // The appended entry is the last: with 5 entries before, the size is now 6 and the index
        // 5.
        index = library.entries.size() - 1;
    }
    QJsonObject entry = library.entries.at(*index).toObject();
    change(entry);
    library.entries.replace(*index, entry);
    persistRepositoryLibrary(library);
}

void RepositoryStore::setRepositoryPinned(const QString& path, bool pinned) {
    updateRepositoryLibraryEntry(
        path, [pinned](QJsonObject& entry) { entry.insert(QStringLiteral("isPinned"), pinned); });
}

void RepositoryStore::pinRepositoryInLibrary(const QString& path) {
    setRepositoryPinned(path, true);
}

void RepositoryStore::setRepositoryWorkspace(const QString& path,
                                             const std::optional<QString>& workspaceID) {
    // Capturing by reference is sound because the change runs before updateRepositoryLibraryEntry
    // returns.
    updateRepositoryLibraryEntry(path, [&workspaceID](QJsonObject& entry) {
        if (workspaceID) {
            entry.insert(QStringLiteral("workspaceID"), *workspaceID);
        } else {
            entry.remove(QStringLiteral("workspaceID"));
        }
    });
}

// Takes the path out of both the recent paths and the library. Left among the recents, it would
// get a new entry at the next loadMergingRecents.
void RepositoryStore::removeRepositoryFromLibrary(const QString& path) {
    if (isScreenshotMode()) {
        RepositoryLibrary library = m_repositoryLibrary;
        QJsonArray kept;
        for (const QJsonValue& entry : library.entries) {
            if (entry.toObject().value(QStringLiteral("path")).toString() != path) {
                kept.append(entry);
            }
        }
        library.entries = kept;
        persistRepositoryLibrary(library);
        return;
    }
    // Read before the removal, to tell afterwards whether the recent paths changed even if the
    // library did not.
    const QStringList before = recentRepositoryPathsPreference(*m_preferences);
    const QStringList recents = RecentRepositories::remove(
        path, *m_preferences, isSandboxed(), RecentRepositories::pathsOfLibrary(m_library.load()));
    // The library call has to stand first: with the operands swapped, a change in the recents
    // would short-circuit the || and the entry would never be removed.
    const bool changed = m_library.removeRepository(path, recents) || recents != before;
    reloadRecentRepositories();
    if (changed) {
        postRecentRepositoriesDidChange();
    }
}

void RepositoryStore::reauthorizeRepository(const QString& path) {
    if (!isSandboxed()) {
        return;
    }
    // The chooser starts in the parent folder: for /home/u/work/app it opens at /home/u/work.
    const QString start = QFileInfo(path).absolutePath();
    std::optional<QString> chosen;
    if (reauthorizeRepositoryPanel) {
        chosen = reauthorizeRepositoryPanel(LocalizedText::libraryReauthorize(), start);
    } else {
        QFileDialog dialog(nullptr, LocalizedText::libraryReauthorize(), start);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            chosen = dialog.selectedFiles().front();
        }
    }
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    const QUrl url = QUrl::fromLocalFile(*chosen);
    // The folder the dialog gives enters here.
    const RepositoryPath chosenPath = RepositoryPath::resolve(*chosen);
    const QString& moved = chosenPath.text();
    // Picking the same folder again, even through a link, resolves to the same text and leaves the
    // library as it is.
    if (moved != path) {
        // The repository moved: its pin and workspace follow it to the new place.
        const RepositoryLibrary stored = m_library.loadMergingRecents(m_recentRepositoryPaths);
        const std::optional<qsizetype> index = stored.entryIndex(path);
        // Copied before the old path is removed below, which deletes its entry. Without an entry
        // the object is empty, so the new place ends up unpinned and in no workspace.
        const QJsonObject old = index ? stored.entries.at(*index).toObject() : QJsonObject();
        recordRecentRepository(moved);
        updateRepositoryLibraryEntry(moved, [&old](QJsonObject& entry) {
            entry.insert(QStringLiteral("isPinned"),
                         old.value(QStringLiteral("isPinned")).toBool());
            if (old.value(QStringLiteral("workspaceID")).isString()) {
                entry.insert(QStringLiteral("workspaceID"),
                             old.value(QStringLiteral("workspaceID")));
            } else {
                entry.remove(QStringLiteral("workspaceID"));
            }
        });
        removeRepositoryFromLibrary(path);
    }
    if (externalRepositoryOpenHandler && externalRepositoryOpenHandler(chosenPath, url)) {
        return;
    }
    openRepository(chosenPath, url);
}

}  // namespace corvane::store
