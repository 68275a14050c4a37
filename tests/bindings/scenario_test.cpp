/*
 * Plays one long session through the bindings, from clone to undo, and compares each stage with
 * what git itself reports. The clone goes through a RepositoryBootstrapper, whose result gives the
 * path that the RepositorySession opens. The steps build on one another: the partial commit leaves
 * the rest to stage, the two branches set up the merge conflict, and the merge commit is what gets
 * pushed and then undone. Both objects live in an inner scope, so that the counts of live
 * interface objects can be checked against zero once they are gone. A short test before it proves
 * that those counts do move.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bindings/app_generated.h"
#include "bindings/binding_values.h"
#include "bindings/codec.h"
#include "bindings/operation_guard.h"
#include "loopback_origin.h"
#include "support/eventually.h"
#include "support/lines.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::bindings {
namespace {

namespace fs = std::filesystem;

// Git ends its answer with a newline, which has to go before an id can be compared or passed on:
// "abc\n" becomes "abc". At most one newline is removed, and empty text is returned as it is.
std::string without_newline(std::string text) {
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

TEST(SanitizedScenario, TheLiveCountsSeeWhatTheApplicationHolds) {
    ASSERT_EQ(LiveInterfaceObjects::now(), (LiveInterfaceObjects{0, 0}));
    {
        // One object and one buffer are held here, hence the count of {1, 1}. The object goes with
        // the scope, but the buffer has to be released by hand. Without this check, the zeros in
        // the next test could come from counters that do not count.
        auto bootstrapper = std::make_shared<RepositoryBootstrapper>(std::nullopt);
        CoreBuffer buffer = coreBufferFromText("held");
        EXPECT_EQ(LiveInterfaceObjects::now(), (LiveInterfaceObjects{1, 1}));
        releaseCoreBuffer(buffer);
    }
    EXPECT_EQ(LiveInterfaceObjects::now(), (LiveInterfaceObjects{0, 0}));
}

// One user's session from clone to undo, through the bindings only, each step checked against
// git; afterwards the interface holds nothing for the application.
TEST(SanitizedScenario, CloneEditStageCommitBranchMergeResolvePushAndUndo) {
    // The closing comparison with zero means something only if the test also starts from zero, so
    // a leftover from elsewhere ends it here.
    ASSERT_EQ(LiveInterfaceObjects::now(), (LiveInterfaceObjects{0, 0}));
    test::TempRepo seed;
    const std::string first = seed.commit_file("notes.txt", test::numbered({}), "first");
    LoopbackOrigin origin(seed);
    test::TempDir target;
    // The folder does not exist yet; the clone creates it. The git and head helpers below run
    // inside it and can be used only after that.
    const fs::path work = target / "work";
    auto git = [&](const std::vector<std::string>& args) { return test::git(work, args); };
    auto head = [&] { return without_newline(git({"rev-parse", "HEAD"})); };
    const std::string edited =
        test::numbered({{2, "two"}, {3, "line 3\nafter three"}, {18, "eighteen"}});
    const std::string on_main = test::numbered(
        {{2, "two"}, {3, "line 3\nafter three"}, {10, "ten on main"}, {18, "eighteen"}});
    const std::string on_feature = test::numbered(
        {{2, "two"}, {3, "line 3\nafter three"}, {10, "ten on feature"}, {18, "eighteen"}});
    const std::string resolved = test::numbered(
        {{2, "two"}, {3, "line 3\nafter three"}, {10, "ten on both"}, {18, "eighteen"}});
    {
        // This scope owns the bootstrapper and the session. It has to close before the final
        // counts are read, or both would still be counted.
        auto bootstrapper = std::make_shared<RepositoryBootstrapper>(std::nullopt);
        bootstrapper->configureAskpassHelper(CORVANE_ASKPASS_HELPER);
        // The id is taken before the clone starts because three parties share it: the clone, the
        // helper that answers its prompts, and the progress query afterwards.
        const std::uint64_t clone_id = bootstrapper->beginClone();
        RepositoryInfo info = answering_prompts(*bootstrapper, clone_id, [&] {
            return bootstrapper->cloneRepository(clone_id,
                                                 CloneOptions{.sourceUrl = origin.url(),
                                                              .destinationPath = work.string(),
                                                              .branch = std::nullopt,
                                                              .depth = std::nullopt,
                                                              .recurseSubmodules = false});
        });
        // The reported root has its links resolved, so the expected path is made canonical too; a
        // temporary folder may itself be reached through a link.
        EXPECT_EQ(fs::path(info.rootPath), fs::canonical(work));
        EXPECT_EQ(bootstrapper->cloneProgress(clone_id).status, SyncOperationStatus::succeeded);
        EXPECT_EQ(head(), first);
        EXPECT_EQ(git({"remote", "get-url", "origin"}), origin.url() + "\n");

        auto session = RepositorySession::open(info.rootPath, std::nullopt);
        session->configureAskpassHelper(CORVANE_ASKPASS_HELPER);

        // Line 2 changes and a line comes after line 3 in one hunk, line 18 changes in another.
        test::write_file(work / "notes.txt", edited);
        StatusSnapshot status = session->status();
        EXPECT_EQ(status.branchName, "main");
        EXPECT_EQ(status.headOid, first);
        ASSERT_EQ(status.files.size(), 1u);
        EXPECT_EQ(status.files[0].displayPath, "notes.txt");
        // A dot marks the unchanged side, so ".M" means nothing staged and a modified working
        // file. Git's short format writes the same state as " M".
        EXPECT_EQ(status.files[0].indexStatus + status.files[0].worktreeStatus, ".M");
        EXPECT_EQ(git({"status", "--porcelain"}), " M notes.txt\n");

        // Only the replacement of line 2 is staged, not the line added in its hunk.
        DiffDocument unstaged = session->diff(bytes("notes.txt"), false, false, 1 << 20);
        // The loop and the patch below index the first hunk, so the count must hold before going
        // on.
        ASSERT_EQ(unstaged.hunks.size(), 2u);
        std::vector<std::uint32_t> line_two;
        for (const DiffLine& line : unstaged.hunks[0].lines) {
            if ((line.kind == DiffLineKind::deletion && line.oldLineNumber == 2u) ||
                (line.kind == DiffLineKind::addition && line.newLineNumber == 2u)) {
                line_two.push_back(line.index);
            }
        }
        ASSERT_EQ(line_two.size(), 2u);
        session->applyLines(bytes("notes.txt"), false, false, unstaged.hunks[0].patch, line_two);
        EXPECT_EQ(git({"show", ":notes.txt"}), test::numbered({{2, "two"}}));
        EXPECT_EQ(test::read_file(work / "notes.txt"), edited);

        std::string said_two;
        {
            // Progress is read while the guard is still alive, and the braces end the guard before
            // the session is used again.
            CommitOperationGuard guard(session);
            said_two = guard.commit("Say two");
            EXPECT_EQ(guard.progress().status, SyncOperationStatus::succeeded);
        }
        // The returned id is the abbreviated one, so it is compared with git's 12-character form
        // and not with the full HEAD.
        EXPECT_EQ(said_two, without_newline(git({"rev-parse", "--short=12", "HEAD"})));
        EXPECT_EQ(git({"rev-parse", "HEAD~1"}), first + "\n");
        EXPECT_EQ(git({"show", "HEAD:notes.txt"}), test::numbered({{2, "two"}}));
        EXPECT_EQ(git({"diff", "--name-only"}), "notes.txt\n");

        session->stage(bytes("notes.txt"));
        session->commit("Say three and eighteen");
        EXPECT_EQ(git({"show", "HEAD:notes.txt"}), edited);
        EXPECT_EQ(git({"status", "--porcelain"}), "");
        const std::string branched_from = head();

        // A branch changes line 10 one way, main another.
        session->createBranch("feature", std::nullopt, true, false);
        EXPECT_EQ(git({"symbolic-ref", "--short", "HEAD"}), "feature\n");
        EXPECT_EQ(git({"rev-parse", "feature"}), branched_from + "\n");
        test::write_file(work / "notes.txt", on_feature);
        session->stage(bytes("notes.txt"));
        session->commit("Ten on feature");
        const std::string feature = head();
        session->switchBranch(bytes("main"), false);
        EXPECT_EQ(git({"symbolic-ref", "--short", "HEAD"}), "main\n");
        EXPECT_EQ(test::read_file(work / "notes.txt"), edited);
        test::write_file(work / "notes.txt", on_main);
        session->stage(bytes("notes.txt"));
        session->commit("Ten on main");
        const std::string main = head();

        // As the checks show, the conflict is left in the repository and not thrown: MERGE_HEAD
        // names feature and the file is unmerged.
        session->mergeIntoHead(bytes("feature"));
        EXPECT_EQ(git({"rev-parse", "MERGE_HEAD"}), feature + "\n");
        EXPECT_EQ(git({"diff", "--name-only", "--diff-filter=U"}), "notes.txt\n");
        std::optional<OperationState> state = session->operationState();
        ASSERT_TRUE(state);
        EXPECT_EQ(state->kind, OperationKind::merge);
        ASSERT_EQ(state->conflicts.size(), 1u);
        EXPECT_EQ(state->conflicts[0].displayPath, "notes.txt");

        ConflictDocument document =
            session->conflictDocument(OperationKind::merge, bytes("notes.txt"));
        // Base is the text both branches started from, ours is main because it is checked out, and
        // theirs is the branch being merged.
        EXPECT_EQ(document.base, edited);
        EXPECT_EQ(document.ours, on_main);
        EXPECT_EQ(document.theirs, on_feature);
        ASSERT_TRUE(document.result);
        EXPECT_EQ(*document.result, test::read_file(work / "notes.txt"));
        // The text that was read is sent back with its replacement, so the save states which
        // content it means to replace. It also stages the result, which clears the conflict and
        // lets the merge continue.
        OperationState saved = session->saveConflictResult(OperationKind::merge, bytes("notes.txt"),
                                                           *document.result, resolved);
        EXPECT_TRUE(saved.conflicts.empty());
        EXPECT_EQ(git({"show", ":notes.txt"}), resolved);
        EXPECT_EQ(session->continueOperation(OperationKind::merge), std::nullopt);
        const std::string merged = head();
        // Git prints the commit followed by its parents in order. Main comes first as the branch
        // merged into, and feature second.
        EXPECT_EQ(git({"rev-list", "--parents", "-1", "HEAD"}),
                  merged + " " + main + " " + feature + "\n");
        EXPECT_EQ(git({"show", "HEAD:notes.txt"}), resolved);
        EXPECT_EQ(git({"status", "--porcelain"}), "");
        EXPECT_EQ(session->operationState(), std::nullopt);

        // The history holds six commits, well under the limit of 50, so one page lists them all
        // and hasMore is false.
        HistoryPage page = session->historyPage(50, true);
        std::string listed;
        for (const CommitSummary& commit : page.commits) {
            listed += commit.oid + "\n";
        }
        EXPECT_EQ(listed, git({"log", "--topo-order", "--format=%H"}));
        EXPECT_FALSE(page.hasMore);

        const std::uint64_t push_id = session->beginSync(SyncOperationKind::push);
        answering_prompts(*session, push_id, [&] {
            session->push(push_id, PushOptions{.remote = bytes("origin"),
                                               .sourceBranch = bytes("main"),
                                               .destinationBranch = bytes("main"),
                                               .setUpstream = false,
                                               .pushTags = false,
                                               .forceWithLease = false,
                                               .expectedRemoteOid = std::nullopt});
        });
        EXPECT_EQ(session->syncProgress(push_id).status, SyncOperationStatus::succeeded);
        // The origin is asked directly, so the check does not rest on what the session reports
        // about its own push.
        EXPECT_EQ(test::git(origin.bare(), {"rev-parse", "main"}), merged + "\n");

        ReflogState undone = session->undoHead(merged, main);
        EXPECT_EQ(head(), main);
        EXPECT_TRUE(undone.canRedo);
        EXPECT_EQ(undone.redoOid, merged);
        EXPECT_EQ(test::read_file(work / "notes.txt"), on_main);
        EXPECT_EQ(git({"status", "--porcelain"}), "");

        // The clone ran through the bootstrapper and the push through the session, so both logs
        // are joined before the search. The password must not show in a command or in its error
        // output.
        std::vector<GitCommandLogEntry> log = bootstrapper->commandLog();
        std::ranges::copy(session->commandLog(), std::back_inserter(log));
        for (const GitCommandLogEntry& entry : log) {
            EXPECT_EQ(entry.displayCommand.find(ORIGIN_PASSWORD), std::string::npos);
            EXPECT_EQ(entry.stderr_.find(ORIGIN_PASSWORD), std::string::npos);
        }
    }
    // A slow first history page may have left git writing a commit-graph file in the background.
    EXPECT_TRUE(test::eventually([] { return activeGitProcessCount() == 0; }));
    EXPECT_EQ(activeGitWriteCount(), 0u);
    EXPECT_EQ(LiveInterfaceObjects::now(), (LiveInterfaceObjects{0, 0}));
}

}  // namespace
}  // namespace corvane::bindings
