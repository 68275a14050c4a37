/*
 * Keeps one window's sidebar state (filter text, open sections, collapsed remotes and branch
 * folders) in memory and in the settings, under a group named by the window's ID. load() fills
 * m_values once at construction; after that the setters change it, store the new value and emit
 * changed() last, so a listener already reads the new state. The two collapsed sets are held
 * twice, as sets and as their encoded texts, and both must change together. revealSelection()
 * builds on those setters to open whatever hides a selected item.
 */
#include "views/library/repository_sidebar_scene.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

#include "settings/background_synced_settings.h"

namespace corvane::views {

using store::RepositorySidebarSelection;

namespace {

// A QSet has no stable iteration order; sorting makes equal sets encode to the same text.
QStringList sortedNames(const QSet<QString>& names) {
    QStringList sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end(), sidebarNameLess);
    return sorted;
}

settings::BackgroundSyncedSettings& storage() {
    return settings::BackgroundSyncedSettings::standard();
}

}  // namespace

// The set of origin and backup becomes "backup", a line break, then "origin". The line break is
// the separator, so a name is expected to hold none.
QString encodeCollapsedRemoteNames(const QSet<QString>& names) {
    return sortedNames(names).join(QChar(u'\n'));
}

// Skipping empty parts makes an empty text decode to an empty set; otherwise it would give a set
// holding one empty name.
QSet<QString> decodeCollapsedRemoteNames(const QString& text) {
    const QStringList names = text.split(QChar(u'\n'), Qt::SkipEmptyParts);
    return QSet<QString>(names.begin(), names.end());
}

// An empty set encodes to "[]", which is not empty text, so nullopt means only that the serializer
// returned no bytes.
std::optional<QString> encodeCollapsedBranchFolders(const QSet<QString>& paths) {
    QJsonArray array;
    for (const QString& path : sortedNames(paths)) {
        array.append(path);
    }
    const QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Compact);
    if (json.isEmpty()) {
        return std::nullopt;
    }
    return QString::fromUtf8(json);
}

// All or nothing: text that does not parse, a document that is not an array, or a single element
// that is not a string gives an empty set, so no partial list is used. Empty text does not parse
// and ends the same way.
QSet<QString> decodeCollapsedBranchFolders(const QString& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return {};
    }
    QSet<QString> paths;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString()) {
            return {};
        }
        paths.insert(value.toString());
    }
    return paths;
}

// Sets no window ID and loads nothing; while there is none, write() stores nothing and the values
// live only in memory.
RepositorySidebarScene::RepositorySidebarScene(QObject* parent) : QObject(parent) {}

// The ID has to be set before load() runs, because load() dereferences it.
RepositorySidebarScene::RepositorySidebarScene(const QUuid& windowID, QObject* parent)
    : QObject(parent), m_windowID(windowID) {
    load();
}

QString RepositorySidebarScene::settingsGroup(const QUuid& windowID) {
    return QStringLiteral("SceneStorage/") + windowID.toString(QUuid::WithoutBraces);
}

void RepositorySidebarScene::forgetWindow(const QUuid& windowID) {
    storage().remove(settingsGroup(windowID));
}

// Needs a window ID. Assigns the members directly rather than through the setters, so loading
// neither writes back nor emits changed().
void RepositorySidebarScene::load() {
    const QString group = settingsGroup(*m_windowID) + u'/';
    auto text = [&](const char* key, const QString& fallback) {
        return storage().value(group + QLatin1String(key), fallback).toString();
    };
    auto flag = [&](const char* key, bool fallback) {
        // Validity tells a flag that was not stored from one stored as false; without it,
        // branchesExpanded could not default to true.
        const QVariant stored = storage().value(group + QLatin1String(key));
        return stored.isValid() ? stored.toBool() : fallback;
    };
    m_values.filterText = text(filterTextKey, {});
    m_values.branchesExpanded = flag(branchesExpandedKey, true);
    m_values.tagsExpanded = flag(tagsExpandedKey, false);
    m_values.remotesExpanded = flag(remotesExpandedKey, false);
    m_values.stashesExpanded = flag(stashesExpandedKey, false);
    // The texts are kept as read, even when they decode to an empty set; storedText() returns them
    // unaltered.
    m_remoteNamesText = text(collapsedRemoteNamesKey, {});
    m_branchFoldersText = text(collapsedBranchFoldersKey, QStringLiteral("[]"));
    m_values.collapsedRemoteNames = decodeCollapsedRemoteNames(m_remoteNamesText);
    m_values.collapsedBranchFolders = decodeCollapsedBranchFolders(m_branchFoldersText);
}

// Compares keys by content, not by pointer. Only the two encoded sets are told apart; any other
// key yields the filter text.
QString RepositorySidebarScene::storedText(const char* key) const {
    const QLatin1String name(key);
    if (name == QLatin1String(collapsedRemoteNamesKey)) {
        return m_remoteNamesText;
    }
    if (name == QLatin1String(collapsedBranchFoldersKey)) {
        return m_branchFoldersText;
    }
    return m_values.filterText;
}

// Pass a QString, not a string literal: a literal would pick the bool overload below, since
// pointer to bool ranks ahead of a conversion to QString.
void RepositorySidebarScene::write(const char* key, const QString& value) {
    if (m_windowID) {
        storage().setValue(settingsGroup(*m_windowID) + u'/' + QLatin1String(key), value);
    }
}

void RepositorySidebarScene::write(const char* key, bool value) {
    if (m_windowID) {
        storage().setValue(settingsGroup(*m_windowID) + u'/' + QLatin1String(key), value);
    }
}

// Unlike setExpanded(), an unchanged value is neither written nor signalled. The text is kept with
// its outer white space.
void RepositorySidebarScene::setFilterText(const QString& text) {
    if (text == m_values.filterText) {
        return;
    }
    m_values.filterText = text;
    write(filterTextKey, text);
    emit changed();
}

bool RepositorySidebarScene::isExpanded(RepositorySidebarSection section) const {
    switch (section) {
        case RepositorySidebarSection::branches:
            return m_values.branchesExpanded;
        case RepositorySidebarSection::tags:
            return m_values.tagsExpanded;
        case RepositorySidebarSection::remotes:
            return m_values.remotesExpanded;
        case RepositorySidebarSection::stashes:
            return m_values.stashesExpanded;
    }
    // Reached only for a value outside the four sections.
    return false;
}

// The switch pairs each flag with its key. A new section needs a case here, because both pointers
// are used unconditionally afterwards.
void RepositorySidebarScene::setExpanded(RepositorySidebarSection section, bool expanded) {
    bool* value = nullptr;
    const char* key = nullptr;
    switch (section) {
        case RepositorySidebarSection::branches:
            value = &m_values.branchesExpanded;
            key = branchesExpandedKey;
            break;
        case RepositorySidebarSection::tags:
            value = &m_values.tagsExpanded;
            key = tagsExpandedKey;
            break;
        case RepositorySidebarSection::remotes:
            value = &m_values.remotesExpanded;
            key = remotesExpandedKey;
            break;
        case RepositorySidebarSection::stashes:
            value = &m_values.stashesExpanded;
            key = stashesExpandedKey;
            break;
    }
    // Written even when unchanged, as setting a flag that is already true is still a write.
    write(key, expanded);
    if (*value != expanded) {
        *value = expanded;
        emit changed();
    }
}

void RepositorySidebarScene::toggleExpanded(RepositorySidebarSection section) {
    setExpanded(section, !isExpanded(section));
}

void RepositorySidebarScene::toggleRemoteCollapsed(const QString& name) {
    QSet<QString> names = m_values.collapsedRemoteNames;
    // remove() reports whether the name was there, so one call both tests for it and expands the
    // remote; when it was absent, the remote becomes collapsed.
    if (!names.remove(name)) {
        names.insert(name);
    }
    m_values.collapsedRemoteNames = names;
    m_remoteNamesText = encodeCollapsedRemoteNames(names);
    write(collapsedRemoteNamesKey, m_remoteNamesText);
    emit changed();
}

bool RepositorySidebarScene::storeCollapsedBranchFolders(const QSet<QString>& paths) {
    // Encoding comes first, so a failure returns with the set, its text and the settings all
    // untouched.
    const std::optional<QString> encoded = encodeCollapsedBranchFolders(paths);
    if (!encoded) {
        return false;
    }
    m_values.collapsedBranchFolders = paths;
    m_branchFoldersText = *encoded;
    write(collapsedBranchFoldersKey, m_branchFoldersText);
    emit changed();
    return true;
}

// For "feature/login/ui" under "refs/heads" it drops refs/heads/feature and
// refs/heads/feature/login from the collapsed set. When neither is in it, nothing is written or
// signalled.
void RepositorySidebarScene::uncollapseAncestors(const QString& name, const QString& rootPath) {
    QSet<QString> paths = m_values.collapsedBranchFolders;
    bool changedSet = false;
    for (const QString& path : sidebarAncestorFolderPaths(name, rootPath)) {
        // remove() stands on the left of the || so that it runs for each path; on the right, it
        // would be skipped after the first hit.
        changedSet = paths.remove(path) || changedSet;
    }
    if (changedSet) {
        storeCollapsedBranchFolders(paths);
    }
}

// Only opens things and collapses nothing. One call may emit changed() several times, as each
// setter signals for itself, and the section's flag is written even if it was already open.
void RepositorySidebarScene::revealSelection(
    const RepositorySidebarSelection& selection,
    const std::vector<bindings::RemoteBranchInfo>& remoteBranches) {
    using SelectionKind = RepositorySidebarSelection::Kind;
    switch (selection.kind) {
        case SelectionKind::workspace:
            switch (selection.section) {
                case store::WorkspaceSection::remotes:
                    setExpanded(RepositorySidebarSection::remotes, true);
                    break;
                case store::WorkspaceSection::tags:
                    setExpanded(RepositorySidebarSection::tags, true);
                    break;
                case store::WorkspaceSection::stashes:
                    setExpanded(RepositorySidebarSection::stashes, true);
                    break;
                default:
                    break;
            }
            return;
        case SelectionKind::localBranch:
            setExpanded(RepositorySidebarSection::branches, true);
            uncollapseAncestors(selection.name, QStringLiteral("refs/heads"));
            return;
        case SelectionKind::tag:
            setExpanded(RepositorySidebarSection::tags, true);
            return;
        case SelectionKind::remote:
            setExpanded(RepositorySidebarSection::remotes, true);
            return;
        case SelectionKind::remoteBranch: {
            setExpanded(RepositorySidebarSection::remotes, true);
            // Converted once, so the search compares std::string values without a conversion per
            // branch.
            const std::string fullName = selection.name.toStdString();
            const auto found = std::find_if(remoteBranches.begin(), remoteBranches.end(),
                                            [&](const bindings::RemoteBranchInfo& branch) {
                                                return branch.fullName == fullName;
                                            });
            // The remote's name comes from the record found, so for an unlisted branch only the
            // remotes section is opened.
            if (found == remoteBranches.end()) {
                return;
            }
            const QString remote = QString::fromStdString(found->remoteDisplayName);
            // The check is needed because the call flips the state: without it, a remote that is
            // already open would be collapsed.
            if (m_values.collapsedRemoteNames.contains(remote)) {
                toggleRemoteCollapsed(remote);
            }
            uncollapseAncestors(QString::fromStdString(found->displayName),
                                QStringLiteral("refs/remotes/") + remote);
            return;
        }
        case SelectionKind::stash:
            setExpanded(RepositorySidebarSection::stashes, true);
            return;
    }
}

}  // namespace corvane::views
