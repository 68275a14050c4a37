#include "git/command.h"

#include "base/text.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <limits>

extern char** environ;

namespace corvane::core::command {

std::atomic<std::uint64_t> ACTIVE_GIT_PROCESSES{0};

std::uint64_t active_git_process_count() {
    return ACTIVE_GIT_PROCESSES.load();
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int READER_POLL_MS = 50;
constexpr std::size_t READ_SIZE = 16384;
constexpr auto WAIT_SLICE = std::chrono::milliseconds(10);

constexpr std::string_view RELATIVE_EXECUTABLE = "Git executable path must be absolute";
constexpr std::string_view NOT_EXECUTABLE = "Git executable path is not an executable file";
constexpr std::string_view XCRUN_REFUSED =
    "macOS /usr/bin/git uses xcrun and cannot run inside App Sandbox. Select Command Line Tools "
    "Git or Xcode Git after installing them separately.";

fs::path under_root(const PlatformProfile& profile, std::string_view absolute) {
    return profile.root / fs::path(absolute).relative_path();
}

// Component-wise: "/usr/bin/git" lies under "/usr/bin", "/usr/binx/git" does not.
bool lies_under(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (const auto& component : folder) {
        if (component.empty()) {
            continue;
        }
        if (p == path.end() || *p != component) {
            return false;
        }
        ++p;
    }
    return p != path.end();
}

bool same_path(const fs::path& a, const fs::path& b) {
    return lies_under(a, b.parent_path()) && a.filename() == b.filename() &&
           std::distance(a.begin(), a.end()) == std::distance(b.begin(), b.end());
}

// Follows symbolic links, as the executable checks require.
std::expected<struct stat, std::error_code> stat_path(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    return info;
}

bool is_regular_executable(const struct stat& info) {
    return S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

bool is_regular_executable(const fs::path& path) {
    auto info = stat_path(path);
    return info && is_regular_executable(*info);
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

std::uint64_t duration_milliseconds(Duration duration) {
    if (duration <= Duration::zero()) {
        return 0;
    }
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(duration - seconds);
    auto whole = static_cast<std::uint64_t>(seconds.count());
    if (whole > std::numeric_limits<std::uint64_t>::max() / 1000) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return saturating_add(whole * 1000, static_cast<std::uint64_t>(millis.count()));
}

GitCoreError io_error(std::error_code code) {
    return GitCoreError::io(code);
}

}  // namespace

PlatformProfile running_platform() {
    return PlatformProfile{Platform::gnu_linux, "/"};
}

Result<fs::path> resolve_git_executable(const fs::path& path) {
    return resolve_git_executable(running_platform(), path);
}

Result<fs::path> resolve_git_executable(const PlatformProfile& profile, const fs::path& path) {
    if (!path.is_absolute()) {
        return std::unexpected(GitCoreError::InvalidOperation{std::string(RELATIVE_EXECUTABLE)});
    }
    const bool macos = profile.platform == Platform::macos;
    const fs::path tools_root = under_root(profile, "/Library/Developer/CommandLineTools");
    const fs::path xcode_root = under_root(profile, "/Applications/Xcode.app/Contents/Developer");
    fs::path candidate = path;
    if (macos && same_path(path, tools_root / "usr/bin/git")) {
        const fs::path xcode_git = xcode_root / "usr/bin/git";
        if (!is_regular_executable(path) && is_regular_executable(xcode_git)) {
            candidate = xcode_git;
        }
    }
    auto info = stat_path(candidate);
    if (!info) {
        return std::unexpected(io_error(info.error()));
    }
    if (!is_regular_executable(*info)) {
        return std::unexpected(GitCoreError::InvalidOperation{std::string(NOT_EXECUTABLE)});
    }
    if (macos) {
        if (lies_under(candidate, tools_root) || lies_under(candidate, xcode_root)) {
            return candidate;
        }
        if (lies_under(candidate, under_root(profile, "/usr/bin"))) {
            return std::unexpected(GitCoreError::InvalidOperation{std::string(XCRUN_REFUSED)});
        }
    }
    std::error_code error;
    fs::path canonical = fs::canonical(candidate, error);
    if (error) {
        return std::unexpected(io_error(error));
    }
    auto canonical_info = stat_path(canonical);
    if (!canonical_info) {
        return std::unexpected(io_error(canonical_info.error()));
    }
    if (!is_regular_executable(*canonical_info)) {
        return std::unexpected(GitCoreError::InvalidOperation{std::string(NOT_EXECUTABLE)});
    }
    return canonical;
}

fs::path default_git_executable(const PlatformProfile& profile) {
    if (profile.platform == Platform::macos) {
        return under_root(profile, "/Library/Developer/CommandLineTools/usr/bin/git");
    }
    if (const char* search = std::getenv("PATH")) {
        std::string_view rest = search;
        while (true) {
            auto colon = rest.find(':');
            fs::path folder(rest.substr(0, colon));
            // A relative entry would make the choice depend on the working directory.
            if (folder.is_absolute() && is_regular_executable(folder / "git")) {
                std::error_code error;
                fs::path canonical = fs::canonical(folder / "git", error);
                if (!error) {
                    return canonical;
                }
            }
            if (colon == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(colon + 1);
        }
    }
    return under_root(profile, "/usr/bin/git");
}

bool is_running_in_app_sandbox() {
    return std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr;
}

std::string literal_pathspec(std::string_view path) {
    std::string result = ":(literal)";
    result.append(path);
    return result;
}

// Runner construction.

GitCommandRunner::GitCommandRunner(fs::path executable)
    : m_executable(std::move(executable)),
      m_log(std::make_shared<command_log::GitCommandLog>()),
      m_read_limiter(std::make_shared<ReadConcurrencyLimiter>(4)),
      m_in_app_sandbox(is_running_in_app_sandbox()) {}

Result<GitCommandRunner> GitCommandRunner::create(std::string executable) {
    return with_executable(fs::path(std::move(executable)));
}

Result<GitCommandRunner> GitCommandRunner::with_executable(const fs::path& executable) {
    auto resolved = resolve_git_executable(executable);
    if (!resolved) {
        return std::unexpected(std::move(resolved.error()));
    }
    return GitCommandRunner(std::move(*resolved));
}

GitCommandRunner GitCommandRunner::default_runner() {
    return GitCommandRunner(default_git_executable(running_platform()));
}

GitCommandRunner GitCommandRunner::isolated() const {
    GitCommandRunner copy = *this;
    copy.m_log = std::make_shared<command_log::GitCommandLog>();
    copy.m_isolate_environment = true;
    return copy;
}

std::optional<Duration> GitCommandRunner::timeout_for(const std::vector<std::string>& arguments,
                                                      bool read_only) const {
    if (!read_only) {
        return std::nullopt;
    }
    const std::string sub = subcommand_name(arguments);
    if (sub == "config" || sub == "rev-parse" || sub == "symbolic-ref" ||
        sub == "check-ref-format") {
        return m_quick_timeout;
    }
    if (sub == "status" || sub == "show-ref" || sub == "for-each-ref") {
        return m_slow_timeout;
    }
    return m_default_timeout;
}

std::vector<std::string> GitCommandRunner::effective_arguments(
    bool in_app_sandbox, const std::vector<std::string>& arguments, bool read_only) {
    std::vector<std::string> effective;
    effective.reserve(arguments.size() + 3);
    if (read_only) {
        effective.emplace_back("--no-optional-locks");
    }
    if (in_app_sandbox) {
        effective.emplace_back("-c");
        effective.emplace_back("core.fsmonitor=false");
    }
    effective.insert(effective.end(), arguments.begin(), arguments.end());
    return effective;
}

std::uint64_t reported_timeout_ms(const std::shared_ptr<command_timeout::GitReadBudget>& budget,
                                  std::optional<Duration> timeout) {
    if (budget) {
        return budget->timeout_milliseconds();
    }
    return timeout ? duration_milliseconds(*timeout) : 0;
}

// Processes.

namespace {

std::error_code last_error() {
    return std::error_code(errno, std::generic_category());
}

std::expected<std::pair<UniqueFd, UniqueFd>, std::error_code> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::unexpected(last_error());
    }
    return std::pair{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

class SpawnAttributes {
  public:
    SpawnAttributes() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnAttributes() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

ExitStatus exit_status_of(const siginfo_t& info) {
    ExitStatus status;
    if (info.si_code == CLD_EXITED) {
        status.code = info.si_status;
    } else {
        status.signal = info.si_status;
    }
    return status;
}

}  // namespace

std::expected<ChildProcess, std::error_code> spawn_child(const SpawnSetup& setup) {
    auto out = make_pipe();
    if (!out) {
        return std::unexpected(out.error());
    }
    auto err = make_pipe();
    if (!err) {
        return std::unexpected(err.error());
    }
    UniqueFd stdin_read;
    UniqueFd stdin_write;
    if (setup.stdin_pipe) {
        auto in = make_pipe();
        if (!in) {
            return std::unexpected(in.error());
        }
        stdin_read = std::move(in->first);
        stdin_write = std::move(in->second);
    } else {
        stdin_read = UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!stdin_read) {
            return std::unexpected(last_error());
        }
    }

    // The child's descriptors 0 to 3 are made by duplicating these; a source that is itself
    // one of them could be overwritten, or keep close-on-exec, so each source is moved above.
    UniqueFd trace;
    if (setup.trace_fd >= 0) {
        trace = UniqueFd(::fcntl(setup.trace_fd, F_DUPFD_CLOEXEC, 4));
        if (!trace) {
            return std::unexpected(last_error());
        }
    }
    for (UniqueFd* source : {&stdin_read, &out->second, &err->second}) {
        if (source->get() < 4) {
            UniqueFd lifted(::fcntl(source->get(), F_DUPFD_CLOEXEC, 4));
            if (!lifted) {
                return std::unexpected(last_error());
            }
            *source = std::move(lifted);
        }
    }

    SpawnAttributes spawn;
    ::posix_spawn_file_actions_adddup2(&spawn.actions, stdin_read.get(), 0);
    ::posix_spawn_file_actions_adddup2(&spawn.actions, out->second.get(), 1);
    ::posix_spawn_file_actions_adddup2(&spawn.actions, err->second.get(), 2);
    if (trace) {
        ::posix_spawn_file_actions_adddup2(&spawn.actions, trace.get(), 3);
    }
    if (!setup.working_directory.empty()) {
        ::posix_spawn_file_actions_addchdir_np(&spawn.actions, setup.working_directory.c_str());
    }
    // A new session: no controlling terminal, so git can never stop on a terminal prompt, and a
    // process group of its own that a stop signal reaches as a whole.
    ::posix_spawnattr_setflags(&spawn.attributes,
                               POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t empty;
    sigemptyset(&empty);
    ::posix_spawnattr_setsigmask(&spawn.attributes, &empty);
    // The application ignores SIGPIPE; git must not inherit that.
    sigset_t defaults;
    sigfillset(&defaults);
    ::posix_spawnattr_setsigdefault(&spawn.attributes, &defaults);

    std::string program = setup.executable.string();
    std::vector<char*> argv;
    argv.reserve(setup.arguments.size() + 2);
    argv.push_back(program.data());
    for (const auto& argument : setup.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(setup.environment.size() + 1);
    for (const auto& entry : setup.environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);

    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &spawn.actions, &spawn.attributes, argv.data(),
                           envp.data());
    if (rc != 0) {
        return std::unexpected(std::error_code(rc, std::generic_category()));
    }
    ChildProcess child;
    child.pid = pid;
    child.stdin_fd = std::move(stdin_write);
    child.stdout_fd = std::move(out->first);
    child.stderr_fd = std::move(err->first);
    return child;
}

bool exit_accepted(const ExitStatus& status, const std::vector<std::int32_t>& accepted_exit_codes) {
    return status.code && std::find(accepted_exit_codes.begin(), accepted_exit_codes.end(),
                                    *status.code) != accepted_exit_codes.end();
}

std::expected<std::optional<ExitStatus>, std::error_code> poll_exit(pid_t pid) {
    while (true) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_error());
        }
        if (info.si_pid == 0) {
            return std::optional<ExitStatus>();
        }
        return std::optional<ExitStatus>(exit_status_of(info));
    }
}

std::expected<ExitStatus, std::error_code> wait_exit(pid_t pid) {
    while (true) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_error());
        }
        return exit_status_of(info);
    }
}

ChildEnvironment ChildEnvironment::inherited() {
    ChildEnvironment environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        environment.m_entries.emplace_back(*entry);
    }
    return environment;
}

void ChildEnvironment::set(std::string_view name, std::string_view value) {
    remove(name);
    std::string entry(name);
    entry.push_back('=');
    entry.append(value);
    m_entries.push_back(std::move(entry));
}

void ChildEnvironment::remove(std::string_view name) {
    std::erase_if(m_entries, [name](const std::string& entry) {
        return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
               entry[name.size()] == '=';
    });
}

void ChildEnvironment::remove_git_locations() {
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_COMMON_DIR",
                             "GIT_OBJECT_DIRECTORY", "GIT_ALTERNATE_OBJECT_DIRECTORIES"}) {
        remove(name);
    }
}

ChildEnvironment git_environment(bool isolate, bool literal_pathspecs, bool read_only,
                                 const EnvironmentPairs& extra) {
    ChildEnvironment environment = ChildEnvironment::inherited();
    if (isolate) {
        environment.remove_git_locations();
    }
    environment.set("LC_ALL", "C");
    environment.set("LANG", "C");
    environment.set("GIT_PAGER", "cat");
    environment.set("PAGER", "cat");
    // Inherited pathspec switches would change how git reads our paths, or clash with ours.
    for (const char* name : {"GIT_LITERAL_PATHSPECS", "GIT_GLOB_PATHSPECS", "GIT_NOGLOB_PATHSPECS",
                             "GIT_ICASE_PATHSPECS"}) {
        environment.remove(name);
    }
    if (literal_pathspecs) {
        environment.set("GIT_LITERAL_PATHSPECS", "1");
    }
    if (read_only) {
        environment.set("GIT_OPTIONAL_LOCKS", "0");
    }
    for (const auto& [name, value] : extra) {
        environment.set(name, value);
    }
    return environment;
}

// Reading and writing.

namespace {

// Waits up to one poll interval for the descriptor; false when nothing arrived.
std::expected<bool, std::error_code> wait_readable(int fd) {
    while (true) {
        pollfd entry{fd, POLLIN, 0};
        int ready = ::poll(&entry, 1, READER_POLL_MS);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_error());
        }
        return ready > 0;
    }
}

std::expected<std::size_t, std::error_code> read_some(int fd, char* buffer, std::size_t size) {
    while (true) {
        ssize_t n = ::read(fd, buffer, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_error());
        }
        return static_cast<std::size_t>(n);
    }
}

// Hands each chunk to `take` until the output ends, a stop is requested, or `take` says stop.
std::expected<void, std::error_code> read_chunks(
    int fd, const GitCommandCancellation& cancellation,
    const std::function<bool(std::string_view)>& take) {
    std::vector<char> buffer(READ_SIZE);
    while (!cancellation.terminated()) {
        auto ready = wait_readable(fd);
        if (!ready) {
            return std::unexpected(ready.error());
        }
        if (!*ready) {
            continue;
        }
        auto n = read_some(fd, buffer.data(), buffer.size());
        if (!n) {
            return std::unexpected(n.error());
        }
        if (*n == 0 || !take(std::string_view(buffer.data(), *n))) {
            break;
        }
    }
    return {};
}

}  // namespace

std::expected<CommandStdout, std::error_code> read_stdout(UniqueFd fd,
                                                          GitCommandCancellation cancellation) {
    CommandStdout out;
    auto read = read_chunks(fd.get(), cancellation, [&](std::string_view chunk) {
        out.total = saturating_add(out.total, chunk.size());
        std::size_t room = STDOUT_LIMIT - out.bytes.size();
        out.bytes.append(chunk.data(), std::min(chunk.size(), room));
        if (out.total > STDOUT_LIMIT) {
            out.overflow = true;
            cancellation.request_termination(TerminationReason::cancelled);
            return false;
        }
        return true;
    });
    if (!read) {
        return std::unexpected(read.error());
    }
    return out;
}

std::expected<command_log::BoundedOutputCapture, std::error_code> read_stderr(
    UniqueFd fd, GitCommandCancellation cancellation) {
    return read_observed(std::move(fd), std::move(cancellation), nullptr);
}

std::expected<command_log::BoundedOutputCapture, std::error_code> read_observed(
    UniqueFd fd, GitCommandCancellation cancellation,
    std::shared_ptr<const OutputObserver> observer) {
    command_log::BoundedOutputCapture capture;
    auto read = read_chunks(fd.get(), cancellation, [&](std::string_view chunk) {
        capture.push(chunk);
        if (observer && *observer) {
            (*observer)(chunk);
        }
        return true;
    });
    if (!read) {
        return std::unexpected(read.error());
    }
    return capture;
}

std::expected<void, std::error_code> write_stdin(UniqueFd fd, std::string bytes) {
    // Git may close its input early. The broken-pipe signal that the write then raises is held
    // back on this thread and dropped, so it cannot end an application that left it at its
    // default action; the write reports EPIPE instead.
    sigset_t broken_pipe;
    sigemptyset(&broken_pipe);
    sigaddset(&broken_pipe, SIGPIPE);
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &broken_pipe, &previous);
    std::expected<void, std::error_code> result;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result = std::unexpected(last_error());
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (!result && result.error() == std::errc::broken_pipe && !sigismember(&previous, SIGPIPE)) {
        const timespec now{};
        while (::sigtimedwait(&broken_pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return result;
}

namespace {

template <class T>
Result<T> join_reader(WorkerThread<std::expected<T, std::error_code>>& reader) {
    auto result = reader.join();
    if (!result) {
        return std::unexpected(GitCoreError::io(std::string("Git output reader panicked")));
    }
    if (!*result) {
        return std::unexpected(io_error(result->error()));
    }
    return std::move(**result);
}

}  // namespace

Result<CommandStdout> join_stdout(StdoutReader& reader) {
    return join_reader(reader);
}

Result<command_log::BoundedOutputCapture> join_stderr(StderrReader& reader) {
    return join_reader(reader);
}

std::string failure_message(const command_log::BoundedOutputCapture& stderr_capture,
                            std::optional<std::int32_t> exit_code) {
    std::string message(text::trim_whitespace(command_log::redact_output_text(stderr_capture)));
    if (message.empty()) {
        message = "Git exited with status " + std::to_string(exit_code.value_or(-1));
    }
    return message;
}

void RunLog::record(std::optional<std::int32_t> exit_code, command_log::GitCommandOutcome outcome,
                    command_log::BoundedOutputCapture stdout_capture, std::uint64_t stdout_bytes,
                    command_log::BoundedOutputCapture stderr_capture) const {
    command_log::GitCommandLogInput input;
    input.exit_code = exit_code;
    input.started_at = started_at;
    input.elapsed = Clock::now() - started;
    input.source = source;
    input.display_command = display_command;
    input.stdout_bytes = stdout_bytes;
    input.stderr_bytes = stderr_capture.total();
    input.stdout_capture = std::move(stdout_capture);
    input.stderr_capture = std::move(stderr_capture);
    input.outcome = outcome;
    log->record_entry(std::move(input));
}

Result<ChildProcess> spawn_git(const fs::path& executable,
                               const std::vector<std::string>& effective, SpawnSetup setup,
                               const RunLog& run_log) {
    setup.executable = executable;
    setup.arguments.reserve(effective.size() + 1);
    setup.arguments.emplace_back("--no-pager");
    setup.arguments.insert(setup.arguments.end(), effective.begin(), effective.end());
    auto spawned = spawn_child(setup);
    if (!spawned) {
        command_log::BoundedOutputCapture err;
        err.push(spawned.error().message());
        run_log.record(std::nullopt, command_log::GitCommandOutcome::failed, {}, 0, std::move(err));
        return std::unexpected(io_error(spawned.error()));
    }
    return std::move(*spawned);
}

// The capture run.

namespace {

using WriterThread = WorkerThread<std::expected<void, std::error_code>>;

GitCoreError thread_start_failure() {
    return GitCoreError::io(std::string("no thread could be started for the Git command"));
}

Result<void> start_writer(WriterThread& writer, UniqueFd& fd, std::optional<std::string>& input) {
    if (input && !writer.start([fd = std::move(fd), bytes = std::move(*input)]() mutable {
            return write_stdin(std::move(fd), std::move(bytes));
        })) {
        return std::unexpected(thread_start_failure());
    }
    return {};
}

Result<void> join_writer(WriterThread& writer) {
    if (!writer.started()) {
        return {};
    }
    auto written = writer.join();
    if (!written) {
        return std::unexpected(GitCoreError::io(std::string("Git stdin writer panicked")));
    }
    // Git may stop reading its input early; what it then reports is the real outcome.
    if (!*written && written->error() != std::errc::broken_pipe) {
        return std::unexpected(io_error(written->error()));
    }
    return {};
}

// Everything a spawned run must give back, in the order it is given back, on every path.
class SpawnedRun {
  public:
    SpawnedRun(ChildProcess child, GitCommandCancellation cancellation)
        : m_child(std::move(child)), m_cancellation(std::move(cancellation)) {
        ACTIVE_GIT_PROCESSES.fetch_add(1);
    }
    SpawnedRun(const SpawnedRun&) = delete;
    SpawnedRun& operator=(const SpawnedRun&) = delete;
    ~SpawnedRun() {
        m_trace.reset();
        if (!m_ended) {
            // An early failure while git still runs: stop its group before the leader is
            // reaped, so the signal cannot reach a reused group id.
            ::kill(-m_child.pid, SIGKILL);
            (void)wait_exit(m_child.pid);
        }
        if (!m_finished) {
            // Also reaps the child.
            m_cancellation.finish();
        }
        ACTIVE_GIT_PROCESSES.fetch_sub(1);
    }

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

struct WaitResult {
    ExitStatus status;
    bool timed_out = false;
};

bool out_of_time(const std::shared_ptr<command_timeout::GitReadBudget>& budget,
                 std::optional<Deadline> deadline) {
    if (budget) {
        return budget->remaining() == Duration::zero();
    }
    return deadline && Clock::now() >= *deadline;
}

Result<WaitResult> wait_for_exit(pid_t pid, std::optional<Deadline> deadline,
                                 const std::shared_ptr<command_timeout::GitReadBudget>& budget,
                                 const GitCommandCancellation& cancellation) {
    while (true) {
        auto ended = poll_exit(pid);
        if (!ended) {
            return std::unexpected(io_error(ended.error()));
        }
        if (*ended) {
            return WaitResult{**ended, false};
        }
        if (out_of_time(budget, deadline)) {
            break;
        }
        std::this_thread::sleep_for(WAIT_SLICE);
    }
    cancellation.request_termination(TerminationReason::timed_out);
    auto status = wait_exit(pid);
    if (!status) {
        return std::unexpected(io_error(status.error()));
    }
    return WaitResult{*status, true};
}

// Git has ended, but processes it started may still hold its pipes open.
bool drain_readers(const StdoutReader& out, const StderrReader& err,
                   std::optional<Deadline> deadline,
                   const std::shared_ptr<command_timeout::GitReadBudget>& budget,
                   const GitCommandCancellation& cancellation) {
    if (!deadline && !budget) {
        return false;
    }
    while (true) {
        if (out.finished() && err.finished()) {
            return false;
        }
        if (out_of_time(budget, deadline)) {
            cancellation.request_termination(TerminationReason::timed_out);
            return true;
        }
        std::this_thread::sleep_for(WAIT_SLICE);
    }
}

}  // namespace

Result<CommandOutput> GitCommandRunner::run_configured_request(RunOptions options) const {
    using command_log::GitCommandOutcome;

    const std::optional<Duration> timeout = options.timeout_by_subcommand
                                                ? timeout_for(options.arguments, options.read_only)
                                                : options.timeout;
    const bool budgeted = options.read_only || options.always_budgeted;
    std::vector<std::string> effective =
        effective_arguments(m_in_app_sandbox, options.arguments, options.read_only);
    const RunLog run_log{m_log, subcommand_name(options.arguments),
                         command_log::display_command(m_executable.native(), effective),
                         std::chrono::system_clock::now(), Clock::now()};
    const std::string& display = run_log.display_command;
    std::optional<Deadline> deadline;
    if (timeout) {
        deadline = run_log.started + *timeout;
    }

    std::shared_ptr<command_timeout::GitReadBudget> budget;
    if (budgeted && timeout) {
        budget = command_timeout::GitReadBudget::create(*timeout, m_download_timeout);
    }
    std::optional<ReadPermit> permit;
    if (budgeted) {
        auto acquired =
            ReadConcurrencyLimiter::acquire(m_read_limiter, deadline, options.request.get());
        if (!acquired) {
            const bool cancelled = acquired.error().is<GitCoreError::CommandCancelled>();
            run_log.record(std::nullopt,
                           cancelled ? GitCommandOutcome::cancelled : GitCommandOutcome::timed_out,
                           {}, 0, {});
            if (cancelled) {
                return std::unexpected(GitCoreError::CommandCancelled{display});
            }
            return std::unexpected(GitCoreError::CommandTimedOut{
                display, timeout ? duration_milliseconds(*timeout) : 0});
        }
        permit.emplace(std::move(*acquired));
    }

    ChildEnvironment environment = git_environment(m_isolate_environment, options.literal_pathspecs,
                                                   options.read_only, options.environment);

    std::optional<command_timeout::Trace2Pipe> trace_pipe;
    if (budget) {
        auto attached = command_timeout::attach_trace2_pipe(environment);
        if (!attached) {
            return std::unexpected(io_error(attached.error()));
        }
        trace_pipe.emplace(std::move(*attached));
    }

    SpawnSetup setup;
    setup.environment = environment.entries();
    setup.working_directory = options.working_directory;
    setup.stdin_pipe = options.input.has_value();
    setup.trace_fd = trace_pipe ? trace_pipe->child_end.get() : -1;
    auto spawned = spawn_git(m_executable, effective, std::move(setup), run_log);
    if (!spawned) {
        return std::unexpected(std::move(spawned.error()));
    }
    const pid_t pid = spawned->pid;
    SpawnedRun run(std::move(*spawned), GitCommandCancellation(pid));
    GitCommandCancellation& cancellation = run.cancellation();
    if (trace_pipe) {
        run.set_trace(command_timeout::GitDownloadTrace::start(
            std::move(trace_pipe->parent_end), std::move(trace_pipe->child_end), budget));
    }
    if (options.request) {
        options.request->attach_child(cancellation);
    }
    if (options.on_spawn) {
        options.on_spawn(cancellation);
    }

    WriterThread writer;
    if (auto started = start_writer(writer, run.child().stdin_fd, options.input); !started) {
        return std::unexpected(std::move(started.error()));
    }
    StdoutReader out_reader;
    if (!out_reader.start([fd = std::move(run.child().stdout_fd), cancellation]() mutable {
            return read_stdout(std::move(fd), std::move(cancellation));
        })) {
        return std::unexpected(thread_start_failure());
    }
    StderrReader err_reader;
    if (!err_reader.start([fd = std::move(run.child().stderr_fd), cancellation]() mutable {
            return read_stderr(std::move(fd), std::move(cancellation));
        })) {
        return std::unexpected(thread_start_failure());
    }

    auto waited = wait_for_exit(pid, deadline, budget, cancellation);
    if (!waited) {
        return std::unexpected(std::move(waited.error()));
    }
    run.mark_ended();
    bool timed_out = waited->timed_out;
    if (!timed_out) {
        timed_out = drain_readers(out_reader, err_reader, deadline, budget, cancellation);
    }

    if (auto written = join_writer(writer); !written) {
        return std::unexpected(std::move(written.error()));
    }
    auto out = join_stdout(out_reader);
    if (!out) {
        return std::unexpected(std::move(out.error()));
    }
    auto err = join_stderr(err_reader);
    if (!err) {
        return std::unexpected(std::move(err.error()));
    }

    std::string rendered_stderr = err->render();
    run.finish();

    const ExitStatus status = waited->status;
    const bool accepted = exit_accepted(status, options.accepted_exit_codes);
    const bool terminated = cancellation.terminated();
    GitCommandOutcome outcome = GitCommandOutcome::failed;
    if (timed_out) {
        outcome = GitCommandOutcome::timed_out;
    } else if (out->overflow) {
        outcome = GitCommandOutcome::failed;
    } else if (accepted && !options.read_only) {
        // Git finished the change; a stop request that came too late does not undo it.
        outcome = GitCommandOutcome::succeeded;
    } else if (terminated) {
        outcome = GitCommandOutcome::cancelled;
    } else if (accepted) {
        outcome = GitCommandOutcome::succeeded;
    }

    command_log::BoundedOutputCapture out_capture;
    out_capture.push(out->bytes);
    std::string message;
    if (outcome == GitCommandOutcome::failed && !out->overflow) {
        message = failure_message(*err, status.code);
    }
    run_log.record(status.code, outcome, std::move(out_capture), out->total, *err);

    switch (outcome) {
        case GitCommandOutcome::timed_out:
            return std::unexpected(
                GitCoreError::CommandTimedOut{display, reported_timeout_ms(budget, timeout)});
        case GitCommandOutcome::cancelled:
            return std::unexpected(GitCoreError::CommandCancelled{display});
        case GitCommandOutcome::succeeded:
            return CommandOutput{std::move(out->bytes), std::move(rendered_stderr)};
        default:
            break;
    }
    if (out->overflow) {
        return std::unexpected(
            GitCoreError::CommandFailed{display,
                                        "Git stdout exceeds the " + std::to_string(STDOUT_LIMIT) +
                                            "-byte limit; command output is incomplete",
                                        status.code});
    }
    return std::unexpected(GitCoreError::from_command_failure(display, status.code, message));
}

// The observed run.

void RunningProcessSlot::clear(std::uint64_t id) {
    std::lock_guard lock(mutex);
    if (cancellation && operation_id == id) {
        cancellation.reset();
    }
}

Result<CommandOutput> GitCommandRunner::run_observed_configured(
    const fs::path& working_directory, std::vector<std::string> arguments,
    std::optional<std::string> input, std::vector<std::int32_t> accepted_exit_codes,
    EnvironmentPairs environment, const SpawnHook& on_spawn, OutputObserver observer) const {
    using command_log::GitCommandOutcome;

    std::vector<std::string> effective = effective_arguments(m_in_app_sandbox, arguments, false);
    const RunLog run_log{m_log, subcommand_name(arguments),
                         command_log::display_command(m_executable.native(), effective),
                         std::chrono::system_clock::now(), Clock::now()};
    const std::string& display = run_log.display_command;

    SpawnSetup setup;
    setup.environment = git_environment(m_isolate_environment, true, false, environment).entries();
    setup.working_directory = working_directory;
    setup.stdin_pipe = input.has_value();
    auto spawned = spawn_git(m_executable, effective, std::move(setup), run_log);
    if (!spawned) {
        return std::unexpected(std::move(spawned.error()));
    }
    const pid_t pid = spawned->pid;
    SpawnedRun run(std::move(*spawned), GitCommandCancellation(pid));
    GitCommandCancellation& cancellation = run.cancellation();
    if (on_spawn) {
        on_spawn(cancellation);
    }

    WriterThread writer;
    if (auto started = start_writer(writer, run.child().stdin_fd, input); !started) {
        return std::unexpected(std::move(started.error()));
    }
    auto shared_observer = std::make_shared<const OutputObserver>(std::move(observer));
    StderrReader out_reader;
    StderrReader err_reader;
    for (auto [reader, fd] : {std::pair{&out_reader, &run.child().stdout_fd},
                              std::pair{&err_reader, &run.child().stderr_fd}}) {
        if (!reader->start([fd = std::move(*fd), cancellation, shared_observer]() mutable {
                return read_observed(std::move(fd), std::move(cancellation), shared_observer);
            })) {
            return std::unexpected(thread_start_failure());
        }
    }

    auto status = wait_exit(pid);
    if (status) {
        run.mark_ended();
    }
    if (auto written = join_writer(writer); !written) {
        return std::unexpected(std::move(written.error()));
    }
    auto out = join_stderr(out_reader);
    if (!out) {
        return std::unexpected(std::move(out.error()));
    }
    auto err = join_stderr(err_reader);
    if (!err) {
        return std::unexpected(std::move(err.error()));
    }
    run.finish();
    if (!status) {
        return std::unexpected(io_error(status.error()));
    }

    const bool accepted = exit_accepted(*status, accepted_exit_codes);
    const bool stopped_by_signal =
        status->signal == SIGINT || status->signal == SIGKILL || status->signal == SIGTERM;
    GitCommandOutcome outcome = GitCommandOutcome::failed;
    if (accepted) {
        outcome = GitCommandOutcome::succeeded;
    } else if (cancellation.terminated() || stopped_by_signal) {
        outcome = GitCommandOutcome::cancelled;
    }
    CommandOutput rendered{out->render(), err->render()};
    std::string message;
    if (outcome == GitCommandOutcome::failed) {
        message = failure_message(*err, status->code);
    }
    const std::uint64_t out_bytes = out->total();
    run_log.record(status->code, outcome, std::move(*out), out_bytes, std::move(*err));
    switch (outcome) {
        case GitCommandOutcome::succeeded:
            return rendered;
        case GitCommandOutcome::cancelled:
            return std::unexpected(GitCoreError::CommandCancelled{display});
        default:
            return std::unexpected(
                GitCoreError::from_command_failure(display, status->code, message));
    }
}

// Entry points.

namespace {

RunOptions plain_options(const fs::path& working_directory, std::vector<std::string> arguments,
                         std::optional<std::string> input, bool read_only,
                         std::vector<std::int32_t> accepted_exit_codes) {
    RunOptions options;
    options.working_directory = working_directory;
    options.arguments = std::move(arguments);
    options.input = std::move(input);
    options.read_only = read_only;
    options.accepted_exit_codes = std::move(accepted_exit_codes);
    return options;
}

}  // namespace

Result<CommandOutput> GitCommandRunner::run(const fs::path& working_directory,
                                            std::vector<std::string> arguments,
                                            std::optional<std::string> input, bool read_only,
                                            std::vector<std::int32_t> accepted_exit_codes) const {
    return run_configured_request(plain_options(working_directory, std::move(arguments),
                                                std::move(input), read_only,
                                                std::move(accepted_exit_codes)));
}

Result<CommandOutput> GitCommandRunner::run_without_literal_pathspecs(
    const fs::path& working_directory, std::vector<std::string> arguments,
    std::optional<std::string> input, bool read_only,
    std::vector<std::int32_t> accepted_exit_codes) const {
    RunOptions options = plain_options(working_directory, std::move(arguments), std::move(input),
                                       read_only, std::move(accepted_exit_codes));
    options.literal_pathspecs = false;
    return run_configured_request(std::move(options));
}

Result<CommandOutput> GitCommandRunner::run_with_environment(
    const fs::path& working_directory, std::vector<std::string> arguments,
    std::optional<std::string> input, bool read_only, std::vector<std::int32_t> accepted_exit_codes,
    EnvironmentPairs environment) const {
    RunOptions options = plain_options(working_directory, std::move(arguments), std::move(input),
                                       read_only, std::move(accepted_exit_codes));
    options.environment = std::move(environment);
    return run_configured_request(std::move(options));
}

Result<CommandOutput> GitCommandRunner::run_with_timeout(
    const fs::path& working_directory, std::vector<std::string> arguments,
    std::optional<std::string> input, bool read_only, std::vector<std::int32_t> accepted_exit_codes,
    Duration timeout) const {
    RunOptions options = plain_options(working_directory, std::move(arguments), std::move(input),
                                       read_only, std::move(accepted_exit_codes));
    options.timeout_by_subcommand = false;
    options.timeout = timeout;
    return run_configured_request(std::move(options));
}

namespace {

// The check every request-bound run starts with; the run gets the time the request has left,
// or `most` when that is less.
Result<RunOptions> requested_options(const std::shared_ptr<status_request::StatusRequest>& request,
                                     const fs::path& working_directory,
                                     Duration most = Duration::max()) {
    if (auto checked = request->check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    RunOptions options;
    options.working_directory = working_directory;
    options.request = request;
    options.timeout_by_subcommand = false;
    options.timeout = std::min(request->remaining(), most);
    return options;
}

}  // namespace

Result<CommandOutput> GitCommandRunner::run_requested(
    const std::shared_ptr<status_request::StatusRequest>& request,
    const fs::path& working_directory, std::vector<std::string> arguments,
    std::optional<std::string> input, bool read_only,
    std::vector<std::int32_t> accepted_exit_codes) const {
    auto options = requested_options(request, working_directory);
    if (!options) {
        return std::unexpected(std::move(options.error()));
    }
    options->arguments = std::move(arguments);
    options->input = std::move(input);
    options->read_only = read_only;
    options->accepted_exit_codes = std::move(accepted_exit_codes);
    return run_configured_request(std::move(*options));
}

Result<CommandOutput> GitCommandRunner::run_status_read(
    const std::shared_ptr<status_request::StatusRequest>& request,
    const fs::path& working_directory, std::vector<std::string> arguments,
    std::vector<std::int32_t> accepted_exit_codes) const {
    auto options = requested_options(request, working_directory, m_quick_timeout);
    if (!options) {
        return std::unexpected(std::move(options.error()));
    }
    options->arguments = std::move(arguments);
    options->read_only = true;
    options->accepted_exit_codes = std::move(accepted_exit_codes);
    return run_configured_request(std::move(*options));
}

Result<CommandOutput> GitCommandRunner::run_requested_with_environment(
    const std::shared_ptr<status_request::StatusRequest>& request,
    const fs::path& working_directory, std::vector<std::string> arguments,
    EnvironmentPairs environment) const {
    auto options = requested_options(request, working_directory);
    if (!options) {
        return std::unexpected(std::move(options.error()));
    }
    options->arguments = std::move(arguments);
    options->read_only = true;
    options->environment = std::move(environment);
    return run_configured_request(std::move(*options));
}

Result<CommandOutput> GitCommandRunner::run_status_probe(
    const std::shared_ptr<status_request::StatusRequest>& request,
    const fs::path& working_directory, const fs::path& index_file, std::string_view path) const {
    std::vector<std::string> arguments{
        "-c", "core.fsmonitor=false", "-c", "core.preloadIndex=false", "diff-files", "--raw",
        "-z", "--no-renames",         "--", std::string(path)};
    return run_requested_with_environment(request, working_directory, std::move(arguments),
                                          {{"GIT_INDEX_FILE", index_file.string()}});
}

Result<CommandOutput> GitCommandRunner::run_status_preloaded(
    const std::shared_ptr<status_request::StatusRequest>& request,
    const fs::path& working_directory, const std::optional<fs::path>& index_file,
    bool stat_preloaded) const {
    std::vector<std::string> arguments;
    EnvironmentPairs environment;
    if (index_file) {
        if (stat_preloaded) {
            arguments = {"-c", "core.preloadIndex=false", "-c", "core.fsmonitor=false"};
        }
        arguments.insert(arguments.end(),
                         {"-c", "core.splitIndex=false", "-c", "index.sparse=false"});
        environment = {{"GIT_INDEX_FILE", index_file->string()}, {"GIT_OPTIONAL_LOCKS", "1"}};
    }
    arguments.insert(arguments.end(),
                     {"status", "--porcelain=v2", "--branch", "-z", "--untracked-files=all"});
    auto options = requested_options(request, working_directory);
    if (!options) {
        return std::unexpected(std::move(options.error()));
    }
    options->arguments = std::move(arguments);
    // A private index copy is written by git, so that read is not an optional-lock read.
    options->read_only = !index_file.has_value();
    options->always_budgeted = true;
    options->environment = std::move(environment);
    return run_configured_request(std::move(*options));
}

Result<CommandOutput> GitCommandRunner::list_config_origins(
    const fs::path& working_directory,
    const std::shared_ptr<status_request::StatusRequest>& request) const {
    GitCommandRunner copy = isolated();
    return copy.run_status_read(request, working_directory,
                                {"config", "--null", "--list", "--show-origin"}, {0});
}

}  // namespace corvane::core::command
