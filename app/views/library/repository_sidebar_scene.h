#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

#include "bindings/app_generated.h"
#include "store/store_types.h"
#include "views/library/repository_sidebar_rows.h"

namespace corvane::views {

// The stored forms of the two collapsed sets. Remote names: sorted, joined by line feeds; blank
// lines read as nothing. Folder paths: a compact JSON array of strings, sorted; anything that is
// not such an array reads as the empty set.
QString encodeCollapsedRemoteNames(const QSet<QString>& names);
QSet<QString> decodeCollapsedRemoteNames(const QString& text);
std::optional<QString> encodeCollapsedBranchFolders(const QSet<QString>& paths);
QSet<QString> decodeCollapsedBranchFolders(const QString& text);

// What the sidebar keeps per window: the filter text, which sections are expanded and which
// remotes and folders are collapsed. Every sidebar of the window shares it, whichever tab it
// shows. A window that is restored finds its values again; a new window starts with the
// defaults (Branches expanded, the rest collapsed, no filter).
class RepositorySidebarScene : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* filterTextKey = "Corvane.sidebar.filterText";
    static constexpr const char* branchesExpandedKey = "Corvane.sidebar.branches.expanded";
    static constexpr const char* tagsExpandedKey = "Corvane.sidebar.tags.expanded";
    static constexpr const char* remotesExpandedKey = "Corvane.sidebar.remotes.expanded";
    static constexpr const char* stashesExpandedKey = "Corvane.sidebar.stashes.expanded";
    static constexpr const char* collapsedRemoteNamesKey = "Corvane.sidebar.remotes.collapsedNames";
    static constexpr const char* collapsedBranchFoldersKey =
        "Corvane.sidebar.branches.collapsedFolders";

    // Kept in memory only.
    explicit RepositorySidebarScene(QObject* parent = nullptr);
    // Kept in the application's settings under the window's own group, and read back from it.
    RepositorySidebarScene(const QUuid& windowID, QObject* parent = nullptr);

    // The settings group of a window's scene values.
    static QString settingsGroup(const QUuid& windowID);
    // Forgets a window's values: a window closed for good leaves nothing behind.
    static void forgetWindow(const QUuid& windowID);

    const RepositorySidebarSceneValues& values() const { return m_values; }
    QString storedText(const char* key) const;

    const QString& filterText() const { return m_values.filterText; }
    // Stored as typed; users trim it.
    void setFilterText(const QString& text);
    bool isFiltering() const { return !trimmedSidebarFilter(m_values.filterText).isEmpty(); }
    bool isExpanded(RepositorySidebarSection section) const;
    void setExpanded(RepositorySidebarSection section, bool expanded);
    void toggleExpanded(RepositorySidebarSection section);
    const QSet<QString>& collapsedRemoteNameSet() const { return m_values.collapsedRemoteNames; }
    const QSet<QString>& collapsedBranchFolderSet() const {
        return m_values.collapsedBranchFolders;
    }
    void toggleRemoteCollapsed(const QString& name);
    // Writes the set; a set that cannot be encoded writes nothing and answers false.
    bool storeCollapsedBranchFolders(const QSet<QString>& paths);
    // Opens whatever hides the selected item's row: its section, its remote and its folders.
    // A remote branch is found in the lists given.
    void revealSelection(const store::RepositorySidebarSelection& selection,
                         const std::vector<bindings::RemoteBranchInfo>& remoteBranches);

  signals:
    void changed();

  private:
    void load();
    void write(const char* key, const QString& value);
    void write(const char* key, bool value);
    void uncollapseAncestors(const QString& name, const QString& rootPath);

    std::optional<QUuid> m_windowID;
    RepositorySidebarSceneValues m_values;
    QString m_remoteNamesText;
    QString m_branchFoldersText = QStringLiteral("[]");
};

}  // namespace corvane::views
