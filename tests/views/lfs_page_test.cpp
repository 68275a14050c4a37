/*
 * Drives the Git LFS page in a real repository window, with real git and git-lfs working on
 * temporary repositories. A test prepares its repository on the command line, opens it through
 * LfsWindow, clicks a button of the page and waits for the store to settle, then compares the
 * page, the store and the object files on disk with what git-lfs itself reports. Reads and actions
 * run asynchronously, so a result may be checked only after a wait for it. The tests skip
 * themselves when git-lfs cannot be run.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app_support/app_testing.h"
#include "shell/main_window_content.h"
#include "shell/repository_menus.h"
#include "store/repository_store.h"
#include "support/http_git_server.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/kit/native_list_table_view.h"
#include "views/pages/lfs_view.h"
#include "views/status_views_testing.h"
#include "windows/repository_window.h"

// The Git LFS page on repositories with and without LFS, against a local LFS store: a bare
// repository reached through a file:// URL, which git-lfs serves itself.
namespace corvane::views {
namespace {

using test::TempRepo;
using testing::settled;
using text::LocalizedText;

// Asks git to run its lfs subcommand, which fails with a nonzero exit code when git finds no
// git-lfs, so the check covers the way the tests themselves call it.
bool lfsInstalled() {
    return test::run_process({"git", "lfs", "version"}).exit_code == 0;
}

// Strips newlines and spaces from the end only: "abc \n" becomes "abc". The test for an empty
// string comes first because back() on an empty string is undefined; a text of blanks alone ends
// up empty.
std::string lfsOutputLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// Owns a shown window on one repository and wraps the waits that its asynchronous work needs. Call
// open() before using page(), whose result is null until the page has been built.
struct LfsWindow {
    std::unique_ptr<windows::RepositoryWindow> window;

    explicit LfsWindow(const TempRepo& repo, client::GitClient::Options options = {}) {
        window = std::make_unique<windows::RepositoryWindow>(
            std::move(options), QString::fromStdString(repo.path().string()));
        window->resize(1100, 700);
        window->show();
    }
    // Closes the window while it still exists; the unique_ptr member deletes it only after this
    // body has run.
    ~LfsWindow() { window->closeNow(); }
    store::RepositoryStore& store() { return window->store(); }
    LfsView* page() { return window->findChild<LfsView*>(); }
    // Waits twice: first for the store to settle and the content to be built, so that choosing a
    // section has something to act on, then for the page to be visible with its status loaded.
    // Answers false when either wait times out.
    bool open() {
        if (!test::waitFor([&] { return settled(store()) && window->content().isBuilt(); })) {
            return false;
        }
        store().selectWorkspaceSection(store::WorkspaceSection::lfs);
        return test::waitFor([&] {
            // page() is tested first because it may still be null in early turns of the wait. A
            // status counts only once no load is running, since a running load could still replace
            // it.
            return page() && page()->isVisible() && store().lfsStatus().has_value() &&
                   !store().isLoadingLfsStatus();
        });
    }
    // Clicks and waits until the store is idle, the LFS status has been read again and the page
    // offers its refresh button. The last condition shows that the page itself has caught up with
    // the store. Answers false on a timeout, not on a failed action, so callers check
    // presentedError as well.
    bool run(QPushButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        return test::waitFor([&] {
            return settled(store()) && !store().isLoadingLfsStatus() &&
                   page()->refreshButton()->isEnabled();
        });
    }
};

// What the page's table shows, row by row: the status column and the path.
std::vector<std::pair<std::string, std::string>> tableRows(LfsView& page) {
    std::vector<std::pair<std::string, std::string>> rows;
    const QAbstractItemModel& model = *page.filesTable()->table()->model();
    for (int row = 0; row < model.rowCount(); ++row) {
        rows.emplace_back(model.index(row, 0).data().toString().toStdString(),
                          model.index(row, 1).data().toString().toStdString());
    }
    return rows;
}

// `git lfs status --porcelain`, read as its two status letters and its path.
std::vector<std::pair<std::string, std::string>> porcelainRows(const TempRepo& repo) {
    std::vector<std::pair<std::string, std::string>> rows;
    std::istringstream lines(repo.git({"lfs", "status", "--porcelain"}));
    std::string line;
    while (std::getline(lines, line)) {
        // A line holds two status letters, a space and the path from index 3: " M other.bin" gives
        // " M" and "other.bin". A line of three characters or fewer has no path and is dropped.
        if (line.size() > 3) {
            rows.emplace_back(line.substr(0, 2), line.substr(3));
        }
    }
    return rows;
}

// Git LFS spreads its objects over two levels of directories named after the start of the id:
// "abcd12..." lies at .git/lfs/objects/ab/cd/abcd12.... The id needs at least four characters to
// fill both levels, and the repository must not be bare, because the path goes through .git.
std::string objectPath(const TempRepo& repo, const std::string& oid) {
    return (repo.path() / ".git" / "lfs" / "objects" / oid.substr(0, 2) / oid.substr(2, 2) / oid)
        .string();
}

// A repository (and, in one row, a submodule and its nested submodule) whose own configuration
// names a clean filter and a post-index-change hook, with stale stat data everywhere: showing
// the Git LFS page by its shortcut starts none of them.
TEST(LfsPage, ShowingThePageRunsNoProgramOfTheRepository) {
    if (!lfsInstalled()) {
        GTEST_SKIP() << "git-lfs is not installed";
    }
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "nested submodules" : "no submodule");
        // A new directory in each round, so a marker left by the first round cannot be counted in
        // the second.
        test::TempDir markers;
        TempRepo inner;
        TempRepo library;
        TempRepo repo;
        std::vector<TempRepo*> origins{&repo};
        if (nested) {
            origins = {&inner, &library, &repo};
        }
        for (TempRepo* origin : origins) {
            // The attribute is committed and so reaches the clones, but it only names a filter.
            // The command behind that name lives in each checkout's own configuration and is added
            // further down.
            origin->write(".gitattributes", "*.dat filter=hostile\n");
            origin->write("a.dat", "a\n");
            origin->commit_all("Base");
        }
        std::vector<std::pair<std::filesystem::path, std::filesystem::path>> checkouts{
            {repo.path(), repo / ".git"}};
        if (nested) {
            // By default git refuses to clone submodules over the file protocol, so the permission
            // is given for this one command.
            library.git({"-c", "protocol.file.allow=always", "submodule", "add", "--quiet",
                         inner.path().string(), "inner"});
            library.commit_all("Add inner");
            repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "--quiet",
                      library.path().string(), "lib"});
            // Adding a submodule clones it but not the submodules inside it. The recursive update
            // is what creates lib/inner and its git directory.
            repo.git({"-c", "protocol.file.allow=always", "submodule", "update", "--quiet",
                      "--init", "--recursive"});
            repo.commit_all("Add submodule");
            // A submodule keeps its git directory under the parent's .git/modules, and a nested
            // one under that directory's own modules. The pairs are needed because the stale file
            // belongs to the checkout while the hook belongs to the git directory.
            checkouts.emplace_back(repo / "lib", repo / ".git/modules/lib");
            checkouts.emplace_back(repo / "lib/inner", repo / ".git/modules/lib/modules/inner");
        }
        // The filters and hooks are put in place only after the last add, commit and submodule
        // command of the setup, since those would run them and leave markers before the window
        // opens.
        for (const auto& [checkout, gitDir] : checkouts) {
            const std::string name = checkout.filename().string();
            // The filter leaves its marker and then passes its input through with cat, so a run
            // would not change the content and only the marker would tell of it. The checkout's
            // directory name keeps the markers apart, as in "lib-clean".
            test::git(checkout,
                      {"config", "filter.hostile.clean",
                       "sh -c 'touch " + (markers / (name + "-clean")).string() + "; cat' --"});
            const std::filesystem::path hook = gitDir / "hooks" / "post-index-change";
            test::write_file(hook, "#!/bin/sh\ntouch '" +
                                       (markers / (name + "-post-index-change")).string() + "'\n");
            // Git ignores a hook without execute permission, and the test would then pass without
            // proving anything about the hook.
            std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
            // A modification time that no longer matches the index makes an ordinary status read
            // the content again, which runs the clean filter. This is what gives the filter a
            // reason to start.
            std::filesystem::last_write_time(
                checkout / "a.dat",
                std::filesystem::last_write_time(checkout / "a.dat") + std::chrono::seconds(2));
        }

        LfsWindow tab(repo);
        ASSERT_TRUE(
            test::waitFor([&] { return settled(tab.store()) && tab.window->content().isBuilt(); }));
        // Opens the page by its shortcut instead of LfsWindow::open, which selects the section in
        // the store directly.
        QTest::keyClick(tab.window.get(), Qt::Key_8, Qt::ControlModifier);
        ASSERT_TRUE(test::waitFor([&] {
            return tab.page() && tab.page()->isVisible() && tab.store().lfsStatus().has_value() &&
                   !tab.store().isLoadingLfsStatus();
        }));
        EXPECT_EQ(tab.page()->state(), LfsView::State::status);
        // Collects the names of the markers rather than their number, so that a failure prints
        // which program ran and in which checkout.
        std::vector<std::string> ran;
        for (const auto& entry : std::filesystem::directory_iterator(markers.path())) {
            ran.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(ran, std::vector<std::string>{});
    }
}

TEST(LfsPage, WithoutLfsTheRepositoryShowsItsState) {
    if (!lfsInstalled()) {
        GTEST_SKIP() << "git-lfs is not installed";
    }
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    LfsWindow tab(repo);
    ASSERT_TRUE(tab.open());
    LfsView& page = *tab.page();
    EXPECT_EQ(page.state(), LfsView::State::status);
    // The filter may be set up in the user's or the machine's configuration, which this repository
    // inherits, so the expected summary is worked out from git's own answer. An unset key prints
    // nothing.
    const bool configured = !repo.git_result({"config", "--get", "filter.lfs.process"}).out.empty();
    EXPECT_EQ(page.summaryLabel()->text(),
              configured ? LocalizedText::lfsReady() : LocalizedText::lfsNotConfigured());
    // The version is compared with what the installed git-lfs prints, so the test holds for
    // whichever one is present.
    EXPECT_EQ(page.versionLabel()->text().toStdString(),
              lfsOutputLine(repo.git({"lfs", "version"})));
    EXPECT_TRUE(page.noFilesView()->isVisible());
    EXPECT_FALSE(page.filesTable()->isVisible());
    EXPECT_TRUE(page.fetchButton()->isEnabled()) << "configured or not, the actions are offered";
    test::saveScreenshot(*tab.window, "lfs_page_without_lfs");
}

TEST(LfsPage, RowsFetchPullAndPruneAgainstALocalStore) {
    if (!lfsInstalled()) {
        GTEST_SKIP() << "git-lfs is not installed";
    }
    TempRepo remote{TempRepo::Options{.bare = true}};
    const std::string remoteUrl = "file://" + remote.path().string();
    std::string content(4096, '\0');
    for (std::size_t index = 0; index < content.size(); ++index) {
        // Gives bytes from 0 to 250 in a scattered order, beginning 0, 138, 25, and repeating
        // after 251 bytes. Zero bytes and values outside plain text reveal a copy that was cut
        // short or treated as text.
        content[index] = static_cast<char>((index * 7919) % 251);
    }
    {
        // The seed lives only in this block, so once it has been pushed the remote is the one
        // place left to fetch the objects from.
        TempRepo seed;
        // Sets up the filter and the pre-push hook for this repository only. The filter turns the
        // added files into pointers, and the hook uploads their objects along with the push.
        seed.git({"lfs", "install", "--local"});
        // Must come before the files are added, because the pattern in .gitattributes decides
        // whether git stores a pointer or the content itself.
        seed.git({"lfs", "track", "*.bin"});
        seed.write("big.bin", content);
        seed.write("other.bin", "other object\n");
        seed.git({"add", "."});
        seed.git({"commit", "--quiet", "-m", "objects"});
        seed.git({"remote", "add", "origin", remoteUrl});
        seed.git({"push", "--quiet", "origin", "main"});
    }
    // Cloned before Git LFS is set up for it, the clone holds the pointers only.
    TempRepo repo = TempRepo::clone(remoteUrl);
    repo.git({"lfs", "install", "--local"});
    // With --long the line starts with the full object id, a SHA-256 written as 64 hexadecimal
    // digits, and the file name follows it.
    const std::string oid =
        lfsOutputLine(repo.git({"lfs", "ls-files", "--long", "--include", "big.bin"}))
            .substr(0, 64);
    ASSERT_EQ(oid.size(), 64u);
    // The object must be missing now, or finding it after the fetch would prove nothing.
    ASSERT_FALSE(std::filesystem::exists(objectPath(repo, oid)));
    // A pending change for the table: the other file edited in the working tree.
    repo.write("other.bin", "edited\n");

    LfsWindow tab(repo);
    ASSERT_TRUE(tab.open());
    LfsView& page = *tab.page();
    ASSERT_EQ(page.state(), LfsView::State::status);
    EXPECT_EQ(page.summaryLabel()->text(), LocalizedText::lfsReady());
    ASSERT_TRUE(page.filesTable()->isVisible());
    EXPECT_EQ(tableRows(page), porcelainRows(repo));
    // Two empty lists would be equal too, so this makes sure that the comparison above had a row
    // to compare.
    EXPECT_FALSE(tableRows(page).empty());
    test::saveScreenshot(*tab.window, "lfs_page");

    QTest::mouseClick(page.fetchButton(), Qt::LeftButton);
    // A small local fetch may be over before it can be observed, so the wait accepts either a
    // running action or a settled store.
    ASSERT_TRUE(test::waitFor([&] { return tab.store().isMutating() || settled(tab.store()); }));
    // Pull must not be offered while the fetch is running. If the fetch has already ended, the
    // second half is false and the check passes.
    EXPECT_FALSE(page.pullButton()->isEnabled() && tab.store().isMutating());
    test::saveScreenshot(*tab.window, "lfs_page_running");
    ASSERT_TRUE(test::waitFor([&] {
        return settled(tab.store()) && !tab.store().isLoadingLfsStatus() &&
               page.refreshButton()->isEnabled();
    }));
    EXPECT_FALSE(tab.store().presentedError().has_value())
        << tab.store().presentedError().value_or(QString()).toStdString();
    EXPECT_EQ(tab.store().statusMessage(), LocalizedText::statusLfsCompleted());
    // Fetch only fills the object store and leaves the working tree alone, so big.bin still holds
    // its pointer until the pull below.
    EXPECT_TRUE(std::filesystem::exists(objectPath(repo, oid))) << "fetched into the store";

    // Takes back the pending edit, so that the pull starts from a working tree without local
    // changes.
    repo.git({"checkout", "--", "other.bin"});
    ASSERT_TRUE(tab.run(page.pullButton()));
    EXPECT_FALSE(tab.store().presentedError().has_value());
    // Read in binary mode so that the bytes reach the comparison unconverted.
    std::ifstream pulled(repo.path() / "big.bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(pulled)),
                            std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, content) << "the pointer became the file";
    EXPECT_EQ(tableRows(page), porcelainRows(repo));

    // An object nothing refers to is what prune removes; the checked-out one stays.
    const std::string orphan(64, 'a');
    // Sixty-four times "a" has the shape of an object id, so the file lands in aa/aa, where
    // git-lfs looks for objects, while no pointer names it.
    std::filesystem::create_directories(
        std::filesystem::path(objectPath(repo, orphan)).parent_path());
    // The temporary stream is destroyed at the end of the statement, which writes and closes the
    // file before prune looks at it.
    std::ofstream(objectPath(repo, orphan)) << "unreferenced";
    ASSERT_TRUE(tab.run(page.pruneButton()));
    EXPECT_FALSE(tab.store().presentedError().has_value());
    EXPECT_EQ(tab.store().statusMessage(), LocalizedText::statusLfsCompleted());
    EXPECT_FALSE(std::filesystem::exists(objectPath(repo, orphan)));
    EXPECT_TRUE(std::filesystem::exists(objectPath(repo, oid)));

    // What Git LFS said of each action is kept in the command log, in its own words.
    tab.window->menus().action(shell::RepositoryMenus::Command::commandLog)->trigger();
    // Answers the output of the first logged command that contains "lfs " plus the action and has
    // succeeded, or nothing if there is none yet. Both output streams are joined, so the checks
    // need not know which of them git-lfs used for a message.
    const auto said = [&](const char* action) -> std::optional<std::string> {
        for (const bindings::GitCommandLogEntry& entry : tab.store().commandLogEntries()) {
            if (entry.displayCommand.find(std::string("lfs ") + action) != std::string::npos &&
                entry.outcome == bindings::GitCommandOutcome::succeeded) {
                return entry.stdout_ + entry.stderr_;
            }
        }
        return std::nullopt;
    };
    // Once the three entries are known to exist, the results of said can be dereferenced in the
    // checks that follow.
    ASSERT_TRUE(test::waitFor([&] { return said("fetch") && said("pull") && said("prune"); }));
    EXPECT_NE(said("fetch")->find("fetch: Fetching reference"), std::string::npos)
        << *said("fetch");
    EXPECT_NE(said("prune")->find("retained"), std::string::npos) << *said("prune");
}

// Nothing on the page can answer a credential question: a server that wants credentials fails
// the fetch at once with git's words, where it once waited for an answer that could not come.
TEST(LfsPage, AFetchThatNeedsCredentialsFailsAtOnce) {
    if (!lfsInstalled()) {
        GTEST_SKIP() << "git-lfs is not installed";
    }
    test::TempDir root("corvane-http-root");
    test::git(root.path(), {"init", "--quiet", "--bare", "repo.git"});
    // The server asks for a user name and a password, which the client is never given, so a
    // request for the object has to fail.
    test::HttpGitServer server(root.path(), "alice", "Lf5-unguessable-Pw");
    TempRepo repo;
    repo.git({"lfs", "install", "--local"});
    repo.git({"lfs", "track", "*.bin"});
    repo.write("big.bin", "only in the store\n");
    repo.git({"add", "."});
    repo.git({"commit", "--quiet", "-m", "object"});
    repo.git({"remote", "add", "origin", server.url() + "/repo.git"});
    // The object is known only by its pointer now: fetching it must ask the server. The working
    // file holds the pointer too, as after a checkout that skipped the download: with the content
    // there, any status read that finds the file's stat data changed runs the LFS clean filter,
    // which stores the object again, and the fetch then has nothing to ask for.
    std::filesystem::remove_all(repo.path() / ".git" / "lfs" / "objects");
    repo.write("big.bin", repo.git({"cat-file", "blob", "HEAD:big.bin"}));
    // Adding the file again records its new stat data in the index. The pointer equals the
    // committed blob, so nothing becomes staged, as the empty status below confirms.
    repo.git({"add", "big.bin"});
    ASSERT_EQ(repo.git({"status", "--porcelain"}), "");
    // The add and the status above could have brought the object back through the filter; this
    // makes sure they did not.
    ASSERT_FALSE(std::filesystem::exists(repo.path() / ".git" / "lfs" / "objects"));

    client::GitClient::Options options;
    // A helper is supplied so that a credential question could reach the window. Without one,
    // seeing no question would say little about how the page handles it.
    options.askPassHelperPath = std::string(CORVANE_ASKPASS_HELPER);
    LfsWindow tab(repo, std::move(options));
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    bool asked = false;
    // The window serves as the context object, so the connection ends with it.
    QObject::connect(&store, &store::RepositoryStore::changed, tab.window.get(),
                     [&](store::StoreProperty property) {
                         // The property can also change when a request is cleared, so a question
                         // counts only if a request is present at that moment.
                         if (property == store::StoreProperty::askPassPromptRequest &&
                             store.askPassPromptRequest()) {
                             asked = true;
                         }
                     });
    // The button takes a click only once the tab's first reads have ended.
    ASSERT_TRUE(test::waitFor([&] { return tab.page()->fetchButton()->isEnabled(); }));
    QTest::mouseClick(tab.page()->fetchButton(), Qt::LeftButton);
    // Waits for the error itself; an idle store would not tell a failed fetch from one that has
    // not begun.
    ASSERT_TRUE(test::waitFor([&] { return store.presentedError().has_value(); }));
    EXPECT_FALSE(asked) << "no question is left waiting";
    // The message is shown to the user, so the server's password must not appear in it.
    EXPECT_FALSE(store.presentedError()->contains(u"Lf5-unguessable-Pw"));
    // The error can be presented before the work around it has ended, and the button is expected
    // back only once the store has settled.
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_TRUE(tab.page()->fetchButton()->isEnabled());

    // A pull asks the same server for the same object, and fails the same way.
    store.dismissPresentedError();
    ASSERT_TRUE(test::waitFor([&] { return tab.page()->pullButton()->isEnabled(); }));
    QTest::mouseClick(tab.page()->pullButton(), Qt::LeftButton);
    // The fetch's error was dismissed before this pull. Left in place, it would satisfy this wait
    // at once, whatever the pull did.
    ASSERT_TRUE(test::waitFor([&] { return store.presentedError().has_value(); }));
    EXPECT_FALSE(asked);
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    // A failed pull must not leave an empty or half-written file behind, so the working file is
    // compared with the committed pointer.
    EXPECT_EQ(repo.read("big.bin"), repo.git({"cat-file", "blob", "HEAD:big.bin"}))
        << "the pointer stays as it was";
}

}  // namespace
}  // namespace corvane::views
