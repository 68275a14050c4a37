/*
 * Runs one git command to its end and turns the result into rendered output or an error. The
 * calling thread starts git, a writer for any input and two readers, waits for the exit, allows
 * the readers a grace period, then joins the threads, settles the outcome and records it. The
 * spawn hook, the readers and the run share one cancellation state, so a stop requested through
 * the hook's handle also ends the reading.
 */
#include "git/command.h"

// The observed run: output handed to an observer as it arrives, with no time limit of its own.

namespace corvane::core::command {

namespace {

// Waits, after git has ended, until both readers are done or the grace has passed; then makes
// the readers stop, closing this side of the pipes, and leaves what holds them alone.
void drain_with_grace(const StderrReader& out, const StderrReader& err,
                      const GitCommandCancellation& cancellation) {
    // Both waits share this one deadline, so a slow first reader uses up the second one's time and
    // the whole drain stays within a single PIPE_GRACE.
    const auto until = std::chrono::steady_clock::now() + PIPE_GRACE;
    if (!out.wait_until(until) || !err.wait_until(until)) {
        cancellation.stop_reading();
    }
}

}  // namespace

void RunningProcessSlot::clear(std::uint64_t id) {
    std::lock_guard lock(mutex);
    // The id must match, so a late clear from an earlier operation leaves a newer one's handle in
    // place: clear(4) does nothing while the slot holds operation 5.
    if (cancellation && operation_id == id) {
        cancellation.reset();
    }
}

Result<CommandOutput> GitCommandRunner::run_observed_configured(
    Initiator initiator, const std::filesystem::path& working_directory,
    std::vector<std::string> arguments, std::optional<std::string> input,
    std::vector<std::int32_t> accepted_exit_codes, EnvironmentPairs environment,
    const SpawnHook& on_spawn, OutputObserver observer) const {
    using command_log::GitCommandOutcome;

    RunOptions options(initiator);
    options.working_directory = working_directory;
    options.arguments = std::move(arguments);
    options.environment = std::move(environment);
    auto prepared = prepare_run(options);
    if (!prepared) {
        return std::unexpected(std::move(prepared.error()));
    }
    const std::vector<std::string>& effective = prepared->effective;
    // Started before the spawn, because the elapsed time counts from here and a failed spawn is
    // recorded through it too.
    const RunLog run_log = RunLog::start(m_log, m_executable, options.arguments, effective);
    const std::string& display = run_log.display_command;

    SpawnSetup setup;
    setup.environment = prepared->environment.entries();
    setup.working_directory = working_directory;
    setup.stdin_pipe = input.has_value();
    auto spawned = spawn_git(m_executable, effective, std::move(setup), run_log);
    if (!spawned) {
        return std::unexpected(std::move(spawned.error()));
    }
    const pid_t pid = spawned->pid;
    // From here on an early return goes through the destructor of run, which stops git if it has
    // not been marked as ended and reaps it.
    SpawnedRun run(std::move(*spawned), GitCommandCancellation(pid));
    GitCommandCancellation& cancellation = run.cancellation();
    // Called before any reader exists; a stop requested inside the hook is seen by the readers
    // before their first read.
    if (on_spawn) {
        on_spawn(cancellation);
    }

    WriterThread writer;
    if (auto started = start_writer(writer, run.child().stdin_fd, input); !started) {
        return std::unexpected(std::move(started.error()));
    }
    // Both reader threads call this one observer, possibly at the same time, and the chunk does
    // not say which stream it came from.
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

    // The exit is awaited before the readers are joined, since a process git left behind can hold
    // the pipes open long after git has ended.
    auto status = wait_exit(pid);
    if (status) {
        run.mark_ended();
        drain_with_grace(out_reader, err_reader, cancellation);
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
        return std::unexpected(GitCoreError::io(status.error()));
    }

    const bool accepted = exit_accepted(*status, accepted_exit_codes);
    GitCommandOutcome outcome = GitCommandOutcome::failed;
    // An accepted code wins over a stop request: with {0} accepted, a git that still exits 0 after
    // a cancel has succeeded. A death by signal carries no code and is never accepted.
    if (accepted) {
        outcome = GitCommandOutcome::succeeded;
    } else if (cancellation.terminated()) {
        outcome = GitCommandOutcome::cancelled;
    }
    CommandOutput rendered{out->render(), err->render()};
    std::string message;
    if (outcome == GitCommandOutcome::failed) {
        message = run_log.failure_message(*err, *out, status->code);
    }
    // Taken before the call below, whose arguments may be evaluated in any order, so the total
    // could otherwise be read from a capture already moved away.
    const std::uint64_t out_bytes = out->total();
    run_log.record(status->code, outcome, std::move(*out), out_bytes, std::move(*err));
    switch (outcome) {
        case GitCommandOutcome::succeeded:
            return rendered;
        case GitCommandOutcome::cancelled:
            return std::unexpected(GitCoreError::CommandCancelled{display});
        default:
            // A signal from outside is no cancel of the user's; the caller knows what the
            // stopped command had changed.
            if (!status->code && status->signal != 0) {
                return std::unexpected(
                    GitCoreError::stopped(display, status->signal, error::CHANGES_MAY_BE_MADE));
            }
            return std::unexpected(
                GitCoreError::from_command_failure(display, status->code, message));
    }
}

}  // namespace corvane::core::command
