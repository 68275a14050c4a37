/*
 * Operates the submodules page, its row menus and its sheets on temporary repositories, and asks
 * git after the steps whether index, configuration and checkout are as expected. A fixture
 * publishes a library in a bare repository that a parent takes in as a submodule; several tests
 * then work in a fresh clone of that parent. Actions run asynchronously and the list is read again
 * afterwards, so the tests wait for an idle tab and a visible result, then fetch the row anew.
 * Further tests cover masked URLs, a name that is not UTF-8, broken entries and a details read
 * that fails.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "store/remote_url_mask.h"
#include "store/repository_path.h"
#include "support/http_git_server.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "text/text_format.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/native_list_table_view.h"
#include "views/page_window_testing.h"
#include "views/pages/submodule_details_store.h"
#include "views/pages/submodule_sheets.h"
#include "views/pages/submodule_view.h"
#include "windows/repository_tab_workspace.h"

// The submodules page and its sheets, used as a person would, each step checked with git.
namespace corvane::views {
namespace {

using bindings::SubmoduleState;
using test::TempRepo;
using testing::PageWindow;
using text::LocalizedText;

namespace fs = std::filesystem;

// Drops the newline that ends git's output, and trailing blanks, so that "main\n" compares equal
// to "main". Empty text stays empty.
std::string gitOutputLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// `git submodule status` as path and state, the way the page shows them.
std::map<std::string, SubmoduleState> gitStatus(const TempRepo& repo) {
    std::map<std::string, SubmoduleState> rows;
    const std::string text = repo.git({"submodule", "status"});
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        const char mark = line.front();
        // A line is a mark, the commit id, a blank and the path, then often a description in
        // brackets. The search starts at 1 because the mark of an up-to-date submodule is itself a
        // blank at 0.
        const std::size_t pathStart = line.find(' ', 1) + 1;
        // An uninitialized submodule has no description, so no further blank is found and substr
        // runs to the end of the line. A path that contains blanks would be cut short; the paths
        // used here have none.
        const std::size_t pathEnd = line.find(' ', pathStart);
        const std::string path = line.substr(pathStart, pathEnd - pathStart);
        // The marks are git's own: minus for not initialized, plus for a checkout that differs
        // from the index, U for merge conflicts. Whatever remains, normally a blank, counts as
        // current.
        rows[path] = mark == '-'   ? SubmoduleState::uninitialized
                     : mark == '+' ? SubmoduleState::modified
                     : mark == 'U' ? SubmoduleState::conflicted
                                   : SubmoduleState::current;
    }
    return rows;
}

// Keyed by path so that it compares with gitStatus whatever the order of the rows. Two rows with
// one path would fall together here, which is why some tests check the row count as well.
std::map<std::string, SubmoduleState> pageRows(const SubmoduleView& page) {
    std::map<std::string, SubmoduleState> rows;
    for (const SubmoduleRow* row : page.rows()) {
        rows[row->submodule().displayPath] = row->submodule().state;
    }
    return rows;
}

// The wanted text goes through the same conversion as the menu's own texts before it is compared.
// Null means that the menu does not offer the entry, which a test may expect.
QAction* menuItem(const SubmoduleRow& row, const QString& text) {
    for (QAction* action : row.actionsMenu()->actions()) {
        if (action->text() == LocalizedText::forAction(text)) {
            return action;
        }
    }
    return nullptr;
}

// A library published in a bare repository, and a parent repository.
struct SubmoduleRepos {
    // Declared first, so the directory that holds the bare repository is created before the other
    // members and removed after them.
    test::TempDir root{"corvane-submodule-root"};
    TempRepo library;
    TempRepo parent;
    fs::path bare;

    SubmoduleRepos() {
        library.commit_file("lib.txt", "lib\n", "library");
        bare = root.path() / "library.git";
        // The clone comes after the first commit, otherwise the bare repository would have nothing
        // to check out. The library gets its origin only afterwards, so that publish can push
        // there.
        test::git(root.path(),
                  {"clone", "--quiet", "--bare", library.path().string(), bare.string()});
        library.git({"remote", "add", "origin", bare.string()});
        parent.commit_file("a.txt", "a\n", "base");
    }
    std::string publish(const std::string& content) {
        const std::string oid = library.commit_file("lib.txt", content, "library " + content);
        // Moves the branch in the bare repository only. Clones and submodules keep their commit
        // until they fetch, and the returned id tells a test what they should reach.
        library.git({"push", "--quiet", "origin", "HEAD:main"});
        return oid;
    }
};

// Follows one submodule from a first add, through a refused second add and its details, to its
// removal. The commit in the middle is needed: until then the parent's HEAD has no entry for the
// submodule to show.
TEST(SubmodulePages, AddShowDetailsAndRemoveMatchGit) {
    SubmoduleRepos repos;
    PageWindow tab(repos.parent.path());
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    SubmoduleView* page = tab.show<SubmoduleView>(store::WorkspaceSection::submodules);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return page->state() == SubmoduleView::State::empty; }));
    EXPECT_TRUE(page->addButton()->isEnabled());

    // A blank URL or path keeps the add disabled; blanks around the URL go.
    PageWindow::click(page->addButton());
    SubmoduleAddView* add = tab.shown<SubmoduleAddView>();
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(add->confirmButton()->isEnabled());
    PageWindow::type(add->urlField(), QStringLiteral("  \t"));
    PageWindow::type(add->pathField(), QStringLiteral("lib"));
    // The path is filled in by now, so the URL made of blanks alone is what keeps the button
    // disabled.
    EXPECT_FALSE(add->confirmButton()->isEnabled());
    PageWindow::type(
        add->urlField(),
        QStringLiteral(" ") + QString::fromStdString(repos.bare.string()) + QStringLiteral(" "));
    EXPECT_TRUE(add->confirmButton()->isEnabled());
    PageWindow::type(add->branchField(), QStringLiteral(" main "));
    test::saveScreenshot(*tab.window, "submodule_add_sheet");
    PageWindow::click(add->confirmButton());
    // A local add can finish between two polls. Accepting a sheet that is already gone keeps a
    // fast run from waiting for a busy state that has passed.
    ASSERT_TRUE(test::waitFor([&] { return store.isMutating() || !tab.host().showsSheet(); }));
    EXPECT_TRUE(testing::sheetFitted(tab.host()));
    test::saveScreenshot(*tab.window, "submodule_add_running");
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && page->rows().size() == 1; }));
    EXPECT_EQ(pageRows(*page), gitStatus(repos.parent));
    // The URL and the tracking branch as git recorded them, the URL as the row shows it.
    EXPECT_EQ(gitOutputLine(repos.parent.git({"config", "-f", ".gitmodules", "submodule.lib.url"})),
              repos.bare.string());
    EXPECT_EQ(
        gitOutputLine(repos.parent.git({"config", "-f", ".gitmodules", "submodule.lib.branch"})),
        "main");
    // The label may shorten what it paints, so the full text is compared.
    EXPECT_EQ(static_cast<MiddleElidedLabel*>(page->rows().front()->urlLabel())->fullText(),
              QString::fromStdString(repos.bare.string()));
    EXPECT_EQ(page->rows().front()->submodule().branch, std::optional<std::string>("main"));
    test::saveScreenshot(*tab.window, "submodule_page_list");

    // A path that is taken: the sheet stays with git's words in red and the fields kept.
    PageWindow::click(page->addButton());
    add = tab.shown<SubmoduleAddView>();
    ASSERT_NE(add, nullptr);
    PageWindow::type(add->urlField(), QString::fromStdString(repos.bare.string()));
    PageWindow::type(add->pathField(), QStringLiteral("lib"));
    PageWindow::click(add->confirmButton());
    // The sheet is still open after a failure, so the same pointer serves to read the error and
    // the fields.
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && add->errorLabel()->isVisible(); }));
    EXPECT_FALSE(add->errorLabel()->text().isEmpty());
    EXPECT_EQ(add->pathField()->text(), QStringLiteral("lib"));
    EXPECT_TRUE(store.isSubmoduleAddPresented());
    test::saveScreenshot(*tab.window, "submodule_add_failed");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(tab.gone());
    repos.parent.git({"commit", "--quiet", "-m", "add lib"});

    // The details name what the parent records, as git does.
    PageWindow::click(page->rows().front()->detailsButton());
    SubmoduleDetailsView* details = tab.shown<SubmoduleDetailsView>();
    ASSERT_NE(details, nullptr);
    // The sheet opens before its details have been read; both the details store and its result are
    // awaited before an id is looked at.
    ASSERT_TRUE(test::waitFor(
        [&] { return details->detailsStore() && details->detailsStore()->details().has_value(); }));
    const std::string recorded = gitOutputLine(repos.parent.git({"rev-parse", "HEAD:lib"}));
    // The three labels are, in order, the commit in the parent's HEAD, the one in its index and
    // the one checked out in the submodule. After the commit above nothing has moved, so all three
    // are the same.
    EXPECT_EQ(details->idLabel(0)->text().toStdString(), recorded);
    EXPECT_EQ(details->idLabel(1)->text().toStdString(),
              gitOutputLine(repos.parent.git({"rev-parse", ":lib"})));
    EXPECT_EQ(details->idLabel(2)->text().toStdString(),
              gitOutputLine(test::git(repos.parent / "lib", {"rev-parse", "HEAD"})));
    EXPECT_TRUE(details->removeButton()->isEnabled());
    test::saveScreenshot(*tab.window, "submodule_details_sheet");

    // Removal asks first; its confirmation closes before the store removes what was shown.
    PageWindow::click(details->removeButton());
    ASSERT_NE(details->removal(), nullptr);
    test::saveScreenshot(*tab.window, "submodule_remove_confirmation");
    PageWindow::click(details->cancelRemoveButton());
    // The question closes while the details sheet stays open, so Remove can be clicked again right
    // after. The file on disk shows that cancelling removed nothing.
    ASSERT_TRUE(test::waitFor([&] { return details->removal() == nullptr; }));
    EXPECT_TRUE(fs::exists(repos.parent / "lib/lib.txt"));
    PageWindow::click(details->removeButton());
    ASSERT_NE(details->confirmRemoveButton(), nullptr);
    PageWindow::click(details->confirmRemoveButton());
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && page->rows().empty(); }));
    EXPECT_EQ(repos.parent.git({"submodule", "status"}), "");
    EXPECT_FALSE(fs::exists(repos.parent / "lib/lib.txt"));
    EXPECT_TRUE(test::waitFor([&] { return page->state() == SubmoduleView::State::empty; }));
}

// Cloning a parent does not check out its submodules, so the row starts as uninitialized. From
// there the test goes step by step through initialize, update and update to the remote branch.
TEST(SubmodulePages, AFreshCloneIsInitializedUpdatedAndMovedToItsRemote) {
    SubmoduleRepos repos;
    // Git by default refuses the file transport when a submodule command clones, and the library
    // lives on disk. The option allows it for this one command.
    repos.parent.git({"-c", "protocol.file.allow=always", "submodule", "--quiet", "add",
                      repos.bare.string(), "lib"});
    repos.parent.git({"commit", "--quiet", "-m", "add lib"});
    TempRepo clone = TempRepo::clone(repos.parent.path().string());
    PageWindow tab(clone.path());
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    SubmoduleView* page = tab.show<SubmoduleView>(store::WorkspaceSection::submodules);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return !page->rows().empty() && tab.idle(); }));
    EXPECT_EQ(pageRows(*page), gitStatus(clone));
    SubmoduleRow* row = page->rows().front();
    EXPECT_EQ(row->submodule().state, SubmoduleState::uninitialized);
    ASSERT_NE(menuItem(*row, LocalizedText::submoduleInitialize()), nullptr);
    // There is no checkout yet, so there is no repository to open.
    EXPECT_FALSE(menuItem(*row, LocalizedText::actionOpenRepository())->isEnabled());

    menuItem(*row, LocalizedText::submoduleInitialize())->trigger();
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && !store.isLoadingSubmodules(); }));
    // Initializing copies the URL from .gitmodules into the clone's own configuration, which is
    // what this reads. Files arrive only with the update.
    EXPECT_EQ(gitOutputLine(clone.git({"config", "submodule.lib.url"})), repos.bare.string());

    // The list has been loaded again, and the earlier row may have been replaced; its pointer must
    // not be used further.
    row = page->rows().front();
    menuItem(*row, LocalizedText::submoduleUpdate())->trigger();
    ASSERT_TRUE(test::waitFor([&] {
        return tab.idle() && !page->rows().empty() &&
               page->rows().front()->submodule().state == SubmoduleState::current;
    }));
    EXPECT_FALSE(store.presentedError());
    EXPECT_EQ(pageRows(*page), gitStatus(clone));
    EXPECT_EQ(clone.read("lib/lib.txt"), "lib\n");
    row = page->rows().front();
    EXPECT_EQ(menuItem(*row, LocalizedText::submoduleInitialize()), nullptr);

    // The library moves on; the update to the remote branch asks first, and the store gets the
    // submodule the question was about.
    const std::string newer = repos.publish("lib 2\n");
    menuItem(*row, LocalizedText::submoduleUpdateRemote())->trigger();
    auto* question = tab.shown<ConfirmationDialog>();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(page->remoteUpdateTarget().has_value());
    test::saveScreenshot(*tab.window, "submodule_update_remote_confirmation");
    // The menu text carries an ellipsis because a question follows; the button that answers it has
    // the same words without one.
    PageWindow::click(testing::buttonTitled(
        *question, text::withoutEllipsis(LocalizedText::submoduleUpdateRemote())));
    EXPECT_FALSE(page->remoteUpdateTarget().has_value());
    // As with the add, the update may be over before the first poll, so the finished checkout is
    // accepted in place of the busy state.
    ASSERT_TRUE(test::waitFor([&] {
        return store.isMutating() ||
               gitOutputLine(test::git(clone / "lib", {"rev-parse", "HEAD"})) == newer;
    }));
    test::saveScreenshot(*tab.window, "submodule_update_running");
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && !store.isLoadingSubmodules(); }));
    EXPECT_FALSE(store.presentedError());
    EXPECT_EQ(gitOutputLine(test::git(clone / "lib", {"rev-parse", "HEAD"})), newer);
    // The checkout is now ahead of what the parent's index records. Git marks this with a plus, so
    // both sides should say modified.
    EXPECT_EQ(pageRows(*page), gitStatus(clone));

    // The details list the commit the checkout is ahead of the index by.
    PageWindow::click(page->rows().front()->detailsButton());
    SubmoduleDetailsView* details = tab.shown<SubmoduleDetailsView>();
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(test::waitFor(
        [&] { return details->detailsStore() && details->detailsStore()->details().has_value(); }));
    EXPECT_EQ(details->idLabel(2)->text().toStdString(), newer);
    // The range runs from the commit in the index to the one checked out. One commit was published
    // in between, so the list holds just that.
    ASSERT_EQ(details->detailsStore()->details()->commits.size(), 1u);
    EXPECT_EQ(details->detailsStore()->details()->commits.front().oid, newer);
    EXPECT_EQ(details->commits()->table()->model()->rowCount(), 1);
    test::saveScreenshot(*tab.window, "submodule_details_commits");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(tab.gone());
    // Closing the sheet also has to clear the request in the store, not merely hide the view.
    EXPECT_FALSE(store.submoduleDetailsRequest());
}

// Serves the library over HTTP behind a login. The first half is about what the row shows of a URL
// with user information, the second about an update for which git would have to ask.
TEST(SubmodulePages, UrlsShowMaskedAndAnUpdateThatWantsCredentialsFailsAtOnce) {
    SubmoduleRepos repos;
    test::HttpGitServer server(repos.root.path(), "user", "secret");
    repos.parent.git({"-c", "protocol.file.allow=always", "submodule", "--quiet", "add",
                      repos.bare.string(), "lib"});
    // The seven characters cut off are the scheme, so that user name and password can be put
    // between it and the host.
    repos.parent.git({"config", "-f", ".gitmodules", "submodule.lib.url",
                      "http://alice:hunter2@" + server.url().substr(7) + "/library.git"});
    // The add had already staged the submodule, so this commit holds both the entry and its
    // rewritten URL, and the clone receives them together.
    repos.parent.git({"commit", "--quiet", "-am", "add lib"});
    TempRepo clone = TempRepo::clone(repos.parent.path().string());
    PageWindow tab(clone.path());
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    SubmoduleView* page = tab.show<SubmoduleView>(store::WorkspaceSection::submodules);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return !page->rows().empty() && tab.idle(); }));
    const QString shown =
        static_cast<MiddleElidedLabel*>(page->rows().front()->urlLabel())->fullText();
    EXPECT_FALSE(shown.contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(shown.contains(QStringLiteral("alice")));
    EXPECT_EQ(shown, store::maskedRemoteUrl(QString::fromStdString(
                         "http://alice:hunter2@" + server.url().substr(7) + "/library.git")));

    // Without user information git asks for a user name; nobody can answer from here, so the
    // update fails with git's own words instead of waiting.
    clone.git({"config", "-f", ".gitmodules", "submodule.lib.url", server.url() + "/library.git"});
    store.loadSubmodules();
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && !store.isLoadingSubmodules(); }));
    menuItem(*page->rows().front(), LocalizedText::submoduleUpdate())->trigger();
    // A wait that times out here would mean that git sits at a prompt. The next check makes sure
    // that no question reached the user either.
    ASSERT_TRUE(test::waitFor([&] { return store.presentedError().has_value() && tab.idle(); }));
    EXPECT_FALSE(store.askPassPromptRequest().has_value());
    // The first letter is left out so that either case matches, and the status code is accepted
    // because the wording of the error can differ.
    EXPECT_TRUE(store.presentedError()->contains(QStringLiteral("uthentication")) ||
                store.presentedError()->contains(QStringLiteral("401")))
        << store.presentedError()->toStdString();
    EXPECT_FALSE(fs::exists(clone / "lib/lib.txt"));
}

// A submodule whose name holds a byte that is not UTF-8 is listed beside a plain one with its
// URL and branch, shown by its visible text, and every action of its row reaches git under the
// name's own bytes: each step leaves the repository as plain git leaves a twin of it.
TEST(SubmodulePages, ASubmoduleNamedWithAByteThatIsNotUtf8IsListedAndActedOn) {
    SubmoduleRepos repos;
    // The byte FF cannot occur in UTF-8, so a name converted to text and back would not come out
    // the same. Any step that hands git the converted name would miss this submodule's
    // configuration.
    const std::string odd = "sub\xFF";
    for (const auto& [name, path] : {std::pair{odd, std::string("lib")},
                                     std::pair{std::string("plain"), std::string("plain")}}) {
        // Name and path are set apart on purpose: the row can be found by its plain path "lib",
        // while git's configuration sections go by the odd name.
        repos.parent.git({"-c", "protocol.file.allow=always", "submodule", "--quiet", "add",
                          "--branch", "main", "--name", name, repos.bare.string(), path});
    }
    repos.parent.git({"commit", "--quiet", "-m", "add two submodules"});
    TempRepo clone = TempRepo::clone(repos.parent.path().string());
    TempRepo twin = TempRepo::clone(repos.parent.path().string());
    // Runs the page's step with git in the twin, with the file transport allowed because the
    // library is on disk.
    const auto plainGit = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> all{"-c", "protocol.file.allow=always"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        twin.git(all);
    };
    // What git keeps of the submodule: its configuration under the name's bytes, its checkout's
    // commit and remote, and the parent's status.
    const auto kept = [&](const TempRepo& repo) {
        // Takes the output alone, since some queries rightly find nothing: before initializing,
        // for example, git config prints nothing and exits with an error. Such a part is then
        // empty on both sides.
        const auto value = [&](const fs::path& where, const std::vector<std::string>& arguments) {
            return test::git_result(where, arguments).out;
        };
        // The pattern stops before the odd byte. It still singles out this submodule, because the
        // section of the other one starts with "plain".
        return value(repo.path(), {"config", "--get-regexp", "^submodule\\.sub"}) + "|" +
               value(repo.path(),
                     {"config", "-f", ".gitmodules", "--get-regexp", "^submodule\\."}) +
               "|" + value(repo / "lib", {"rev-parse", "HEAD"}) + "|" +
               value(repo / "lib", {"config", "--get", "remote.origin.url"}) + "|" +
               value(repo.path(), {"status", "--porcelain"});
    };
    PageWindow tab(clone.path());
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    SubmoduleView* page = tab.show<SubmoduleView>(store::WorkspaceSection::submodules);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return page->rows().size() == 2 && tab.idle(); }));
    // Looks the row up afresh at each use, because a reload may replace the rows. It can be null
    // while the list is being rebuilt, so the waits test it before reading a state.
    const auto oddRow = [&]() -> SubmoduleRow* {
        for (SubmoduleRow* row : page->rows()) {
            if (row->submodule().displayPath == "lib") {
                return row;
            }
        }
        return nullptr;
    };
    ASSERT_NE(oddRow(), nullptr);
    // The name is kept as bytes: s, u, b and FF, four in all. The label instead spells the last
    // one out as a backslash, an x and two digits.
    EXPECT_EQ(oddRow()->submodule().name, std::vector<std::uint8_t>(odd.begin(), odd.end()));
    EXPECT_EQ(oddRow()->nameLabel()->text(), QStringLiteral("sub\\xFF"));
    EXPECT_EQ(static_cast<MiddleElidedLabel*>(oddRow()->urlLabel())->fullText(),
              QString::fromStdString(repos.bare.string()));
    EXPECT_EQ(oddRow()->submodule().branch, std::optional<std::string>("main"));
    EXPECT_EQ(pageRows(*page), gitStatus(clone));
    test::saveScreenshot(*tab.window, "submodule_page_name_not_utf8");

    // Initialize, then update: git records and checks out the submodule under its own name.
    menuItem(*oddRow(), LocalizedText::submoduleInitialize())->trigger();
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && !store.isLoadingSubmodules(); }));
    EXPECT_FALSE(store.presentedError());
    plainGit({"submodule", "--quiet", "init", "--", "lib"});
    EXPECT_EQ(kept(clone), kept(twin));
    // Asks for the full key with the odd byte in it, which proves that the section was written
    // under the exact name.
    EXPECT_FALSE(clone.git({"config", "--get", "submodule." + odd + ".url"}).empty());

    menuItem(*oddRow(), LocalizedText::submoduleUpdate())->trigger();
    ASSERT_TRUE(test::waitFor([&] {
        return tab.idle() && !store.isLoadingSubmodules() && oddRow() &&
               oddRow()->submodule().state == SubmoduleState::current;
    }));
    EXPECT_FALSE(store.presentedError());
    plainGit({"submodule", "--quiet", "update", "--init", "--", "lib"});
    EXPECT_EQ(kept(clone), kept(twin));
    EXPECT_EQ(clone.read("lib/lib.txt"), "lib\n");

    // The declared URL changes; the refreshed row syncs it into the configuration.
    const std::string moved = "file://" + repos.bare.string();
    for (TempRepo* repo : {&clone, &twin}) {
        repo->git({"config", "-f", ".gitmodules", "submodule." + odd + ".url", moved});
        repo->git({"commit", "--quiet", "-am", "move lib"});
    }
    PageWindow::click(page->refreshButton());
    ASSERT_TRUE(test::waitFor([&] {
        // The sync must not start before the row carries the new URL, since the action works on
        // what the row holds.
        return tab.idle() && !store.isLoadingSubmodules() && oddRow() &&
               oddRow()->submodule().url == moved;
    }));
    menuItem(*oddRow(), LocalizedText::submoduleSync())->trigger();
    // Syncing also rewrites the remote inside the submodule's own checkout, so the wait looks
    // there. The newline is the one git prints after the value.
    ASSERT_TRUE(test::waitFor([&] {
        return tab.idle() && !store.isLoadingSubmodules() &&
               test::git_result(clone / "lib", {"config", "--get", "remote.origin.url"}).out ==
                   moved + "\n";
    }));
    EXPECT_FALSE(store.presentedError());
    plainGit({"submodule", "--quiet", "sync", "--", "lib"});
    EXPECT_EQ(kept(clone), kept(twin));

    // The library moves on; the update to the remote branch follows the branch declared under
    // the name's bytes.
    const std::string newer = repos.publish("lib 2\n");
    // This needs the branch declared in .gitmodules, which git looks up by the submodule's name.
    menuItem(*oddRow(), LocalizedText::submoduleUpdateRemote())->trigger();
    auto* question = tab.shown<ConfirmationDialog>();
    ASSERT_NE(question, nullptr);
    PageWindow::click(testing::buttonTitled(
        *question, text::withoutEllipsis(LocalizedText::submoduleUpdateRemote())));
    ASSERT_TRUE(test::waitFor([&] {
        return tab.idle() && !store.isLoadingSubmodules() &&
               gitOutputLine(test::git(clone / "lib", {"rev-parse", "HEAD"})) == newer;
    }));
    EXPECT_FALSE(store.presentedError());
    plainGit({"submodule", "--quiet", "update", "--init", "--remote", "--", "lib"});
    EXPECT_EQ(kept(clone), kept(twin));
    for (TempRepo* repo : {&clone, &twin}) {
        // The -a option also stages the moved submodule, so HEAD, index and checkout agree again
        // in both repositories before the removal.
        repo->git({"commit", "--quiet", "-am", "lib 2"});
    }

    // Opened as a repository of its own, in a tab beside this one.
    PageWindow::click(page->refreshButton());
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && !store.isLoadingSubmodules(); }));
    ASSERT_TRUE(menuItem(*oddRow(), LocalizedText::actionOpenRepository())->isEnabled());
    menuItem(*oddRow(), LocalizedText::actionOpenRepository())->trigger();
    const windows::RepositoryTabWorkspace& tabs = tab.window->workspace();
    ASSERT_TRUE(test::waitFor([&] { return tabs.tabs().size() == 2; }));
    // The expected path goes through the store's own resolution, so a different spelling of the
    // temporary directory does not make the two unequal.
    EXPECT_EQ(
        tabs.tabs().back()->requestedPath(),
        store::RepositoryPath::resolve(QString::fromStdString((clone.path() / "lib").string())));
    // That tab closed, the first shows again: a submodule shown in a tab is never removed.
    QWidget* close = tab.window->tabBar()->tabButton(1, QTabBar::RightSide);
    ASSERT_NE(close, nullptr);
    PageWindow::click(close);
    ASSERT_TRUE(
        test::waitFor([&] { return tabs.tabs().size() == 1 && page->isVisible() && tab.idle(); }));

    // Removal from the details sheet.
    PageWindow::click(oddRow()->detailsButton());
    SubmoduleDetailsView* details = tab.shown<SubmoduleDetailsView>();
    ASSERT_NE(details, nullptr);
    // The details alone are not enough here: Remove has to be enabled as well before the click can
    // have an effect.
    ASSERT_TRUE(test::waitFor([&] {
        return details->detailsStore() && details->detailsStore()->details().has_value() &&
               details->removeButton()->isEnabled();
    }));
    PageWindow::click(details->removeButton());
    ASSERT_NE(details->confirmRemoveButton(), nullptr);
    PageWindow::click(details->confirmRemoveButton());
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && page->rows().size() == 1; }));
    EXPECT_FALSE(store.presentedError());
    // git rm takes away the checkout, the index entry and the section in .gitmodules, but leaves
    // the section in the repository's configuration. The comparison therefore covers .gitmodules
    // and the status only.
    twin.git({"rm", "--quiet", "--", "lib"});
    EXPECT_EQ(test::git_result(clone.path(), {"config", "-f", ".gitmodules", "--list"}).out,
              test::git_result(twin.path(), {"config", "-f", ".gitmodules", "--list"}).out);
    EXPECT_EQ(clone.git({"status", "--porcelain"}), twin.git({"status", "--porcelain"}));
    EXPECT_EQ(page->rows().front()->submodule().displayPath, "plain");
}

// A ".gitmodules" entry without a submodule commit at its path, and one whose path leaves the
// working tree, are listed as unavailable with git's reason, beside the good submodule, which
// keeps its state and its actions.
TEST(SubmodulePages, BadEntriesAreMarkedAndTheGoodOnesListed) {
    SubmoduleRepos repos;
    repos.parent.git({"-c", "protocol.file.allow=always", "submodule", "--quiet", "add",
                      repos.bare.string(), "lib"});
    // The entries are written straight into .gitmodules, because git submodule add would not
    // create them. "ghost" has no commit in the index, and "../x" points out of the working tree.
    for (const auto& [name, path] : {std::pair{"ghost", "ghost"}, std::pair{"outside", "../x"}}) {
        repos.parent.git(
            {"config", "-f", ".gitmodules", std::string("submodule.") + name + ".path", path});
        repos.parent.git({"config", "-f", ".gitmodules", std::string("submodule.") + name + ".url",
                          repos.bare.string()});
    }
    repos.parent.git({"add", ".gitmodules"});
    repos.parent.git({"commit", "--quiet", "-m", "add lib and two bad entries"});
    PageWindow tab(repos.parent.path());
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    SubmoduleView* page = tab.show<SubmoduleView>(store::WorkspaceSection::submodules);
    ASSERT_NE(page, nullptr);
    // All three entries have to be there, bad ones included; an entry left out would keep this
    // wait from succeeding.
    ASSERT_TRUE(test::waitFor([&] { return page->rows().size() == 3 && tab.idle(); }));
    EXPECT_EQ(page->state(), SubmoduleView::State::list);
    // A bad entry is a matter of its row and must not turn into an error of the whole list.
    EXPECT_FALSE(store.submodulesError());
    // Git's status goes through the submodules in the index and so knows only "lib". The states of
    // the two others are therefore spelled out.
    EXPECT_EQ(pageRows(*page),
              (std::map<std::string, SubmoduleState>{{"lib", gitStatus(repos.parent).at("lib")},
                                                     {"ghost", SubmoduleState::unavailable},
                                                     {"../x", SubmoduleState::unavailable}}));
    for (const SubmoduleRow* row : page->rows()) {
        SCOPED_TRACE(row->submodule().displayPath);
        // The one flag decides everything about a row: an unavailable one has a reason in its
        // tooltip and both buttons disabled, a good one has no tooltip and both enabled.
        const bool bad = row->submodule().state == SubmoduleState::unavailable;
        EXPECT_EQ(row->stateLabel()->text(), bad ? LocalizedText::submoduleStateUnavailable()
                                                 : LocalizedText::submoduleStateCurrent());
        EXPECT_EQ(row->stateLabel()->toolTip().isEmpty(), !bad);
        EXPECT_EQ(row->detailsButton()->isEnabled(), !bad);
        EXPECT_EQ(row->actionsButton()->isEnabled(), !bad);
    }
    const auto ghost = std::ranges::find_if(page->rows(), [](const SubmoduleRow* row) {
        return row->submodule().displayPath == "ghost";
    });
    ASSERT_NE(ghost, page->rows().end());
    // The reason has to name the entry it is about, so a general message would not pass.
    EXPECT_TRUE((*ghost)->stateLabel()->toolTip().contains(QStringLiteral("ghost")))
        << (*ghost)->stateLabel()->toolTip().toStdString();
}

// A details read that fails shows the message meant for the user, never the command line and
// exit status that come with git's error.
TEST(SubmodulePages, AFailedDetailsReadShowsTheUserFacingMessage) {
    SubmoduleRepos repos;
    repos.parent.git({"-c", "protocol.file.allow=always", "submodule", "--quiet", "add",
                      repos.bare.string(), "lib"});
    repos.parent.git({"commit", "--quiet", "-m", "add lib"});
    PageWindow tab(repos.parent.path());
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    SubmoduleView* page = tab.show<SubmoduleView>(store::WorkspaceSection::submodules);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return !page->rows().empty() && tab.idle(); }));
    // A reader that always fails, with a different text in each field of the error, so the label
    // shows which one was used. It captures nothing, so the coroutine does not depend on the
    // lambda object staying alive.
    const SubmoduleDetailsReader failing =
        [](bindings::SubmoduleInfo, bindings::SubmoduleComparisonScope, std::uint32_t,
           client::CancellationToken) -> QCoro::Task<bindings::SubmoduleDetails> {
        throw bindings::GitError{.code = bindings::GitErrorCode::commandFailed,
                                 .message = "fatal: bad object in lib",
                                 .command = "git -C /secret/place ls-tree -z HEAD -- lib",
                                 .exitCode = 128};
        // Never reached, but it makes the lambda a coroutine. Without it the error would be thrown
        // out of the call itself instead of arriving through the awaited task.
        co_return bindings::SubmoduleDetails{};
    };
    const bindings::SubmoduleInfo submodule = page->rows().front()->submodule();
    // The request is put into the store directly instead of through the row's button, which is how
    // the sheet comes to use the failing reader.
    store.assignSubmoduleDetailsRequest(store::SubmoduleDetailsRequest{
        QStringLiteral("failing-read"), submodule, store.repositoryInfo()->rootPath,
        std::make_shared<SubmoduleDetailsStore>(submodule, failing)});
    SubmoduleDetailsView* details = tab.shown<SubmoduleDetailsView>();
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return details->errorLabel()->isVisible(); }));
    EXPECT_EQ(details->errorLabel()->text(), QStringLiteral("fatal: bad object in lib"));
    // With no details read there is nothing confirmed to remove, so Remove stays disabled while
    // Close still works and clears the request.
    EXPECT_FALSE(details->removeButton()->isEnabled());
    test::saveScreenshot(*tab.window, "submodule_details_failed");
    PageWindow::click(details->closeButton());
    ASSERT_TRUE(tab.gone());
    EXPECT_FALSE(store.submoduleDetailsRequest());
}

}  // namespace
}  // namespace corvane::views
