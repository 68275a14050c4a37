/*
 * Launches small shell scripts as external tools through a real store and checks what the tab
 * tells and shows afterwards. writeTool makes the script, requestFor wraps it in a request, and
 * ToolStore opens a tab on a temporary repository. Each test assigns the request, confirms it and
 * waits for the tab to settle before reading results, since the confirm call returns with the
 * launch still under way. The script reports back through an argv file in its own folder, through
 * its exit code and through what it does to the repository.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/store_testing.h"
#include "support/lines.h"

namespace corvane::store {
namespace {

using testing::StoreFixture;
using text::LocalizedText;

namespace fs = std::filesystem;

// A stand-in tool that records the words it was started with, then runs `tail`.
fs::path writeTool(const test::TempDir& dir, const std::string& tail) {
    // The tail runs last, so its exit code is the exit code of the whole tool: "exit 3" makes a
    // failing launch. The argv file is written before that and so exists even when the tool fails.
    // Each word takes one line, which keeps words with spaces apart but would split a word holding
    // a newline.
    const fs::path script = dir / "tool.sh";
    test::write_file(script,
                     "#!/bin/sh\nfor word in \"$0\" \"$@\"; do printf '%s\\n' \"$word\"; "
                     "done > '" +
                         (dir / "argv").string() + "'\n" + tail + "\n");
    // The script is started directly as a program, so it needs the execute bit as well as its
    // first line naming the shell.
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// Builds a request with the placeholders still in place; the store fills them in. The order of the
// arguments matters to the scripts: the file is the third one, which a tail reads as "$3". The
// store must already be open, because the repository root comes from repositoryInfo(), which is
// dereferenced unchecked.
client::ExternalToolLaunchRequest requestFor(const RepositoryStore& store, const fs::path& tool,
                                             const std::string& path, const char* kind) {
    client::ExternalToolLaunchRequest request;
    request.id = QStringLiteral("launch");
    request.kind = QString::fromLatin1(kind);
    request.executable = tool.string();
    request.arguments = {"-n", "{line}", "{file}", "{repository}"};
    request.path.assign(path.begin(), path.end());
    request.displayPath = QString::fromStdString(path);
    request.repositoryPath = QString::fromStdString(store.repositoryInfo()->rootPath);
    return request;
}

// Opens a store on the repository and keeps it with the fixture that made it. A failed open is
// recorded without stopping the test, since a constructor cannot use the ASSERT macros.
struct ToolStore {
    explicit ToolStore(const test::TempRepo& repo) : store(fixture.makeStore()) {
        EXPECT_TRUE(testing::openAndSettle(*store, repo.path()));
    }
    bool settled() const { return testing::settled(*store); }
    // Must stay above store: members are built in this order, and makeStore() is called on the
    // fixture while store is being initialised. On destruction the store goes first.
    StoreFixture fixture;
    std::unique_ptr<RepositoryStore> store;
};

TEST(ExternalToolLaunch, TheToolGetsTheConfirmedWordsAndTheTabRefreshesAfterItExits) {
    test::TempRepo repo;
    repo.commit_file("dir/a file.txt", "a\n", "base");
    // The tool lives outside the repository, so the script and its argv file do not count among
    // the changes checked at the end.
    test::TempDir dir("corvane-tool");
    const fs::path tool = writeTool(dir, "printf 'edited\\n' >> \"$3\"");
    ToolStore tab(repo);
    RepositoryStore& store = *tab.store;
    // Starts on the history page so that the last check can show that the refresh leaves the user
    // on the page they had open.
    store.assignWorkspaceSection(WorkspaceSection::history);

    const client::ExternalToolLaunchRequest request =
        requestFor(store, tool, "dir/a file.txt", "diff");
    const std::vector<std::string> shown = RepositoryStore::externalToolCommandLine(request);
    const std::string root = store.repositoryInfo()->rootPath;
    // The request carries no line, so {line} becomes 1. The path with a space stays a single word,
    // and {file} is filled in as an absolute path below the root.
    EXPECT_EQ(shown,
              (std::vector<std::string>{tool.string(), "-n", "1", root + "/dir/a file.txt", root}));
    store.assignExternalToolLaunchRequest(request);
    // The history shown reloads after the tool, and its text follows the tool's.
    QStringList statuses;
    // Each status text is collected as it changes, because the final one may no longer be that of
    // the tool. The connection has to exist before the launch is confirmed.
    const QMetaObject::Connection recording =
        QObject::connect(&store, &RepositoryStore::changed, [&](StoreProperty property) {
            if (property == StoreProperty::statusMessage) {
                statuses.push_back(store.statusMessage());
            }
        });
    // Confirming takes the request out of the store and sets the launching text before the call
    // returns, so both are checked without waiting.
    store.confirmExternalToolLaunch();
    EXPECT_FALSE(store.externalToolLaunchRequest().has_value());
    EXPECT_EQ(store.statusMessage(),
              LocalizedText::statusLaunchingExternalTool(text::ExternalToolKind::diff));
    ASSERT_TRUE(test::waitFor([&] { return tab.settled(); }));
    QObject::disconnect(recording);

    // What the confirmation showed is what the program received.
    EXPECT_EQ(test::lines_of(test::read_file(dir / "argv")), shown);
    EXPECT_TRUE(
        statuses.contains(LocalizedText::statusLaunchedExternalTool(text::ExternalToolKind::diff)))
        << statuses.join(u'|').toStdString();
    // Stops the test here if the list has another size, as front() on an empty list is undefined.
    // The one entry is the line the tool appended, which shows that the tab read the working tree
    // again.
    ASSERT_EQ(store.changeItems().unstaged.size(), 1u);
    EXPECT_EQ(store.changeItems().unstaged.front().change->displayPath, "dir/a file.txt");
    EXPECT_EQ(store.workspaceSection(), WorkspaceSection::history);
}

// A tool that exits with 0 has not necessarily resolved anything. This one leaves the file
// untouched, so the conflict remains and the tab must turn to it.
TEST(ExternalToolLaunch, AMergeToolThatLeavesConflictsShowsTheConflicts) {
    test::TempRepo repo;
    repo.make_conflict("c.txt");
    test::TempDir dir("corvane-tool");
    ToolStore tab(repo);
    RepositoryStore& store = *tab.store;
    // A tab opened on a conflicted repository starts on the conflicts page, as the next test
    // asserts. Moving away first makes the final check prove that the launch brought the page
    // back.
    store.assignWorkspaceSection(WorkspaceSection::fileStatus);
    store.assignExternalToolLaunchRequest(
        requestFor(store, writeTool(dir, "exit 0"), "c.txt", "merge"));
    store.confirmExternalToolLaunch();
    ASSERT_TRUE(test::waitFor([&] { return tab.settled(); }));
    EXPECT_EQ(store.workspaceSection(), WorkspaceSection::conflicts);
    ASSERT_TRUE(store.operationState().has_value());
    EXPECT_EQ(store.operationState()->conflicts.size(), 1u);
}

TEST(ExternalToolLaunch, AToolThatEndsTheOperationLeavesTheConflictsPage) {
    test::TempRepo repo;
    repo.make_conflict("c.txt");
    test::TempDir dir("corvane-tool");
    ToolStore tab(repo);
    RepositoryStore& store = *tab.store;
    ASSERT_EQ(store.workspaceSection(), WorkspaceSection::conflicts);
    // The command names no repository, so it relies on the tool being started inside the one under
    // test. Aborting ends the merge and puts our side of the file back.
    store.assignExternalToolLaunchRequest(
        requestFor(store, writeTool(dir, "git merge --abort"), "c.txt", "merge"));
    store.confirmExternalToolLaunch();
    ASSERT_TRUE(test::waitFor([&] { return tab.settled(); }));
    // With the operation gone there is nothing left for the conflicts page to show, so the tab
    // falls back to the file status page.
    EXPECT_FALSE(store.operationState().has_value());
    EXPECT_EQ(store.workspaceSection(), WorkspaceSection::fileStatus);
    EXPECT_EQ(repo.read("c.txt"), "ours\n");
}

TEST(ExternalToolLaunch, AFailingToolIsReported) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    test::TempDir dir("corvane-tool");
    ToolStore tab(repo);
    RepositoryStore& store = *tab.store;
    store.assignExternalToolLaunchRequest(
        requestFor(store, writeTool(dir, "exit 3"), "a.txt", "editor"));
    store.confirmExternalToolLaunch();
    ASSERT_TRUE(test::waitFor([&] { return tab.settled(); }));
    // A non-zero exit gives both a status text and a presented error. The request is gone all the
    // same, so another try needs a new one.
    EXPECT_EQ(store.statusMessage(), LocalizedText::statusExternalToolFailed());
    EXPECT_TRUE(store.presentedError().has_value());
    EXPECT_FALSE(store.externalToolLaunchRequest().has_value());
}

// A diff or merge tool of git's own choice that fails says that git found none it could start
// and points to the settings; a merge tool that fails and leaves git's copies beside the file
// names the copies it left, not those that were there before.
TEST(ExternalToolLaunch, AFailedToolOfGitsChoiceSaysWhatGitFoundAndLeft) {
    // One launch and the error text expected from it. gitChooses marks the tool as picked by git,
    // not set by the user, and tail decides how the script fails.
    struct Row {
        const char* name;
        const char* kind;
        bool gitChooses;
        std::string tail;
        QString message;
    };
    // Of the five files made here three count as copies of a.txt. a_BACKUP_x.txt has no number
    // where the others have 42, and b_BACKUP_42.txt belongs to another file name, so neither may
    // appear in the message.
    const std::string copies =
        "cd \"$(dirname \"$3\")\" && touch a_BACKUP_42.txt a_BASE_42.txt a.txt.orig "
        "a_BACKUP_x.txt b_BACKUP_42.txt && exit 1";
    // The last two rows differ only in who chose the tool and expect the same text: copies left
    // behind are reported in both cases. The names are relative to the repository and sorted, with
    // a.txt.orig first because a dot sorts before an underscore.
    const std::vector<Row> rows = {
        {"no merge tool", "merge", true, "exit 1",
         LocalizedText::externalToolNoneInstalled(text::ExternalToolKind::merge)},
        {"no diff tool", "diff", true, "exit 128",
         LocalizedText::externalToolNoneInstalled(text::ExternalToolKind::diff)},
        {"copies of git's merge tool", "merge", true, copies,
         LocalizedText::externalToolBackupsLeft(
             {"dir/a.txt.orig", "dir/a_BACKUP_42.txt", "dir/a_BASE_42.txt"})},
        {"copies of the user's merge tool", "merge", false, copies,
         LocalizedText::externalToolBackupsLeft(
             {"dir/a.txt.orig", "dir/a_BACKUP_42.txt", "dir/a_BASE_42.txt"})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempRepo repo;
        repo.commit_file("dir/a.txt", "a\n", "base");
        // A copy of an earlier merge is no copy of this one.
        repo.write("dir/a_LOCAL_7.txt", "earlier\n");
        test::TempDir dir("corvane-tool");
        ToolStore tab(repo);
        RepositoryStore& store = *tab.store;
        client::ExternalToolLaunchRequest request =
            requestFor(store, writeTool(dir, row.tail), "dir/a.txt", row.kind);
        // The presence of gitsTool is what marks the launch as git's choice, even when the choice
        // holds no details.
        if (row.gitChooses) {
            request.gitsTool = bindings::ExternalToolChoice{};
        }
        store.assignExternalToolLaunchRequest(request);
        store.confirmExternalToolLaunch();
        // Waiting for argv as well keeps the wait from ending before the script has begun.
        ASSERT_TRUE(test::waitFor([&] { return tab.settled() && fs::exists(dir / "argv"); }));
        EXPECT_EQ(store.statusMessage(), LocalizedText::statusExternalToolFailed());
        // The title repeats the general status text, while the error body carries the specific
        // reason from the row.
        EXPECT_EQ(store.presentedErrorTitle(),
                  std::optional<QString>(LocalizedText::statusExternalToolFailed()));
        EXPECT_EQ(store.presentedError(), std::optional<QString>(row.message));
    }
}

}  // namespace
}  // namespace corvane::store
