/*
 * Checks the text of every error the git layer can report and how the output of a failed git
 * command is sorted into those errors. A failure enters through from_command_failure, which looks
 * for known phrases in the message and picks a specific variant, or keeps command, message and
 * exit code in a CommandFailed. The later tests take such errors further: adding a sentence on the
 * outcome, and recognising trouble with the fsmonitor daemon. Most tests are tables whose row name
 * or text is put in the trace, so a failing row can be told from the rest.
 */
#include "git/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace corvane::core {
namespace {

using E = GitCoreError;

// Messages are compared in full because they are shown as they stand. Some variants put a fixed
// sentence before their detail, while the refs, stash and tag ones return the detail alone, so
// whoever creates those must pass a complete sentence.
TEST(GitCoreError, MessagesOfEveryVariant) {
    struct Row {
        GitCoreError error;
        std::string text;
    };
    // io_errno takes its detail from the system's text for the error number, here ENOENT. A
    // CommandFailed shows git's own message, and neither the command nor the exit code 128 appears
    // in it.
    const std::vector<Row> rows = {
        {E::io("socket bind failed"), "Unable to start Git: socket bind failed"},
        {E::io_errno(ENOENT), "Unable to start Git: No such file or directory"},
        {E::CommandFailed{"git status", "fatal: bad revision", 128}, "fatal: bad revision"},
        {E::CommandTimedOut{"git status", 30000},
         "Git command timed out after 30000 ms: git status"},
        {E::CommandCancelled{"git log"}, "Git command was cancelled: git log"},
        {E::NotARepository{}, "The selected folder is not a Git repository"},
        {E::InvalidStatus{"x"}, "Git returned malformed status data: x"},
        {E::InvalidDiff{"x"}, "Git returned malformed diff data: x"},
        {E::InvalidHistory{"x"}, "Git returned malformed history data: x"},
        {E::InvalidOperation{"x"}, "Invalid in-progress operation: x"},
        {E::InvalidRefs{"x"}, "x"},
        {E::InvalidStash{"x"}, "x"},
        {E::InvalidTag{"x"}, "x"},
        {E::NothingToStash{}, "There are no local changes to stash"},
        {E::InvalidSync{"x"}, "Invalid sync operation: x"},
        {E::SyncAlreadyRunning{}, "Another sync operation is already running"},
        {E::StaleSyncOperation{}, "The sync operation is no longer active"},
        {E::EmptyPatch{}, "The selected diff hunk does not contain a patch"},
        {E::StalePatch{}, "The selected diff hunk is stale; refresh the diff and try again"},
        {E::InvalidPatch{"x"}, "Patch data is invalid: x"},
        {E::PatchTooLarge{1048576}, "Patch exceeds the 1048576-byte limit"},
        {E::PatchCheckFailed{"x"}, "Patch check failed: x"},
        {E::InvalidConflict{"x"}, "Conflict data is invalid: x"},
        {E::ConflictFileTooLarge{2000000},
         "The conflict result exceeds the 2000000-byte editor limit"},
        {E::StaleConflictResult{},
         "The conflict result changed after the editor opened; reload and try again"},
        {E::IndexLocked{}, "The Git index is locked by another process"},
        {E::IndexCorrupt{"Index File Corrupt"}, "The Git index is corrupt: Index File Corrupt"},
        {E::FsmonitorBroken{}, "Git fsmonitor daemon IPC is unavailable"},
        {E::InvalidPath{}, "The repository path cannot be represented on this platform"},
        {E::InvalidIgnore{"x"}, "Invalid ignore rule: x"},
        {E::StaleIgnorePreview{}, "The ignore preview changed or expired; prepare it again"},
        {E::EmptyCommitMessage{}, "A commit message is required"},
    };
    // The I/O error has two rows, one for each way of creating it, and the other variants have one
    // each, hence the + 1. A variant added without a row makes the counts differ and fails the
    // test.
    EXPECT_EQ(rows.size(), std::variant_size_v<GitCoreError::Variant> + 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.error.message(), row.text);
    }
}

// Phrases are matched without regard to case, as the row in capitals shows, but the text kept in
// the error is the original and not a lowered copy.
TEST(GitCoreError, ClassifiesCommandFailures) {
    struct Row {
        const char* name;
        std::string message;
        GitCoreError expected;
    };
    // Order matters where a message fits two variants: with both a corrupt index and an existing
    // lock file it must become IndexCorrupt, since waiting for the lock would not repair the
    // index. The name index.lock is not enough for IndexLocked; it has to come with a phrase such
    // as "unable to create", "file exists" or "unable to write". Otherwise a mere warning that
    // mentions the file would be reported as a lock.
    const std::vector<Row> rows = {
        {"corrupt index keeps git's capitalisation", "error: Bad Index file sha1 signature",
         E::IndexCorrupt{"error: Bad Index file sha1 signature"}},
        {"corruption wins over a lock",
         "fatal: index file corrupt\nfatal: Unable to create '.git/index.lock': File exists.",
         E::IndexCorrupt{
             "fatal: index file corrupt\nfatal: Unable to create '.git/index.lock': File exists."}},
        {"short index", "error: index file smaller than expected",
         E::IndexCorrupt{"error: index file smaller than expected"}},
        {"index version", "error: unsupported index version 9",
         E::IndexCorrupt{"error: unsupported index version 9"}},
        {"index of a newer git", "error: bad index version 5\nfatal: index file corrupt",
         E::IndexCorrupt{"error: bad index version 5\nfatal: index file corrupt"}},
        {"unknown entry format", "fatal: unknown index entry format 0x66310000",
         E::IndexCorrupt{"fatal: unknown index entry format 0x66310000"}},
        {"shared index missing",
         "fatal: .git/sharedindex.188f: index file open failed: No such file or directory",
         E::IndexCorrupt{
             "fatal: .git/sharedindex.188f: index file open failed: No such file or directory"}},
        {"index not mapped", "fatal: .git/index: unable to map index file",
         E::IndexCorrupt{"fatal: .git/index: unable to map index file"}},
        {"locked index in capitals", "FATAL: UNABLE TO CREATE '/R/.GIT/INDEX.LOCK'",
         E::IndexLocked{}},
        {"locked index, file exists", "fatal: '/r/.git/index.lock': File exists.",
         E::IndexLocked{}},
        {"locked index, unable to write", "unable to write new index.lock", E::IndexLocked{}},
        {"index.lock alone", "warning: index.lock mentioned",
         E::CommandFailed{"git add", "warning: index.lock mentioned", 1}},
        {"fsmonitor ipc", "error: fsmonitor_ipc__send_query: unspecified error",
         E::FsmonitorBroken{}},
        {"fsmonitor daemon ipc socket", "could not connect to .git/fsmonitor--daemon.ipc",
         E::FsmonitorBroken{}},
        {"daemon already running", "fsmonitor--daemon is already running", E::FsmonitorBroken{}},
        {"other failures pass through", "fatal: not a git repository",
         E::CommandFailed{"git add", "fatal: not a git repository", 1}},
        {"empty message", "", E::CommandFailed{"git add", "", 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Command and exit code are the same for all rows, so the message alone decides the
        // variant. They survive only in the rows that stay CommandFailed, the one with an empty
        // message included.
        EXPECT_EQ(GitCoreError::from_command_failure("git add", 1, row.message), row.expected);
    }
}

// The missing exit code must stay missing: the -1 in the message is plain text and is not parsed
// back into a code.
TEST(GitCoreError, SignalEndedRunHasNoExitCode) {
    const GitCoreError error =
        GitCoreError::from_command_failure("git log", std::nullopt, "Git exited with status -1");
    // The assertion has to come first, because the next line dereferences get_if, which gives a
    // null pointer for another variant.
    ASSERT_TRUE(error.is<GitCoreError::CommandFailed>());
    EXPECT_FALSE(error.get_if<GitCoreError::CommandFailed>()->exit_code.has_value());
}

TEST(GitCoreError, OutcomeSentences) {
    // The message gives the signal number and adds a name only where there is one to show: 64
    // stands alone, while 15 below is followed by SIGTERM. The number is also kept in the error,
    // so callers need not read it from the text.
    const GitCoreError stopped = GitCoreError::stopped("git x", 64, error::NOTHING_CHANGED);
    EXPECT_EQ(stopped.message(),
              "Git was stopped by signal 64 before it finished. Nothing was changed.");
    EXPECT_EQ(stopped.get_if<GitCoreError::CommandFailed>()->signal, 64);
    // For a stopped run, with_outcome replaces the sentence given at creation. Appending would
    // leave "Nothing was changed." next to "The merge was put back.", which contradict each other.
    EXPECT_EQ(GitCoreError::stopped("git x", 15, error::NOTHING_CHANGED)
                  .with_outcome("The merge was put back.")
                  .message(),
              "Git was stopped by signal 15 (SIGTERM) before it finished. The merge was put back.");
    // An ordinary failure has no outcome sentence yet, so the new one goes on a line of its own
    // below git's message.
    EXPECT_EQ(GitCoreError::from_command_failure("git x", 1, "fatal: no")
                  .with_outcome("Nothing was changed.")
                  .message(),
              "fatal: no\nNothing was changed.");
    // A variant other than CommandFailed has no place for the sentence and comes back equal to
    // what it was.
    const GitCoreError other = GitCoreError::IndexLocked{};
    EXPECT_EQ(other.with_outcome("Nothing was changed."), other);
}

// The three checks are independent and may overlap. "Already running" counts as an IPC failure as
// well, because a daemon that runs but had to be started again was not answering; "not running" is
// no IPC failure. Both spellings, with one hyphen or two, are recognised, and a platform without
// support matches none of them.
TEST(GitCoreError, FsmonitorTextClassifiers) {
    struct Row {
        const char* text;
        bool ipc;
        bool not_running;
        bool already_running;
    };
    const Row rows[] = {
        {"fatal: fsmonitor--daemon is not running", false, true, false},
        {"FSMonitor-Daemon Is Not Running", false, true, false},
        {"fsmonitor-daemon is already running", true, false, true},
        {"Another FSMonitor daemon is already running", true, false, true},
        {"fsmonitor_ipc__get_state failed", true, false, false},
        {"fatal: fsmonitor--daemon not supported on this platform", false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(error::is_fsmonitor_ipc_failure(row.text), row.ipc);
        EXPECT_EQ(error::is_fsmonitor_not_running(row.text), row.not_running);
        EXPECT_EQ(error::is_fsmonitor_already_running(row.text), row.already_running);
    }
}

// A start that timed out counts as failed, but one that was cancelled does not, since that says
// nothing about the daemon. For a CommandFailed the message decides: "Daemon Failed To Start"
// counts in any case of letters, while "fatal: bad config" is a failure of another kind.
TEST(GitCoreError, FsmonitorStartFailure) {
    struct Row {
        const char* name;
        GitCoreError error;
        bool expected;
    };
    const std::vector<Row> rows = {
        {"broken ipc", E::FsmonitorBroken{}, true},
        {"timed out", E::CommandTimedOut{"git fsmonitor--daemon start", 10000}, true},
        {"index locked", E::IndexLocked{}, false},
        {"cancelled", E::CommandCancelled{"git fsmonitor--daemon start"}, false},
        {"failed to start", E::CommandFailed{"git", "fatal: Daemon Failed To Start", 1}, true},
        {"terminated", E::CommandFailed{"git", "daemon terminated", 1}, true},
        {"not online", E::CommandFailed{"git", "daemon not online yet", 1}, true},
        {"already running",
         E::CommandFailed{"git", "another fsmonitor daemon is already running", 1}, true},
        {"other failure", E::CommandFailed{"git", "fatal: bad config", 128}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.error.is_fsmonitor_start_failure(), row.expected);
    }
}

}  // namespace
}  // namespace corvane::core
