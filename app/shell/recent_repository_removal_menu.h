#pragma once

#include <QMenu>
#include <QString>
#include <QStringList>

#include <functional>

namespace corvane::shell {

// The name a removal item shows for a path: its folder name, followed by the whole path when
// another listed path has a folder of the same name (compared as the file manager does, ignoring
// case), so that two "app" folders can be told apart before one is removed.
QString recentRemovalDisplayName(const QString& path, const QStringList& paths);

// "Remove from Recents": one item per recent path, in the order the host lists them, each
// handing its path to the host. It decides nothing about the recent list itself.
class RecentRepositoryRemovalMenu : public QMenu {
    Q_OBJECT

  public:
    RecentRepositoryRemovalMenu(std::function<void(const QString& path)> onRemove,
                                QWidget* parent = nullptr);

    void setPaths(const QStringList& paths);

  private:
    std::function<void(const QString& path)> m_onRemove;
};

}  // namespace corvane::shell
