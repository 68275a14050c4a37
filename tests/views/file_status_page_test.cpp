/*
 * Checks the changed-files outline, from the tree builder alone up to whole windows working on
 * temporary git repositories. The first tests hand lists made by `item` and `items` to
 * `buildChangeTree` or to a `FileStatusTableView`, and compare rows, selection and model signals.
 * The page and discard tests write files, wait until the window's store has settled, drive the
 * widgets by mouse and keyboard, and read the outcome from the store and the repository. Builds
 * and refreshes can finish after the call that starts them, so a test has to wait for them before
 * it looks. Rows refer to their items by pointer, so some tests also watch how long the lists
 * behind the rows live.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app_support/held_git.h"
#include "store/change_list.h"
#include "support/eventually.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/kit/confirmation_dialog.h"
#include "views/status/change_tree.h"
#include "views/status/file_status_page.h"
#include "views/status/file_status_table_view.h"
#include "views/status/status_sheets.h"
#include "views/status_views_testing.h"

namespace corvane::views {
namespace {

using client::ChangeArea;
using client::ChangeListItem;
using store::FileStatusDisplayMode;
using test::TempRepo;
using namespace views::testing;

// Makes an unstaged row from a path and a worktree letter. The same string fills both the raw
// bytes of `path` and the text of `displayPath`, so a test can look a row up by either. The index
// status is a blank, as for a file with nothing staged.
ChangeListItem item(const std::string& path, const std::string& worktree = "M",
                    bindings::FileChangeKind kind = bindings::FileChangeKind::ordinary) {
    bindings::FileChange change;
    change.path.assign(path.begin(), path.end());
    change.displayPath = path;
    change.indexStatus = " ";
    change.worktreeStatus = worktree;
    change.kind = kind;
    change.isUnstaged = true;
    return ChangeListItem::make(change, ChangeArea::unstaged);
}

// Gives the row a change of its own, edited by `edit`, as a later snapshot's row would have.
template <class Edit>
void editChange(ChangeListItem& row, Edit edit) {
    // The change is held by a pointer to const that rows of copied lists may share. Editing a copy
    // and pointing this row at it leaves those other rows as they were. Only `change` is replaced:
    // the row's id stays the same, which lets a view recognise it as the same row with new
    // content.
    bindings::FileChange change = *row.change;
    edit(change);
    row.change = std::make_shared<const bindings::FileChange>(std::move(change));
}

std::vector<ChangeListItem> items(const std::vector<std::string>& paths) {
    std::vector<ChangeListItem> list;
    for (const std::string& path : paths) {
        list.push_back(item(path));
    }
    return list;
}

// The tree of a list as text: directories as "name/count{...}", files by name.
std::string treeText(const ChangeTreeNodes& nodes) {
    // Siblings are separated by one blank and children are written by recursion, so the paths
    // a/b/c.txt and a/d.txt give "a/2{b/1{c.txt} d.txt}". The number counts the files of the whole
    // subtree: `a` has 2 because the file inside `b` is counted too.
    std::string text;
    for (const auto& node : nodes) {
        if (!text.empty()) {
            text += ' ';
        }
        if (node->isDirectory()) {
            text += node->name.toStdString() + "/" + std::to_string(node->fileCount()) + "{" +
                    treeText(node->children) + "}";
        } else {
            text += node->name.toStdString();
        }
    }
    return text;
}

// Each case is built twice from the same items, once as a tree and once flat. The tree is compared
// as text, while the flat nodes are compared one by one with the items they came from.
TEST(ChangeTree, GroupsFilesUnderSortedDirectoriesAndKeepsFlatOrder) {
    struct Case {
        std::vector<std::string> paths;
        std::string tree;
    };
    // The expected texts fix the ordering and splitting rules. Directories come before files, and
    // names sort without regard to case and by numeric value, so f1, F2, f10. Empty path
    // components are dropped: "" and "///" add nothing to the tree and "a//b/" becomes b under a.
    // Equal paths are not merged, so d/same given twice counts 2 and shows two rows.
    const Case cases[] = {
        {{"a/b/c.txt", "a/d.txt"}, "a/2{b/1{c.txt} d.txt}"},
        {{"z/x.txt", "a.txt"}, "z/1{x.txt} a.txt"},
        {{"f10.txt", "F2.txt", "f1.txt"}, "f1.txt F2.txt f10.txt"},
        {{"", "///", "a//b/", "a/c"}, "a/2{b c}"},
        {{"d/same", "d/same"}, "d/2{same same}"},
        {{"d\u00e9j\u00e0/\u6587\u4ef6.txt", "\u00fc/"},
         "d\u00e9j\u00e0/1{\u6587\u4ef6.txt} \u00fc"},
    };
    for (const Case& c : cases) {
        // The rows refer to the items, which outlive them.
        const std::vector<ChangeListItem> listed = items(c.paths);
        EXPECT_EQ(treeText(buildChangeTree(listed, FileStatusDisplayMode::tree)), c.tree);
        const ChangeTreeNodes flat = buildChangeTree(listed, FileStatusDisplayMode::flat);
        // The flat list keeps a node for every path, even for "" and "///", which the tree leaves
        // out. The loop below indexes by position, so a wrong size has to end the test here.
        ASSERT_EQ(flat.size(), c.paths.size());
        for (std::size_t index = 0; index < flat.size(); ++index) {
            // Addresses are compared, not values: a node must point into the given list rather
            // than at a copy of the item.
            EXPECT_EQ(flat[index]->item, &listed[index]);
            EXPECT_EQ(flat[index]->row, static_cast<int>(index));
            // Cut from the bytes as from the text.
            EXPECT_EQ(flat[index]->shownName(),
                      lastPathComponent(QString::fromStdString(c.paths[index])));
        }
    }
    // A directory's id carries its path from the root, not just its name, so two directories both
    // called b under different parents have different ids.
    const std::vector<ChangeListItem> nested = items({"a/b/c.txt"});
    const ChangeTreeNodes tree = buildChangeTree(nested, FileStatusDisplayMode::tree);
    EXPECT_EQ(tree[0]->id, QStringLiteral("directory:a"));
    EXPECT_EQ(tree[0]->children[0]->id, QStringLiteral("directory:a/b"));
}

// A flat list changes by its differing rows only: kept rows are neither removed nor inserted,
// and a kept row whose item changed is reloaded in place.
TEST(ChangedFilesOutline, AFlatListChangesOnlyItsDifferingMiddle) {
    // `removed` and `inserted` count rows, while `reloaded` counts `dataChanged` signals.
    struct Case {
        std::vector<std::string> before;
        std::vector<ChangeListItem> after;
        int removed;
        int inserted;
        int reloaded;
    };
    // Same path with another status letter: the row has to be kept and reloaded, not removed and
    // inserted again.
    std::vector<ChangeListItem> letterChanged = items({"a", "b", "c"});
    letterChanged[1] = item("b", "D");
    // Swapping a and b costs one removal and one insertion, because one of the two rows stays
    // where it is and the other goes round it. An identical list must cause no signal at all.
    const Case cases[] = {
        {{"a", "b", "c"}, items({"a", "x", "c"}), 1, 1, 0},
        {{"a", "b"}, items({"a", "b", "c"}), 0, 1, 0},
        {{"a", "b", "c"}, items({"a", "c"}), 1, 0, 0},
        {{"a", "b", "c"}, letterChanged, 0, 0, 1},
        {{"a", "b"}, items({"b", "a"}), 1, 1, 0},
        {{"a", "b"}, items({"a", "b"}), 0, 0, 0},
    };
    for (const Case& c : cases) {
        FileStatusTableValue value;
        value.items = items(c.before);
        FileStatusTableView view(value);
        // The spies are attached after the view is built from `before`, so the signals of the
        // first fill are not counted and only those of `update` are.
        QSignalSpy removed(view.model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(view.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reloaded(view.model(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(view.model(), &QAbstractItemModel::modelReset);
        value.items = c.after;
        view.update(value);
        int removedRows = 0;
        for (const auto& arguments : removed) {
            // One signal may cover a run of rows. Its arguments are the parent, the first row and
            // the last row, both inclusive, so rows 3 to 5 count as 5 - 3 + 1 = 3.
            removedRows += arguments[2].toInt() - arguments[1].toInt() + 1;
        }
        int insertedRows = 0;
        for (const auto& arguments : inserted) {
            insertedRows += arguments[2].toInt() - arguments[1].toInt() + 1;
        }
        // A reset would show the right rows too, so the final rows alone do not prove that the
        // list was changed in place.
        EXPECT_EQ(reset.count(), 0);
        EXPECT_EQ(removedRows, c.removed);
        EXPECT_EQ(insertedRows, c.inserted);
        EXPECT_EQ(reloaded.count(), c.reloaded);
        std::vector<std::string> shown;
        for (int row = 0; row < view.model()->rowCount(); ++row) {
            shown.push_back(view.model()
                                ->index(row, 0)
                                .data(FileStatusTableView::displayPathRole)
                                .toString()
                                .toStdString());
        }
        std::vector<std::string> expected;
        for (const ChangeListItem& entry : c.after) {
            expected.push_back(entry.change->displayPath);
        }
        EXPECT_EQ(shown, expected);
        // Row 1 is the row whose letter changes from M to D in the reload case, so its badge shows
        // that the kept row reads the new item and not the one it was built from.
        EXPECT_EQ(view.model()->index(1, 0).data(FileStatusTableView::badgeRole).toString(),
                  c.after.size() > 1 ? QString::fromStdString(c.after[1].change->worktreeStatus)
                                     : QString());
    }
}

// The directory is the index modulo 7, so each list used here fills all seven directories and the
// view has seven top-level rows.
TEST(ChangedFilesOutline, LargeTreesAreBuiltInTheBackgroundAndOnlyTheLastBuildIsInstalled) {
    std::vector<std::string> paths;
    for (int index = 0; index < 300; ++index) {
        paths.push_back("dir" + std::to_string(index % 7) + "/file" + std::to_string(index));
    }
    FileStatusTableValue value;
    value.displayMode = FileStatusDisplayMode::tree;
    value.items = items(std::vector<std::string>(paths.begin(), paths.begin() + 199));
    FileStatusTableView view(value);
    // 199 items are built at once.
    EXPECT_EQ(view.model()->rowCount(), 7);
    // Both updates are given before the event loop turns, so the build of 300 files is overtaken
    // by the one of 250 before anything of it can be shown.
    value.items = items(paths);
    view.update(value);
    value.items = items(std::vector<std::string>(paths.begin(), paths.begin() + 250));
    view.update(value);
    // The total tells the builds apart: 199 is the old content, 300 the overtaken build and 250
    // the last one. Adding up the top-level nodes is enough, as each counts its whole subtree.
    // Expansion is part of the condition because the rows have to be both installed and opened
    // before the checks below.
    ASSERT_TRUE(test::waitFor([&] {
        std::int64_t total = 0;
        for (const auto& node : view.rootNodes()) {
            total += node->fileCount();
        }
        return total == 250 && !visibleRows(view).empty() &&
               view.isExpanded(view.model()->index(0, 0));
    }));
    // The top-level directories start expanded.
    for (int row = 0; row < view.model()->rowCount(); ++row) {
        EXPECT_TRUE(view.isExpanded(view.model()->index(row, 0)));
    }
}

// The store's lists of `count` unstaged files, a hundred to a folder.
std::shared_ptr<store::ChangeLists> unstagedLists(std::size_t count) {
    std::vector<std::string> paths;
    for (std::size_t index = 0; index < count; ++index) {
        // Integer division makes the folders: index 250 becomes dir2/file250.
        paths.push_back("dir" + std::to_string(index / 100) + "/file" + std::to_string(index));
    }
    auto lists = std::make_shared<store::ChangeLists>();
    lists->unstaged = items(paths);
    return lists;
}

// An empty flat view about to be shown `lists` for the first time, at `revision`, with the
// rows of `selected` selected.
struct FlatListShownFirst {
    // The view starts with no items, so the call to `show` is the first time it is given rows. The
    // ids in `selected` must come from the same lists for the selection to find its rows.
    FlatListShownFirst(std::shared_ptr<store::ChangeLists> shown, std::uint64_t number,
                       QSet<QString> selected)
        : lists(std::move(shown)) {
        value.displayMode = FileStatusDisplayMode::flat;
        value.selectedIDs = std::move(selected);
        view.resize(400, 600);
        revision.revision = number;
        revision.lists = lists;
    }
    // The rows come from the first argument and `value.items` stays empty. The revision carries
    // shared ownership of the same lists, which lets the view keep them alive while it or a worker
    // reads them. Calling this twice repeats the same revision number.
    void show() { view.updateItems(lists->unstaged, value, revision); }

    std::shared_ptr<store::ChangeLists> lists;
    FileStatusTableValue value;
    // The member order matters: the spy below is built from the address of `view`, so `view` has
    // to be declared before it. The structured bindings in the tests also name the members in this
    // order.
    FileStatusTableView view{FileStatusTableValue{{}, FileStatusDisplayMode::flat}};
    QSignalSpy installed{&view, &FileStatusTableView::contentInstalled};
    FileStatusRowsRevision revision;
};

// A long flat list shown first, of the store's lists, is made on a worker: until it lands the
// view asks for no second build of the same lists, and then it shows the rows and selection
// that a build on the main thread shows.
TEST(ChangedFilesOutline, ALongFlatListShownFirstIsMadeOnAWorkerAsAtOnce) {
    // This is the smallest length that goes to a worker; the next test uses one row fewer to cover
    // the other side of the limit.
    constexpr std::size_t count = FileStatusTableView::flatRowsBuiltOnWorker;
    const auto made = unstagedLists(count);
    // Picking item 500 requires the limit to be above 500; a lower limit would index past the end
    // of the list.
    FlatListShownFirst shown(made, 7, {made->unstaged[10].id, made->unstaged[500].id});
    // Bound by reference, so these names are the members of `shown` and not copies; `view` and
    // `installed` could not be copied anyway.
    auto& [lists, value, view, installed, revision] = shown;
    shown.show();
    // Made on a worker: nothing of it is installed before the main thread turns.
    EXPECT_EQ(view.rootNodes().size(), 0u);
    // Asks again for the same revision while the first build is still under way. The count of one
    // install checked below would be higher if this had started a build that was installed as
    // well.
    shown.show();
    // The worker's rows are installed on the main thread, so the condition turns the event loop
    // itself before it looks at the spy.
    ASSERT_TRUE(test::eventually([&] {
        QCoreApplication::processEvents();
        return installed.count() > 0;
    }));
    EXPECT_EQ(installed.count(), 1);
    EXPECT_EQ(view.shownRevision(), 7u);
    // The comparison view gets the items through its constructor and no revision. It is read right
    // after, without turning the event loop, so its rows must be in place when the constructor
    // returns.
    FileStatusTableValue atOnce = value;
    atOnce.items = lists->unstaged;
    FileStatusTableView built(atOnce);
    built.resize(400, 600);
    EXPECT_EQ(visibleRows(view), visibleRows(built));
    EXPECT_EQ(visibleRows(view).size(), count);
    // Collected into a set because the order of the selected indexes does not matter here.
    std::set<QString> selected;
    for (const QModelIndex& index : view.selectionModel()->selectedIndexes()) {
        selected.insert(FileStatusTableView::nodeAt(index)->id);
    }
    EXPECT_EQ(selected, (std::set<QString>{lists->unstaged[10].id, lists->unstaged[500].id}));
    // The next revision of the lists, mostly the same, changes the rows in place.
    auto next = std::make_shared<store::ChangeLists>(*lists);
    next->unstaged.erase(next->unstaged.begin() + 3);
    revision.revision = 8;
    revision.lists = next;
    QSignalSpy resets(view.model(), &QAbstractItemModel::modelReset);
    view.updateItems(next->unstaged, value, revision);
    // Nothing is waited for after `updateItems`, so the row must already be gone when the call
    // returns. Only the first showing of a long list goes to the worker.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(view.rootNodes().size(), count - 1);
}

// A flat list shown first that is shorter than that is installed at once, with its selection.
TEST(ChangedFilesOutline, AShorterFlatListShownFirstIsInstalledAtOnce) {
    constexpr std::size_t count = FileStatusTableView::flatRowsBuiltOnWorker - 1;
    const auto made = unstagedLists(count);
    FlatListShownFirst shown(made, 3, {made->unstaged[10].id});
    auto& [lists, value, view, installed, revision] = shown;
    shown.show();
    // The event loop has not turned since `show`, so an install counted here happened within the
    // call itself.
    EXPECT_EQ(installed.count(), 1);
    EXPECT_EQ(view.shownRevision(), 3u);
    EXPECT_EQ(view.rootNodes().size(), count);
    ASSERT_EQ(view.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(FileStatusTableView::nodeAt(view.selectionModel()->selectedRows().front())->id,
              lists->unstaged[10].id);
}

// A long flat list of the store's lists refers to their items rather than copying them. The
// lists stay while rows refer to them, whoever else lets go of them: through refreshes by the
// store's changes, by a look at the rows, and of a filtered list the store does not keep, the
// rows, selection, current row and scroll position stay, and every row shows its own item.
TEST(ChangedFilesOutline, ALongListOfTheStoresListsKeepsThemWhileItsRowsReferToThem) {
    // A thousand files, with the watched rows in the middle: 600 at the top of the viewport, 620
    // selected and 640 current. Edits above them shift their row numbers, so a view that
    // remembered positions instead of files would be found out.
    std::vector<std::string> paths;
    for (int index = 0; index < 1000; ++index) {
        paths.push_back("dir" + std::to_string(index / 100) + "/file" + std::to_string(index));
    }
    auto lists = std::make_shared<store::ChangeLists>();
    lists->unstaged = items(paths);
    // The ids are kept as strings because the lists they are read from are released during the
    // test.
    const QString selected = lists->unstaged[620].id;
    const QString current = lists->unstaged[640].id;
    const QString top = lists->unstaged[600].id;
    FileStatusTableValue value;
    value.displayMode = FileStatusDisplayMode::flat;
    value.selectedIDs = {selected};
    FileStatusTableView view(FileStatusTableValue{{}, FileStatusDisplayMode::flat});
    view.resize(400, 600);
    std::uint64_t revisionNumber = 1;
    // The lists are taken by value and moved into a local revision, so once this returns only the
    // caller and the view can be holding them. That is what gives the `expired` checks below their
    // meaning.
    const auto showLists = [&](std::shared_ptr<store::ChangeLists> shown,
                               const store::RowChanges* changes) {
        FileStatusRowsRevision revision;
        // Each step names the revision it starts from and the one it leads to: the first call goes
        // from 1 to 2, the next from 2 to 3. `changes`, when given, describes exactly that step.
        revision.from = revisionNumber;
        revision.revision = ++revisionNumber;
        revision.changes = changes;
        revision.lists = std::move(shown);
        // Created before the update, so an install that happens inside the call is counted as well
        // as one that comes later.
        QSignalSpy installed(&view, &FileStatusTableView::contentInstalled);
        view.updateItems(revision.lists->unstaged, value, revision);
        ASSERT_TRUE(test::eventually([&] {
            QCoreApplication::processEvents();
            return installed.count() > 0;
        }));
    };
    showLists(lists, nullptr);
    ASSERT_EQ(view.rootNodes().size(), 1000u);
    // `NoUpdate` moves the current row without touching the selection, so the selected and the
    // current row stay two different rows.
    view.selectionModel()->setCurrentIndex(view.indexOfNode(current),
                                           QItemSelectionModel::NoUpdate);
    view.scrollTo(view.indexOfNode(top), QAbstractItemView::PositionAtTop);
    // Compares everything a refresh must keep: the paths in order, the item and badge behind each
    // row, the one selected row, the current row and the row at the top of the viewport.
    const auto expectShown = [&](const std::vector<ChangeListItem>& listed) {
        std::vector<std::string> shownPaths;
        for (const ChangeListItem& entry : listed) {
            shownPaths.push_back(entry.change->displayPath);
        }
        EXPECT_EQ(visibleRows(view), shownPaths);
        ASSERT_EQ(view.rootNodes().size(), listed.size());
        for (std::size_t row = 0; row < listed.size(); ++row) {
            const QModelIndex index = view.model()->index(static_cast<int>(row), 0);
            // Values are compared rather than addresses, because an unchanged row may go on
            // pointing at the equal item of an earlier list.
            EXPECT_EQ(*FileStatusTableView::nodeAt(index)->item, listed[row]);
            EXPECT_EQ(index.data(FileStatusTableView::badgeRole).toString(),
                      QString::fromStdString(listed[row].change->worktreeStatus));
        }
        EXPECT_EQ(view.selectionModel()->selectedIndexes(),
                  QModelIndexList{view.indexOfNode(selected)});
        EXPECT_EQ(FileStatusTableView::nodeAt(view.currentIndex())->id, current);
        // The point (1, 1) lies in the first row of the viewport, so this reads the scroll
        // position as a file and not as a pixel offset.
        EXPECT_EQ(FileStatusTableView::nodeAt(view.indexAt(QPoint(1, 1)))->id, top);
    };
    expectShown(lists->unstaged);

    // The store's next lists, by the changes it worked out: a row above the top goes, one
    // changes; then lists it gives with no changes.
    auto next = std::make_shared<store::ChangeLists>(*lists);
    // With row 3 gone, each later file moves up by one: file600 is now at index 599, and index
    // 700, edited next, holds file701.
    next->unstaged.erase(next->unstaged.begin() + 3);
    editChange(next->unstaged[700],
               [&](bindings::FileChange& change) { change.worktreeStatus = "D"; });
    // Worked out while both lists exist. The view gets only a pointer to it, so it has to live
    // until `showLists` returns.
    const store::RowChanges changes = store::rowChangesBetween(lists->unstaged, next->unstaged);
    std::weak_ptr<store::ChangeLists> first = lists;
    lists.reset();
    // The test has let go of its pointer, so the lists being alive means that the view holds them
    // for its rows.
    ASSERT_FALSE(first.expired());
    showLists(next, &changes);
    expectShown(next->unstaged);
    auto last = std::make_shared<store::ChangeLists>(*next);
    // This time no changes are handed over, so the view has to find the difference itself. file3
    // is already missing, so index 5 is file6, and after it goes index 10 is file12.
    last->unstaged.erase(last->unstaged.begin() + 5);
    editChange(last->unstaged[10],
               [&](bindings::FileChange& change) { change.worktreeStatus = "A"; });
    std::weak_ptr<store::ChangeLists> second = next;
    next.reset();
    showLists(last, nullptr);
    // The lists before are let go of once no row refers to them.
    EXPECT_TRUE(test::eventually([&] { return first.expired() && second.expired(); }));
    expectShown(last->unstaged);

    // A filtered list, which the store does not keep: the rows that stay go on referring to the
    // store's lists, which stay while they do.
    std::vector<ChangeListItem> filtered(last->unstaged.begin() + 100, last->unstaged.end());
    editChange(filtered[800], [&](bindings::FileChange& change) { change.worktreeStatus = "T"; });
    std::weak_ptr<store::ChangeLists> third = last;
    last.reset();
    {
        // `given` is destroyed at the end of this block. A row still pointing into it would be
        // read after its end by the checks below, so the view has to keep its own copy of whatever
        // it needs from a list passed without a revision.
        const std::vector<ChangeListItem> given = filtered;
        view.updateItems(given, value);
    }
    // Lets queued work run first, so the lists are seen to be held for good and not merely until
    // the next turn of the event loop.
    QCoreApplication::processEvents();
    EXPECT_FALSE(third.expired());
    expectShown(filtered);
}

// A long tree of the store's lists keeps them as its items rather than copying them, while its
// rows refer to them: through a refresh merged into the tree and a switch to the flat list, every
// row shows its own item, and the lists before are let go of once no row refers to them.
TEST(ChangedFilesOutline, ALongTreeOfTheStoresListsKeepsThemWhileItsRowsReferToThem) {
    // Thirty files to a directory make ten directories. With 300 files the tree is long enough to
    // be built in the background.
    std::vector<std::string> paths;
    for (int index = 0; index < 300; ++index) {
        paths.push_back("dir" + std::to_string(index / 30) + "/file" + std::to_string(index));
    }
    auto lists = std::make_shared<store::ChangeLists>();
    lists->unstaged = items(paths);
    FileStatusTableValue value;
    value.displayMode = FileStatusDisplayMode::tree;
    FileStatusTableView view(FileStatusTableValue{{}, FileStatusDisplayMode::tree});
    view.resize(400, 600);
    std::uint64_t revisionNumber = 0;
    // Gives no changes and no starting revision, so the view has to merge the new lists into its
    // tree by itself.
    const auto showLists = [&](std::shared_ptr<store::ChangeLists> shown) {
        FileStatusRowsRevision revision;
        revision.revision = ++revisionNumber;
        revision.lists = std::move(shown);
        QSignalSpy installed(&view, &FileStatusTableView::contentInstalled);
        view.updateItems(revision.lists->unstaged, value, revision);
        ASSERT_TRUE(test::eventually([&] {
            QCoreApplication::processEvents();
            return installed.count() > 0;
        }));
    };
    // Every file row, collapsed or not, shows the item of its path in `listed`.
    const auto expectShown = [&](const std::vector<ChangeListItem>& listed) {
        // Points into `listed`, which has to outlive the walk; every caller passes a list it still
        // holds.
        std::map<std::string, const ChangeListItem*> byPath;
        for (const ChangeListItem& entry : listed) {
            byPath[entry.change->displayPath] = &entry;
        }
        std::size_t files = 0;
        // Walks the model with a stack of parents instead of going through the visible rows, which
        // would miss files in collapsed directories.
        std::vector<QModelIndex> parents{QModelIndex()};
        while (!parents.empty()) {
            const QModelIndex parent = parents.back();
            parents.pop_back();
            for (int row = 0; row < view.model()->rowCount(parent); ++row) {
                const QModelIndex index = view.model()->index(row, 0, parent);
                const ChangeTreeNode* node = FileStatusTableView::nodeAt(index);
                // A node without an item is a directory: it is put on the stack to be visited
                // later and is not counted as a file.
                if (!node->item) {
                    parents.push_back(index);
                    continue;
                }
                ++files;
                const std::string path =
                    index.data(FileStatusTableView::displayPathRole).toString().toStdString();
                // Stops before `at`, which would throw for a path that is not listed.
                ASSERT_TRUE(byPath.contains(path)) << path;
                EXPECT_EQ(*node->item, *byPath.at(path));
                EXPECT_EQ(index.data(FileStatusTableView::badgeRole).toString(),
                          QString::fromStdString(byPath.at(path)->change->worktreeStatus));
            }
        }
        // Each row found was matched to a listed path, so the count is what shows a file that is
        // missing from the tree.
        EXPECT_EQ(files, listed.size());
    };
    showLists(lists);
    std::weak_ptr<store::ChangeLists> first = lists;
    // A full copy with items of its own, so dropping `lists` leaves the view as the only holder of
    // the first ones.
    auto next = std::make_shared<store::ChangeLists>(*lists);
    lists.reset();
    EXPECT_FALSE(first.expired());
    expectShown(next->unstaged);

    next->unstaged.erase(next->unstaged.begin() + 40);
    // With row 40 gone, index 100 holds file101. The removal falls in dir1 and the edit in dir3,
    // so the merge has to touch two separate directories.
    editChange(next->unstaged[100],
               [&](bindings::FileChange& change) { change.worktreeStatus = "D"; });
    QSignalSpy resets(view.model(), &QAbstractItemModel::modelReset);
    showLists(next);
    EXPECT_EQ(resets.count(), 0);
    std::weak_ptr<store::ChangeLists> second = next;
    // Kept apart from `next`, so there is still something to compare with after the test lets go
    // of those lists.
    const std::vector<ChangeListItem> shown = next->unstaged;
    next.reset();
    // The lists before are let go of once no row refers to them.
    EXPECT_TRUE(test::eventually([&] { return first.expired(); }));
    EXPECT_FALSE(second.expired());
    expectShown(shown);

    value.displayMode = FileStatusDisplayMode::flat;
    // New lists with equal items, so the switch of mode comes with a change of owner: the second
    // lists can go only when no row of the old tree refers to them any more.
    auto flat = std::make_shared<store::ChangeLists>();
    flat->unstaged = shown;
    showLists(flat);
    EXPECT_TRUE(test::eventually([&] { return second.expired(); }));
    expectShown(shown);
}

// The rows a view shows, and the ids of those selected and of the directories expanded.
struct ShownState {
    std::vector<std::string> rows;
    std::set<std::string> selected;
    std::set<std::string> expanded;
};

ShownState shownState(const FileStatusTableView& view) {
    ShownState state;
    state.rows = visibleRows(view);
    // `indexBelow` steps through the rows as the view shows them, so children of a collapsed
    // directory are left out, and so is anything selected or expanded among them.
    for (QModelIndex index = view.model()->index(0, 0); index.isValid();
         index = view.indexBelow(index)) {
        if (view.selectionModel()->isSelected(index)) {
            state.selected.insert(FileStatusTableView::nodeAt(index)->id.toStdString());
        }
        if (view.isExpanded(index)) {
            state.expanded.insert(FileStatusTableView::nodeAt(index)->id.toStdString());
        }
    }
    return state;
}

// Gives a view a value and waits until its rows show it, built in the background or not. The
// items are handed over, or read from a list the caller keeps.
void showValue(FileStatusTableView& view, FileStatusTableValue value, bool keepsItems = false) {
    // Counting starts before the value is given, since a small list may be installed within the
    // call.
    QSignalSpy installed(&view, &FileStatusTableView::contentInstalled);
    if (keepsItems) {
        // `kept` ends with this branch, before the wait below. A background build that still read
        // from it would use freed items, so this path checks that the view takes what it needs
        // during the call.
        const std::vector<ChangeListItem> kept = std::move(value.items);
        view.updateItems(kept, std::move(value));
    } else {
        view.update(std::move(value));
    }
    ASSERT_TRUE(test::eventually([&] {
        QCoreApplication::processEvents();
        return installed.count() > 0;
    }));
}

// Refreshes that add, remove, rename and change files, with the user expanding, collapsing and
// moving the current row between them, leave the outline as a fresh build of the last list
// shows it with the same expanded directories: the same rows, selection and expansion. The
// current row stays on its file while the file is listed.
TEST(ChangedFilesOutline, RandomRefreshesShowWhatAFreshBuildOfTheLastListShows) {
    // The names are chosen to strain sorting and grouping: case differences, numbers that order
    // differently as text (lib9 and lib10), nested directories, blanks and a letter outside ASCII.
    const char* directories[] = {"",          "src/",   "src/core/", "src/Core2/", "docs/",
                                 "docs/a b/", "lib10/", "lib9/",     "lib9/x/"};
    const char* names[] = {"a", "B", "file2", "file10", "File1", "z z", "ä", "readme.md"};
    const std::string states[] = {"M", "D", "A", "T"};
    for (const FileStatusDisplayMode mode :
         {FileStatusDisplayMode::flat, FileStatusDisplayMode::tree}) {
        for (const unsigned seed : {1u, 2u, 3u, 4u}) {
            SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + " seed " +
                         std::to_string(seed));
            // A fixed seed makes a failing round repeatable with the same standard library; the
            // distribution's results may differ between libraries.
            std::mt19937 random(seed);
            // Gives an index from 0 to count - 1, so `count` must not be 0, where the subtraction
            // would wrap. All choices draw from one generator: adding, removing or moving a call
            // changes everything drawn after it.
            const auto pick = [&](std::size_t count) {
                return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
            };
            // Seeds 3 and 4 hold enough files for the tree to be built in the background.
            const std::size_t suffixes = seed <= 2 ? 3 : 6;
            const auto randomPath = [&] {
                return std::string(directories[pick(std::size(directories))]) +
                       names[pick(std::size(names))] + std::to_string(pick(suffixes));
            };
            // The model: path to item, listed in git's order (by path, ignoring case).
            std::map<std::string, ChangeListItem> files;
            const auto list = [&] {
                std::vector<ChangeListItem> listed;
                for (const auto& [path, entry] : files) {
                    listed.push_back(entry);
                }
                // Two paths that differ only in case compare as equal. The stable sort leaves them
                // in the map's byte order, so the same files are listed the same way each time.
                std::stable_sort(
                    listed.begin(), listed.end(), [](const auto& left, const auto& right) {
                        return QString::fromStdString(left.change->displayPath)
                                   .compare(QString::fromStdString(right.change->displayPath),
                                            Qt::CaseInsensitive) < 0;
                    });
                return listed;
            };
            const std::size_t target = seed <= 2 ? 40 : 260;
            while (files.size() < target) {
                const std::string path = randomPath();
                files.insert_or_assign(path, item(path));
            }
            // Each call draws a new selection, about one file in five. The value is therefore made
            // once a round and given to both views; a second call would select other files.
            const auto valueOf = [&](const std::vector<ChangeListItem>& listed) {
                FileStatusTableValue value;
                value.items = listed;
                value.displayMode = mode;
                for (const ChangeListItem& entry : listed) {
                    if (pick(5) == 0) {
                        value.selectedIDs.insert(entry.id);
                    }
                }
                return value;
            };
            FileStatusTableView view(valueOf(list()));
            view.resize(400, 600);
            ASSERT_TRUE(test::eventually([&] {
                QCoreApplication::processEvents();
                return static_cast<std::size_t>(filePaths(view).size()) == files.size() &&
                       (mode == FileStatusDisplayMode::flat ||
                        view.isExpanded(view.model()->index(0, 0)));
            }));
            // Refreshes change rows; they never replace them all.
            QSignalSpy resets(view.model(), &QAbstractItemModel::modelReset);
            for (int round = 0; round < 12; ++round) {
                SCOPED_TRACE("round " + std::to_string(round));
                // The user expands and collapses directories and moves the current row.
                std::vector<QModelIndex> shown;
                for (QModelIndex index = view.model()->index(0, 0); index.isValid();
                     index = view.indexBelow(index)) {
                    shown.push_back(index);
                }
                for (int step = 0; step < 3 && mode == FileStatusDisplayMode::tree; ++step) {
                    const QModelIndex index = shown[pick(shown.size())];
                    if (FileStatusTableView::nodeAt(index)->isDirectory()) {
                        view.setExpanded(index, !view.isExpanded(index));
                    }
                }
                // Stays empty when no file row is drawn; the current row is then left alone and
                // not checked in this round.
                std::optional<QString> current;
                for (QModelIndex index = view.model()->index(0, 0); index.isValid();
                     index = view.indexBelow(index)) {
                    if (FileStatusTableView::nodeAt(index)->item && pick(4) == 0) {
                        view.selectionModel()->setCurrentIndex(index,
                                                               QItemSelectionModel::NoUpdate);
                        current = FileStatusTableView::nodeAt(index)->id;
                        break;
                    }
                }
                // The refresh: files go, come, are renamed and change state.
                const int edits = 1 + static_cast<int>(pick(6));
                for (int edit = 0; edit < edits; ++edit) {
                    auto existing = files.begin();
                    std::advance(existing, static_cast<std::ptrdiff_t>(pick(files.size())));
                    const std::string path = randomPath();
                    switch (pick(4)) {
                        case 0:
                            files.erase(existing);
                            break;
                        case 1:
                            // The path may already be listed, in which case its entry is replaced
                            // by an untracked one and the number of files stays the same.
                            files.insert_or_assign(
                                path, item(path, "?", bindings::FileChangeKind::untracked));
                            break;
                        case 2: {
                            ChangeListItem renamed = item(path, "R");
                            editChange(renamed, [&](bindings::FileChange& change) {
                                // The old name is read through `existing`, so this has to come
                                // before the erase, which makes that iterator invalid. If the new
                                // path belongs to another file, the renamed one takes its place
                                // and the list is one shorter.
                                change.originalDisplayPath = existing->first;
                            });
                            files.erase(existing);
                            files.insert_or_assign(path, renamed);
                            break;
                        }
                        default:
                            editChange(existing->second, [&](bindings::FileChange& change) {
                                change.worktreeStatus = states[pick(std::size(states))];
                            });
                            break;
                    }
                }
                const std::vector<ChangeListItem> listed = list();
                FileStatusTableValue value = valueOf(listed);
                // Read before the refresh, as the state the user left. The fresh view is set to
                // the same ids, so the comparison shows whether the refresh itself opened or
                // closed anything.
                const QSet<QString> expandedIDs = view.expandedDirectoryIDs();
                // Odd rounds read the items from a list that the caller owns, even rounds hand
                // them over, so both ways in are tried on the same outline.
                showValue(view, value, round % 2 == 1);
                // The check applies only if the file is still listed and the view still has a row
                // for it; a removed or renamed file has no row for the current index to stay on.
                if (current &&
                    std::any_of(listed.begin(), listed.end(),
                                [&](const auto& entry) { return entry.id == *current; }) &&
                    view.indexOfNode(*current).isValid()) {
                    EXPECT_EQ(FileStatusTableView::nodeAt(view.currentIndex())->id, *current);
                }

                // The same list built afresh, its directories expanded as the user left them.
                FileStatusTableView fresh(value);
                fresh.resize(400, 600);
                ASSERT_TRUE(test::eventually([&] {
                    QCoreApplication::processEvents();
                    return filePaths(fresh).size() == listed.size();
                }));
                QCoreApplication::processEvents();
                // Every change of expansion alters which rows `indexBelow` reaches, so the walk
                // starts again after each one. Directories that have just come into view get their
                // turn that way, and the loop ends with a pass that finds nothing left to change.
                for (bool expanding = true; expanding;) {
                    expanding = false;
                    for (QModelIndex index = fresh.model()->index(0, 0); index.isValid();
                         index = fresh.indexBelow(index)) {
                        const ChangeTreeNode* node = FileStatusTableView::nodeAt(index);
                        if (node->isDirectory() &&
                            fresh.isExpanded(index) != expandedIDs.contains(node->id)) {
                            fresh.setExpanded(index, expandedIDs.contains(node->id));
                            expanding = true;
                            break;
                        }
                    }
                }
                // Selection is given to the rows shown.
                fresh.updateSelection(value.selectedIDs, false);
                const ShownState expected = shownState(fresh);
                const ShownState actual = shownState(view);
                // Expansion shows up here too: a directory open in one view and closed in the
                // other lists its children in only one of them. Different rows end the test, as
                // the selection would then mean little.
                ASSERT_EQ(actual.rows, expected.rows);
                EXPECT_EQ(actual.selected, expected.selected);
                if (mode == FileStatusDisplayMode::flat) {
                    std::vector<std::string> paths;
                    for (const ChangeListItem& entry : listed) {
                        paths.push_back(entry.change->displayPath);
                    }
                    // In flat mode the rows are also held against the list itself, so an error
                    // shared by both views cannot pass unnoticed.
                    EXPECT_EQ(actual.rows, paths);
                }
                EXPECT_EQ(resets.count(), 0);
                // Every row shows its own item.
                for (QModelIndex index = view.model()->index(0, 0); index.isValid();
                     index = view.indexBelow(index)) {
                    const ChangeTreeNode* node = FileStatusTableView::nodeAt(index);
                    if (node->item) {
                        const ChangeListItem& listedItem =
                            files.at(node->item->change->displayPath);
                        EXPECT_EQ(*node->item, listedItem);
                        // Its place is where its parent lists it.
                        EXPECT_EQ(view.model()->index(index.row(), 0, view.model()->parent(index)),
                                  index);
                    }
                }
            }
        }
    }
}

// One window goes through all the steps, each starting from what the last one left: five unstaged
// files, a sixth added, three staged from a directory's menu, two of them unstaged again and
// README staged. Moving a step changes the counts expected after it.
TEST(FileStatusPage, ReviewsChangesFlatAndAsATreeAndStagesThemEveryWay) {
    TempRepo repo;
    repo.write("src/app/main.c", "int main;\n");
    repo.write("src/lib.c", "lib\n");
    repo.write("README", "readme\n");
    repo.commit_all("base");
    repo.write("src/app/main.c", "int main(void);\n");
    repo.write("src/lib.c", "lib2\n");
    repo.write("README", "readme2\n");
    repo.write("docs/new.md", "new\n");
    repo.write("docs/more/deep.md", "deep\n");

    // The default format is set for the whole process and applies to settings objects created
    // afterwards, so it has to come before the window.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(900, 800);
    window.show();
    store::RepositoryStore& store = window.store();
    // The display mode is a stored preference, so the test sets it instead of relying on what was
    // stored before.
    store.setFileStatusDisplayMode(FileStatusDisplayMode::flat);
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    FileStatusPage& page = *window.content().fileStatusPage();
    FileStatusTableView& unstaged = *page.listView(ChangeArea::unstaged);
    FileStatusTableView& staged = *page.listView(ChangeArea::staged);

    // Three modified files and two untracked ones.
    EXPECT_EQ(page.countLabel(ChangeArea::unstaged)->text(), QStringLiteral("5"));
    EXPECT_EQ(page.emptyText(ChangeArea::staged)->text(), QStringLiteral("No staged changes"));
    const QModelIndex mainRow = rowShowing(unstaged, "src/app/main.c");
    ASSERT_TRUE(mainRow.isValid());
    EXPECT_EQ(mainRow.data().toString(), QStringLiteral("main.c"));
    // A flat row shows the file name, with its directory as the detail. README lies at the top and
    // has no directory, so its detail tells the kind of change instead.
    EXPECT_EQ(mainRow.data(FileStatusTableView::detailRole).toString(), QStringLiteral("src/app"));
    EXPECT_EQ(rowShowing(unstaged, "README").data(FileStatusTableView::detailRole).toString(),
              QStringLiteral("Modified"));
    EXPECT_EQ(rowShowing(unstaged, "docs/new.md").data(FileStatusTableView::badgeRole).toString(),
              QStringLiteral("?"));
    test::saveScreenshot(window, "status_page_flat");

    // The filter narrows the lists after its debounce, or at once on Return.
    QTest::keyClicks(page.filterField(), "src");
    // Typing only starts the timer, so the lists are still unfiltered here. Return applies the
    // text without waiting for it, which the count checked right after the key depends on.
    EXPECT_TRUE(page.filterDebounce()->isActive());
    QTest::keyClick(page.filterField(), Qt::Key_Return);
    EXPECT_EQ(page.countLabel(ChangeArea::unstaged)->text(), QStringLiteral("2 of 5"));
    page.filterField()->selectAll();
    QTest::keyClick(page.filterField(), Qt::Key_Backspace);
    // Emptying the field takes effect without Return and without waiting for the timer.
    EXPECT_EQ(store.fileStatusFilter(), QString());
    EXPECT_EQ(page.countLabel(ChangeArea::unstaged)->text(), QStringLiteral("5"));

    // Tree: directories first, top-level ones expanded; the choice is stored.
    QTest::mouseClick(page.displayModeButton(FileStatusDisplayMode::tree), Qt::LeftButton);
    EXPECT_EQ(store.preferencesDefaults().value(QStringLiteral("Corvane.fileStatusDisplayMode")),
              QStringLiteral("tree"));
    // Five files and four directories make nine rows, less the two files in docs/more and src/app,
    // which start collapsed because only top-level directories open by themselves.
    ASSERT_TRUE(test::waitFor([&] { return visibleRows(unstaged).size() == 7; }));
    EXPECT_EQ(visibleRows(unstaged)[0], "directory:docs");
    EXPECT_EQ(visibleRows(unstaged)[1], "directory:docs/more");
    EXPECT_EQ(visibleRows(unstaged)[2], "docs/new.md");
    EXPECT_EQ(visibleRows(unstaged)[3], "directory:src");
    EXPECT_EQ(visibleRows(unstaged)[4], "directory:src/app");
    EXPECT_EQ(visibleRows(unstaged)[5], "src/lib.c");
    EXPECT_EQ(visibleRows(unstaged)[6], "README");
    // Expanding a deeper directory and collapsing another survive a refresh that changes files.
    unstaged.expand(rowShowing(unstaged, "directory:src/app"));
    unstaged.collapse(rowShowing(unstaged, "directory:docs"));
    repo.write("src/app/extra.c", "extra\n");
    window.refreshAction()->trigger();
    // `filePaths` also counts the files under the collapsed docs directory, so the new file brings
    // it from 5 to 6. The second wait is for the row itself to appear under src/app.
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && filePaths(unstaged).size() == 6; }));
    ASSERT_TRUE(test::waitFor([&] { return rowShowing(unstaged, "src/app/extra.c").isValid(); }));
    EXPECT_FALSE(unstaged.isExpanded(rowShowing(unstaged, "directory:docs")));
    EXPECT_TRUE(unstaged.isExpanded(rowShowing(unstaged, "directory:src/app")));
    test::saveScreenshot(window, "status_page_tree");

    // Right click on a directory: its files become the selection; Blame is not offered.
    QMenu* menu = openContextMenu(unstaged, "directory:src");
    ASSERT_NE(menu, nullptr);
    // The directory stands for the files at any depth below it: lib.c directly, main.c and extra.c
    // in src/app.
    EXPECT_EQ(store.selectedItemIDs().size(), 3);
    EXPECT_EQ(menuTexts(*menu),
              (std::vector<QString>{QStringLiteral("Stage 3 Selected Files"),
                                    QStringLiteral("Discard 3 Selected Files"), QStringLiteral("-"),
                                    QStringLiteral("Show in File Manager"),
                                    QStringLiteral("Copy Path"), QStringLiteral("File History")}));
    chooseMenuEntry(menu, QStringLiteral("Stage 3 Selected Files"));
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && filePaths(staged).size() == 3; }));
    // Asks git about the index, so the check does not rest on what the window shows. The untracked
    // extra.c has been staged with the other two.
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}),
              "src/app/extra.c\nsrc/app/main.c\nsrc/lib.c\n");

    // Back to flat: the staged rows move by double click, by Space and by the button.
    QTest::mouseClick(page.displayModeButton(FileStatusDisplayMode::flat), Qt::LeftButton);
    // `rowCount` counts top-level rows. The tree has a single one, src, so three means that the
    // flat list has arrived.
    ASSERT_TRUE(test::waitFor([&] { return staged.model()->rowCount() == 3; }));
    doubleClickRow(staged, "src/lib.c");
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && filePaths(staged).size() == 2; }));
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "src/app/extra.c\nsrc/app/main.c\n");
    clickRow(staged, "src/app/main.c");
    // The key goes to the staged list, where Space unstages the selected file.
    QTest::keyClick(&staged, Qt::Key_Space);
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && filePaths(staged).size() == 1; }));
    clickRow(unstaged, "README");
    // Only the list that holds the selection shows its action button, so selecting README in one
    // list hides the button of the other.
    ASSERT_TRUE(page.actionButton(ChangeArea::unstaged)->isVisible());
    EXPECT_FALSE(page.actionButton(ChangeArea::staged)->isVisible());
    EXPECT_EQ(page.actionButton(ChangeArea::unstaged)->toolTip(),
              QStringLiteral("Stage Selected File"));
    QTest::mouseClick(page.actionButton(ChangeArea::unstaged), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && filePaths(staged).size() == 2; }));
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "README\nsrc/app/extra.c\n");

    // Untracked files only: delete and ignore are offered; the staged menu has neither.
    QMenu* untracked = openContextMenu(unstaged, "docs/new.md");
    ASSERT_NE(untracked, nullptr);
    EXPECT_EQ(menuTexts(*untracked)[1], QStringLiteral("Delete 1 Untracked File"));
    EXPECT_EQ(menuTexts(*untracked)[2], QStringLiteral("Ignore Files…"));
    untracked->close();
    QMenu* stagedMenu = openContextMenu(staged, "README");
    ASSERT_NE(stagedMenu, nullptr);
    EXPECT_EQ(menuTexts(*stagedMenu)[0], QStringLiteral("Unstage Selected File"));
    // A separator right after the first entry shows that nothing is offered between unstaging and
    // the common entries.
    EXPECT_EQ(menuTexts(*stagedMenu)[1], QStringLiteral("-"));
    EXPECT_EQ(menuTexts(*stagedMenu).size(), 6u);
    stagedMenu->close();
}

// Ten files are changed and one is selected. The question, the files touched and the rows left
// must all be about that one file.
TEST(FileStatusPage, TheTrashButtonAsksAboutTheSelectedFilesOnly) {
    TempRepo repo;
    for (int index = 0; index < 10; ++index) {
        repo.write("file" + std::to_string(index) + ".txt", "one\n");
    }
    repo.commit_all("base");
    for (int index = 0; index < 10; ++index) {
        repo.write("file" + std::to_string(index) + ".txt", "two\n");
    }
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(900, 900);
    window.show();
    store::RepositoryStore& store = window.store();
    store.setFileStatusDisplayMode(FileStatusDisplayMode::flat);
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    FileStatusPage& page = *window.content().fileStatusPage();
    FileStatusTableView& unstaged = *page.listView(ChangeArea::unstaged);
    ASSERT_EQ(unstaged.model()->rowCount(), 10);
    clickRow(unstaged, "file3.txt");
    ASSERT_EQ(store.selectedItemIDs().size(), 1);
    QToolButton* trash = page.discardButton();
    ASSERT_TRUE(trash->isVisible());
    ASSERT_TRUE(trash->isEnabled());
    QTest::mouseClick(trash, Qt::LeftButton);
    ASSERT_TRUE(store.discardConfirmation().has_value());
    // The confirmation keeps tracked and untracked files apart, because the former are restored
    // and the latter deleted.
    EXPECT_EQ(store.discardConfirmation()->trackedItems.size(), 1u);
    EXPECT_EQ(store.discardConfirmation()->untrackedItems.size(), 0u);
    auto* question = shownSheet<views::ConfirmationDialog>(window);
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->messageLabel()->text().startsWith(QStringLiteral("1 tracked file will")));
    QPushButton* discard = nullptr;
    for (QPushButton* button : question->buttons()) {
        if (button->text().contains(QStringLiteral("1 Tracked"))) {
            discard = button;
        }
    }
    ASSERT_NE(discard, nullptr);
    QTest::mouseClick(discard, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && unstaged.model()->rowCount() == 9; }));
    // The selected file is back at its committed text, and its neighbour keeps its change.
    EXPECT_EQ(repo.read("file3.txt"), "one\n");
    EXPECT_EQ(repo.read("file4.txt"), "two\n");
}

// A changed submodule's files are the submodule's own: its row offers no discard, and says why
// where the discard would be, in the trash button and in the row's menu.
TEST(FileStatusPage, ASubmoduleRowOffersNoDiscardAndSaysWhy) {
    TempRepo library;
    library.commit_file("lib.txt", "one\n", "library");
    TempRepo repo;
    repo.commit_file("top.txt", "top\n", "base");
    // Git refuses by default to clone a submodule from a local path. The option lifts that for
    // this one command and leaves the user's configuration alone.
    repo.git({"-c", "protocol.file.allow=always", "submodule", "--quiet", "add",
              library.path().string(), "lib"});
    repo.commit_all("add submodule");
    // Writes inside the submodule's own working tree. The outer repository then reports the
    // directory `lib` as one changed entry, so together with top.txt there are two rows.
    test::write_file(repo / "lib" / "lib.txt", "two\n");
    repo.write("top.txt", "changed\n");
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1200, 800);
    window.show();
    store::RepositoryStore& store = window.store();
    store.setFileStatusDisplayMode(FileStatusDisplayMode::flat);
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    FileStatusPage& page = *window.content().fileStatusPage();
    FileStatusTableView& unstaged = *page.listView(ChangeArea::unstaged);
    ASSERT_EQ(unstaged.model()->rowCount(), 2);
    clickRow(unstaged, "lib");
    ASSERT_TRUE(store.selectedItem() && store.selectedItem()->change->isSubmodule);
    QToolButton* trash = page.discardButton();
    ASSERT_TRUE(trash->isVisible());
    EXPECT_FALSE(trash->isEnabled());
    EXPECT_EQ(trash->toolTip(), text::LocalizedText::statusSubmoduleDiscardUnavailable());
    // The menu is returned to the test, which owns it, and is examined without being opened.
    std::unique_ptr<QMenu> menu =
        unstaged.contextMenu(unstaged.visualRect(rowShowing(unstaged, "lib")).center());
    ASSERT_NE(menu, nullptr);
    QAction* discard = nullptr;
    // The entry is found by its tool tip, so finding it already proves that the reason is given.
    for (QAction* action : menu->actions()) {
        if (action->toolTip() == text::LocalizedText::statusSubmoduleDiscardUnavailable()) {
            discard = action;
        }
    }
    ASSERT_NE(discard, nullptr);
    EXPECT_FALSE(discard->isEnabled());
    // Asking all the same (a key, a stale button) asks nothing.
    store.requestDiscardConfirmation(store.selectedChangeItems());
    EXPECT_FALSE(store.discardConfirmation().has_value());
    // A file beside it is discarded as always.
    clickRow(unstaged, "top.txt");
    EXPECT_TRUE(trash->isEnabled());
    EXPECT_EQ(trash->toolTip(), text::LocalizedText::actionDiscardSelectedFiles(1));
}

// The question's destructive button is pressed once, after a refresh that another file's change
// started: it does what it says, for tracked files and for untracked ones, also when it is
// pressed while the plan behind the answer is still being read.
TEST(DiscardQuestion, OnePressDiscardsAfterAnotherFileChangedMeanwhile) {
    // `untracked` chooses the button to press and the outcome to expect; `beforePlanIsReady`
    // chooses whether the press comes while git is still held.
    struct Case {
        const char* name;
        const char* file;
        bool untracked;
        bool beforePlanIsReady;
    };
    const Case cases[] = {
        {"tracked, plan ready", "tracked.txt", false, false},
        {"tracked, plan still read", "tracked.txt", false, true},
        {"untracked, plan ready", "new.txt", true, false},
        {"untracked, plan still read", "new.txt", true, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TempRepo repo;
        repo.write("tracked.txt", "one\n");
        repo.write("other.txt", "one\n");
        repo.commit_all("base");
        repo.write("tracked.txt", "two\n");
        repo.write("new.txt", "new\n");
        // The window uses this object's path as its git executable. It is declared before the
        // window and so destroyed after it, which keeps the executable available for as long as
        // the window may run it.
        test::HeldGit git{"ls-files"};
        client::GitClient::Options options;
        options.gitExecutable = git.path();
        windows::RepositoryWindow window(options, QString::fromStdString(repo.path().string()));
        window.resize(1100, 800);
        window.show();
        store::RepositoryStore& store = window.store();
        store.setFileStatusDisplayMode(FileStatusDisplayMode::flat);
        ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
        FileStatusTableView& unstaged =
            *window.content().fileStatusPage()->listView(ChangeArea::unstaged);
        clickRow(unstaged, row.file);
        ASSERT_EQ(store.selectedItemIDs().size(), 1);
        if (row.beforePlanIsReady) {
            // Armed only after the window has settled and just before the click, so the first
            // reads run freely and the one held belongs to the question.
            git.arm();
        }
        QTest::mouseClick(window.content().fileStatusPage()->discardButton(), Qt::LeftButton);
        auto* question = shownSheet<views::ConfirmationDialog>(window);
        ASSERT_NE(question, nullptr);
        if (row.beforePlanIsReady) {
            // Waits until git is really held, so the press below is certain to come before the
            // plan is ready. The other branch waits for the opposite.
            ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));
        } else {
            ASSERT_TRUE(test::waitFor([&] { return store.isDiscardQuestionPrepared(); }));
        }

        // Another file changes; the window reads the repository again on its own.
        const std::int64_t asked = store.repositoryGeneration();
        repo.write("other.txt", "changed outside\n");
        ASSERT_TRUE(test::waitFor([&] {
            return store.repositoryGeneration() != asked && !store.isRefreshInFlight() &&
                   store.changeItems().unstaged.size() == 3;
        }));
        // The same dialog object has to be open still: the refresh must neither close the question
        // nor replace it with another.
        ASSERT_EQ(shownSheet<views::ConfirmationDialog>(window), question);

        QPushButton* destroy = nullptr;
        for (QPushButton* button : question->buttons()) {
            const QString wanted = row.untracked ? text::LocalizedText::discardUntrackedAction(1)
                                                 : text::LocalizedText::discardTrackedAction(1);
            if (button->text() == text::LocalizedText::forAction(wanted)) {
                destroy = button;
            }
        }
        ASSERT_NE(destroy, nullptr);
        QTest::mouseClick(destroy, Qt::LeftButton);
        // Lets a held command go on, and comes after the press on purpose. Without it the plan
        // would never be read in the held cases and the wait below could not end.
        git.release();
        ASSERT_TRUE(test::waitFor([&] {
            return settled(store) && !store.discardConfirmation() &&
                   store.changeItems().unstaged.size() == 2;
        })) << "one press did what it says";
        // Both branches look at the file that was not selected too: discarding one kind must leave
        // the other on disk as it was.
        if (row.untracked) {
            EXPECT_FALSE(std::filesystem::exists(repo.path() / "new.txt"));
            EXPECT_EQ(repo.read("tracked.txt"), "two\n");
        } else {
            EXPECT_EQ(repo.read("tracked.txt"), "one\n");
            EXPECT_TRUE(std::filesystem::exists(repo.path() / "new.txt"));
        }
        EXPECT_EQ(repo.read("other.txt"), "changed outside\n");
        EXPECT_FALSE(store.presentedError().has_value());
    }
}

// When the file itself changed while the question was open, nothing is thrown away unseen: the
// question stays, says why, and the next press discards the file as it is now.
TEST(DiscardQuestion, AFileThatChangedIsAskedAboutAgainAndSaysWhy) {
    TempRepo repo;
    repo.write("tracked.txt", "one\n");
    repo.commit_all("base");
    repo.write("tracked.txt", "two\n");
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1100, 800);
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    FileStatusTableView& unstaged =
        *window.content().fileStatusPage()->listView(ChangeArea::unstaged);
    clickRow(unstaged, "tracked.txt");
    QTest::mouseClick(window.content().fileStatusPage()->discardButton(), Qt::LeftButton);
    ASSERT_NE(shownSheet<views::ConfirmationDialog>(window), nullptr);
    // The plan has to be ready for the file as modified before the file is deleted, or there would
    // be no earlier state for the press to disagree with.
    ASSERT_TRUE(test::waitFor([&] { return store.isDiscardQuestionPrepared(); }));
    // Deleted: the status record changes from modified to deleted.
    const std::int64_t asked = store.repositoryGeneration();
    std::filesystem::remove(repo.path() / "tracked.txt");
    ASSERT_TRUE(test::waitFor([&] {
        return store.repositoryGeneration() != asked && !store.isRefreshInFlight() &&
               store.changeItems().unstaged.size() == 1 &&
               store.changeItems().unstaged.front().change->worktreeStatus == "D";
    }));
    // Looks the dialog up anew for every press instead of keeping a pointer from the first. A
    // failed assertion in here leaves only the lambda, so the test goes on to its next check.
    auto pressDiscard = [&] {
        auto* question = shownSheet<views::ConfirmationDialog>(window);
        ASSERT_NE(question, nullptr);
        for (QPushButton* button : question->buttons()) {
            if (button->text() ==
                text::LocalizedText::forAction(text::LocalizedText::discardTrackedAction(1))) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no discard button";
    };
    pressDiscard();
    // Checked straight after the press, without waiting: the answer is turned down at once and the
    // question remains.
    ASSERT_TRUE(store.discardConfirmation().has_value()) << "the question stays";
    auto* again = shownSheet<views::ConfirmationDialog>(window);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    EXPECT_TRUE(again->messageLabel()->text().contains(
        text::LocalizedText::confirmationRepositoryChanged()));
    // The file is still missing, so the first press has neither restored nor otherwise touched it.
    EXPECT_FALSE(std::filesystem::exists(repo.path() / "tracked.txt"));
    // The question has to be prepared again for the deleted file before the second press can be
    // accepted.
    ASSERT_TRUE(test::waitFor([&] { return store.isDiscardQuestionPrepared(); }));
    pressDiscard();
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && !store.discardConfirmation() &&
               store.changeItems().unstaged.empty();
    }));
    // Discarding a deletion brings back the committed text "one", not the "two" that was in the
    // file when the question was first asked.
    EXPECT_EQ(repo.read("tracked.txt"), "one\n");
}

}  // namespace
}  // namespace corvane::views
