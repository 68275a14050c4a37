#include "git/command.h"

#include <algorithm>

// The capture run: git's whole output kept in memory, bounded by a deadline or a read budget.

namespace corvane::core::command {

namespace {

using Clock = std::chrono::steady_clock;

// How often a run under a read budget looks at it again: the budget's end moves while git
// downloads.
constexpr auto BUDGET_SLICE = std::chrono::milliseconds(50);

struct WaitResult {
    ExitStatus status;
    bool timed_out = false;
};

// The time point up to which the run may wait before it looks at its limits again; nothing
// when it has none.
std::optional<Clock::time_point> next_check(
    const std::shared_ptr<command_timeout::GitReadBudget>& budget,
    std::optional<Deadline> deadline) {
    if (budget) {
        return Clock::now() + std::min<Clock::duration>(budget->remaining(), BUDGET_SLICE);
    }
    return deadline;
}

bool out_of_time(const std::shared_ptr<command_timeout::GitReadBudget>& budget,
                 std::optional<Deadline> deadline) {
    if (budget) {
        return budget->remaining() == Duration::zero();
    }
    return deadline && Clock::now() >= *deadline;
}

Result<WaitResult> wait_for_exit(const ChildProcess& child, std::optional<Deadline> deadline,
                                 const std::shared_ptr<command_timeout::GitReadBudget>& budget,
                                 const GitCommandCancellation& cancellation) {
    while (!out_of_time(budget, deadline)) {
        auto ended = wait_exit_until(child, next_check(budget, deadline));
        if (!ended) {
            return std::unexpected(GitCoreError::io(ended.error()));
        }
        if (*ended) {
            return WaitResult{**ended, false};
        }
    }
    cancellation.request_termination(TerminationReason::timed_out);
    auto status = wait_exit(child.pid);
    if (!status) {
        return std::unexpected(GitCoreError::io(status.error()));
    }
    return WaitResult{*status, true};
}

// Git has ended, but processes it started may still hold its pipes open: a run with a time
// limit waits for them until the limit, a run without one for a short grace.
bool drain_readers(const StdoutReader& out, const StderrReader& err,
                   std::optional<Deadline> deadline,
                   const std::shared_ptr<command_timeout::GitReadBudget>& budget,
                   const GitCommandCancellation& cancellation) {
    if (!deadline && !budget) {
        drain_with_grace(out, err, cancellation);
        return false;
    }
    while (true) {
        const auto until = *next_check(budget, deadline);
        if (out.wait_until(until) && err.wait_until(until)) {
            return false;
        }
        if (out_of_time(budget, deadline)) {
            cancellation.request_termination(TerminationReason::timed_out);
            return true;
        }
    }
}

// The deadline of a time-out; a time-out beyond the clock's range bounds nothing.
std::optional<Deadline> deadline_after(Clock::time_point start, std::optional<Duration> timeout) {
    if (!timeout || *timeout > Deadline::max() - start) {
        return std::nullopt;
    }
    return start + *timeout;
}

}  // namespace

Result<CommandOutput> GitCommandRunner::run_configured_request(RunOptions options) const {
    using command_log::GitCommandOutcome;

    std::optional<Duration> timeout = options.timeout_by_subcommand
                                          ? timeout_for(options.arguments, options.read_only)
                                          : options.timeout;
    const bool budgeted = options.read_only || options.always_budgeted;
    std::vector<std::string> effective =
        effective_arguments(m_in_app_sandbox, options.arguments, options.read_only);
    const RunLog run_log = RunLog::start(m_log, m_executable, options.arguments, effective);
    const std::string& display = run_log.display_command;
    const std::optional<Deadline> deadline = deadline_after(run_log.started, timeout);
    if (!deadline) {
        timeout.reset();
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
                display, timeout ? reported_timeout_ms(nullptr, timeout) : 0});
        }
        permit.emplace(std::move(*acquired));
    }

    ChildEnvironment environment = git_environment(m_isolate_environment, options.literal_pathspecs,
                                                   options.read_only, options.environment);

    std::optional<command_timeout::DownloadTrace> trace;
    if (budget) {
        auto attached = command_timeout::attach_download_trace(environment, budget);
        if (!attached) {
            return std::unexpected(GitCoreError::io(attached.error()));
        }
        trace = std::move(*attached);
    }

    SpawnSetup setup;
    setup.environment = environment.entries();
    setup.working_directory = options.working_directory;
    setup.stdin_pipe = options.input.has_value();
    setup.trace_fd = trace ? trace->child_end.get() : -1;
    auto spawned = spawn_git(m_executable, effective, std::move(setup), run_log);
    if (trace) {
        trace->child_end.reset();
    }
    if (!spawned) {
        return std::unexpected(std::move(spawned.error()));
    }
    const pid_t pid = spawned->pid;
    SpawnedRun run(std::move(*spawned), GitCommandCancellation(pid));
    GitCommandCancellation& cancellation = run.cancellation();
    if (trace) {
        run.set_trace(std::move(trace->worker));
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

    auto waited = wait_for_exit(run.child(), deadline, budget, cancellation);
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
        message = run_log.failure_message(*err, out_capture, status.code);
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

}  // namespace corvane::core::command
