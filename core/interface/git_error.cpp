/*
 * Turns a core error, a variant with one alternative per kind, into the flat `GitError` record of
 * the interface. `git_error_from` visits the variant, and the lambda for the kind picks the code
 * and the message, which comes from the error's own detail or is written here. The three command
 * kinds fill in the record themselves because they also carry the command line data. The other
 * kinds go through `plain`, which decodes the message and leaves those fields empty.
 */
#include "interface/git_error.h"

#include "base/text.h"

#include <string>
#include <utility>
#include <variant>

namespace corvane::core::interface {

namespace {

// Joins the lambdas into one callable by inheriting from them. The using-declaration brings their
// call operators into one overload set; without it a call would be ambiguous between the bases.
template <class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};

// A core message may hold a name as git's bytes ("remote <name> changed"); it crosses as text,
// those bytes shown as a name is shown.
GitError plain(GitErrorCode code, const std::string& message) {
    // The whole message is decoded here, so callers join fixed text and core details first and
    // pass the details on undecoded; decoding one beforehand would run it through twice.
    return GitError{.code = code,
                    .message = text::decode_escaped(message),
                    .command = std::nullopt,
                    .exit_code = std::nullopt,
                    .timeout_milliseconds = std::nullopt};
}

}  // namespace

// No lambda below takes `auto`, so a kind added to the variant without its own lambda fails to
// compile rather than falling into a default message.
GitError git_error_from(const GitCoreError& error) {
    using E = GitCoreError;
    using C = GitErrorCode;
    // Written out kind by kind: the codes of the last kinds are not in the core's order.
    return std::visit(
        Overloaded{
            [](const E::Io& e) {
                // An empty detail falls back to the text of the error code. `NotARepository` and
                // `InvalidPath` have a fallback sentence too; the other kinds that show a detail
                // pass it on as it is.
                return plain(C::Io, e.detail.empty() ? e.code.message() : e.detail);
            },
            [](const E::CommandFailed& e) {
                // Built without `plain`, so the message is taken over without `decode_escaped`,
                // and the command and exit code stay available as separate fields.
                return GitError{.code = C::CommandFailed,
                                .message = e.message,
                                .command = e.command,
                                .exit_code = e.exit_code,
                                .timeout_milliseconds = std::nullopt};
            },
            [](const E::CommandTimedOut& e) {
                // The limit appears twice: in the sentence, where 30000 reads "Git command timed
                // out after 30000 ms", and as a number in its own field, so a reader of the record
                // need not parse the text.
                return GitError{.code = C::CommandTimedOut,
                                .message = "Git command timed out after " +
                                           std::to_string(e.timeout_milliseconds) + " ms",
                                .command = e.command,
                                .exit_code = std::nullopt,
                                .timeout_milliseconds = e.timeout_milliseconds};
            },
            [](const E::CommandCancelled& e) {
                // Neither an exit code nor a time-out is reported for a cancelled command; the
                // command is the one extra field set.
                return GitError{.code = C::CommandCancelled,
                                .message = "Git command was cancelled",
                                .command = e.command,
                                .exit_code = std::nullopt,
                                .timeout_milliseconds = std::nullopt};
            },
            [](const E::NotARepository& e) {
                // The core's sentence saying what the folder is instead, when it knows.
                return plain(C::NotARepository, e.detail.empty()
                                                    ? "The selected folder is not a Git repository"
                                                    : e.detail);
            },
            [](const E::InvalidStatus& e) { return plain(C::InvalidStatus, e.detail); },
            [](const E::InvalidDiff& e) { return plain(C::InvalidDiff, e.detail); },
            [](const E::InvalidHistory& e) { return plain(C::InvalidHistory, e.detail); },
            [](const E::InvalidOperation& e) { return plain(C::InvalidOperation, e.detail); },
            [](const E::InvalidRefs& e) { return plain(C::InvalidRefs, e.detail); },
            [](const E::InvalidStash& e) { return plain(C::InvalidStash, e.detail); },
            [](const E::InvalidTag& e) { return plain(C::InvalidTag, e.detail); },
            [](const E::NothingToStash&) {
                return plain(C::NothingToStash, "There are no local changes to stash");
            },
            [](const E::InvalidSync& e) { return plain(C::InvalidSync, e.detail); },
            [](const E::SyncAlreadyRunning&) {
                return plain(C::SyncAlreadyRunning, "Another sync operation is already running");
            },
            [](const E::StaleSyncOperation&) {
                return plain(C::StaleSyncOperation, "The sync operation is no longer active");
            },
            [](const E::EmptyPatch&) {
                return plain(C::EmptyPatch, "The selected diff hunk does not contain a patch");
            },
            [](const E::StalePatch&) {
                return plain(C::StalePatch,
                             "The selected diff hunk is stale; refresh the diff and try again");
            },
            [](const E::InvalidPatch& e) { return plain(C::InvalidPatch, e.detail); },
            [](const E::PatchTooLarge& e) {
                // The limit is printed in plain bytes without scaling: 1048576 gives "Patch
                // exceeds the 1048576-byte limit".
                return plain(C::PatchTooLarge,
                             "Patch exceeds the " + std::to_string(e.limit_bytes) + "-byte limit");
            },
            [](const E::PatchCheckFailed& e) { return plain(C::PatchCheckFailed, e.detail); },
            [](const E::InvalidConflict& e) { return plain(C::InvalidConflict, e.detail); },
            [](const E::ConflictFileTooLarge& e) {
                return plain(C::ConflictFileTooLarge, "The conflict result exceeds the " +
                                                          std::to_string(e.limit_bytes) +
                                                          "-byte editor limit");
            },
            [](const E::StaleConflictResult&) {
                return plain(C::StaleConflictResult,
                             "The conflict result changed after the editor opened; reload and "
                             "try again");
            },
            [](const E::IndexLocked& e) {
                // The sentence comes from a core helper shared by path; the full stop is added
                // here.
                return plain(C::IndexLocked, error::locked_index_message(e.path) + ".");
            },
            [](const E::IndexCorrupt& e) {
                // The core's message goes inside the parentheses, so "bad signature" reads "The
                // Git index is corrupt (bad signature)." followed by the advice, which warns of
                // the possible loss before the user repairs.
                return plain(C::IndexCorrupt, "The Git index is corrupt (" + e.message +
                                                  "). Repair Index rebuilds it from HEAD; staged "
                                                  "changes may be lost.");
            },
            [](const E::FsmonitorBroken&) {
                return plain(C::FsmonitorBroken,
                             "Git fsmonitor daemon IPC failed. Use Restart FSMonitor to clear a "
                             "stale socket and start the daemon again.");
            },
            [](const E::InvalidPath& e) {
                // As with `NotARepository`, both branches become a `std::string`: the literal is
                // converted, the detail is copied.
                return plain(C::InvalidPath,
                             e.detail.empty()
                                 ? "The repository path cannot be represented on this platform"
                                 : e.detail);
            },
            [](const E::InvalidIgnore& e) { return plain(C::InvalidIgnore, e.detail); },
            [](const E::StaleIgnorePreview&) {
                return plain(C::StaleIgnorePreview,
                             "The ignore preview changed or expired; prepare it again");
            },
            [](const E::EmptyCommitMessage&) {
                return plain(C::EmptyCommitMessage, "A commit message is required");
            },
        },
        error.value());
}

}  // namespace corvane::core::interface
