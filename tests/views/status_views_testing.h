/*
 * Reads and operates file status tables in tests the way a person would: by what a row shows. A
 * file row goes by its display path and a directory row by its node id, and the list, the lookup
 * and the clicks share this rule. Some helpers follow the visible rows, so a collapsed directory
 * hides its contents from them, while filePaths walks the whole tree. The rest open, read and use
 * the context menu or fetch the sheet on show.
 */
#pragma once

#include <QAbstractItemModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include <set>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "shell/main_window_content.h"
#include "store/repository_store.h"
#include "views/status/file_status_page.h"
#include "views/status/file_status_table_view.h"
#include "views/status/status_sheets.h"
#include "windows/repository_window.h"

namespace corvane::views::testing {

// The snapshot check matters before the first load: no work may be in flight yet, but there is
// nothing to test either.
inline bool settled(const store::RepositoryStore& store) {
    return store.snapshot() != nullptr && !store.isOpening() && !store.isMutating() &&
           !store.isRefreshInFlight();
}

// The rows an outline shows from the top, expanded directories included, as their display
// path (files) or their id (directories).
inline std::vector<std::string> visibleRows(const FileStatusTableView& view) {
    std::vector<std::string> rows;
    // indexBelow steps to the next row on show, entering expanded directories and skipping the
    // contents of collapsed ones. An empty model gives an invalid first index and so an empty
    // list.
    for (QModelIndex index = view.model()->index(0, 0); index.isValid();
         index = view.indexBelow(index)) {
        const ChangeTreeNode* node = FileStatusTableView::nodeAt(index);
        rows.push_back(
            (node->item ? index.data(FileStatusTableView::displayPathRole).toString() : node->id)
                .toStdString());
    }
    return rows;
}

inline std::set<std::string> filePaths(const FileStatusTableView& view) {
    std::set<std::string> paths;
    // Collects the nodes with an explicit stack, collapsed directories included. The visiting
    // order does not matter because the set sorts the paths. The pointers are borrowed from the
    // view's tree, which must not change meanwhile.
    for (const ChangeTreeNode* node : [&] {
             std::vector<const ChangeTreeNode*> all;
             std::vector<const ChangeTreeNode*> stack;
             for (const auto& root : view.rootNodes()) {
                 stack.push_back(root.get());
             }
             while (!stack.empty()) {
                 const ChangeTreeNode* node = stack.back();
                 stack.pop_back();
                 all.push_back(node);
                 for (const auto& child : node->children) {
                     stack.push_back(child.get());
                 }
             }
             return all;
         }()) {
        if (node->item) {
            paths.insert(node->item->change->displayPath);
        }
    }
    return paths;
}

// Finds the first visible row with this text. A file inside a collapsed directory is not found and
// gives an invalid index.
inline QModelIndex rowShowing(const FileStatusTableView& view, const std::string& shown) {
    for (QModelIndex index = view.model()->index(0, 0); index.isValid();
         index = view.indexBelow(index)) {
        const ChangeTreeNode* node = FileStatusTableView::nodeAt(index);
        const QString text =
            node->item ? index.data(FileStatusTableView::displayPathRole).toString() : node->id;
        if (text.toStdString() == shown) {
            return index;
        }
    }
    return {};
}

inline void clickRow(FileStatusTableView& view, const std::string& shown,
                     Qt::KeyboardModifiers modifiers = {}) {
    // The assertion leaves only this helper, so the calling test carries on after a missing row.
    // Scrolling comes before visualRect, since a click outside the viewport would miss the row.
    const QModelIndex index = rowShowing(view, shown);
    ASSERT_TRUE(index.isValid()) << "no row shows " << shown;
    view.scrollTo(index);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, view.visualRect(index).center());
}

inline void doubleClickRow(FileStatusTableView& view, const std::string& shown) {
    const QModelIndex index = rowShowing(view, shown);
    ASSERT_TRUE(index.isValid()) << "no row shows " << shown;
    view.scrollTo(index);
    const QPoint point = view.visualRect(index).center();
    // A single click goes first, as in a real double click, so the row has already dealt with it
    // when the second arrives.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, point);
}

// Right-clicks a row and answers the menu that pops up (owned by the application until closed).
inline QMenu* openContextMenu(FileStatusTableView& view, const std::string& shown) {
    const QModelIndex index = rowShowing(view, shown);
    if (!index.isValid()) {
        return nullptr;
    }
    view.scrollTo(index);
    const QPoint point = view.visualRect(index).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, view.viewport()->mapToGlobal(point));
    // sendEvent returns once the view has handled the event, so the menu is already up if one was
    // opened. The answer is null when the row is missing or the active popup is not a menu.
    QApplication::sendEvent(view.viewport(), &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

inline std::vector<QString> menuTexts(const QMenu& menu) {
    std::vector<QString> texts;
    for (QAction* action : menu.actions()) {
        texts.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

inline void chooseMenuEntry(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            // The menu closes before the action runs, so that whatever the action opens does not
            // appear beneath an active popup. The menu must not be null, and an unknown text is
            // reported as a failure.
            menu->close();
            action->trigger();
            return;
        }
    }
    ADD_FAILURE() << "no menu entry " << text.toStdString();
    menu->close();
}

// Gives null when the sheet on show is of another type, so callers can test for the kind they
// expect.
template <class Sheet>
Sheet* shownSheet(windows::RepositoryWindow& window) {
    return qobject_cast<Sheet*>(window.content().statusSheets()->shownSheet());
}

}  // namespace corvane::views::testing
