#pragma once

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace corvane::core::error {

// The one error type of the core. Each alternative is a nested struct named after its variant;
// an alternative converts implicitly, so `return std::unexpected(GitCoreError::NothingToStash{});`
// works in any function returning Result<T>.
class GitCoreError {
  public:
    // A system error: an operating-system error code, or a message when there is no code.
    struct Io {
        std::error_code code;
        std::string detail;
        bool operator==(const Io&) const = default;
    };
    struct CommandFailed {
        std::string command;
        std::string message;
        std::optional<std::int32_t> exit_code;
        // The signal that stopped git from outside; 0 when git ended by itself.
        int signal = 0;
        bool operator==(const CommandFailed&) const = default;
    };
    struct CommandTimedOut {
        std::string command;
        std::uint64_t timeout_milliseconds = 0;
        bool operator==(const CommandTimedOut&) const = default;
    };
    struct CommandCancelled {
        std::string command;
        bool operator==(const CommandCancelled&) const = default;
    };
    struct NotARepository {
        // A sentence that says what the folder is instead, when that is known.
        std::string detail;
        bool operator==(const NotARepository&) const = default;
    };
    struct InvalidStatus {
        std::string detail;
        bool operator==(const InvalidStatus&) const = default;
    };
    struct InvalidDiff {
        std::string detail;
        bool operator==(const InvalidDiff&) const = default;
    };
    struct InvalidHistory {
        std::string detail;
        // The detail refuses what was asked (a redo on another branch, a blame of a folder);
        // nothing git returned was malformed.
        bool refusal = false;
        bool operator==(const InvalidHistory&) const = default;
    };
    struct InvalidOperation {
        std::string detail;
        bool operator==(const InvalidOperation&) const = default;
    };
    struct InvalidRefs {
        std::string detail;
        bool operator==(const InvalidRefs&) const = default;
    };
    struct InvalidStash {
        std::string detail;
        bool operator==(const InvalidStash&) const = default;
    };
    struct InvalidTag {
        std::string detail;
        bool operator==(const InvalidTag&) const = default;
    };
    struct NothingToStash {
        bool operator==(const NothingToStash&) const = default;
    };
    struct InvalidSync {
        std::string detail;
        bool operator==(const InvalidSync&) const = default;
    };
    struct SyncAlreadyRunning {
        bool operator==(const SyncAlreadyRunning&) const = default;
    };
    struct StaleSyncOperation {
        bool operator==(const StaleSyncOperation&) const = default;
    };
    struct EmptyPatch {
        bool operator==(const EmptyPatch&) const = default;
    };
    struct StalePatch {
        bool operator==(const StalePatch&) const = default;
    };
    struct InvalidPatch {
        std::string detail;
        bool operator==(const InvalidPatch&) const = default;
    };
    struct PatchTooLarge {
        std::uint64_t limit_bytes = 0;
        bool operator==(const PatchTooLarge&) const = default;
    };
    struct PatchCheckFailed {
        std::string detail;
        bool operator==(const PatchCheckFailed&) const = default;
    };
    struct InvalidConflict {
        std::string detail;
        bool operator==(const InvalidConflict&) const = default;
    };
    struct ConflictFileTooLarge {
        std::uint64_t limit_bytes = 0;
        bool operator==(const ConflictFileTooLarge&) const = default;
    };
    struct StaleConflictResult {
        bool operator==(const StaleConflictResult&) const = default;
    };
    // The lock file's path when it is known; two such failures are the same wherever it lies.
    struct IndexLocked {
        std::string path;
        bool operator==(const IndexLocked&) const { return true; }
    };
    // Git's message, unchanged.
    struct IndexCorrupt {
        std::string message;
        bool operator==(const IndexCorrupt&) const = default;
    };
    struct FsmonitorBroken {
        bool operator==(const FsmonitorBroken&) const = default;
    };
    // A detail says what is wrong with the path; without one the fixed text stands.
    struct InvalidPath {
        std::string detail;
        bool operator==(const InvalidPath&) const = default;
    };
    struct InvalidIgnore {
        std::string detail;
        bool operator==(const InvalidIgnore&) const = default;
    };
    struct StaleIgnorePreview {
        bool operator==(const StaleIgnorePreview&) const = default;
    };
    struct EmptyCommitMessage {
        bool operator==(const EmptyCommitMessage&) const = default;
    };

    // The alternatives in their declared order; the index is the variant tag.
    using Variant =
        std::variant<Io, CommandFailed, CommandTimedOut, CommandCancelled, NotARepository,
                     InvalidStatus, InvalidDiff, InvalidHistory, InvalidOperation, InvalidRefs,
                     InvalidStash, InvalidTag, NothingToStash, InvalidSync, SyncAlreadyRunning,
                     StaleSyncOperation, EmptyPatch, StalePatch, InvalidPatch, PatchTooLarge,
                     PatchCheckFailed, InvalidConflict, ConflictFileTooLarge, StaleConflictResult,
                     IndexLocked, IndexCorrupt, FsmonitorBroken, InvalidPath, InvalidIgnore,
                     StaleIgnorePreview, EmptyCommitMessage>;

    template <class Alternative>
    requires std::is_constructible_v<Variant, Alternative&&> GitCoreError(
        Alternative&& alternative)  // NOLINT(google-explicit-constructor)
        : m_value(std::forward<Alternative>(alternative)) {}

    // An I/O error from an errno value.
    static GitCoreError io_errno(int error_number);
    // An I/O error from a system error code.
    static GitCoreError io(std::error_code code);
    // An I/O error described by a message only.
    static GitCoreError io(std::string detail);

    // Classifies a failed git run: a corrupt or locked index and a broken fsmonitor daemon get
    // their own variants, everything else is CommandFailed with the arguments as given.
    static GitCoreError from_command_failure(std::string command,
                                             std::optional<std::int32_t> exit_code,
                                             std::string message);

    // A git stopped by a signal from outside: the message says so, names the signal and ends
    // with `outcome`, a sentence saying what the stopped command left changed.
    static GitCoreError stopped(std::string command, int signal, std::string_view outcome);

    // The error with a sentence added that says what the failed command left changed; a stopped
    // git's message gets it in place of the outcome it had. Other kinds are returned unchanged.
    GitCoreError with_outcome(std::string_view outcome) const;

    // The English text of the error.
    std::string message() const;

    // Whether a failed start of the fsmonitor daemon is one a restart recovers from.
    bool is_fsmonitor_start_failure() const;

    const Variant& value() const { return m_value; }
    std::size_t index() const { return m_value.index(); }
    template <class Alternative>
    bool is() const {
        return std::holds_alternative<Alternative>(m_value);
    }
    template <class Alternative>
    const Alternative* get_if() const {
        return std::get_if<Alternative>(&m_value);
    }

    // Out of line: every result that can carry an error copies, moves, destroys and compares
    // one, and inline each of those would be a visit of every alternative in every caller.
    GitCoreError(const GitCoreError& other);
    GitCoreError(GitCoreError&& other) noexcept;
    GitCoreError& operator=(const GitCoreError& other);
    GitCoreError& operator=(GitCoreError&& other) noexcept;
    ~GitCoreError();
    bool operator==(const GitCoreError& other) const;

  private:
    Variant m_value;
};

std::ostream& operator<<(std::ostream& stream, const GitCoreError& error);

// The outcome sentences of a stopped git that are not about one operation.
inline constexpr std::string_view NOTHING_CHANGED = "Nothing was changed.";
inline constexpr std::string_view CHANGES_MAY_BE_MADE = "Some of its changes may already be made.";

// The text of a locked index: what holds it, and how to tell that no git does any more.
std::string locked_index_message(std::string_view path);

// The usual name of a signal ("SIGKILL"), or nothing when it has none here.
std::optional<std::string_view> signal_name(int signal);

// Texts git prints about its file-system monitor daemon.
bool is_fsmonitor_ipc_failure(std::string_view text);
bool is_fsmonitor_not_running(std::string_view text);
bool is_fsmonitor_already_running(std::string_view text);

}  // namespace corvane::core::error

namespace corvane::core {

using error::GitCoreError;

template <class T>
using Result = std::expected<T, GitCoreError>;

}  // namespace corvane::core
