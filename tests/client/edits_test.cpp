#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "app_support/held_git.h"
#include "client_fixture.h"

namespace corvane::client {
namespace {

using namespace testing;

std::string lines(int from, int to, const std::string& mark = "") {
    std::string text;
    for (int i = from; i <= to; ++i) {
        text += "line " + std::to_string(i) + mark + "\n";
    }
    return text;
}

// A file with two changed regions far apart (two hunks), an untracked file and a second
// tracked file with a change.
struct EditScene {
    test::TempRepo repo;
    std::unique_ptr<GitClient> client;
    bindings::StatusSnapshot snapshot;

    EditScene() {
        repo.commit_file("two.txt", lines(1, 30), "base");
        repo.commit_file("other.txt", "other\n", "other");
        repo.write("two.txt", "first changed\n" + lines(2, 29) + "last changed\n");
        repo.write("other.txt", "other changed\n");
        repo.write("new.txt", "new\n");
        client = openClient(repo);
        snapshot = test::await(client->refresh()).snapshot;
    }
    ChangeListItem row(const std::string& path, ChangeArea area = ChangeArea::unstaged) const {
        std::vector<ChangeListItem> found = rows(snapshot, {path}, area);
        EXPECT_EQ(found.size(), 1u) << path;
        return found.at(0);
    }
    bindings::DiffDocument diffOf(const std::string& path, ChangeArea area) {
        return test::await(client->diff(row(path, area), 1 << 20, {3, false}));
    }
    std::string cached() const { return repo.git({"diff", "--cached", "--name-only"}); }
};

TEST(GitClientEdits, StagingAndDiscardingThroughTheCore) {
    struct Case {
        const char* name;
        std::function<StatusMutationResult(EditScene&)> edit;
        std::function<void(EditScene&, const bindings::StatusSnapshot&)> check;
    };
    const std::vector<Case> cases{
        {"an empty list only reads the status",
         [](EditScene& s) { return test::await(s.client->stage({})); },
         [](EditScene& s, const bindings::StatusSnapshot& after) {
             EXPECT_EQ(after.files.size(), s.snapshot.files.size());
             EXPECT_EQ(s.cached(), "");
         }},
        {"stage and unstage whole files",
         [](EditScene& s) {
             test::await(s.client->stage({s.row("two.txt"), s.row("new.txt")}));
             s.snapshot = test::await(s.client->refresh()).snapshot;
             return test::await(s.client->unstage({s.row("new.txt", ChangeArea::staged)}));
         },
         [](EditScene& s, const bindings::StatusSnapshot&) { EXPECT_EQ(s.cached(), "two.txt\n"); }},
        {"stage one hunk",
         [](EditScene& s) {
             const bindings::DiffDocument diff = s.diffOf("two.txt", ChangeArea::unstaged);
             EXPECT_EQ(diff.hunks.size(), 2u);
             return test::await(
                 s.client->applyHunkSelection(s.row("two.txt"), diff.hunks.at(1), {3, false}));
         },
         [](EditScene& s, const bindings::StatusSnapshot&) {
             EXPECT_EQ(s.repo.git({"show", ":two.txt"}), lines(1, 29) + "last changed\n");
         }},
        {"unstage the selected lines of a staged hunk",
         [](EditScene& s) {
             s.repo.git({"add", "two.txt"});
             s.snapshot = test::await(s.client->refresh()).snapshot;
             const bindings::DiffDocument diff = s.diffOf("two.txt", ChangeArea::staged);
             // The first hunk: "-line 1" and "+first changed"; unstage both lines.
             std::vector<std::uint32_t> changed;
             const bindings::DiffHunk& hunk = diff.hunks.at(0);
             for (std::uint32_t i = 0; i < hunk.lines.size(); ++i) {
                 if (hunk.lines[i].kind != bindings::DiffLineKind::context) {
                     changed.push_back(i);
                 }
             }
             return test::await(s.client->applyLineSelection(s.row("two.txt", ChangeArea::staged),
                                                             hunk, changed, {3, false}));
         },
         [](EditScene& s, const bindings::StatusSnapshot&) {
             EXPECT_EQ(s.repo.git({"show", ":two.txt"}), lines(1, 29) + "last changed\n");
         }},
        {"discard tracked changes and delete an untracked file",
         [](EditScene& s) {
             test::await(s.client->discardTracked({s.row("other.txt")}));
             return test::await(s.client->deleteUntracked({s.row("new.txt")}));
         },
         [](EditScene& s, const bindings::StatusSnapshot& after) {
             EXPECT_EQ(s.repo.read("other.txt"), "other\n");
             EXPECT_FALSE(std::filesystem::exists(s.repo / "new.txt"));
             EXPECT_EQ(after.files.size(), 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditScene scene;
        const StatusMutationResult result = c.edit(scene);
        ASSERT_TRUE(result.snapshot.has_value()) << result.refreshFailure.toStdString();
        c.check(scene, *result.snapshot);
    }
}

TEST(GitClientEdits, ErrorsOfEditsAndTheirAbsentRepository) {
    EditScene scene;
    bindings::FileChange ghost;
    ghost.path = bytes("no/such/file.txt");
    ghost.displayPath = "no/such/file.txt";
    EXPECT_THROW(test::await(scene.client->discardTracked(
                     {ChangeListItem::make(ghost, ChangeArea::unstaged)})),
                 bindings::GitError);
    EXPECT_EQ(scene.repo.read("other.txt"), "other changed\n");

    GitClient closed(helperOptions());
    EXPECT_THROW(test::await(closed.stage({})), GitClientStateError);
    EXPECT_THROW(test::await(closed.discardTracked({})), GitClientStateError);
    EXPECT_THROW(test::await(closed.commitFileDiff("HEAD", bytes("a"), 10, {})),
                 GitClientStateError);
    EXPECT_THROW(test::await(closed.historyPage(10, true, {})), GitClientStateError);
    EXPECT_THROW(test::await(closed.cherryPick({})), GitClientStateError);
    EXPECT_THROW(test::await(closed.createTag({})), GitClientStateError);
    EXPECT_THROW(test::await(closed.createStash({})), GitClientStateError);
    EXPECT_THROW(test::await(closed.beginSync(bindings::SyncOperationKind::fetch)),
                 GitClientStateError);
    EXPECT_FALSE(test::await(closed.syncProgress(1)).has_value());
    EXPECT_TRUE(test::await(closed.askpassRequests(1)).empty());
    EXPECT_THROW(awaitDone(closed.respondAskpass(1, "r", "answer")), GitClientStateError);
}

TEST(GitClientEdits, PreparedDiscardsAndIgnoresWriteWhatWasPreviewed) {
    EditScene scene;
    // Lines of one hunk, after a preview.
    const bindings::DiffDocument diff = scene.diffOf("two.txt", ChangeArea::unstaged);
    const PreparedDiscardHandle lineDiscard = test::await(
        scene.client->prepareDiscard(bytes("two.txt"), diff.hunks.at(0).patch, std::nullopt,
                                     {3, false}, std::make_shared<bindings::DiscardPreparation>()));
    // The core's answer says whether it has a warning for the user; here it has none.
    EXPECT_FALSE(test::await(scene.client->commitPreparedDiscard(lineDiscard)));
    EXPECT_EQ(scene.repo.read("two.txt"), lines(1, 29) + "last changed\n");
    test::await(scene.client->statusAfterLineDiscard(lineDiscard));

    // Whole files, after a preview; the cache is emptied afterwards.
    scene.snapshot = test::await(scene.client->refresh()).snapshot;
    const std::string head = scene.repo.head();
    test::await(scene.client->commitDetail(head));
    ASSERT_EQ(scene.client->cache().usage().entryCount, 1);
    const PreparedFileDiscardHandle fileDiscard = test::await(scene.client->prepareFileDiscard(
        {*scene.row("other.txt").change}, bytes("other.txt"), false, 1 << 20,
        std::make_shared<bindings::DiscardPreparation>()));
    EXPECT_NE(fileDiscard.diff.text.find("other changed"), std::string::npos);
    awaitDone(scene.client->commitFileDiscard(fileDiscard));
    EXPECT_EQ(scene.repo.read("other.txt"), "other\n");
    EXPECT_EQ(scene.client->cache().usage().entryCount, 0);

    // Ignore rules; the handle's session still answers after the client closed.
    const PreparedIgnoreHandle ignore = test::await(
        scene.client->prepareIgnore({scene.row("new.txt")}, bindings::IgnoreRuleKind::exactPaths,
                                    std::make_shared<bindings::IgnorePreparation>()));
    EXPECT_FALSE(test::await(scene.client->commitPreparedIgnore(ignore)));
    scene.client->closeRepository();
    const bindings::StatusSnapshot after = test::await(scene.client->statusAfterIgnore(ignore));
    EXPECT_TRUE(std::none_of(after.files.begin(), after.files.end(),
                             [](const auto& change) { return change.displayPath == "new.txt"; }));
    EXPECT_NE(scene.repo.read(".gitignore").find("new.txt"), std::string::npos);
}

TEST(GitClientEdits, CancelledPreparationsAndDiffsEndAsCancelled) {
    EditScene scene;
    CancellationToken cancelled;
    cancelled.cancel();
    auto isCancelled = [](auto&& run) {
        try {
            run();
        } catch (...) {
            return isCancellation(std::current_exception()) ||
                   std::string(userFacingErrorMessage(std::current_exception()).toStdString())
                           .find("cancel") != std::string::npos;
        }
        return false;
    };
    EXPECT_TRUE(isCancelled([&] {
        test::await(scene.client->prepareIgnore(
            {scene.row("new.txt")}, bindings::IgnoreRuleKind::exactPaths,
            std::make_shared<bindings::IgnorePreparation>(), cancelled));
    }));
    EXPECT_FALSE(std::filesystem::exists(scene.repo / ".gitignore"));
    EXPECT_TRUE(isCancelled([&] {
        test::await(scene.client->diff(scene.row("two.txt"), 1 << 20, {3, false}, cancelled));
    }));
    const std::string head = scene.repo.head();
    EXPECT_TRUE(isCancelled([&] {
        test::await(
            scene.client->commitFileDiff(head, bytes("two.txt"), 1 << 20, {3, false}, cancelled));
    }));
    EXPECT_EQ(scene.client->cache().usage().entryCount, 0);
}

// The stop of a refresh that a staging edit overtook is addressed to the refresh's own read: the
// edit's status read beside it goes on and is not read again.
TEST(GitClientEdits, TheStopOfAnOvertakenRefreshLeavesTheEditsStatusToIt) {
    test::HeldGit git;
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    GitClient::Options options = helperOptions();
    options.gitExecutable = git.path();
    std::unique_ptr<GitClient> client = openClient(repo, options);
    repo.write("f.txt", "2\n");
    const bindings::StatusSnapshot before = test::await(client->refresh()).snapshot;

    git.armEveryRun();
    CancellationToken refreshToken;
    auto refreshing = start(client->refresh(refreshToken));
    ASSERT_TRUE(test::waitFor([&] { return git.heldRuns() == 1; }));
    auto staging = start(client->stage(rows(before, {"f.txt"}, ChangeArea::unstaged)));
    ASSERT_TRUE(test::waitFor([&] { return git.heldRuns() == 2; }));
    refreshToken.cancel();
    ASSERT_TRUE(finishes(refreshing));
    EXPECT_TRUE(refreshing->error != nullptr);
    EXPECT_FALSE(staging->done);
    git.release();
    ASSERT_TRUE(finishes(staging));
    EXPECT_EQ(git.heldRuns(), 2u);
    ASSERT_FALSE(staging->error);
    EXPECT_TRUE(staging->value->refreshFailure.isEmpty())
        << staging->value->refreshFailure.toStdString();
    ASSERT_TRUE(staging->value->snapshot.has_value());
    EXPECT_EQ(rows(*staging->value->snapshot, {"f.txt"}, ChangeArea::staged).size(), 1u);
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "f.txt\n");
}

// Refreshes started and stopped beside conflict resolutions, at seeded moments: the check and
// the resolution read the status in the core, and none of them ends as cancelled.
TEST(GitClientEdits, ResolutionsBesideStoppedRefreshesAreNeverCancelled) {
    constexpr int trials = 200;
    test::TempRepo repo;
    std::vector<std::string> files;
    for (int i = 0; i < trials; ++i) {
        files.push_back("f" + std::to_string(i) + ".txt");
        repo.write(files.back(), "base\n");
    }
    repo.commit_all("base");
    repo.create_branch("theirs");
    repo.checkout("theirs");
    for (const std::string& file : files) {
        repo.write(file, "theirs\n");
    }
    repo.commit_all("their side");
    repo.checkout("main");
    for (const std::string& file : files) {
        repo.write(file, "ours\n");
    }
    repo.commit_all("our side");
    ASSERT_FALSE(repo.merge("theirs"));
    std::unique_ptr<GitClient> client = openClient(repo);
    const std::optional<bindings::OperationState> merging =
        test::await(client->refresh()).operationState;
    ASSERT_TRUE(merging.has_value());
    ASSERT_EQ(merging->conflicts.size(), static_cast<std::size_t>(trials));

    std::mt19937 seeded(55);
    const auto stopAfterSomeTurns = [&](CancellationToken& token) {
        for (unsigned turns = seeded() % 4; turns > 0; --turns) {
            QCoreApplication::processEvents();
        }
        token.cancel();
    };
    const auto failure = [](const std::exception_ptr& error) {
        return error ? userFacingErrorMessage(error).toStdString() : std::string();
    };
    int cancelledRefreshes = 0;
    for (const bindings::ConflictFile& file : merging->conflicts) {
        SCOPED_TRACE(file.displayPath);
        CancellationToken first;
        auto refreshing = start(client->refresh(first));
        auto checking = start(client->checkConflictResolution(file, bindings::OperationKind::merge,
                                                              bindings::ConflictResolution::ours));
        stopAfterSomeTurns(first);
        ASSERT_TRUE(finishes(checking));
        ASSERT_FALSE(checking->error) << failure(checking->error);

        CancellationToken second;
        auto refreshingAgain = start(client->refresh(second));
        auto resolving = start(client->resolveConflict(file, bindings::OperationKind::merge,
                                                       bindings::ConflictResolution::ours,
                                                       checking->value->workingFileHash));
        stopAfterSomeTurns(second);
        ASSERT_TRUE(finishes(resolving));
        ASSERT_FALSE(resolving->error) << failure(resolving->error);
        EXPECT_TRUE(resolving->value->refreshFailure.isEmpty())
            << resolving->value->refreshFailure.toStdString();
        ASSERT_TRUE(finishes(refreshing));
        ASSERT_TRUE(finishes(refreshingAgain));
        cancelledRefreshes += (refreshing->error ? 1 : 0) + (refreshingAgain->error ? 1 : 0);
    }
    EXPECT_EQ(repo.git({"diff", "--name-only", "--diff-filter=U"}), "");
    EXPECT_EQ(repo.read("f0.txt"), "ours\n");
    // The stops did reach refreshes; how many depends on the machine.
    EXPECT_GT(cancelledRefreshes, 0);
}

}  // namespace
}  // namespace corvane::client
