/*
 * Runs git to its end and returns its whole stdout and stderr, or an error telling a failure from
 * a time-out or a cancellation. A run under a read budget takes its permits before git is spawned,
 * so a refused run starts no process. After the spawn a writer gets the input while the calling
 * thread polls the pipes, the limits and git's exit in one loop. A caller's stop, a spent limit
 * and too much output all act through one GitCommandCancellation, which that loop looks at on each
 * turn. The outcome is then chosen, logged and turned into the result, in that order.
 */
#include "git/command.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "git/process_read_limit.h"

// The capture run: git's whole output kept in memory, bounded by a deadline or a read budget.

namespace corvane::core::command {

namespace {

using Clock = std::chrono::steady_clock;

// How often a run under a read budget looks at it again: the budget's end moves while git
// downloads.
constexpr auto BUDGET_SLICE = std::chrono::milliseconds(50);
// How often git's end is looked for where the system cannot tell it through a descriptor.
constexpr int EXIT_POLL_MS = 10;

// A run that hit its limit still ends with an ordinary exit status, so the time-out is kept beside
// it.
struct WaitResult {
    ExitStatus status;
    bool timed_out = false;
};

// The time point up to which the run may wait before it looks at its limits again; nothing
// when it has none.
std::optional<Clock::time_point> next_check(
    const std::shared_ptr<command_timeout::GitReadBudget>& budget,
    std::optional<Deadline> deadline) {
    // The deadline plays no part under a budget. With 10 s left the next look is in 50 ms, with 20
    // ms left in 20 ms.
    if (budget) {
        return Clock::now() + std::min<Clock::duration>(budget->remaining(), BUDGET_SLICE);
    }
    return deadline;
}

bool out_of_time(const std::shared_ptr<command_timeout::GitReadBudget>& budget,
                 std::optional<Deadline> deadline) {
    // The budget alone decides when there is one: the fixed deadline would cut off a run whose
    // budget has grown in the meantime.
    if (budget) {
        return budget->remaining() == Duration::zero();
    }
    return deadline && Clock::now() >= *deadline;
}

// With the reading ends gone, a git that still writes gets an error or SIGPIPE instead of blocking
// on a full pipe.
void close_pipes(ChildProcess& child) {
    child.stdout_fd.reset();
    child.stderr_fd.reset();
}

// Reads git's output on the calling thread and waits for git's end: any output, the end of
// the output and git's exit each wake the wait at once. A run with a time limit stops git
// when it is spent, also while processes git left behind hold its pipes; a run without one
// gives such pipes a short grace after git's exit and then stops reading them. A stopped run
// reads no further and only waits for git's exit.
Result<WaitResult> collect_output(ChildProcess& child, CommandStdout& out,
                                  command_log::BoundedOutputCapture& err,
                                  std::optional<Deadline> deadline,
                                  const std::shared_ptr<command_timeout::GitReadBudget>& budget,
                                  const GitCommandCancellation& cancellation) {
    const bool limited = deadline || budget;
    // Set once; from then on poll_exit is not called again for this pid.
    std::optional<ExitStatus> exited;
    std::optional<Clock::time_point> grace_end;
    bool timed_out = false;
    std::vector<char> buffer(READ_SIZE);
    while (true) {
        // Looked at before each wait, as a stop may come from another thread or from this loop's
        // own time-out and overflow branches.
        if (cancellation.terminated() || cancellation.reading_stopped()) {
            close_pipes(child);
        }
        // Both are needed: after git's exit the pipes may still hold output, and closed pipes
        // alone give no status.
        if (exited && !child.stdout_fd && !child.stderr_fd) {
            return WaitResult{*exited, timed_out};
        }
        // The limit is acted on once. Without the timed_out test every later turn would end in
        // this continue and never reach the poll that waits for git's exit.
        if (!timed_out && limited && out_of_time(budget, deadline)) {
            cancellation.request_termination(TerminationReason::timed_out);
            timed_out = true;
            continue;
        }
        // The first turn after the exit sets the end of the grace and later turns compare with it.
        // A limited run needs none, since its limit also ends the wait for pipes held open.
        if (exited && !limited) {
            if (!grace_end) {
                grace_end = Clock::now() + PIPE_GRACE;
            } else if (Clock::now() >= *grace_end) {
                cancellation.stop_reading();
                continue;
            }
        }

        // A spent limit must not shape the wait any more: its time point lies in the past, and the
        // loop would spin with a wait of 0 until git ends.
        std::optional<Clock::time_point> until =
            timed_out ? std::nullopt : next_check(budget, deadline);
        if (grace_end && (!until || *grace_end < *until)) {
            until = grace_end;
        }
        // Without a descriptor for git's exit nothing wakes the poll when git ends, so the wait is
        // kept to 10 ms until the exit is seen.
        int wait_ms = exited || child.exit_fd ? READER_POLL_MS : EXIT_POLL_MS;
        if (until) {
            // Rounded up, as 0.4 ms left would otherwise become 0 and make the loop spin until the
            // limit. The lower bound of zero matters too: poll takes a negative time as a wait
            // without end.
            const auto left = std::max(*until - Clock::now(), Clock::duration::zero());
            wait_ms = static_cast<int>(std::min<std::int64_t>(
                wait_ms, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        }
        // Filled without gaps from what is still open. With no entry left the poll is a plain
        // sleep of wait_ms.
        std::array<pollfd, 3> entries{};
        std::size_t count = 0;
        for (const UniqueFd* pipe : {&child.stdout_fd, &child.stderr_fd}) {
            if (*pipe) {
                entries[count++] = {pipe->get(), POLLIN, 0};
            }
        }
        if (!exited && child.exit_fd) {
            entries[count++] = {child.exit_fd.get(), POLLIN, 0};
        }
        // After a signal the entries still hold the zero events they were made with, so the turn
        // reads nothing and goes on to look for the exit.
        if (::poll(entries.data(), count, wait_ms) < 0 && errno != EINTR) {
            return std::unexpected(
                GitCoreError::io(std::error_code(errno, std::generic_category())));
        }

        for (std::size_t index = 0; index < count; ++index) {
            const int fd = entries[index].fd;
            // Any event leads to a read, a hang-up or an error included, as the read tells
            // remaining data from the end. The exit descriptor only wakes the loop; the status
            // comes from poll_exit.
            if (entries[index].revents == 0 || fd == child.exit_fd.get()) {
                continue;
            }
            auto n = read_some(fd, buffer.data(), buffer.size());
            if (!n) {
                return std::unexpected(GitCoreError::io(n.error()));
            }
            UniqueFd& pipe = fd == child.stdout_fd.get() ? child.stdout_fd : child.stderr_fd;
            const std::string_view chunk(buffer.data(), *n);
            // A read of 0 bytes is the end of the stream. Left among the entries, the pipe would
            // report its hang-up at once on every poll.
            if (*n == 0) {
                pipe.reset();
            } else if (&pipe == &child.stderr_fd) {
                err.push(chunk);
            } else if (!out.append(chunk)) {
                // Git is stopped here with the same reason as a caller's stop;
                // run_configured_request tells the two apart by testing out.overflow first.
                cancellation.request_termination(TerminationReason::cancelled);
            }
        }
        // Asked after the reads on every turn. An exit found here does not end the loop while a
        // pipe is open, so output written just before it is still read.
        if (!exited) {
            auto ended = poll_exit(child.pid);
            if (!ended) {
                return std::unexpected(GitCoreError::io(ended.error()));
            }
            exited = *ended;
        }
    }
}

// The deadline of a time-out; a time-out beyond the clock's range bounds nothing.
std::optional<Deadline> deadline_after(Clock::time_point start, std::optional<Duration> timeout) {
    // Compared with the room left on the clock, as the sum itself could overflow before it was
    // tested.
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
    // Made before a read permit is taken: the guard's own listing takes none.
    auto prepared = prepare_run(options);
    if (!prepared) {
        return std::unexpected(std::move(prepared.error()));
    }
    const std::vector<std::string>& effective = prepared->effective;
    const RunLog run_log = RunLog::start(m_log, m_executable, options.arguments, effective);
    const std::string& display = run_log.display_command;
    // Counted from the start of the run log, so waiting for a permit uses up the same time as git
    // itself.
    const std::optional<Deadline> deadline = deadline_after(run_log.started, timeout);
    // A time-out that bounds nothing is dropped, so that no budget is made from it below.
    if (!deadline) {
        timeout.reset();
    }

    std::shared_ptr<command_timeout::GitReadBudget> budget;
    if (budgeted && timeout) {
        budget = command_timeout::GitReadBudget::create(*timeout, m_download_timeout);
    }
    std::optional<ReadPermit> permit;
    std::optional<ReadPermit> process_permit;
    if (budgeted) {
        auto acquired =
            ReadConcurrencyLimiter::acquire(m_read_limiter, deadline, options.request.get());
        // Taken after the runner's. These reads wait on nothing but their own git, so every
        // holder ends and gives its permit back.
        if (acquired) {
            auto shared = ReadConcurrencyLimiter::acquire(process_read_limiter(), deadline,
                                                          options.request.get());
            if (shared) {
                process_permit.emplace(std::move(*shared));
            } else {
                // Overwriting the result also gives back the runner's permit just taken, and both
                // kinds of refusal meet in the branch below.
                acquired = std::unexpected(std::move(shared.error()));
            }
        }
        // Git was never started: the entry has no exit code and no output. Every error but a
        // cancellation counts as a time-out.
        if (!acquired) {
            const bool cancelled = acquired.error().is<GitCoreError::CommandCancelled>();
            run_log.record(std::nullopt,
                           cancelled ? GitCommandOutcome::cancelled : GitCommandOutcome::timed_out,
                           {}, 0, {});
            if (cancelled) {
                return std::unexpected(GitCoreError::CommandCancelled{display});
            }
            return std::unexpected(GitCoreError::CommandTimedOut{
                display, options.reported_timeout_milliseconds.value_or(
                             timeout ? reported_timeout_ms(nullptr, timeout) : 0)});
        }
        permit.emplace(std::move(*acquired));
    }

    ChildEnvironment& environment = prepared->environment;

    std::optional<command_timeout::DownloadTrace> trace;
    // The trace is attached before environment.entries() is read for the spawn, as attaching is
    // handed that environment.
    if (budget && prepared->fetches_missing_objects) {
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
    setup.lowest_priority = options.lowest_priority;
    auto spawned = spawn_git(m_executable, effective, std::move(setup), run_log);
    // Closed whether or not the spawn worked: while this process holds the child's end, the
    // trace's reader cannot see the stream end.
    if (trace) {
        trace->child_end.reset();
    }
    if (!spawned) {
        return std::unexpected(std::move(spawned.error()));
    }
    // Read before the next statement moves the child out of `spawned`.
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

    // Input goes through a writer because git may fill its stdout before it has read all of stdin;
    // one thread doing both in turn could block for good.
    WriterThread writer;
    if (auto started = start_writer(writer, run.child().stdin_fd, options.input); !started) {
        return std::unexpected(std::move(started.error()));
    }
    CommandStdout out;
    command_log::BoundedOutputCapture err;
    auto waited = collect_output(run.child(), out, err, deadline, budget, cancellation);
    if (!waited) {
        return std::unexpected(std::move(waited.error()));
    }
    // collect_output gives a result only after git's exit, so the run can be marked before the
    // writer is joined.
    run.mark_ended();
    const bool timed_out = waited->timed_out;
    if (auto written = join_writer(writer); !written) {
        return std::unexpected(std::move(written.error()));
    }

    std::string rendered_stderr = err.render();
    run.finish();

    const ExitStatus status = waited->status;
    const bool accepted = exit_accepted(status, options.accepted_exit_codes);
    const bool terminated = cancellation.terminated();
    // The order of the tests decides. A read that was stopped yet exits with 0 is cancelled, as
    // its output may be cut short; a change with the same end has succeeded. Time-out and overflow
    // come first because both also request a termination.
    GitCommandOutcome outcome = GitCommandOutcome::failed;
    if (timed_out) {
        outcome = GitCommandOutcome::timed_out;
    } else if (out.overflow) {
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
    out_capture.push(out.bytes);
    std::string message;
    // Built before out_capture is moved into the log entry, and only where from_command_failure
    // may need it.
    if (outcome == GitCommandOutcome::failed && !out.overflow) {
        message = run_log.failure_message(err, out_capture, status.code);
    }
    // The byte count goes in separately, as the capture has counted no more than out.bytes holds.
    run_log.record(status.code, outcome, std::move(out_capture), out.total, err);

    switch (outcome) {
        case GitCommandOutcome::timed_out:
            return std::unexpected(GitCoreError::CommandTimedOut{
                display, options.reported_timeout_milliseconds.value_or(
                             reported_timeout_ms(budget, timeout))});
        case GitCommandOutcome::cancelled:
            return std::unexpected(GitCoreError::CommandCancelled{display});
        case GitCommandOutcome::succeeded:
            return CommandOutput{std::move(out.bytes), std::move(rendered_stderr)};
        default:
            break;
    }
    if (out.overflow) {
        return std::unexpected(
            GitCoreError::CommandFailed{display,
                                        "Git stdout exceeds the " + std::to_string(STDOUT_LIMIT) +
                                            "-byte limit; command output is incomplete",
                                        status.code});
    }
    // Reached only when neither the cancellation nor the limit ended git, so the signal came from
    // elsewhere.
    if (!status.code && status.signal != 0) {
        return std::unexpected(GitCoreError::stopped(
            display, status.signal,
            options.read_only ? error::NOTHING_CHANGED : error::CHANGES_MAY_BE_MADE));
    }
    return std::unexpected(GitCoreError::from_command_failure(display, status.code, message));
}

}  // namespace corvane::core::command
