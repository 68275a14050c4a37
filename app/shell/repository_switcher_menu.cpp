/*
 * Builds a tool button whose popup menu is thrown away and made again from the followed store,
 * never edited in place. reload() picks the store and listens to it; a relevant change then queues
 * one rebuild, which sets the button's label before it fills the menu. Items hold a guarded
 * pointer to the store they were built for, so a trigger can't reach a different tab's store or a
 * destroyed one.
 */
#include "shell/repository_switcher_menu.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include <vector>

#include "platform/icons.h"
#include "shell/recent_repository_removal_menu.h"
#include "store/repository_library.h"
#include "store/repository_store.h"
#include "text/localized_text.h"
#include "text/visible_name.h"

namespace corvane::shell {

using store::RepositoryStore;
using store::StoreProperty;
using text::LocalizedText;

namespace {

bool gitIsReady(const RepositoryStore& store) {
    return store.detectedGitRuntimeState().state() == client::GitRuntimeState::Case::ready;
}

QString entryPath(const QJsonObject& entry) {
    return entry.value(QStringLiteral("path")).toString();
}

// The section's title as a plain line above its entries.
void addHeading(QMenu& menu, const QString& title) {
    QAction* heading = menu.addAction(LocalizedText::forAction(title));
    heading->setEnabled(false);
}

}  // namespace

RepositorySwitcherMenu::RepositorySwitcherMenu(
    std::function<store::RepositoryStore*()> currentStore, bool showsAddButton, QWidget* parent)
    : QToolButton(parent),
      m_currentStore(std::move(currentStore)),
      m_showsAddButton(showsAddButton),
      m_menu(new QMenu(this)) {
    setObjectName(QStringLiteral("toolbar.repositorySwitcher"));
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setMenu(m_menu);
    // Folder names go into the items; their tooltips give the whole path.
    m_menu->setToolTipsVisible(true);
    if (m_showsAddButton) {
        setIcon(platform::symbolIcon(QStringLiteral("plus")));
        setIconSize(QSize(15, 15));
        setFixedSize(32, 30);
        setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    } else {
        setIcon(platform::symbolIcon(QStringLiteral("folder.fill")));
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setMaximumWidth(240);
    }
    // Comes last because it calls currentStore and fills m_menu: the function must be usable while
    // this constructor is still running.
    reload();
}

void RepositorySwitcherMenu::reload() {
    RepositoryStore* store = m_currentStore ? m_currentStore() : nullptr;
    // Reloading for the same store keeps the existing connection, so a change isn't delivered
    // twice. The QPointer turns null when its store is destroyed, so a later store counts as
    // different even at the same address.
    if (store != m_followed || !m_followConnection) {
        disconnect(m_followConnection);
        m_followed = store;
        if (store != nullptr) {
            m_followConnection =
                connect(store, &RepositoryStore::changed, this, [this](StoreProperty property) {
                    // Label and items read just these three properties; an item that depends on
                    // another one needs it listed here, or it goes stale.
                    if (property == StoreProperty::repositoryInfo ||
                        property == StoreProperty::detectedGitRuntimeState ||
                        property == StoreProperty::repositoryLibrary) {
                        scheduleRebuild();
                    }
                });
        }
    }
    rebuild();
}

void RepositorySwitcherMenu::scheduleRebuild() {
    // Never inside the change: the change may come from one of the items being triggered, which
    // a rebuild would delete under it.
    if (m_rebuildQueued) {
        return;
    }
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before rebuilding, so that a change published while rebuild() runs can queue
            // another pass instead of being swallowed.
            m_rebuildQueued = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

void RepositorySwitcherMenu::reloadButton() {
    const RepositoryStore* store = m_followed;
    const QString current =
        store != nullptr && store->repositoryInfo()
            ? text::visibleName(
                  QFileInfo(QString::fromStdString(store->repositoryInfo()->rootPath)).fileName())
            : LocalizedText::actionOpenRepository();
    // The plus button returns before any text is set, so it keeps to its icon and fixed size.
    if (m_showsAddButton) {
        setToolTip(LocalizedText::actionOpenRepository());
        setAccessibleName(LocalizedText::actionOpenRepository());
        return;
    }
    // Room for the text is the 240-pixel maximum width less the icon and 24 pixels: with a
    // 16-pixel icon, 200 remain. The accessible name below carries the uncut name.
    setText(LocalizedText::forAction(
        fontMetrics().elidedText(current, Qt::ElideMiddle, 240 - iconSize().width() - 24)));
    setToolTip(LocalizedText::actionSwitchRepository());
    setAccessibleName(LocalizedText::actionSwitchRepository() + QStringLiteral(": ") + current);
}

void RepositorySwitcherMenu::rebuild() {
    reloadButton();
    // clear() deletes the actions the menu owns but not a submenu, so the removal menu is deleted
    // by hand; otherwise each rebuild could leave one more child on m_menu. The QPointer is then
    // null, for removalMenu() too, until a recent list is found.
    m_menu->clear();
    delete m_removal.data();
    RepositoryStore* store = m_followed;
    if (store == nullptr) {
        return;
    }
    const bool ready = gitIsReady(*store);
    QPointer<RepositoryStore> target(store);
    // Each item acts on the store it was made for; one whose tab has gone does nothing.
    auto item = [this, &target](const QString& text, const QString& symbol, bool enabled,
                                std::function<void(RepositoryStore&)> perform) {
        QAction* action =
            m_menu->addAction(platform::symbolIcon(symbol), LocalizedText::forAction(text));
        action->setEnabled(enabled);
        // The inner lambda copies the QPointer, since the local target is gone by the time the
        // item is triggered.
        connect(action, &QAction::triggered, this, [target, perform = std::move(perform)] {
            if (target) {
                perform(*target);
            }
        });
        return action;
    };
    item(LocalizedText::actionOpenRepositoryEllipsis(), QStringLiteral("folder"), ready,
         [](RepositoryStore& tab) { tab.presentOpenRepositoryPanel(); })
        ->setObjectName(QStringLiteral("repositorySwitcher.open"));
    item(LocalizedText::repositoryCloneEllipsis(), QStringLiteral("square.and.arrow.down"), ready,
         [](RepositoryStore& tab) { tab.presentCloneRepository(true); })
        ->setObjectName(QStringLiteral("repositorySwitcher.clone"));
    item(LocalizedText::repositoryInitializeEllipsis(), QStringLiteral("folder.badge.plus"), ready,
         [](RepositoryStore& tab) { tab.presentInitializeRepository(true); })
        ->setObjectName(QStringLiteral("repositorySwitcher.initialize"));
    m_menu->addSeparator();
    // Stays enabled while git isn't ready, unlike the three items above.
    item(LocalizedText::libraryQuickSwitch(), {}, true, [](RepositoryStore& tab) {
        tab.reloadRepositoryLibrary();
        tab.assignIsRepositoryQuickSwitchPresented(true);
    })->setObjectName(QStringLiteral("repositorySwitcher.quickSwitch"));

    const store::RepositoryLibrary& library = store->repositoryLibrary();
    const QString currentPath = store->repositoryInfo()
                                    ? QString::fromStdString(store->repositoryInfo()->rootPath)
                                    : QString();
    auto entries = [&](const std::vector<QJsonObject>& listed) {
        for (const QJsonObject& entry : listed) {
            const QString path = entryPath(entry);
            // An entry without a string path reads as an empty path, as does currentPath while no
            // repository is open; has_value() keeps the two from matching.
            const bool current = store->repositoryInfo().has_value() && path == currentPath;
            const bool pinned = entry.value(QStringLiteral("isPinned")).toBool();
            // The current mark wins over the pin: a pinned repository that is open shows the check
            // mark, and its item is disabled.
            const QString symbol = current  ? QStringLiteral("checkmark.circle.fill")
                                   : pinned ? QStringLiteral("pin.fill")
                                            : QStringLiteral("folder");
            // Titles are worked out against all library entries, not just the section being
            // listed. They are for display; opening uses the unaltered path, copied into the
            // lambda because the listed entries don't outlive rebuild().
            QAction* action = item(
                text::visibleName(store::RepositoryLibrary::displayTitle(path, library.entries)),
                symbol, ready && !current,
                [path](RepositoryStore& tab) { tab.openRepositoryAtPath(path, true); });
            action->setObjectName(QStringLiteral("repositorySwitcher.entry.") + path);
            action->setToolTip(text::visibleName(path));
            action->setData(path);
        }
    };
    const std::vector<QJsonObject> pinned = library.pinnedEntries();
    if (!pinned.empty()) {
        m_menu->addSeparator();
        addHeading(*m_menu, LocalizedText::libraryPinned());
        entries(pinned);
    }
    const std::vector<QJsonObject> recent = library.recentEntries();
    if (!recent.empty()) {
        m_menu->addSeparator();
        addHeading(*m_menu, LocalizedText::repositoryRecentTitle());
        entries(recent);
        m_menu->addSeparator();
        // Parented to m_menu because addMenu() takes no ownership. It exists only beside a recent
        // list and gets its paths in the order shown above it.
        m_removal = new RecentRepositoryRemovalMenu(
            [target](const QString& path) {
                if (target) {
                    target->removeRepositoryFromLibrary(path);
                }
            },
            m_menu);
        QStringList paths;
        for (const QJsonObject& entry : recent) {
            paths.append(entryPath(entry));
        }
        m_removal->setPaths(paths);
        m_menu->addMenu(m_removal);
    }
}

}  // namespace corvane::shell
