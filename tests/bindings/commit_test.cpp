/*
 * Runs commits, conflict resolution, external tools and index repair through a RepositorySession
 * on real temporary repositories, then asks git itself what changed. A commit blocks its caller,
 * so the tests that watch or cancel one run it on a second thread and use a waiting hook to hold
 * git at a known point. Each commit operation has an id: begin takes the session's slot, and a
 * finished run or a cancel frees it. Refusals arrive as GitError, and the tests check that the
 * repository is left as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "bindings/app_generated.h"
#include "bindings/binding_values.h"
#include "bindings/operation_guard.h"
#include "support/eventually.h"
#include "support/temp_repo.h"

namespace corvane::bindings {
namespace {

namespace fs = std::filesystem;

// Git ends its output with a newline, which the ids returned by the session lack. Only newlines
// and spaces at the end are removed.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// A hook that says it started and then waits until the test releases it, or until its git is
// gone, so that a killed commit leaves no hook behind.
void install_waiting_hook(const test::TempRepo& repo, const std::string& hook) {
    const fs::path path = repo / ".git" / "hooks" / hook;
    // The temporary stream closes at the end of this statement, so the script is complete before
    // git can run it. The echo is what output_shows looks for in the progress. Git starts hooks at
    // the top of the working tree, so the relative .git/release-hook is the file a test writes
    // there. kill -0 sends no signal and only asks whether the parent still exists.
    std::ofstream(path) << "#!/bin/sh\necho " << hook << " waiting\n"
                        << "while [ ! -e .git/release-hook ] && kill -0 $PPID 2>/dev/null; do\n"
                        << "  sleep 0.01\ndone\n";
    // Git skips a hook that is not executable.
    fs::permissions(path, fs::perms::owner_all);
}

// A finished run sets one of the two: the id on success, the error when a GitError was thrown.
// That is why tests may read the error's message when the id is missing.
struct Outcome {
    std::optional<std::string> id;
    std::optional<GitError> error;
};

// Runs the guard's commit on another thread, as the application does while it polls progress.
class CommitThread {
  public:
    // The guard is held by reference and must outlive the thread, so tests declare it first; the
    // message is copied.
    CommitThread(CommitOperationGuard& guard, std::string message)
        : m_thread([this, &guard, message] {
              try {
                  m_outcome.id = guard.commit(message);
              } catch (const GitError& error) {
                  m_outcome.error = error;
              }
          }) {}
    Outcome join() {
        // Once join returns, the thread's writes to m_outcome are visible here, so no lock is
        // needed.
        m_thread.join();
        return m_outcome;
    }

  private:
    // Must stay above m_thread: the thread starts in the constructor and may write here at once,
    // so this member has to exist first.
    Outcome m_outcome;
    std::thread m_thread;
};

bool output_shows(const CommitOperationGuard& guard, const std::string& text) {
    return guard.progress().output.find(text) != std::string::npos;
}

class Commits : public ::testing::Test {
  protected:
    Commits() {
        // Gives the repository a HEAD before the session opens it, so that later tests can compare
        // against it.
        m_repo.commit_file("a.txt", "a\n", "first");
        m_session = RepositorySession::open(m_repo.path().string(), std::nullopt);
    }
    void stage(const std::string& text) {
        m_repo.write("a.txt", text);
        m_repo.git({"add", "a.txt"});
    }

    test::TempRepo m_repo;
    std::shared_ptr<RepositorySession> m_session;
};

TEST_F(Commits, CommitReturnsTheAbbreviatedIdOfTheNewHead) {
    stage("b\n");
    const std::string id = m_session->commit("second\n\nbody");
    // The returned id has twelve digits, or more if git needs them to keep it unique.
    EXPECT_EQ(id, trimmed(m_repo.git({"rev-parse", "--short=12", "HEAD"})));
    // %B prints the message with its final newline and git log adds another, hence two;
    // headMessage comes back with neither.
    EXPECT_EQ(m_repo.git({"log", "-1", "--format=%B"}), "second\n\nbody\n\n");
    EXPECT_EQ(m_session->commitConfiguration().headMessage, "second\n\nbody");
}

TEST_F(Commits, ProgressShowsTheRunningCommitAndItsEnd) {
    stage("b\n");
    install_waiting_hook(m_repo, "pre-commit");
    CommitOperationGuard guard(m_session);
    CommitThread running(guard, "second");
    // The hook's line proves that git is running and blocked, so the progress read next cannot
    // race with the end of the commit.
    ASSERT_TRUE(test::eventually([&] { return output_shows(guard, "pre-commit waiting"); }));
    CommitProgress progress = guard.progress();
    EXPECT_EQ(progress.operationId, guard.id());
    EXPECT_EQ(progress.status, SyncOperationStatus::running);
    EXPECT_NE(progress.command.find("commit"), std::string::npos) << progress.command;
    try {
        // The running commit holds the session's slot, so a second begin is refused, with the
        // message for sync operations in general.
        m_session->beginCommit();
        ADD_FAILURE() << "a second commit began";
    } catch (const GitError& error) {
        EXPECT_EQ(error.code, GitErrorCode::syncAlreadyRunning);
        EXPECT_EQ(error.message, "Another sync operation is already running");
    }
    // The hook checks only that the file exists, so empty content is enough to release it.
    m_repo.write(".git/release-hook", "");
    Outcome outcome = running.join();
    ASSERT_TRUE(outcome.id) << outcome.error->message;
    EXPECT_EQ(*outcome.id, trimmed(m_repo.git({"rev-parse", "--short=12", "HEAD"})));
    progress = guard.progress();
    EXPECT_EQ(progress.status, SyncOperationStatus::succeeded);
    // The byte count may exceed the text held in output but must not be smaller than it.
    EXPECT_GE(progress.outputBytes, progress.output.size());
    EXPECT_FALSE(guard.cancel());
    // The slot is free again, and the id is just one higher although a begin was refused
    // meanwhile: a refused begin uses up no id.
    EXPECT_EQ(m_session->beginCommit(), guard.id() + 1);
}

TEST_F(Commits, CancelKillsTheRunningCommitAndCommitsNothing) {
    const std::string head = m_repo.head();
    stage("b\n");
    install_waiting_hook(m_repo, "pre-commit");
    CommitOperationGuard guard(m_session);
    CommitThread running(guard, "second");
    // pre-commit runs before git writes the commit, so a kill at this point must leave HEAD where
    // it was.
    ASSERT_TRUE(test::eventually([&] { return output_shows(guard, "pre-commit waiting"); }));
    EXPECT_TRUE(guard.cancel());
    Outcome outcome = running.join();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, GitErrorCode::commandCancelled);
    EXPECT_EQ(guard.progress().status, SyncOperationStatus::cancelled);
    EXPECT_EQ(m_repo.head(), head);
    // The change is still staged, so the user can commit again without adding it anew.
    EXPECT_EQ(m_repo.git({"diff", "--cached", "--name-only"}), "a.txt\n");
}

// Git has made the commit once post-commit runs; a cancel then must not report it cancelled.
TEST_F(Commits, ACancelAfterGitMadeTheCommitStillReportsSuccess) {
    const std::string head = m_repo.head();
    stage("b\n");
    install_waiting_hook(m_repo, "post-commit");
    CommitOperationGuard guard(m_session);
    CommitThread running(guard, "second");
    ASSERT_TRUE(test::eventually([&] { return output_shows(guard, "post-commit waiting"); }));
    // True means that the request was accepted, not that the commit was undone: the outcome below
    // is still a success with the new id.
    EXPECT_TRUE(guard.cancel());
    Outcome outcome = running.join();
    ASSERT_TRUE(outcome.id) << outcome.error->message;
    EXPECT_NE(m_repo.head(), head);
    EXPECT_EQ(*outcome.id, trimmed(m_repo.git({"rev-parse", "--short=12", "HEAD"})));
    EXPECT_EQ(guard.progress().status, SyncOperationStatus::succeeded);
}

TEST_F(Commits, ACancelBeforeTheRunEndsTheOperationWithoutGit) {
    const std::string head = m_repo.head();
    stage("b\n");
    // Begins without a guard, so the test itself can cancel between the begin and the run.
    const std::uint64_t id = m_session->beginCommit();
    EXPECT_TRUE(m_session->cancelCommit(id));
    // A cancelled operation's progress stays readable until the next begin; after that its id is
    // refused, as checked further down.
    EXPECT_EQ(m_session->commitProgress(id).status, SyncOperationStatus::cancelled);
    try {
        m_session->commitWithProgress(id, "second");
        ADD_FAILURE() << "the cancelled commit ran";
    } catch (const GitError& error) {
        EXPECT_EQ(error.code, GitErrorCode::staleSyncOperation);
        EXPECT_EQ(error.message, "The sync operation is no longer active");
    }
    EXPECT_EQ(m_repo.head(), head);
    const std::uint64_t next = m_session->beginCommit();
    EXPECT_EQ(next, id + 1);
    EXPECT_THROW(m_session->commitProgress(id), GitError);
    // Runs under the new id, which shows that the refused run left the session usable. signOff
    // makes git append the Signed-off-by trailer.
    const std::string made = m_session->commitWithOptionsProgress(
        next,
        CommitOptions{.message = "second", .amend = false, .signOff = true, .skipHooks = false});
    EXPECT_EQ(made, trimmed(m_repo.git({"rev-parse", "--short=12", "HEAD"})));
    EXPECT_NE(m_repo.git({"log", "-1", "--format=%B"}).find("Signed-off-by:"), std::string::npos);
}

// A begin whose run never came would refuse every later commit of the session.
TEST_F(Commits, AGuardLeftWithoutItsRunFreesTheSession) {
    stage("b\n");
    // Kept outside the block, because the guard is gone by the time its operation is looked up.
    std::uint64_t abandoned = 0;
    {
        CommitOperationGuard guard(m_session);
        abandoned = guard.id();
        EXPECT_THROW(m_session->beginCommit(), GitError);
    }
    // Leaving the block cancelled the operation, though neither commit nor cancel was called on
    // the guard.
    EXPECT_EQ(m_session->commitProgress(abandoned).status, SyncOperationStatus::cancelled);
    EXPECT_FALSE(m_session->commit("second").empty());
}

TEST_F(Commits, ABlankMessageIsRefused) {
    stage("b\n");
    try {
        m_session->commit("  \n \n");
        ADD_FAILURE() << "a blank message was committed";
    } catch (const GitError& error) {
        EXPECT_EQ(error.code, GitErrorCode::emptyCommitMessage);
        EXPECT_EQ(error.message, "A commit message is required");
    }
    // Only the fixture's commit exists, so the blank message created nothing.
    EXPECT_EQ(m_repo.git({"rev-list", "--count", "HEAD"}), "1\n");
}

TEST_F(Commits, IdentityIsWrittenToTheRepositoryOnlyWhenValid) {
    // Spaces around the name are removed before it is stored, so " Ada " becomes "Ada".
    CommitConfiguration configuration = m_session->setCommitIdentity(" Ada ", "ada@example.org");
    EXPECT_EQ(configuration.authorName, "Ada");
    EXPECT_EQ(configuration.authorEmail, "ada@example.org");
    EXPECT_EQ(m_repo.git({"config", "--local", "user.name"}), "Ada\n");
    struct Row {
        const char* name;
        std::string user;
        std::string email;
        std::string message;
    };
    for (const Row& row :
         {Row{"NoAtSign", "Bob", "bob.example.org", "user.email must look like an email address"},
          Row{"LongName", std::string(257, 'n'), "bob@example.org", "user.name is too long"},
          Row{"EmptyName", "  ", "bob@example.org", "user.name cannot be empty"}}) {
        SCOPED_TRACE(row.name);
        try {
            m_session->setCommitIdentity(row.user, row.email);
            ADD_FAILURE() << "the identity was taken";
        } catch (const GitError& error) {
            EXPECT_EQ(error.code, GitErrorCode::invalidOperation);
            EXPECT_EQ(error.message, row.message);
        }
        // Two of the rows carry a valid address with a bad name. Finding the old address shows
        // that both values are checked before either is written.
        EXPECT_EQ(m_repo.git({"config", "--local", "user.email"}), "ada@example.org\n");
    }
}

class Conflicts : public ::testing::Test {
  protected:
    Conflicts() {
        m_repo.commit_file("other.txt", "o\n", "first");
        // Leaves a merge stopped with c.txt changed on both sides, and the session is opened in
        // that state.
        m_repo.make_conflict("c.txt");
        m_session = RepositorySession::open(m_repo.path().string(), std::nullopt);
    }
    // Lists the paths that the index still holds as unmerged; the result is empty once each
    // conflict is staged.
    std::string unmerged() { return m_repo.git({"diff", "--name-only", "--diff-filter=U"}); }

    test::TempRepo m_repo;
    std::shared_ptr<RepositorySession> m_session;
};

TEST_F(Conflicts, TheDocumentHoldsTheThreeSidesAndTheWorkingFile) {
    // The caller names the operation it believes is in progress, and the session compares that
    // with the repository. Asking for a rebase during this merge is refused further down.
    ConflictDocument document = m_session->conflictDocument(OperationKind::merge, bytes("c.txt"));
    EXPECT_EQ(document.displayPath, "c.txt");
    EXPECT_EQ(document.kind, ConflictKind::bothModified);
    EXPECT_EQ(document.availability, ConflictEditorAvailability::available);
    EXPECT_EQ(document.base, "base\n");
    EXPECT_EQ(document.ours, "ours\n");
    EXPECT_EQ(document.theirs, "theirs\n");
    // The result starts as the working file, with the conflict markers git wrote, and not as one
    // of the three sides.
    EXPECT_EQ(document.result, m_repo.read("c.txt"));
    EXPECT_EQ(document.lineEnding, ConflictLineEnding::lf);
    try {
        m_session->conflictDocument(OperationKind::rebase, bytes("c.txt"));
        ADD_FAILURE() << "a rebase document was read during a merge";
    } catch (const GitError& error) {
        EXPECT_EQ(error.code, GitErrorCode::invalidOperation);
        EXPECT_EQ(error.message, "the in-progress operation changed; refresh and try again");
    }
}

TEST_F(Conflicts, SavingAResultStagesItUnlessTheFileChanged) {
    const std::string opened = m_repo.read("c.txt");
    try {
        // The third argument is the text the editor was opened with. It differs from the file on
        // disk here, so the save is refused before the file or the index is touched.
        m_session->saveConflictResult(OperationKind::merge, bytes("c.txt"), "not it\n", "merged\n");
        ADD_FAILURE() << "a stale result was saved";
    } catch (const GitError& error) {
        EXPECT_EQ(error.code, GitErrorCode::staleConflictResult);
    }
    EXPECT_EQ(m_repo.read("c.txt"), opened);
    EXPECT_EQ(unmerged(), "c.txt\n");
    OperationState state =
        m_session->saveConflictResult(OperationKind::merge, bytes("c.txt"), opened, "merged\n");
    // Staging the last conflict does not finish the merge: the operation is still there, with an
    // empty conflict list.
    EXPECT_EQ(state.kind, OperationKind::merge);
    EXPECT_TRUE(state.conflicts.empty());
    EXPECT_EQ(m_repo.read("c.txt"), "merged\n");
    // ":c.txt" names the staged version, which exists only once the conflict entries have been
    // replaced by a single one.
    EXPECT_EQ(m_repo.git({"show", ":c.txt"}), "merged\n");
    EXPECT_EQ(unmerged(), "");
}

TEST_F(Conflicts, ResolvingWithTheirSideTakesTheirFile) {
    // The hash identifies the working file as it was shown. Passing it back lets the session
    // detect an edit made in between.
    const std::optional<std::string> shown =
        m_session->conflictDocument(OperationKind::merge, bytes("c.txt")).workingFileHash;
    ASSERT_TRUE(shown);
    const std::string opened = m_repo.read("c.txt");
    m_repo.write("c.txt", opened + "edited elsewhere\n");
    try {
        m_session->resolveConflict(OperationKind::merge, bytes("c.txt"), ConflictResolution::theirs,
                                   shown);
        ADD_FAILURE() << "a file changed since it was shown was resolved";
    } catch (const GitError& error) {
        EXPECT_EQ(error.code, GitErrorCode::staleConflictResult);
    }
    EXPECT_EQ(m_repo.read("c.txt"), opened + "edited elsewhere\n");
    // Restoring the same content makes the old hash match again, so the check depends on what the
    // file holds and not on when it was written.
    m_repo.write("c.txt", opened);
    OperationState state = m_session->resolveConflict(OperationKind::merge, bytes("c.txt"),
                                                      ConflictResolution::theirs, shown);
    EXPECT_TRUE(state.conflicts.empty());
    EXPECT_EQ(m_repo.read("c.txt"), "theirs\n");
    EXPECT_EQ(unmerged(), "");
    try {
        // The file now holds "theirs\n", so the hash is out of date too, but the error reported is
        // that the path is no longer conflicted.
        m_session->resolveConflict(OperationKind::merge, bytes("c.txt"), ConflictResolution::ours,
                                   shown);
        ADD_FAILURE() << "a resolved file was resolved again";
    } catch (const GitError& error) {
        EXPECT_EQ(error.message,
                  "the selected path is no longer conflicted; refresh and try again");
    }
}

TEST(ExternalTool, RunsTheToolOnTheFileAndRefusesArgumentsWithoutIt) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    auto session = RepositorySession::open(repo.path().string(), std::nullopt);
    // {file} is replaced by the file's path. The shell takes the first argument after its script
    // as $0, so the script appends a line to that file.
    ExternalToolOptions options{.executable = "/bin/sh",
                                .arguments = {"-c", "echo edited >> \"$0\"", "{file}"},
                                .path = bytes("a.txt"),
                                .line = std::nullopt};
    session->launchExternalTool(options);
    // Read straight after the launch, which works because launchExternalTool returns only when the
    // tool has ended.
    EXPECT_EQ(repo.read("a.txt"), "a\nedited\n");
    options.arguments = {"-c", "echo edited >> a.txt"};
    try {
        session->launchExternalTool(options);
        ADD_FAILURE() << "a tool without its file was started";
    } catch (const GitError& error) {
        EXPECT_EQ(error.code, GitErrorCode::invalidOperation);
        EXPECT_EQ(error.message, "external tool arguments must include {file}");
    }
    // Still a single "edited" line, so the second command was refused before it started.
    EXPECT_EQ(repo.read("a.txt"), "a\nedited\n");
}

// A tool that stays open is stopped through the session: the waiting launch ends as cancelled,
// a second stop finds nothing to stop, and the file is as the tool left it.
TEST(ExternalTool, AToolThatStaysOpenIsStoppedAndTheLaunchEndsCancelled) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    auto session = RepositorySession::open(repo.path().string(), std::nullopt);
    EXPECT_FALSE(session->cancelExternalTool()) << "nothing runs yet";
    // Kept inside .git so that the marker does not appear as a new file in the working tree.
    const fs::path started = repo.path() / ".git" / "tool-started";
    // It lingers while the repository exists, for five minutes at most.
    const ExternalToolOptions options{
        .executable = "/bin/sh",
        .arguments = {"-c",
                      "touch '" + started.string() +
                          "'; i=0; while [ $i -lt 300 ] && [ -e \"$0\" ]; "
                          "do sleep 1; i=$((i+1)); done",
                      "{file}"},
        .path = bytes("a.txt"),
        .line = std::nullopt};
    // Written by the launching thread and read only after it is joined; it stays empty if the
    // launch ends without an error.
    std::optional<GitErrorCode> ended;
    std::thread launching([&] {
        try {
            session->launchExternalTool(options);
        } catch (const GitError& error) {
            ended = error.code;
        }
    });
    // The marker shows that the tool itself is running, so the stop cannot come before there is
    // something to stop.
    ASSERT_TRUE(test::eventually([&] { return fs::exists(started); }));
    EXPECT_TRUE(session->cancelExternalTool());
    EXPECT_FALSE(session->cancelExternalTool()) << "a stop already asked for";
    launching.join();
    EXPECT_EQ(ended, GitErrorCode::commandCancelled);
    EXPECT_FALSE(session->cancelExternalTool());
    EXPECT_EQ(repo.read("a.txt"), "a\n");
}

TEST(Maintenance, RepairRebuildsACorruptIndexFromHeadAndLeavesAHealthyOneAlone) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    auto session = RepositorySession::open(repo.path().string(), std::nullopt);
    // A healthy index is reported with both flags false, meaning that nothing was removed or
    // rebuilt.
    EXPECT_EQ(session->repairIndex(),
              (IndexRepairReport{.removedStaleLock = false, .rebuiltIndex = false}));
    repo.write(".git/index", "not an index");
    // Confirms that git really fails on the damaged index, so the repair that follows has
    // something to mend.
    EXPECT_NE(repo.git_result({"status", "--porcelain"}).exit_code, 0);
    EXPECT_EQ(session->repairIndex(),
              (IndexRepairReport{.removedStaleLock = false, .rebuiltIndex = true}));
    // An empty status means that the rebuilt index agrees with both HEAD and the untouched working
    // file.
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
    EXPECT_EQ(repo.git({"ls-files"}), "a.txt\n");
}

// Git's file-system monitor daemon does not run on this platform, so there is nothing to restart.
TEST(Maintenance, FsmonitorRestartSaysItIsUnavailable) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    auto session = RepositorySession::open(repo.path().string(), std::nullopt);
    try {
        session->restartFsmonitor();
        ADD_FAILURE() << "the monitor was restarted";
    } catch (const GitError& error) {
        EXPECT_EQ(error.message,
                  "Restart FSMonitor is not available on this platform: Git's "
                  "file-system monitor daemon does not run here");
    }
}

}  // namespace
}  // namespace corvane::bindings
