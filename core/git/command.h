#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/unique_fd.h"
#include "git/command_log.h"
#include "git/command_stop.h"
#include "git/command_timeout.h"
#include "git/error.h"
#include "git/read_permits.h"
#include "git/status_request.h"

namespace corvane::core::program_guard {
class ProgramGuard;
}

namespace corvane::core::command {

class GitCommandStream;
struct PreparedRun;

// Git children that are running right now, over the whole process.
extern std::atomic<std::uint64_t> ACTIVE_GIT_PROCESSES;
std::uint64_t active_git_process_count();

// Where the platform keeps its git: the rules for a configured executable differ between the
// macOS layout (Command Line Tools, Xcode, the xcrun shim in /usr/bin) and an ordinary Linux
// system, where /usr/bin/git is the normal git.
enum class Platform { gnu_linux, macos };

struct PlatformProfile {
    Platform platform = Platform::gnu_linux;
    // The folder the platform's fixed paths are found under: "/" on a real system.
    std::filesystem::path root = "/";
};

// The profile of the system this program runs on.
PlatformProfile running_platform();

// The executable a configured git path starts, or why it cannot be used.
Result<std::filesystem::path> resolve_git_executable(const std::filesystem::path& path);
Result<std::filesystem::path> resolve_git_executable(const PlatformProfile& profile,
                                                     const std::filesystem::path& path);

// The git to run when none was configured. macOS: the Command Line Tools git, unchecked.
// Linux: the first git on PATH (absolute entries only), canonicalized, else /usr/bin/git.
std::filesystem::path default_git_executable(const PlatformProfile& profile);

// Whether the application runs inside the App Sandbox. Only the sandbox's container variable
// can say so here; there is no sandbox entitlement on this platform.
bool is_running_in_app_sandbox();

// Prefixes a user path with the literal pathspec magic, for commands that run without
// GIT_LITERAL_PATHSPECS because they pass pathspec magic of their own.
std::string literal_pathspec(std::string_view path);

using EnvironmentPairs = std::vector<std::pair<std::string, std::string>>;

// Who starts a git run. Only a command that carries out what the user asked for runs the
// repository's own programs (hooks, filter drivers, signature and diff programs), as plain git
// would; whatever the program runs by itself (a refresh, the reads behind every view, upkeep)
// runs under the program guard. Every way of starting git takes one, without a default.
enum class Initiator : std::uint8_t {
    automatic,
    user_action,
};

// What an automatic run of a repository runs under beside its own environment: the
// configuration pairs that keep the repository's programs from running, and whether git may
// fetch objects it misses meanwhile.
struct GuardedRead {
    EnvironmentPairs configuration;
    bool fetches_missing_objects = true;
    // The end of the second listing that may keep the pairs, while it runs; see ConfirmationWait.
    std::shared_future<void> confirming;
};

// Held by a run that took a guard's pairs while the second listing that may keep them runs:
// the run ends only once that listing has, so that no read leaves a git of its own behind it.
class ConfirmationWait {
  public:
    ConfirmationWait() = default;
    explicit ConfirmationWait(std::shared_future<void> ended) : m_ended(std::move(ended)) {}
    ConfirmationWait(ConfirmationWait&&) noexcept = default;
    ConfirmationWait& operator=(ConfirmationWait&& other) noexcept {
        wait();
        m_ended = std::move(other.m_ended);
        return *this;
    }
    ~ConfirmationWait() { wait(); }

  private:
    void wait() {
        if (m_ended.valid()) {
            m_ended.wait();
        }
    }

    std::shared_future<void> m_ended;
};

using Duration = std::chrono::nanoseconds;
using Deadline = std::chrono::steady_clock::time_point;

inline constexpr std::uint64_t STDOUT_LIMIT = 134217728;

// What a successful capture run returns.
struct CommandOutput {
    // Everything git wrote to standard output.
    std::string stdout_bytes;
    // Git's standard error, bounded to its first and last 8 KiB.
    std::string stderr_bytes;
    bool operator==(const CommandOutput&) const = default;
};

// What a capture run read from git's standard output.
struct CommandStdout {
    // The first STDOUT_LIMIT bytes at most.
    std::string bytes;
    std::uint64_t total = 0;
    bool overflow = false;

    // Keeps what fits under the limit and counts the rest; false once the limit is passed.
    bool append(std::string_view chunk);
};

// Receives the child's stop handles right after the spawn, on the calling thread.
using SpawnHook = std::function<void(const GitCommandCancellation&)>;
// Receives every chunk of an observed run's output, from its reader threads.
using OutputObserver = std::function<void(std::string_view)>;

// The stop handles of the git child that runs for a long operation, kept by the operation's
// owner so that a cancel by operation id reaches the child.
struct RunningProcessSlot {
    std::mutex mutex;
    std::uint64_t operation_id = 0;
    std::optional<GitCommandCancellation> cancellation;

    // Empties the slot when it still holds the operation's child.
    void clear(std::uint64_t id);
};

// The spawn hook of an observed run. The child's handles go into the slot before the record's
// cancel flag is read, so a cancel that overlaps the start is never lost: the canceller finds
// the handles, or the hook finds the flag. With `match_operation_id` the flag counts only while
// the record describes this operation. The two mutexes are never held together.
template <class Record>
SpawnHook register_running_process(RunningProcessSlot& slot, std::mutex& record_mutex,
                                   const Record& record, std::uint64_t operation_id,
                                   bool match_operation_id) {
    return [&slot, &record_mutex, &record, operation_id,
            match_operation_id](const GitCommandCancellation& cancellation) {
        {
            std::lock_guard lock(slot.mutex);
            slot.operation_id = operation_id;
            slot.cancellation = cancellation;
        }
        bool cancel_now = false;
        {
            std::lock_guard lock(record_mutex);
            cancel_now = record.cancel_requested &&
                         (!match_operation_id || record.operation_id == operation_id);
        }
        if (cancel_now) {
            cancellation.request_termination(TerminationReason::cancelled);
        }
    };
}

// How one run is set up; each entry point of the runner fixes some of these.
struct RunOptions {
    explicit RunOptions(Initiator who) : initiator(who) {}

    Initiator initiator;
    std::filesystem::path working_directory;
    std::vector<std::string> arguments;
    // Bytes for git's standard input; without them standard input is the null device.
    std::optional<std::string> input;
    bool read_only = false;
    std::vector<std::int32_t> accepted_exit_codes{0};
    // When false, `timeout` replaces the time-out class of the subcommand.
    bool timeout_by_subcommand = true;
    std::optional<Duration> timeout;
    // What a time-out reports instead of `timeout`: the whole time-out of the request whose time
    // left bounded the run, as the user waited all of it.
    std::optional<std::uint64_t> reported_timeout_milliseconds;
    // Takes a read budget, a read permit and a trace2 pipe even when the run is not read-only.
    bool always_budgeted = false;
    // The permit is awaited under this request, and the child is attached to it after the spawn.
    std::shared_ptr<status_request::StatusRequest> request;
    // Set after the fixed variables, in order, so a pair wins over a fixed variable. Never a
    // GIT_CONFIG variable: configuration goes into `configuration`.
    EnvironmentPairs environment;
    // Configuration the run sets, handed to git as its numbered configuration variables; the
    // guard's pins of an automatic run follow them and win.
    EnvironmentPairs configuration;
    bool literal_pathspecs = true;
    // Receives the child's stop handles right after the spawn.
    SpawnHook on_spawn;
    // Only the guard's own listings run automatically without the program guard.
    bool unguarded = false;
    // Upkeep nobody waits for: git gets a processor only when nothing else wants one.
    bool lowest_priority = false;
};

// How git status treats a private copy of the index.
enum class PrivateIndexMode {
    // git refreshes the copy's stat data and keeps them in it.
    refresh,
    // The copy's assume-valid flags already prove most entries unchanged.
    stat_preloaded,
};

class GitCommandRunner {
  public:
    // A runner for a configured executable, checked by resolve_git_executable.
    static Result<GitCommandRunner> create(std::string executable);
    static Result<GitCommandRunner> with_executable(const std::filesystem::path& executable);
    // A runner for default_git_executable, taken without a check.
    static GitCommandRunner default_runner();

    // A copy for auxiliary commands: the same executable, time-outs and read permits, its own
    // command log, and no inherited git location variables in its children.
    GitCommandRunner isolated() const;
    // The same without inherited git location variables, logging into this runner's log.
    GitCommandRunner isolated_logged() const;
    // A copy logging into the log of the runs that belong to no session (command_log.h).
    GitCommandRunner logging_process_runs() const;
    // A session starts with this runner: it lists the process's runs when no other session does.
    void adopt_process_log() { command_log::adopt_process_log(m_log); }
    // From now on this runner and its copies run their reads under `guard`: no hook, and no
    // filter driver of the repository's own configuration (program_guard.h).
    void guard_repository_programs(std::shared_ptr<program_guard::ProgramGuard> guard);
    // A copy sharing everything with this runner but the default and download time-outs.
    GitCommandRunner with_timeouts(Duration default_timeout, Duration download_timeout) const;
    // A copy whose every time-out is `timeout`, sharing the log and the read permits.
    GitCommandRunner with_timeouts(Duration timeout) const;

    std::optional<Duration> timeout_for(const std::vector<std::string>& arguments,
                                        bool read_only) const;
    // The arguments handed to git after "--no-pager".
    static std::vector<std::string> effective_arguments(const std::vector<std::string>& arguments,
                                                        bool read_only);

    Result<CommandOutput> run(Initiator initiator, const std::filesystem::path& working_directory,
                              std::vector<std::string> arguments, std::optional<std::string> input,
                              bool read_only, std::vector<std::int32_t> accepted_exit_codes) const;
    // Leaves git's pathspec magic on; user paths must go through literal_pathspec.
    Result<CommandOutput> run_without_literal_pathspecs(
        Initiator initiator, const std::filesystem::path& working_directory,
        std::vector<std::string> arguments, std::optional<std::string> input, bool read_only,
        std::vector<std::int32_t> accepted_exit_codes) const;
    Result<CommandOutput> run_with_environment(Initiator initiator,
                                               const std::filesystem::path& working_directory,
                                               std::vector<std::string> arguments,
                                               std::optional<std::string> input, bool read_only,
                                               std::vector<std::int32_t> accepted_exit_codes,
                                               EnvironmentPairs environment) const;
    // The duration bounds the run whether or not it is read-only.
    Result<CommandOutput> run_with_timeout(Initiator initiator,
                                           const std::filesystem::path& working_directory,
                                           std::vector<std::string> arguments,
                                           std::optional<std::string> input, bool read_only,
                                           std::vector<std::int32_t> accepted_exit_codes,
                                           Duration timeout) const;
    // The one routine behind every capture run.
    Result<CommandOutput> run_configured_request(RunOptions options) const;

    // Runs under the request: refused when it is cancelled or spent, bounded by its remaining
    // time, and stopped when it is cancelled.
    Result<CommandOutput> run_requested(
        Initiator initiator, const std::shared_ptr<status_request::StatusRequest>& request,
        const std::filesystem::path& working_directory, std::vector<std::string> arguments,
        std::optional<std::string> input, bool read_only,
        std::vector<std::int32_t> accepted_exit_codes) const;
    Result<CommandOutput> run_status_read(
        const std::shared_ptr<status_request::StatusRequest>& request,
        const std::filesystem::path& working_directory, std::vector<std::string> arguments,
        std::vector<std::int32_t> accepted_exit_codes) const;
    // Upkeep the program does by itself and nobody waits for (a commit-graph write): an
    // automatic write under the request whose git runs at the lowest priority, so that it never
    // slows the reads it was started beside.
    Result<CommandOutput> run_upkeep(const std::shared_ptr<status_request::StatusRequest>& request,
                                     const std::filesystem::path& working_directory,
                                     std::vector<std::string> arguments) const;
    Result<CommandOutput> run_requested_with_environment(
        const std::shared_ptr<status_request::StatusRequest>& request,
        const std::filesystem::path& working_directory, std::vector<std::string> arguments,
        EnvironmentPairs environment) const;
    // Asks git whether one path differs from a private index copy.
    Result<CommandOutput> run_status_probe(
        const std::shared_ptr<status_request::StatusRequest>& request,
        const std::filesystem::path& working_directory, const std::filesystem::path& index_file,
        std::string_view path) const;
    // The status read, on the repository's index or on a private copy of it. With submodules no
    // git it starts writes an index of the user's.
    Result<CommandOutput> run_status_preloaded(
        const std::shared_ptr<status_request::StatusRequest>& request,
        const std::filesystem::path& working_directory,
        const std::optional<std::filesystem::path>& index_file, PrivateIndexMode mode,
        bool has_submodules) const;
    // Lists every configuration value with its scope and the file it comes from, for the program
    // guard: bounded by the quick time-out, without a read permit (the guard is consulted by
    // reads that may already hold one) and without the guard.
    // `location` pins the repository (a submodule's GIT_DIR) where discovery is not wanted.
    Result<CommandOutput> list_config_scopes(
        const std::filesystem::path& working_directory,
        const std::shared_ptr<status_request::StatusRequest>& request,
        EnvironmentPairs location = {}) const;
    // Lists the index entries ("ls-files --stage -z") for the program guard, bounded and run
    // as the configuration listing is: reading the index starts no program.
    Result<CommandOutput> list_staged_entries(
        const std::filesystem::path& working_directory,
        const std::shared_ptr<status_request::StatusRequest>& request,
        EnvironmentPairs location) const;
    // Lists every configuration value with the file it comes from.
    Result<CommandOutput> list_config_origins(
        const std::filesystem::path& working_directory,
        const std::shared_ptr<status_request::StatusRequest>& request) const;

    // A long run that reports progress: no time-out, no read permit, never read-only. Every
    // chunk of output goes to the observer (from two reader threads) as soon as it is read; the
    // hook gets the child's stop handles right after the spawn. An accepted exit wins over a
    // stop request. The result holds both outputs, bounded to their first and last 8 KiB.
    Result<CommandOutput> run_observed_configured(
        Initiator initiator, const std::filesystem::path& working_directory,
        std::vector<std::string> arguments, std::optional<std::string> input,
        std::vector<std::int32_t> accepted_exit_codes, EnvironmentPairs environment,
        const SpawnHook& on_spawn, OutputObserver observer) const;

    // Streams: read-only runs whose output the caller reads while git runs.
    Result<GitCommandStream> stream(Initiator initiator,
                                    const std::filesystem::path& working_directory,
                                    std::vector<std::string> arguments,
                                    std::vector<std::int32_t> accepted_exit_codes) const;
    Result<GitCommandStream> stream_requested(
        Initiator initiator, const std::filesystem::path& working_directory,
        std::vector<std::string> arguments, std::vector<std::int32_t> accepted_exit_codes,
        const std::shared_ptr<status_request::StatusRequest>& request) const;
    // `awaits_input`: git gets a pipe for its input, which the caller writes once with
    // GitCommandStream::send_input; until then git may start but waits for it.
    Result<GitCommandStream> stream_with_permit(
        Initiator initiator, const std::filesystem::path& working_directory,
        std::vector<std::string> arguments, std::vector<std::int32_t> accepted_exit_codes,
        const std::shared_ptr<status_request::StatusRequest>& request, bool literal_pathspecs,
        bool awaits_input = false) const;
    // Nothing when all read permits are in use at this moment.
    Result<std::optional<GitCommandStream>> try_stream(
        Initiator initiator, const std::filesystem::path& working_directory,
        std::vector<std::string> arguments, std::vector<std::int32_t> accepted_exit_codes) const;
    // A request with the default time-out and a read budget of its own.
    std::shared_ptr<status_request::StatusRequest> budgeted_request(std::string label) const;
    // A request for reads that may need long on a large repository (file histories, blame,
    // comparisons): it fails only after git stayed silent for the download time-out.
    std::shared_ptr<status_request::StatusRequest> long_read_request(std::string label) const;
    // The common start of every stream. Without a budget the stream gets one of the default
    // time-out.
    Result<GitCommandStream> stream_with_budget(
        Initiator initiator, const std::filesystem::path& working_directory,
        std::vector<std::string> arguments, std::vector<std::int32_t> accepted_exit_codes,
        ReadPermit permit, std::shared_ptr<command_timeout::GitReadBudget> budget,
        bool literal_pathspecs, bool awaits_input = false) const;

    const std::filesystem::path& executable() const { return m_executable; }
    Duration quick_timeout() const { return m_quick_timeout; }
    Duration default_timeout() const { return m_default_timeout; }
    Duration slow_timeout() const { return m_slow_timeout; }
    Duration download_timeout() const { return m_download_timeout; }
    const std::shared_ptr<command_log::GitCommandLog>& log() const { return m_log; }
    const std::shared_ptr<ReadConcurrencyLimiter>& read_limiter() const { return m_read_limiter; }
    bool in_app_sandbox() const { return m_in_app_sandbox; }
    bool isolate_environment() const { return m_isolate_environment; }
    // Works out now, when the runner has a guard, the guard of the reads in `working_directory`,
    // so that the runs of `request` that follow find it; a failure is left for them to report.
    // The read holds what it returns until it ends.
    [[nodiscard]] ConfirmationWait prepare_guard(
        const std::filesystem::path& working_directory,
        const std::shared_ptr<status_request::StatusRequest>& request) const;

  private:
    explicit GitCommandRunner(std::filesystem::path executable);
    // The one place that makes every run's arguments and environment, for captured, streamed
    // and observed runs alike: an automatic run gets the guard's pins after the run's own
    // configuration, so that no run can be started without them.
    Result<PreparedRun> prepare_run(const RunOptions& options) const;
    // What the guard says of a read; no pairs without a guard, and then git may fetch.
    Result<GuardedRead> guarded_read(
        const std::filesystem::path& working_directory,
        const std::shared_ptr<status_request::StatusRequest>& request) const;
    // An unguarded run for the guard itself, bounded by the quick time-out and the request.
    Result<CommandOutput> run_for_guard(
        const std::filesystem::path& working_directory,
        const std::shared_ptr<status_request::StatusRequest>& request,
        std::vector<std::string> arguments, EnvironmentPairs location) const;

    std::filesystem::path m_executable;
    Duration m_quick_timeout = std::chrono::seconds(10);
    Duration m_default_timeout = std::chrono::seconds(30);
    Duration m_slow_timeout = std::chrono::seconds(120);
    Duration m_download_timeout = std::chrono::seconds(300);
    std::shared_ptr<command_log::GitCommandLog> m_log;
    std::shared_ptr<ReadConcurrencyLimiter> m_read_limiter;
    bool m_in_app_sandbox = false;
    bool m_isolate_environment = false;
    std::shared_ptr<program_guard::ProgramGuard> m_program_guard;
};

// Milliseconds reported by a timed-out run: the budget's when it governs the run.
std::uint64_t reported_timeout_ms(const std::shared_ptr<command_timeout::GitReadBudget>& budget,
                                  std::optional<Duration> timeout);

// The pieces of a git child that the capture run, the observed run and the streams share.

using unique_fd::UniqueFd;

// How git ended: an exit code, or no code when a signal ended it.
struct ExitStatus {
    std::optional<std::int32_t> code;
    int signal = 0;
};

// What a child is started with. The environment is complete ("NAME=value" entries).
struct SpawnSetup {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::filesystem::path working_directory;
    bool stdin_pipe = false;
    // Becomes descriptor 3 of the child when set.
    int trace_fd = -1;
    // The child gets a processor and the disk only when nothing else wants them (SCHED_IDLE and
    // the idle I/O class, both from before git starts), and its session's scheduling group gets
    // the lowest weight, since a session of its own would otherwise compete as an equal with
    // every other session.
    bool lowest_priority = false;
};

// A git child, leader of its own session and process group. It stays unreaped until its
// cancellation finishes, so that its group id cannot be reused while a stop may still signal it.
struct ChildProcess {
    pid_t pid = 0;
    UniqueFd stdin_fd;
    UniqueFd stdout_fd;
    UniqueFd stderr_fd;
    // Readable once the child has ended (a pidfd); absent where the system has none.
    UniqueFd exit_fd;
};

// Whether git exited on its own with one of the accepted codes.
bool exit_accepted(const ExitStatus& status, const std::vector<std::int32_t>& accepted_exit_codes);

std::expected<ChildProcess, std::error_code> spawn_child(const SpawnSetup& setup);
// Whether the child has ended, without reaping it.
std::expected<std::optional<ExitStatus>, std::error_code> poll_exit(pid_t pid);
// Blocks until the child has ended, without reaping it.
std::expected<ExitStatus, std::error_code> wait_exit(pid_t pid);

// The application's environment with the policy applied that every git child gets.
class ChildEnvironment {
  public:
    static ChildEnvironment inherited();
    void set(std::string_view name, std::string_view value);
    void remove(std::string_view name);
    // The git location variables, for runners that isolate their children.
    void remove_git_locations();
    // GIT_CONFIG, GIT_CONFIG_PARAMETERS and GIT_CONFIG_COUNT with its numbered pairs.
    void remove_config_overrides();
    const std::vector<std::string>& entries() const { return m_entries; }

  private:
    std::vector<std::string> m_entries;
};

// What a run is started with: the arguments git gets after "--no-pager", its environment, and
// whether git may fetch missing objects meanwhile.
struct PreparedRun {
    std::vector<std::string> effective;
    ChildEnvironment environment;
    bool fetches_missing_objects = true;
    // Held for the whole run, which so ends after it.
    ConfirmationWait confirming;
};

// The environment policy of every git child; the extra pairs are set last and win, and the
// configuration pairs become git's GIT_CONFIG_COUNT with its numbered pairs.
ChildEnvironment git_environment(bool isolate, bool literal_pathspecs, bool read_only,
                                 const EnvironmentPairs& extra,
                                 const EnvironmentPairs& configuration);

// A thread whose result is handed back by join(); wait_until() waits for it to finish.
template <class T>
class WorkerThread {
  public:
    WorkerThread() = default;
    WorkerThread(WorkerThread&&) noexcept = default;
    WorkerThread& operator=(WorkerThread&&) noexcept = default;
    ~WorkerThread() {
        if (m_thread.joinable()) {
            m_thread.detach();
        }
    }

    // False when no thread could be started.
    template <class Body>
    bool start(Body body) {
        auto state = std::make_shared<State>();
        try {
            m_thread = std::thread([state, body = std::move(body)]() mutable {
                try {
                    state->result.emplace(body());
                } catch (...) {
                    state->panicked = true;
                }
                std::lock_guard lock(state->mutex);
                state->done = true;
                state->finished.notify_all();
            });
        } catch (const std::system_error&) {
            return false;
        }
        m_state = std::move(state);
        return true;
    }
    bool started() const { return m_state != nullptr; }
    // Waits until the body has returned or `until` has passed; whether it has returned.
    bool wait_until(std::chrono::steady_clock::time_point until) const {
        if (!m_state) {
            return true;
        }
        std::unique_lock lock(m_state->mutex);
        return m_state->finished.wait_until(lock, until, [this] { return m_state->done; });
    }
    // The body's result, or nothing when it ended by an exception.
    std::optional<T> join() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (!m_state || m_state->panicked || !m_state->result) {
            return std::nullopt;
        }
        return std::move(*m_state->result);
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        bool panicked = false;
        std::optional<T> result;
    };
    std::thread m_thread;
    std::shared_ptr<State> m_state;
};

// How often a reader looks at the stop flags while nothing arrives, and how much it reads at a
// time.
inline constexpr int READER_POLL_MS = 50;
inline constexpr std::size_t READ_SIZE = 16384;

// Reads what the descriptor holds, retrying interruptions; 0 at the end of the data.
std::expected<std::size_t, std::error_code> read_some(int fd, char* buffer, std::size_t size);

// Reader bodies: they poll every 50 ms, read 16 KiB at a time, stop when a stop was requested
// or reading was stopped, and close their descriptor when they return.
std::expected<command_log::BoundedOutputCapture, std::error_code> read_stderr(
    UniqueFd fd, GitCommandCancellation cancellation);
// Writes all bytes, then closes the pipe.
std::expected<void, std::error_code> write_stdin(UniqueFd fd, std::string bytes);

// The reader of an observed run: keeps a bounded capture and hands every chunk on.
std::expected<command_log::BoundedOutputCapture, std::error_code> read_observed(
    UniqueFd fd, GitCommandCancellation cancellation,
    std::shared_ptr<const OutputObserver> observer);

using StderrReader =
    WorkerThread<std::expected<command_log::BoundedOutputCapture, std::error_code>>;
Result<command_log::BoundedOutputCapture> join_stderr(StderrReader& reader);

// What the log entry of a run knows from its start; record() adds how it ended.
struct RunLog {
    std::shared_ptr<command_log::GitCommandLog> log;
    std::string source;
    std::string display_command;
    std::chrono::system_clock::time_point started_at;
    std::chrono::steady_clock::time_point started;
    // What masking must know of the command's output.
    command_log::OutputForm output_form;

    // Starts the clocks of a run of the caller's arguments, which git gets as `effective`.
    static RunLog start(std::shared_ptr<command_log::GitCommandLog> log,
                        const std::filesystem::path& executable,
                        const std::vector<std::string>& arguments,
                        const std::vector<std::string>& effective);

    // The message of a failed run: git's standard error, masked and trimmed; when that is
    // empty, its standard output the same way; else its exit status.
    std::string failure_message(const command_log::BoundedOutputCapture& stderr_capture,
                                const command_log::BoundedOutputCapture& stdout_capture,
                                std::optional<std::int32_t> exit_code) const;

    // The entry's duration runs until this call.
    void record(std::optional<std::int32_t> exit_code, command_log::GitCommandOutcome outcome,
                command_log::BoundedOutputCapture stdout_capture, std::uint64_t stdout_bytes,
                command_log::BoundedOutputCapture stderr_capture) const;
};

// Starts git with "--no-pager" before the effective arguments; a start that fails is logged. A
// working folder that does not exist is named in the error.
Result<ChildProcess> spawn_git(const std::filesystem::path& executable,
                               const std::vector<std::string>& effective, SpawnSetup setup,
                               const RunLog& run_log);

// Everything a spawned run must give back, in the order it is given back, on every path.
class SpawnedRun {
  public:
    SpawnedRun(ChildProcess child, GitCommandCancellation cancellation);
    SpawnedRun(const SpawnedRun&) = delete;
    SpawnedRun& operator=(const SpawnedRun&) = delete;
    ~SpawnedRun();

    ChildProcess& child() { return m_child; }
    GitCommandCancellation& cancellation() { return m_cancellation; }
    void set_trace(std::optional<command_timeout::GitDownloadTraceWorker> trace) {
        m_trace = std::move(trace);
    }
    void mark_ended() { m_ended = true; }
    void finish() {
        m_cancellation.finish();
        m_finished = true;
    }

  private:
    ChildProcess m_child;
    GitCommandCancellation m_cancellation;
    std::optional<command_timeout::GitDownloadTraceWorker> m_trace;
    bool m_ended = false;
    bool m_finished = false;
};

using WriterThread = WorkerThread<std::expected<void, std::error_code>>;

GitCoreError thread_start_failure();
// Starts the writer only when the run has input.
Result<void> start_writer(WriterThread& writer, UniqueFd& fd, std::optional<std::string>& input);
Result<void> join_writer(WriterThread& writer);

// How long the pipes of a run without a time limit may stay open after git itself has ended:
// a background process that a hook started may hold them for as long as it runs.
inline constexpr auto PIPE_GRACE = std::chrono::seconds(2);

}  // namespace corvane::core::command
