/*
 * Checks the exact message a user gets when an operation is refused or when its git process dies.
 * Each row of a table sets up a scenario in a fresh repository and returns the error it provoked,
 * and one loop compares the error's message with the expected text. Deaths are provoked by a
 * script in place of git that kills itself at a chosen subcommand and hands other calls to the
 * real git. Setup through the repository helper doesn't use that script, so only the session or
 * runner under test meets the kill.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/git_stand_in.h"
#include "core/session_support.h"
#include "history/file_history.h"
#include "repository/repository.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

using test::open_session;
using test::TempRepo;

// A git that kills itself with SIGKILL when it is asked to run one of `subcommands`.
std::filesystem::path self_killing_git(const test::TempDir& dir, std::string_view subcommands) {
    // The path of the real git is written into the script, so the script can't end up calling
    // itself. The loop compares whole arguments, wherever they stand: "update-ref" matches,
    // "refs/heads/x" doesn't. kill -9 $$ ends the shell itself, which the caller sees as a death
    // by signal instead of an exit code.
    const std::string git = command::GitCommandRunner::default_runner().executable().string();
    return test::write_script(dir, "git",
                              "for argument; do\n  case \"$argument\" in\n    " +
                                  std::string(subcommands) +
                                  ") kill -9 $$;;\n  esac\ndone\nexec '" + git + "' \"$@\"\n");
}

// Records a failed open as a test failure and returns null, as a fatal assertion can't be used in
// a function that returns a value.
std::shared_ptr<Repository> session_with(const std::filesystem::path& git, const TempRepo& repo) {
    auto opened = Repository::open_with_runner(repo.path(), test::runner_for(git));
    EXPECT_TRUE(opened) << opened.error();
    return opened ? *opened : nullptr;
}

// An unexpected success becomes an error with a text of its own, so the row fails in the
// comparison and error() is not called on a result that holds a value.
template <class T>
GitCoreError failure_of(const Result<T>& result) {
    EXPECT_FALSE(result);
    return result ? GitCoreError(GitCoreError::io(std::string("It succeeded."))) : result.error();
}

// The failure function is run later by the loop, with that row's own repository and an empty
// folder for a script. In the text, {root} stands for the repository's path, which isn't known
// until then.
struct MessageRow {
    const char* name;
    std::function<GitCoreError(const TempRepo&, const test::TempDir&)> failure;
    std::string text;
};

// The texts of refusals and of stopped git runs, word for word: they name what happened, not a
// malformed answer of git's or an exit status.
TEST(MessageTexts, RefusalsAndStoppedGitSayWhatHappened) {
    const std::vector<MessageRow> rows = {
        {"file history of a path outside the working tree",
         [](const TempRepo& repo, const test::TempDir&) {
             return failure_of(open_session(repo.path())->file_history("../f.txt", {}, false));
         },
         "The path ../f.txt is not inside the working tree."},
        {"blame of an absolute path",
         [](const TempRepo& repo, const test::TempDir&) {
             // f.txt exists in this repository, yet its absolute spelling is refused. The error
             // already comes from file_history, so blame is not reached.
             return failure_of(
                 open_session(repo.path())
                     ->file_history((repo.path() / "f.txt").string(), std::nullopt, false));
         },
         "The path {root}/f.txt is not inside the working tree."},
        {"blame of a folder",
         [](const TempRepo& repo, const test::TempDir&) {
             // Opening the history of a folder succeeds; the refusal comes from blame alone.
             auto history = open_session(repo.path())->file_history("dir", std::nullopt, true);
             EXPECT_TRUE(history) << history.error();
             return failure_of((*history)->blame());
         },
         "Blame requires a single file."},
        {"cancelled blame",
         [](const TempRepo& repo, const test::TempDir&) {
             // Cancelling before blame starts makes the outcome independent of timing: no running
             // command has to be caught midway.
             auto history = open_session(repo.path())->file_history("f.txt", std::nullopt, false);
             EXPECT_TRUE(history) << history.error();
             (*history)->cancel();
             return failure_of((*history)->blame());
         },
         "Git command was cancelled: git blame"},
        {"redo on another branch",
         [](const TempRepo& repo, const test::TempDir&) {
             // Both ids are read before the undo moves HEAD. The new branch starts at the commit
             // the undo left, so the branch is the only thing that differs when the redo is tried.
             const std::string second = repo.head();
             const std::string first = repo.rev_parse("HEAD~1");
             const auto session = open_session(repo.path());
             EXPECT_TRUE(session->undo_head(second, first));
             repo.git({"switch", "-q", "-c", "other"});
             return failure_of(session->redo_head(first, second));
         },
         "redo is not available on another branch than the one the undo moved"},
        {"git killed while an undo records its redo",
         [](const TempRepo& repo, const test::TempDir& dir) {
             // The undo runs hash-object before it has moved anything, which is why the text can
             // promise that nothing was changed. The next row stops the same undo one stage later,
             // at update-ref, and expects the same promise.
             return failure_of(session_with(self_killing_git(dir, "hash-object"), repo)
                                   ->undo_head(repo.head(), repo.rev_parse("HEAD~1")));
         },
         "Git was stopped by signal 9 (SIGKILL) before it finished. Nothing was changed."},
        {"git killed while an undo writes the redo references",
         [](const TempRepo& repo, const test::TempDir& dir) {
             return failure_of(session_with(self_killing_git(dir, "update-ref"), repo)
                                   ->undo_head(repo.head(), repo.rev_parse("HEAD~1")));
         },
         "Git was stopped by signal 9 (SIGKILL) before it finished. Nothing was changed."},
        {"git killed while it reads",
         [](const TempRepo& repo, const test::TempDir& dir) {
             return failure_of(
                 session_with(self_killing_git(dir, "log"), repo)->history_page(10, true));
         },
         "Git was stopped by signal 9 (SIGKILL) before it finished. Nothing was changed."},
        {"git killed while it writes",
         [](const TempRepo& repo, const test::TempDir& dir) {
             // Calls the runner directly, with no Repository around it. Nothing compares the state
             // before and after, so the text can only warn that changes may have been made, unlike
             // the update-ref row above.
             return failure_of(test::runner_for(self_killing_git(dir, "update-ref"))
                                   .run(core::command::Initiator::user_action, repo.path(),
                                        {"update-ref", "refs/heads/x", "HEAD"}, std::nullopt, false,
                                        {0}));
         },
         "Git was stopped by signal 9 (SIGKILL) before it finished. Some of its changes may "
         "already be made."},
        {"git killed while it stashes",
         [](const TempRepo& repo, const test::TempDir& dir) {
             // One tracked change and one new file, so that include_untracked has something to
             // take.
             repo.write("f.txt", "3\n");
             repo.write("new.txt", "new\n");
             return failure_of(session_with(self_killing_git(dir, "stash"), repo)
                                   ->create_stash({.include_untracked = true}));
         },
         "Git was stopped by signal 9 (SIGKILL) before it finished. Nothing was changed."},
        {"git killed while it applies a stash",
         [](const TempRepo& repo, const test::TempDir& dir) {
             // The real git makes the stash first; only the pop runs through the script. The word
             // to kill at is "apply", since that is the argument pop_stash passes to git.
             repo.write("f.txt", "3\n");
             repo.git({"stash", "push"});
             const std::string oid = repo.rev_parse("stash@{0}");
             return failure_of(
                 session_with(self_killing_git(dir, "apply"), repo)->pop_stash("stash@{0}", oid));
         },
         "Git was stopped by signal 9 (SIGKILL) before it finished. Nothing was changed."},
        {"git killed while it merges",
         [](const TempRepo& repo, const test::TempDir& dir) {
             // The topic branch needs a commit that main lacks, or there would be nothing to
             // merge.
             repo.create_branch("topic");
             repo.checkout("topic");
             repo.commit_file("t.txt", "t\n", "topic");
             repo.checkout("main");
             return failure_of(
                 session_with(self_killing_git(dir, "merge"), repo)->merge_into_head("topic"));
         },
         "Git was stopped by signal 9 (SIGKILL) before it finished. Nothing was changed."},
        {"git killed after it wrote a file of its own",
         [](const TempRepo& repo, const test::TempDir& dir) {
             repo.create_branch("topic");
             repo.checkout("topic");
             const std::string picked = repo.commit_file("t.txt", "t\n", "topic");
             repo.checkout("main");
             const std::string git =
                 command::GitCommandRunner::default_runner().executable().string();
             // This script writes late.txt before it dies, which self_killing_git can't do. The
             // file lands in the directory git was started in, the working tree, and the message
             // must name it instead of saying that nothing was changed.
             const auto stand_in = test::write_script(
                 dir, "git",
                 "for argument; do\n  case \"$argument\" in\n    cherry-pick) echo late > "
                 "late.txt; kill -9 $$;;\n  esac\ndone\nexec '" +
                     git + "' \"$@\"\n");
             return failure_of(session_with(stand_in, repo)
                                   ->cherry_pick({.oid = picked, .mainline_parent = std::nullopt}));
         },
         "Git was stopped by signal 9 (SIGKILL) before it finished. These files were changed: "
         "late.txt."},
        {"an index another program locked",
         [](const TempRepo& repo, const test::TempDir&) {
             // Git takes the mere existence of this file as the lock, so it can be empty. The edit
             // of f.txt gives stage something to add.
             repo.write(".git/index.lock", "");
             repo.write("f.txt", "3\n");
             return failure_of(open_session(repo.path())->stage("f.txt"));
         },
         "The Git index is locked by another process: {root}/.git/index.lock exists. If no Git "
         "program is running for this repository (\"pgrep -a git\" lists them), delete that "
         "file and try again"},
        {"git killed while it commits",
         [](const TempRepo& repo, const test::TempDir& dir) {
             // The file is staged by the real git beforehand, so the commit itself is the step
             // that dies.
             repo.write("f.txt", "3\n");
             repo.git({"add", "f.txt"});
             return failure_of(session_with(self_killing_git(dir, "commit"), repo)->commit("m"));
         },
         "Git was stopped by signal 9 (SIGKILL) before it finished. No commit was made."},
    };
    for (const MessageRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows leave locks, stashes and branches behind, so each gets its own repository. Two
        // commits give the undo rows a HEAD~1, f.txt holds "1" so that writing "3" is a change,
        // and dir is there for the folder row.
        TempRepo repo;
        repo.commit_file("f.txt", "1\n", "first");
        repo.commit_file("dir/g.txt", "2\n", "second");
        test::TempDir dir;
        std::string expected = row.text;
        // Replaces the six characters of "{root}" once, which is enough because no row's text
        // holds it twice.
        if (const std::size_t root = expected.find("{root}"); root != std::string::npos) {
            expected.replace(root, 6, repo.path().string());
        }
        // A mismatch doesn't end the loop, so one run shows every row whose text has changed, each
        // under its name.
        EXPECT_EQ(row.failure(repo, dir).message(), expected);
    }
}

}  // namespace
}  // namespace corvane::core::repository
