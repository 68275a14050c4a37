/*
 * Sorts git failures into typed errors and words them for the user. A failed command's text is
 * matched against known phrases to pick the kind, and message() later turns the stored kind and
 * its fields into one sentence. Matching runs on an ASCII-lowered copy, so the phrases searched
 * for must be written in lower case, while the text kept for display stays as git wrote it. The
 * fsmonitor predicates use the same matching and also feed the classification.
 */
#include "git/error.h"

#include <charconv>
#include <csignal>
#include <initializer_list>
#include <ostream>

namespace corvane::core::error {

namespace {

// Joins several lambdas into one callable whose overloads std::visit chooses between by the type
// of the stored alternative.
template <class... Functions>
struct Overloaded : Functions... {
    using Functions::operator()...;
};

// Changes only the bytes A to Z, whatever the locale, so UTF-8 sequences in paths pass through
// intact.
std::string lower_ascii(std::string_view text) {
    std::string lowered(text);
    for (char& byte : lowered) {
        if (byte >= 'A' && byte <= 'Z') {
            byte = static_cast<char>(byte - 'A' + 'a');
        }
    }
    return lowered;
}

// Compares bytes exactly; a caller that wants case ignored lowers the haystack first.
bool contains_any(std::string_view haystack, std::initializer_list<std::string_view> needles) {
    for (std::string_view needle : needles) {
        if (haystack.find(needle) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

template <class Integer>
std::string decimal(Integer value) {
    // The longest 64-bit value takes 20 characters, sign included, so 24 are enough. to_chars
    // writes no terminating null, hence the string is built from the end pointer.
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

// Git names the lock it could not take between single quotes: "Unable to create '<path>': ...".
std::string quoted_lock_path(std::string_view message) {
    const std::size_t end = message.find(".lock'");
    if (end == std::string_view::npos) {
        return {};
    }
    const std::size_t start = message.rfind('\'', end);
    // Keeps ".lock" but neither quote. In "Unable to create '/r/.git/index.lock': File exists" the
    // opening quote is at 17 and ".lock'" at 31, so 31 + 5 - 17 - 1 = 18 bytes are taken from 18
    // on: "/r/.git/index.lock".
    return start == std::string_view::npos
               ? std::string()
               : std::string(message.substr(start + 1, end + 5 - start - 1));
}

}  // namespace

// The path is empty when git's message held no quoted lock name; the advice to delete the file is
// then left out, as there is no file to name.
std::string locked_index_message(std::string_view path) {
    if (path.empty()) {
        return "The Git index is locked by another process";
    }
    return "The Git index is locked by another process: " + std::string(path) +
           " exists. If no Git program is running for this repository (\"pgrep -a git\" lists "
           "them), delete that file and try again";
}

GitCoreError::GitCoreError(const GitCoreError& other) = default;
GitCoreError::GitCoreError(GitCoreError&& other) noexcept = default;
GitCoreError& GitCoreError::operator=(const GitCoreError& other) = default;
GitCoreError& GitCoreError::operator=(GitCoreError&& other) noexcept = default;
GitCoreError::~GitCoreError() = default;
bool GitCoreError::operator==(const GitCoreError& other) const = default;

// Takes the errno value as an argument, so the caller must have saved it before another call could
// change it. The empty detail makes message() use the system's text for the code.
GitCoreError GitCoreError::io_errno(int error_number) {
    return Io{std::error_code(error_number, std::generic_category()), {}};
}

GitCoreError GitCoreError::io(std::error_code code) {
    return Io{code, {}};
}

// For failures without an errno: the code stays at its default, and message() prefers the detail.
GitCoreError GitCoreError::io(std::string detail) {
    return Io{{}, std::move(detail)};
}

// Signal 9 with the outcome "Nothing changed." gives "Git was stopped by signal 9 (SIGKILL) before
// it finished. Nothing changed." A signal that signal_name does not list appears as its number
// alone.
GitCoreError GitCoreError::stopped(std::string command, int signal, std::string_view outcome) {
    std::string message = "Git was stopped by signal " + decimal(signal);
    if (const std::optional<std::string_view> name = signal_name(signal)) {
        message += " (" + std::string(*name) + ")";
    }
    message += " before it finished.";
    if (!outcome.empty()) {
        message += " " + std::string(outcome);
    }
    // A process ended by a signal has no exit code; the signal is stored so that with_outcome can
    // rebuild the message.
    return CommandFailed{std::move(command), std::move(message), std::nullopt, signal};
}

// Returns a changed copy and leaves this error as it is. Kinds other than CommandFailed come back
// unchanged.
GitCoreError GitCoreError::with_outcome(std::string_view outcome) const {
    const auto* failed = get_if<CommandFailed>();
    if (failed == nullptr) {
        return *this;
    }
    if (failed->signal != 0) {
        // Builds the sentence anew, so an outcome added earlier is replaced; the branch below
        // appends to what is already there.
        return stopped(failed->command, failed->signal, outcome);
    }
    CommandFailed told = *failed;
    // The outcome goes on a line of its own, unless git said nothing and it is the whole message.
    told.message += (told.message.empty() ? "" : "\n") + std::string(outcome);
    return told;
}

// The first match wins: corruption, then a held lock, then fsmonitor trouble. Those three kinds do
// not carry the command or the exit code; only the CommandFailed at the end keeps both.
GitCoreError GitCoreError::from_command_failure(std::string command,
                                                std::optional<std::int32_t> exit_code,
                                                std::string message) {
    const std::string lowered = lower_ascii(message);
    if (contains_any(lowered, {"index file corrupt", "bad index",
                               "index file smaller than expected", "index file smaller than",
                               "unsupported index version", "unknown index entry format",
                               "index file open failed", "unable to map index file"})) {
        return IndexCorrupt{std::move(message)};
    }
    // The file name alone is not enough, since other messages may mention it; a phrase about
    // failing to take the lock must appear too.
    if (lowered.find("index.lock") != std::string::npos &&
        contains_any(lowered, {"file exists", "unable to create", "unable to write"})) {
        // Reads the path from the original message, because the lowered copy would spoil a path
        // with capitals.
        return IndexLocked{quoted_lock_path(message)};
    }
    if (is_fsmonitor_ipc_failure(message)) {
        return FsmonitorBroken{};
    }
    return CommandFailed{std::move(command), std::move(message), exit_code};
}

std::string GitCoreError::message() const {
    // std::visit needs the same return type from each handler, so bare literals are wrapped in
    // std::string. An alternative that no handler accepts does not compile, so a new error kind
    // needs its own entry here.
    return std::visit(
        Overloaded{
            [](const Io& e) {
                return "Unable to start Git: " + (e.detail.empty() ? e.code.message() : e.detail);
            },
            [](const CommandFailed& e) { return e.message; },
            [](const CommandTimedOut& e) {
                return "Git command timed out after " + decimal(e.timeout_milliseconds) +
                       " ms: " + e.command;
            },
            [](const CommandCancelled& e) { return "Git command was cancelled: " + e.command; },
            [](const NotARepository& e) {
                return e.detail.empty() ? std::string("The selected folder is not a Git repository")
                                        : e.detail;
            },
            [](const InvalidStatus& e) {
                return "Git returned malformed status data: " + e.detail;
            },
            [](const InvalidDiff& e) { return "Git returned malformed diff data: " + e.detail; },
            [](const InvalidHistory& e) {
                // A refusal's detail is already a full sentence for the user; otherwise the prefix
                // says that git's data was at fault.
                return e.refusal ? e.detail : "Git returned malformed history data: " + e.detail;
            },
            [](const InvalidOperation& e) { return "Invalid in-progress operation: " + e.detail; },
            // Mostly refusals of what the user chose (a stale entry, a bad name), which the
            // detail says in full; git's own output rarely reaches these kinds.
            [](const InvalidRefs& e) { return e.detail; },
            [](const InvalidStash& e) { return e.detail; },
            [](const InvalidTag& e) { return e.detail; },
            [](const NothingToStash&) {
                return std::string("There are no local changes to stash");
            },
            [](const InvalidSync& e) { return "Invalid sync operation: " + e.detail; },
            [](const SyncAlreadyRunning&) {
                return std::string("Another sync operation is already running");
            },
            [](const StaleSyncOperation&) {
                return std::string("The sync operation is no longer active");
            },
            [](const EmptyPatch&) {
                return std::string("The selected diff hunk does not contain a patch");
            },
            [](const StalePatch&) {
                return std::string(
                    "The selected diff hunk is stale; refresh the diff and try again");
            },
            [](const InvalidPatch& e) { return "Patch data is invalid: " + e.detail; },
            [](const PatchTooLarge& e) {
                return "Patch exceeds the " + decimal(e.limit_bytes) + "-byte limit";
            },
            [](const PatchCheckFailed& e) { return "Patch check failed: " + e.detail; },
            [](const InvalidConflict& e) { return "Conflict data is invalid: " + e.detail; },
            [](const ConflictFileTooLarge& e) {
                return "The conflict result exceeds the " + decimal(e.limit_bytes) +
                       "-byte editor limit";
            },
            [](const StaleConflictResult&) {
                return std::string(
                    "The conflict result changed after the editor opened; reload and try again");
            },
            [](const IndexLocked& e) { return locked_index_message(e.path); },
            [](const IndexCorrupt& e) { return "The Git index is corrupt: " + e.message; },
            [](const FsmonitorBroken&) {
                return std::string("Git fsmonitor daemon IPC is unavailable");
            },
            [](const InvalidPath& e) {
                return e.detail.empty() ? std::string(
                                              "The repository path cannot be represented on this "
                                              "platform")
                                        : e.detail;
            },
            [](const InvalidIgnore& e) { return "Invalid ignore rule: " + e.detail; },
            [](const StaleIgnorePreview&) {
                return std::string("The ignore preview changed or expired; prepare it again");
            },
            [](const EmptyCommitMessage&) { return std::string("A commit message is required"); },
        },
        m_value);
}

// Looks at the kind first: a time-out counts whatever the command was. The text is searched only
// for a CommandFailed, and a daemon that is already running counts as a failure to start.
bool GitCoreError::is_fsmonitor_start_failure() const {
    if (is<FsmonitorBroken>() || is<CommandTimedOut>()) {
        return true;
    }
    const auto* failed = get_if<CommandFailed>();
    if (failed == nullptr) {
        return false;
    }
    return is_fsmonitor_already_running(failed->message) ||
           contains_any(lower_ascii(failed->message),
                        {"daemon failed to start", "daemon terminated", "daemon not online yet"});
}

std::ostream& operator<<(std::ostream& stream, const GitCoreError& error) {
    return stream << error.message();
}

// The names are literals, so the returned view stays valid for the whole run. Cases use the macros
// because some numbers differ between platforms: SIGBUS is 7 on most Linux systems and 10 on
// macOS.
std::optional<std::string_view> signal_name(int signal) {
    switch (signal) {
        case SIGHUP:
            return "SIGHUP";
        case SIGINT:
            return "SIGINT";
        case SIGQUIT:
            return "SIGQUIT";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGKILL:
            return "SIGKILL";
        case SIGSEGV:
            return "SIGSEGV";
        case SIGPIPE:
            return "SIGPIPE";
        case SIGALRM:
            return "SIGALRM";
        case SIGTERM:
            return "SIGTERM";
        case SIGUSR1:
            return "SIGUSR1";
        case SIGUSR2:
            return "SIGUSR2";
        case SIGXCPU:
            return "SIGXCPU";
        case SIGXFSZ:
            return "SIGXFSZ";
        default:
            return std::nullopt;
    }
}

// Includes the "already running" texts, so from_command_failure reports those as FsmonitorBroken
// as well.
bool is_fsmonitor_ipc_failure(std::string_view text) {
    return contains_any(lower_ascii(text), {"fsmonitor_ipc", "fsmonitor--daemon.ipc"}) ||
           is_fsmonitor_already_running(text);
}

// Not part of is_fsmonitor_ipc_failure: a message with only this text stays a CommandFailed, and a
// caller has to ask for it here.
bool is_fsmonitor_not_running(std::string_view text) {
    return contains_any(lower_ascii(text),
                        {"fsmonitor--daemon is not running", "fsmonitor-daemon is not running"});
}

// Accepts the name with two hyphens and with one, and lowers the text itself, so callers can pass
// git's output as it came.
bool is_fsmonitor_already_running(std::string_view text) {
    return contains_any(lower_ascii(text), {"fsmonitor--daemon is already running",
                                            "fsmonitor-daemon is already running",
                                            "another fsmonitor daemon is already running"});
}

}  // namespace corvane::core::error
