/*
 * Opens a repository whose folder, branch and files carry deceptive names and compares what the
 * widgets show with the escaped spelling. It then stages two of the files, found by their raw
 * bytes, and asks git which paths reached the index, which shows that the escapes stay in the
 * display. The store works in the background, so each step waits until its result can be seen
 * before the next begins.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QLabel>
#include <QPointer>
#include <QTabBar>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "shell/main_window_content.h"
#include "shell/status_area.h"
#include "store/repository_store.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/status/file_status_page.h"
#include "views/status/file_status_table_view.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"

// Names that would read as something else (a right-to-left override that turns "exe" round,
// bytes that are not UTF-8) are shown with what hides in them visible, in the lists, the window
// and tab titles and the status texts.

namespace corvane::windows {
namespace {

namespace fs = std::filesystem;

// Text after this mark is drawn from right to left: "photo", the mark and "gnp.exe" would look
// like "photoexe.png".
const std::string override_mark = "\u202E";

std::vector<QString> shownUnstagedPaths(shell::MainWindowContent& content) {
    const QAbstractItemModel* model =
        content.fileStatusPage()->listView(client::ChangeArea::unstaged)->model();
    std::vector<QString> paths;
    for (int row = 0; row < model->rowCount(); ++row) {
        paths.push_back(
            model->index(row, 0).data(views::FileStatusTableView::displayPathRole).toString());
    }
    // Sorting makes the comparison independent of the order in which the list shows its rows.
    std::ranges::sort(paths);
    return paths;
}

// Having a snapshot is not enough: while a mutation or a refresh is under way, the lists may still
// show the state before it.
bool disguisedStoreSettled(const store::RepositoryStore& store) {
    return store.repositoryInfo().has_value() && store.snapshot() != nullptr &&
           !store.isOpening() && !store.isMutating() && !store.isRefreshInFlight();
}

TEST(DisguisedNames, ListsTitlesAndStatusTextsShowWhatHidesInANames) {
    test::TempDir parent;
    const fs::path root = parent / ("photo" + override_mark + "gnp.exe");
    fs::create_directories(root);
    test::git(root, {"init", "--quiet", "--initial-branch=main"});
    test::git(root, {"config", "user.name", "Test"});
    test::git(root, {"config", "user.email", "test@example.com"});
    test::write_file(root / "base.txt", "base\n");
    test::git(root, {"add", "base.txt"});
    test::git(root, {"commit", "--quiet", "-m", "Base"});
    test::git(root, {"checkout", "--quiet", "-b", "dev" + override_mark + "gnp.exe"});
    test::write_file(root / ("a" + override_mark + "txt.exe"), "a\n");
    // A lone E9 or E8 byte before the dot is not valid UTF-8. The two names differ in that byte
    // alone, so showing a replacement character for it would make them look the same.
    test::write_file(root / "caf\xE9.txt", "e acute\n");
    test::write_file(root / "caf\xE8.txt", "e grave\n");

    // The QPointer turns null when the window is deleted, which the last check of the test relies
    // on.
    QPointer<RepositoryWindow> window =
        new RepositoryWindow({}, QString::fromStdString(root.string()));
    window->show();
    ASSERT_TRUE(test::waitFor(
        [&] { return disguisedStoreSettled(window->store()) && window->content().isBuilt(); }));
    shell::MainWindowContent& content = window->content();
    // The list view is awaited separately, since a settled store does not prove that its rows are
    // filled.
    ASSERT_TRUE(test::waitFor([&] { return shownUnstagedPaths(content).size() == 3; }));

    EXPECT_EQ(shownUnstagedPaths(content), (std::vector<QString>{QStringLiteral("a\\u202Etxt.exe"),
                                                                 QStringLiteral("caf\\xE8.txt"),
                                                                 QStringLiteral("caf\\xE9.txt")}));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("photo\\u202Egnp.exe (Git)"));
    EXPECT_EQ(window->tabBar()->tabText(0),
              text::LocalizedText::forAction(QStringLiteral("photo\\u202Egnp.exe")));
    EXPECT_EQ(content.statusArea()->branchLabel()->text(), QStringLiteral("dev\\u202Egnp.exe"));

    // A status text that names the file.
    store::RepositoryStore& store = window->store();
    // Each snapshot comes with lists of its own: they are read anew each time.
    const auto unstaged = [&]() -> const std::vector<client::ChangeListItem>& {
        // The declared return type keeps this a reference to the store's own list. Without it the
        // lambda would return a copy, and the iterators taken from one call could not be compared
        // with end() from another.
        return store.changeItems().unstaged;
    };
    const auto item = std::ranges::find_if(unstaged(), [](const client::ChangeListItem& row) {
        // Paths are compared as bytes; E2 80 AE is the mark U+202E in UTF-8.
        return row.change->path ==
               std::vector<std::uint8_t>{'a', 0xE2, 0x80, 0xAE, 't', 'x', 't', '.', 'e', 'x', 'e'};
    });
    ASSERT_NE(item, unstaged().end());
    // The iterator is not used after this call, because staging brings a new snapshot with new
    // lists.
    store.stageChangeItems({*item});
    ASSERT_TRUE(test::waitFor([&] {
        return content.statusArea()->messageLabel()->text().contains(
            QStringLiteral("a\\u202Etxt.exe"));
    }));
    // Only the name shown escapes: what goes back to git is the file's own bytes.
    ASSERT_TRUE(
        test::waitFor([&] { return disguisedStoreSettled(store) && unstaged().size() == 2; }));
    // Two files are left, caf\xE8.txt and caf\xE9.txt, and only the exact byte tells them apart.
    const auto latin = std::ranges::find_if(unstaged(), [](const client::ChangeListItem& row) {
        return row.change->path ==
               std::vector<std::uint8_t>{'c', 'a', 'f', 0xE9, '.', 't', 'x', 't'};
    });
    ASSERT_NE(latin, unstaged().end());
    store.stageChangeItems({*latin});
    // With -z git prints each path unquoted and ends it with a NUL, in byte order, so "a" comes
    // before "c". The NULs are pushed one by one because appending a C string would stop at them.
    std::string both = "a" + override_mark + "txt.exe";
    both.push_back('\0');
    both += "caf\xE9.txt";
    both.push_back('\0');
    ASSERT_TRUE(test::waitFor([&] {
        // Git is asked only once the store has settled, so the test's own command does not run
        // beside the staging.
        return disguisedStoreSettled(store) &&
               test::git(root, {"diff", "--cached", "--name-only", "-z"}) == both;
    }));
    // The earlier checks on the status message look for the escaped name only; this one makes sure
    // that the raw mark does not appear as well.
    for (const QString& shown : {window->windowTitle(), window->tabBar()->tabText(0),
                                 content.statusArea()->messageLabel()->text(),
                                 content.statusArea()->branchLabel()->text()}) {
        EXPECT_FALSE(shown.contains(QChar(0x202E))) << shown.toStdString();
    }
    window->closeNow();
    // Deletion may need the event loop, so the test waits for the pointer to clear while the
    // temporary folder still exists.
    EXPECT_TRUE(test::waitFor([&] { return !window; }));
}

}  // namespace
}  // namespace corvane::windows
