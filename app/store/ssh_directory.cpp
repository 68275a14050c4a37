/*
 * Gives a sandboxed store access to the user's SSH folder. A folder picked in a dialog is written
 * to the preferences; a restore step then reads it back, checks it on disk and publishes its path
 * and an access flag. Picking ends in that same restore, so a fresh choice and a stored one pass
 * the same checks. Outside a sandbox both succeed without any folder. Revoking clears the saved
 * values together with the published state.
 */
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "store/repository_path.h"
#include "store/repository_store.h"
#include "store/store_environment.h"

namespace corvane::store {

using text::LocalizedText;

namespace {

constexpr const char* sshDirectoryBookmarkKey = "Corvane.sshDirectoryBookmark";
constexpr const char* sshDirectoryPathKey = "Corvane.sshDirectoryPath";

}  // namespace

bool RepositoryStore::authorizeSSHDirectory() {
    // Outside a sandbox git reads ~/.ssh itself; there is nothing to authorize.
    if (!isSandboxed()) {
        return true;
    }
    QFileDialog panel(nullptr);
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly);
    panel.setDirectory(QDir::home().filePath(QStringLiteral(".ssh")));
    panel.setLabelText(QFileDialog::Accept, LocalizedText::sshAuthorizeDirectory());
    panel.setWindowTitle(LocalizedText::sshDirectoryPickerMessage());
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) {
        return false;
    }
    // The platform keeps no bookmarks here: the bookmark is the folder's own path.
    const QString path = RepositoryPath::resolve(panel.selectedFiles().front()).text();
    // Must be saved before the restore below, which takes the folder from this key alone and would
    // otherwise bring back the earlier choice.
    m_preferences->setValue(QLatin1String(sshDirectoryBookmarkKey), path.toUtf8());
    m_preferences->setValue(QLatin1String(sshDirectoryPathKey), path);
    return restoreSSHDirectoryAccess();
}

bool RepositoryStore::restoreSSHDirectoryAccess() {
    const auto forget = [this] {
        m_authorizedSSHDirectoryURL.reset();
        assignSshDirectoryPath(std::nullopt);
        assignHasSSHDirectoryAccess(false);
    };
    if (!isSandboxed()) {
        forget();
        return true;
    }
    const QString bookmark = QString::fromUtf8(
        m_preferences->value(QLatin1String(sshDirectoryBookmarkKey)).toByteArray());
    // A folder that has vanished or become a file counts as not authorized, but its stored keys
    // stay, so a later call can succeed once the folder is back.
    if (bookmark.isEmpty() || !QFileInfo(bookmark).isDir()) {
        forget();
        return false;
    }
    const QString resolved = RepositoryPath::resolve(bookmark).text();
    m_preferences->setValue(QLatin1String(sshDirectoryPathKey), resolved);
    // A folder that exists but can't be read still has its path published, with the access flag
    // false; a missing one publishes no path.
    if (!startSSHDirectoryAccess(resolved)) {
        m_authorizedSSHDirectoryURL.reset();
        assignSshDirectoryPath(resolved);
        assignHasSSHDirectoryAccess(false);
        return false;
    }
    m_authorizedSSHDirectoryURL = resolved;
    assignSshDirectoryPath(resolved);
    assignHasSSHDirectoryAccess(true);
    return true;
}

bool RepositoryStore::startSSHDirectoryAccess(const QString& path) {
    // Access is granted wherever the folder can be read; the access of a folder already held
    // is kept running.
    const QFileInfo folder(path);
    return folder.isDir() && folder.isReadable();
}

void RepositoryStore::revokeSSHDirectoryAccess() {
    m_authorizedSSHDirectoryURL.reset();
    m_preferences->remove(QLatin1String(sshDirectoryBookmarkKey));
    m_preferences->remove(QLatin1String(sshDirectoryPathKey));
    assignSshDirectoryPath(std::nullopt);
    assignHasSSHDirectoryAccess(false);
}

}  // namespace corvane::store
