/*
 * Checks how git_error_from turns a GitCoreError into the flat GitError that crosses the
 * interface. A table of rows runs through one parameterized test, which compares the code, its
 * number on the wire, the message and which optional fields are filled. Separate tests pin the
 * number of kinds, the values of the command fields, and the difference between the core's own
 * message and the one sent across. A new kind in the core needs a row in the table as well as a
 * new count.
 */
#include "interface/git_error.h"

#include <gtest/gtest.h>

#include <ostream>
#include <system_error>

namespace corvane::core::interface {
namespace {

using E = GitCoreError;
using C = GitErrorCode;

// One core error with everything expected of its mapping. The name serves both as the test's
// suffix and as its printed form, so it has to be unique and made of characters allowed in a test
// name.
struct MappingRow {
    const char* name;
    GitCoreError error;
    C code;
    // Written out as a number next to the code, so that moving an enumerator fails the test. A
    // comparison by name alone would still pass, although the application would then read a
    // different error.
    std::int32_t wire_index;
    std::string message;
};

// GoogleTest finds this overload through the argument's namespace and prints the row's name in
// place of its raw bytes.
void PrintTo(const MappingRow& row, std::ostream* stream) {
    *stream << row.name;
}

class GitErrorMapping : public testing::TestWithParam<MappingRow> {};

// Runs once for each row. The optional fields are checked from the kind of the error, so the rows
// need not spell them out.
TEST_P(GitErrorMapping, MapsByKind) {
    const MappingRow& row = GetParam();
    GitError error = git_error_from(row.error);
    EXPECT_EQ(error.code, row.code);
    EXPECT_EQ(static_cast<std::int32_t>(error.code), row.wire_index);
    EXPECT_EQ(error.message, row.message);
    // These three kinds come from running a command and must carry its text; for the others the
    // field must be empty. Comparing has_value() with this flag checks both directions at once.
    bool command_kind = row.error.is<E::CommandFailed>() || row.error.is<E::CommandTimedOut>() ||
                        row.error.is<E::CommandCancelled>();
    EXPECT_EQ(error.command.has_value(), command_kind);
    // Checked in one direction only, because a CommandFailed may itself lack an exit code. The
    // values are compared in CommandFieldsTravelWithTheirKinds.
    if (!row.error.is<E::CommandFailed>()) {
        EXPECT_FALSE(error.exit_code.has_value());
    }
    // The same holds for the timeout: 30000 belongs to CommandTimedOut alone, and a cancelled
    // command must not report one.
    if (!row.error.is<E::CommandTimedOut>()) {
        EXPECT_FALSE(error.timeout_milliseconds.has_value());
    }
}

// Every kind of the core, in the core's order; the last five map out of wire order.
INSTANTIATE_TEST_SUITE_P(
    Kinds, GitErrorMapping,
    testing::Values(
        MappingRow{"Io", E::io(std::make_error_code(std::errc::no_such_file_or_directory)), C::Io,
                   1, "No such file or directory"},
        MappingRow{"CommandFailed", E::CommandFailed{"git status", "fatal: bad", 128},
                   C::CommandFailed, 2, "fatal: bad"},
        MappingRow{"CommandTimedOut", E::CommandTimedOut{"git fetch", 30000}, C::CommandTimedOut, 3,
                   "Git command timed out after 30000 ms"},
        MappingRow{"CommandCancelled", E::CommandCancelled{"git fetch"}, C::CommandCancelled, 4,
                   "Git command was cancelled"},
        MappingRow{"NotARepository", E::NotARepository{}, C::NotARepository, 5,
                   "The selected folder is not a Git repository"},
        MappingRow{"InvalidStatus", E::InvalidStatus{"bad record"}, C::InvalidStatus, 6,
                   "bad record"},
        MappingRow{"InvalidDiff", E::InvalidDiff{"d"}, C::InvalidDiff, 7, "d"},
        MappingRow{"InvalidHistory", E::InvalidHistory{"h"}, C::InvalidHistory, 8, "h"},
        MappingRow{"InvalidOperation", E::InvalidOperation{"o"}, C::InvalidOperation, 9, "o"},
        MappingRow{"InvalidRefs", E::InvalidRefs{"r"}, C::InvalidRefs, 10, "r"},
        MappingRow{"InvalidStash", E::InvalidStash{"s"}, C::InvalidStash, 11, "s"},
        MappingRow{"InvalidTag", E::InvalidTag{"t"}, C::InvalidTag, 12, "t"},
        MappingRow{"NothingToStash", E::NothingToStash{}, C::NothingToStash, 13,
                   "There are no local changes to stash"},
        MappingRow{"InvalidSync", E::InvalidSync{"y"}, C::InvalidSync, 14, "y"},
        MappingRow{"SyncAlreadyRunning", E::SyncAlreadyRunning{}, C::SyncAlreadyRunning, 15,
                   "Another sync operation is already running"},
        MappingRow{"StaleSyncOperation", E::StaleSyncOperation{}, C::StaleSyncOperation, 16,
                   "The sync operation is no longer active"},
        MappingRow{"EmptyPatch", E::EmptyPatch{}, C::EmptyPatch, 17,
                   "The selected diff hunk does not contain a patch"},
        MappingRow{"StalePatch", E::StalePatch{}, C::StalePatch, 18,
                   "The selected diff hunk is stale; refresh the diff and try again"},
        MappingRow{"InvalidPatch", E::InvalidPatch{"p"}, C::InvalidPatch, 19, "p"},
        MappingRow{"PatchTooLarge", E::PatchTooLarge{1048576}, C::PatchTooLarge, 20,
                   "Patch exceeds the 1048576-byte limit"},
        MappingRow{"PatchCheckFailed", E::PatchCheckFailed{"c"}, C::PatchCheckFailed, 21, "c"},
        MappingRow{"InvalidConflict", E::InvalidConflict{"x"}, C::InvalidConflict, 22, "x"},
        MappingRow{"ConflictFileTooLarge", E::ConflictFileTooLarge{4096}, C::ConflictFileTooLarge,
                   23, "The conflict result exceeds the 4096-byte editor limit"},
        MappingRow{"StaleConflictResult", E::StaleConflictResult{}, C::StaleConflictResult, 24,
                   "The conflict result changed after the editor opened; reload and try again"},
        MappingRow{"IndexLocked", E::IndexLocked{}, C::IndexLocked, 25,
                   "The Git index is locked by another process."},
        MappingRow{"IndexLockedWithItsFile", E::IndexLocked{"/r/.git/index.lock"}, C::IndexLocked,
                   25,
                   "The Git index is locked by another process: /r/.git/index.lock exists. If no "
                   "Git program is running for this repository (\"pgrep -a git\" lists them), "
                   "delete that file and try again."},
        MappingRow{"IndexCorrupt", E::IndexCorrupt{"bad index"}, C::IndexCorrupt, 26,
                   "The Git index is corrupt (bad index). Repair Index rebuilds it from HEAD; "
                   "staged changes may be lost."},
        MappingRow{"FsmonitorBroken", E::FsmonitorBroken{}, C::FsmonitorBroken, 29,
                   "Git fsmonitor daemon IPC failed. Use Restart FSMonitor to clear a stale "
                   "socket and start the daemon again."},
        MappingRow{"InvalidPath", E::InvalidPath{}, C::InvalidPath, 27,
                   "The repository path cannot be represented on this platform"},
        MappingRow{"InvalidIgnore", E::InvalidIgnore{"i"}, C::InvalidIgnore, 30, "i"},
        MappingRow{"StaleIgnorePreview", E::StaleIgnorePreview{}, C::StaleIgnorePreview, 31,
                   "The ignore preview changed or expired; prepare it again"},
        MappingRow{"EmptyCommitMessage", E::EmptyCommitMessage{}, C::EmptyCommitMessage, 28,
                   "A commit message is required"}),
    [](const testing::TestParamInfo<MappingRow>& row) { return std::string(row.param.name); });

// Fails as soon as the core's variant gains or loses a kind, a reminder that the table above does
// not grow by itself. The table has 32 rows for 31 kinds, since IndexLocked appears both with and
// without its file.
TEST(GitErrorMapping, CoversEveryKindOfTheCore) {
    EXPECT_EQ(std::variant_size_v<GitCoreError::Variant>, 31u);
}

// Compares the values that the table only checks for presence.
TEST(GitErrorMapping, CommandFieldsTravelWithTheirKinds) {
    GitError failed = git_error_from(E::CommandFailed{"git status", "fatal: bad", 128});
    EXPECT_EQ(failed.command, "git status");
    EXPECT_EQ(failed.exit_code, 128);
    // A command can fail without an exit code. The field then has to stay empty; a made-up number
    // such as 0 would read as success.
    GitError without_exit = git_error_from(E::CommandFailed{"git status", "killed", std::nullopt});
    EXPECT_FALSE(without_exit.exit_code.has_value());
    GitError timed_out = git_error_from(E::CommandTimedOut{"git fetch", 30000});
    EXPECT_EQ(timed_out.command, "git fetch");
    EXPECT_EQ(timed_out.timeout_milliseconds, 30000u);
}

// The core's message() adds words of its own around the detail, while the interface sends the bare
// detail, here "bad record".
TEST(GitErrorMapping, TheStatusPrefixOfTheCoreIsNotPartOfTheMessage) {
    E error = E::InvalidStatus{"bad record"};
    // Without this check the next one would prove nothing: if both texts were equal, it could not
    // show that the prefix was left out.
    EXPECT_NE(error.message(), "bad record");
    EXPECT_EQ(git_error_from(error).message, "bad record");
}

}  // namespace
}  // namespace corvane::core::interface
