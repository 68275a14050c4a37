/*
 * Fills a submenu with one item per recent path and hands the path of a clicked item to the
 * callback given at construction. Each setPaths call replaces the whole list, and the removal
 * itself is left to the callback, so the items stay until the owner sets new paths.
 */
#include "shell/recent_repository_removal_menu.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include "platform/icons.h"
#include "text/localized_text.h"
#include "text/visible_name.h"

namespace corvane::shell {

using text::LocalizedText;

namespace {

QString lastComponent(const QString& path) {
    // cleanPath drops a trailing slash, without which fileName() would be empty: "/work/app/"
    // gives "app".
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

}  // namespace

QString recentRemovalDisplayName(const QString& path, const QStringList& paths) {
    const QString name = lastComponent(path);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    for (const QString& other : paths) {
        if (other != path && collator.compare(lastComponent(other), name) == 0) {
            return name + QStringLiteral(" \u2014 ") + path;
        }
    }
    return name;
}

RecentRepositoryRemovalMenu::RecentRepositoryRemovalMenu(
    std::function<void(const QString& path)> onRemove, QWidget* parent)
    : QMenu(LocalizedText::forAction(LocalizedText::actionRemoveRecentRepository()), parent),
      m_onRemove(std::move(onRemove)) {
    setIcon(platform::symbolIcon(QStringLiteral("minus.circle")));
    setObjectName(QStringLiteral("recentRepositories.removeMenu"));
    // Items name a folder; their tooltips give the whole path.
    setToolTipsVisible(true);
    // Stays disabled until setPaths brings at least one path.
    setEnabled(false);
}

void RecentRepositoryRemovalMenu::setPaths(const QStringList& paths) {
    // Deletes the earlier items, and their connections with them.
    clear();
    setEnabled(!paths.isEmpty());
    for (const QString& path : paths) {
        // A folder's name is shown as it is: never read as an accelerator or a catalog key.
        QAction* item = addAction(
            LocalizedText::forAction(text::visibleName(recentRemovalDisplayName(path, paths))));
        item->setToolTip(text::visibleName(path));
        item->setData(path);
        item->setObjectName(QStringLiteral("recentRepositories.remove.") + path);
        connect(item, &QAction::triggered, this, [this, path] {
            if (m_onRemove) {
                m_onRemove(path);
            }
        });
    }
}

}  // namespace corvane::shell
