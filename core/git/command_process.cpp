#include "git/command.h"

#include <fcntl.h>
#include <linux/ioprio.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/text.h"

// Starting git and moving bytes to and from it: the layer under both kinds of run.

namespace corvane::core::command {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::uint64_t saturating_total(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

}  // namespace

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

// The spawn attributes can ask for no policy but the ordinary and the real-time ones, and a
// thread that took the lowest priority may not take its own back: the child is started from a
// thread of its own that lowers itself first, and inherits its processor and disk priority as
// it is made, before git runs. A system that refuses a change starts the child all the same.
int start_at_lowest_priority(const std::function<int()>& start) {
    int rc = EAGAIN;
    try {
        std::thread starter([&] {
            const sched_param none{};
            (void)::sched_setscheduler(0, SCHED_IDLE, &none);
            (void)::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, 0,
                            IOPRIO_PRIO_VALUE(IOPRIO_CLASS_IDLE, 0));
            rc = start();
        });
        starter.join();
    } catch (const std::system_error&) {
        // No thread: the child is not started, as when the spawn itself finds no resources.
    }
    return rc;
}

// The scheduler shares the processors between sessions first (autogroups) and then between the
// tasks of each session, so the child's own policy orders it only within its new session; the
// session's group, made by the child before git started, gets the weakest share from here. A
// system without such groups, or one that refuses the change, leaves the child's policy alone
// to order it, which is all that is lost.
void lower_session_weight(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/autogroup";
    const UniqueFd group(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (group) {
        constexpr std::string_view weakest = "19";
        (void)!::write(group.get(), weakest.data(), weakest.size());
    }
}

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
    // Descriptors the application did not mark close-on-exec must not reach git either: the
    // child keeps its input, output, error and, when it has one, the trace channel.
    ::posix_spawn_file_actions_addclosefrom_np(&spawn.actions, trace ? 4 : 3);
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
    const auto start = [&] {
        return ::posix_spawn(&pid, program.c_str(), &spawn.actions, &spawn.attributes, argv.data(),
                             envp.data());
    };
    int rc = setup.lowest_priority ? start_at_lowest_priority(start) : start();
    if (rc != 0) {
        return std::unexpected(std::error_code(rc, std::generic_category()));
    }
    if (setup.lowest_priority) {
        lower_session_weight(pid);
    }
    ChildProcess child;
    child.pid = pid;
    child.exit_fd = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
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

// Reading and writing.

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

// Hands each chunk to `take` until the output ends, a stop is requested, or `take` says stop.
std::expected<void, std::error_code> read_chunks(
    int fd, const GitCommandCancellation& cancellation,
    const std::function<bool(std::string_view)>& take) {
    std::vector<char> buffer(READ_SIZE);
    while (!cancellation.terminated() && !cancellation.reading_stopped()) {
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

bool CommandStdout::append(std::string_view chunk) {
    total = saturating_total(total, chunk.size());
    const std::size_t room = STDOUT_LIMIT - bytes.size();
    bytes.append(chunk.data(), std::min(chunk.size(), room));
    overflow = total > STDOUT_LIMIT;
    return !overflow;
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
        return std::unexpected(GitCoreError::io(result->error()));
    }
    return std::move(**result);
}

}  // namespace

Result<command_log::BoundedOutputCapture> join_stderr(StderrReader& reader) {
    return join_reader(reader);
}

RunLog RunLog::start(std::shared_ptr<command_log::GitCommandLog> log, const fs::path& executable,
                     const std::vector<std::string>& arguments,
                     const std::vector<std::string>& effective) {
    return RunLog{std::move(log),
                  subcommand_name(arguments),
                  command_log::display_command(executable.native(), effective),
                  std::chrono::system_clock::now(),
                  Clock::now(),
                  command_log::output_form(arguments)};
}

std::string RunLog::failure_message(const command_log::BoundedOutputCapture& stderr_capture,
                                    const command_log::BoundedOutputCapture& stdout_capture,
                                    std::optional<std::int32_t> exit_code) const {
    std::string message(
        text::trim_whitespace(command_log::redact_stderr_text(stderr_capture, output_form)));
    if (message.empty()) {
        // Some failures are told on standard output only ("nothing to commit").
        message =
            text::trim_whitespace(command_log::redact_stdout_text(stdout_capture, output_form));
    }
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
    input.output_form = output_form;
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
        std::error_code exists_error;
        const bool missing_folder = spawned.error() == std::errc::no_such_file_or_directory &&
                                    !setup.working_directory.empty() &&
                                    !fs::is_directory(setup.working_directory, exists_error);
        GitCoreError error =
            missing_folder
                ? GitCoreError::Io{spawned.error(), "the working folder " +
                                                        setup.working_directory.string() +
                                                        " does not exist"}
                : GitCoreError::io(spawned.error());
        command_log::BoundedOutputCapture err;
        err.push(error.message());
        run_log.record(std::nullopt, command_log::GitCommandOutcome::failed, {}, 0, std::move(err));
        return std::unexpected(std::move(error));
    }
    return std::move(*spawned);
}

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
        return std::unexpected(GitCoreError::io(written->error()));
    }
    return {};
}

SpawnedRun::SpawnedRun(ChildProcess child, GitCommandCancellation cancellation)
    : m_child(std::move(child)), m_cancellation(std::move(cancellation)) {
    ACTIVE_GIT_PROCESSES.fetch_add(1);
}

SpawnedRun::~SpawnedRun() {
    m_trace.reset();
    if (!m_ended) {
        // An early failure while git still runs: stop its group before the leader is
        // reaped, so the signal cannot reach a reused group id. The interrupt comes first, so
        // that a git that took locks removes them.
        m_cancellation.request_termination(TerminationReason::cancelled);
        (void)wait_exit(m_child.pid);
    }
    if (!m_finished) {
        // Also reaps the child.
        m_cancellation.finish();
    }
    ACTIVE_GIT_PROCESSES.fetch_sub(1);
}

}  // namespace corvane::core::command
