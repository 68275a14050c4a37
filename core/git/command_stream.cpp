/*
 * Runs git as a child process and hands its standard output to callers piece by piece, under a
 * read permit and a time budget. The runner's start functions take a permit, spawn git and put its
 * pipes, log, budget and permit in a Context that the stream owns. Reads go through fill(), which
 * loads one shared buffer; the reading methods consume from it by moving buffer_start on. End of
 * output leads to finish(), which waits for git, joins the stderr reader, reaps the child and logs
 * the outcome. A stream dropped before that is stopped, reaped and logged by its destructor.
 * Guards register the child with one watchdog thread, which stops it when its budget is spent.
 */
#include "git/command_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace corvane::core::command {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using command_log::GitCommandOutcome;

constexpr std::size_t READER_BUFFER = 8192;
// Above READER_BUFFER, so a chunk taken from the buffer is in practice at most 8192 bytes; this
// value also caps the first reservation of a collected prefix.
constexpr std::size_t COPY_STEP = 65536;
// The longest the watchdog sleeps while it has entries. Disarming a guard sends no wake, and a
// budget can be restarted meanwhile, so entries are looked at again at least this often.
constexpr auto WATCH_SLICE = std::chrono::milliseconds(20);

// Clamps at the maximum instead of wrapping. The test subtracts, which cannot overflow: for a =
// max - 1 and b = 2, a is above max - 2, so the result is max.
std::uint64_t saturating_plus(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

GitCoreError io_error(std::error_code code) {
    return GitCoreError::io(code);
}

// A byte count for a message: whole MiB or KiB when it is one, else bytes.
std::string size_text(std::size_t bytes) {
    constexpr std::size_t KIB = 1024;
    constexpr std::size_t MIB = KIB * KIB;
    // A size that is not a whole number of MiB falls through to KiB, then to bytes: 2097152 gives
    // "2 MiB", 1572864 gives "1536 KiB" and 1536 gives "1536 bytes".
    if (bytes >= MIB && bytes % MIB == 0) {
        return std::to_string(bytes / MIB) + " MiB";
    }
    if (bytes >= KIB && bytes % KIB == 0) {
        return std::to_string(bytes / KIB) + " KiB";
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// Stops each watched git whose read budget runs out. A thread of every guard's own cost each page
// of a stream a thread's start, and the page's end a join that waited for that thread to get a
// processor, beside the window that painted the page.
class BudgetWatchdog {
  public:
    static BudgetWatchdog& shared() {
        // Never destroyed: its thread may be waiting when the process exits.
        static BudgetWatchdog* watchdog = new BudgetWatchdog;
        return *watchdog;
    }

    // The entry's id, or 0 when no thread could be started: the stream then runs unwatched, as
    // an unguarded stream does.
    std::uint64_t watch(GitCommandCancellation cancellation,
                        std::shared_ptr<command_timeout::GitReadBudget> budget,
                        std::uint64_t epoch) {
        const Clock::time_point due = Clock::now() + budget->remaining();
        std::lock_guard lock(m_mutex);
        if (!m_started) {
            try {
                // The lock is held here, so the new thread blocks at the top of run() until the
                // entry below is in the map. When the start fails, m_started stays false and the
                // next guard tries again.
                std::thread([this] { run(); }).detach();
            } catch (const std::system_error&) {
                return 0;
            }
            m_started = true;
        }
        // Incremented before use, so the first id is 1 and 0 stays free to mean "not watched".
        const std::uint64_t id = ++m_last;
        m_watched.emplace(id, Watched{std::move(cancellation), std::move(budget), epoch});
        // The thread looks again within a slice while it watches: only an idle one, or a
        // budget that ends sooner, needs waking.
        if (m_watched.size() == 1 || due < m_wakes_at) {
            m_wake.notify_one();
        }
        return id;
    }

    // Harmless when run() has already erased the entry, since erasing an absent key does nothing.
    // It sends no wake: the thread finds the map empty at its next look and goes idle.
    void forget(std::uint64_t id) {
        std::lock_guard lock(m_mutex);
        m_watched.erase(id);
    }

  private:
    // Holds its own copy of the stop handle and a share of the budget, so an entry stays usable
    // even if the stream goes away before the thread next looks at it.
    struct Watched {
        GitCommandCancellation cancellation;
        std::shared_ptr<command_timeout::GitReadBudget> budget;
        std::uint64_t epoch = 0;
    };

    // The watchdog's endless loop: sleep without a deadline while nothing is watched, otherwise
    // scan the entries, drop retired ones, stop those out of budget and sleep until the nearest
    // deadline or the end of the slice. The mutex is held throughout, except in the waits and
    // while stop requests are sent.
    void run() {
        std::unique_lock lock(m_mutex);
        std::vector<GitCommandCancellation> expired;
        while (true) {
            if (m_watched.empty()) {
                // With no deadline set, a new entry's due time compares as earlier, so watch()
                // will wake the idle thread.
                m_wakes_at = Clock::time_point::max();
                m_wake.wait(lock, [this] { return !m_watched.empty(); });
            }
            Clock::duration sleep = WATCH_SLICE;
            for (auto entry = m_watched.begin(); entry != m_watched.end();) {
                const Watched& watched = entry->second;
                // An entry is retired when the count has left its epoch, because its guard ended
                // or a newer guard was armed, or when a stop request could no longer reach the
                // child. This must come before the budget check, so that a finished read is not
                // stopped for time that ran out afterwards.
                if (watched.cancellation.finished_count() != watched.epoch ||
                    !watched.cancellation.stoppable()) {
                    entry = m_watched.erase(entry);
                    continue;
                }
                const Clock::duration remaining = watched.budget->remaining();
                // A spent budget is recognized by exactly zero, so remaining() has to clamp there
                // and never go negative.
                if (remaining == Clock::duration::zero()) {
                    expired.push_back(watched.cancellation);
                    entry = m_watched.erase(entry);
                    continue;
                }
                // The nearest deadline wins: with 300 ms and 7 ms left in two entries, the sleep
                // shrinks from the 20 ms slice to 7 ms.
                sleep = std::min(sleep, remaining);
                ++entry;
            }
            if (!expired.empty()) {
                // The stop requests go out on copied handles with the mutex released, so guards
                // being made or destroyed on other threads don't wait for them.
                lock.unlock();
                for (const GitCommandCancellation& cancellation : expired) {
                    cancellation.request_termination(TerminationReason::timed_out);
                }
                expired.clear();
                lock.lock();
                // Entries may have come or gone while the mutex was free, and a wake sent then is
                // lost because nobody was waiting. Scanning again before sleeping picks up both.
                continue;
            }
            if (!m_watched.empty()) {
                m_wakes_at = Clock::now() + sleep;
                m_wake.wait_until(lock, m_wakes_at);
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::uint64_t, Watched> m_watched;
    std::uint64_t m_last = 0;
    // When the thread will next look by itself, guarded by m_mutex. watch() compares a new
    // deadline with it to decide whether a wake is needed.
    Clock::time_point m_wakes_at = Clock::time_point::max();
    bool m_started = false;
};

}  // namespace

// What one running git needs until it is reaped. The stream holds it by unique_ptr, so moving a
// stream leaves a null context behind, which the destructor accepts.
struct GitCommandStream::Context {
    pid_t pid = 0;
    // True until someone takes on waiting for the child. Both finish() and the destructor clear it
    // before they wait, so the exit is waited for and logged by one of them, not both.
    bool child_present = true;
    UniqueFd stdout_fd;
    // Open until the input is sent, for a stream that awaits it.
    UniqueFd stdin_fd;
    std::vector<char> buffer = std::vector<char>(READER_BUFFER);
    // The unread bytes are those from buffer_start up to buffer_end. Equal values mean the buffer
    // is empty and fill() may overwrite it.
    std::size_t buffer_start = 0;
    std::size_t buffer_end = 0;
    StderrReader stderr_reader;
    RunLog run_log;
    command_log::BoundedOutputCapture stdout_capture;
    GitCommandCancellation cancellation;
    // Tells the destructor whether the handle's finish(), which may be called once, has already
    // reaped the child.
    bool cancellation_finished = false;
    std::vector<std::int32_t> accepted_exit_codes;
    std::shared_ptr<command_timeout::GitReadBudget> budget;
    std::optional<command_timeout::GitDownloadTraceWorker> trace;
    std::optional<ReadPermit> permit;
    std::shared_ptr<ReadConcurrencyLimiter> limiter;
    // Null for a stream from try_stream(); timeout_guard() then restarts the budget for each
    // guarded read.
    std::shared_ptr<status_request::StatusRequest> request;
    bool finished = false;
    // Set when a read stopped git at its limit, so that the destructor logs the run as truncated
    // and not as cancelled.
    bool truncated = false;
    std::string error_output;

    explicit Context(pid_t child) : pid(child), cancellation(child) {}

    void record(std::optional<std::int32_t> exit_code, GitCommandOutcome outcome,
                command_log::BoundedOutputCapture stderr_capture) {
        run_log.record(exit_code, outcome, stdout_capture, stdout_capture.total(),
                       std::move(stderr_capture));
    }
};

GitCommandTimeoutGuard::GitCommandTimeoutGuard(
    GitCommandCancellation cancellation, std::shared_ptr<command_timeout::GitReadBudget> budget)
    : m_cancellation(std::move(cancellation)) {
    // Arming comes first because the new epoch is what the watchdog compares against; it also
    // retires the watcher of any earlier guard on the same child.
    m_epoch = m_cancellation.arm_watch();
    m_watch = BudgetWatchdog::shared().watch(m_cancellation, std::move(budget), m_epoch);
}

// The source's watch id becomes 0, so its destructor does nothing and the watch is ended once, by
// the new owner.
GitCommandTimeoutGuard::GitCommandTimeoutGuard(GitCommandTimeoutGuard&& other) noexcept
    : m_cancellation(other.m_cancellation),
      m_epoch(other.m_epoch),
      m_watch(std::exchange(other.m_watch, 0)) {}

GitCommandTimeoutGuard::~GitCommandTimeoutGuard() {
    if (m_watch == 0) {
        return;
    }
    // Takes effect only while this guard is the newest. If guard A has epoch 1 and guard B then
    // armed epoch 2, A's end finds 2, not 1, and leaves B's watch alone.
    m_cancellation.disarm_watch(m_epoch);
    BudgetWatchdog::shared().forget(m_watch);
}

GitCommandStream::GitCommandStream(std::unique_ptr<Context> context)
    : m_context(std::move(context)) {}

GitCommandStream::GitCommandStream(GitCommandStream&&) noexcept = default;

// Ends whatever finish() did not. A child nobody has waited for is stopped, waited for and logged;
// then the handle reaps it if that is still to be done. The order follows the rule of the stop
// handle: exit seen, readers joined, and only then the reaping finish().
GitCommandStream::~GitCommandStream() {
    if (!m_context) {
        return;
    }
    Context& c = *m_context;
    if (c.child_present) {
        c.child_present = false;
        // The interrupt ends git at once unless it has something to clean up first.
        c.cancellation.request_termination(TerminationReason::cancelled);
        auto status = wait_exit(c.pid);
        // A failed wait is still logged, just without an exit code.
        std::optional<std::int32_t> exit_code = status ? status->code : std::nullopt;
        command_log::BoundedOutputCapture stderr_capture;
        if (auto joined = join_stderr(c.stderr_reader)) {
            stderr_capture = std::move(*joined);
        }
        // A time-out takes precedence over truncation, and truncation over plain cancellation: a
        // stream stopped at its limit also arrives here with its child not yet waited for.
        GitCommandOutcome outcome = GitCommandOutcome::cancelled;
        if (c.cancellation.terminated() &&
            c.cancellation.reason() == TerminationReason::timed_out) {
            outcome = GitCommandOutcome::timed_out;
        } else if (c.truncated) {
            outcome = GitCommandOutcome::truncated;
        }
        c.record(exit_code, outcome, std::move(stderr_capture));
    }
    // Also reached when finish() gave up early on a failed wait or a failed stderr join and so
    // never got to reaping.
    if (!c.cancellation_finished) {
        // Waits for a running escalation, then reaps git.
        c.cancellation.finish();
    }
    if (c.stderr_reader.started()) {
        (void)c.stderr_reader.join();
    }
    c.stdout_fd.reset();
    c.trace.reset();
    // Balances the increment made in stream_with_budget() right after the spawn.
    ACTIVE_GIT_PROCESSES.fetch_sub(1);
    c.permit.reset();
    c.request.reset();
}

// Input can be sent once: the descriptor is handed over to the write, and a later call finds none
// and returns an error.
Result<void> GitCommandStream::send_input(std::string bytes) {
    if (!m_context->stdin_fd) {
        return std::unexpected(
            GitCoreError::io(std::string("the Git command's input was already sent")));
    }
    if (auto written = write_stdin(std::move(m_context->stdin_fd), std::move(bytes)); !written) {
        return std::unexpected(GitCoreError::io(written.error()));
    }
    return {};
}

GitCommandCancellation GitCommandStream::cancellation() const {
    return m_context->cancellation;
}

GitCommandTimeoutGuard GitCommandStream::timeout_guard() {
    // A request's budget runs on across its reads, so it is left alone. Without a request, each
    // guarded read starts with a full budget.
    if (!m_context->request) {
        m_context->budget->restart();
    }
    return GitCommandTimeoutGuard(m_context->cancellation, m_context->budget);
}

Result<void> GitCommandStream::check_request() const {
    if (m_context->request) {
        return m_context->request->check();
    }
    return {};
}

// Returns how many unread bytes the buffer holds, reading from the pipe only when it is empty; 0
// means end of output. It consumes nothing: callers must advance buffer_start, or the next call
// returns the same bytes.
Result<std::size_t> GitCommandStream::fill() {
    Context& c = *m_context;
    if (c.buffer_start < c.buffer_end) {
        return c.buffer_end - c.buffer_start;
    }
    while (true) {
        ssize_t n = ::read(c.stdout_fd.get(), c.buffer.data(), c.buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(io_error(std::error_code(errno, std::generic_category())));
        }
        c.buffer_start = 0;
        c.buffer_end = static_cast<std::size_t>(n);
        // End of output is not reported to the budget as output.
        if (n > 0) {
            c.budget->note_output();
        }
        return c.buffer_end;
    }
}

// True means that a read would not block, not that bytes are there: poll() also reports a closed
// pipe, and the next fill() then returns 0. A negative wait would block without limit, as poll()
// defines it.
bool GitCommandStream::output_ready(std::chrono::milliseconds wait) const {
    const Context& c = *m_context;
    if (c.buffer_start < c.buffer_end) {
        return true;
    }
    if (!c.stdout_fd) {
        return true;
    }
    pollfd output{c.stdout_fd.get(), POLLIN, 0};
    // An interrupted wait counts as no output: the caller only decides whether to hand on what
    // it has before reading on.
    return ::poll(&output, 1, static_cast<int>(wait.count())) > 0;
}

void GitCommandStream::widen_output_pipe(std::size_t bytes) {
    const Context& c = *m_context;
    if (c.stdout_fd) {
        // Refused beyond the user's pipe allowance: git then waits for the reader sooner.
        ::fcntl(c.stdout_fd.get(), F_SETPIPE_SZ, static_cast<int>(bytes));
    }
}

// Turns end of output into git's verdict: 0 comes back only when finish() succeeded, while a
// failed, stopped or timed-out git comes back as an error. Callers may therefore treat 0 as a
// complete output.
Result<std::size_t> GitCommandStream::fill_or_finish() {
    auto available = fill();
    if (available && *available == 0) {
        if (auto finished = finish(); !finished) {
            return std::unexpected(std::move(finished.error()));
        }
    }
    return available;
}

// Does not wait for git to end. The child stays marked as present, and the destructor waits for it
// and logs the truncation.
void GitCommandStream::stop_on_limit() {
    m_context->truncated = true;
    m_context->cancellation.kill_now();
}

// Appends one record, delimiter included, to the caller's buffer without clearing it, and returns
// the bytes added; 0 means that output ended and git succeeded. A last record without a delimiter
// is returned as it is. It arms no guard of its own, so a caller that wants the time budget
// enforced must hold one from timeout_guard().
Result<std::size_t> GitCommandStream::read_record(char delimiter, std::string& buffer,
                                                  std::size_t limit) {
    Context& c = *m_context;
    // One byte more than allowed is enough to prove a record too long; the largest limit is kept
    // as it is, since adding 1 would wrap to 0. The delimiter counts: with a limit of 4, "abc" and
    // a newline pass, while "abcd" and a newline make 5 bytes and fail.
    const std::size_t most = limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
    std::size_t appended = 0;
    bool delimited = false;
    while (appended < most && !delimited) {
        auto available = fill();
        if (!available) {
            return std::unexpected(std::move(available.error()));
        }
        if (*available == 0) {
            break;
        }
        const char* begin = c.buffer.data() + c.buffer_start;
        std::size_t take = std::min(*available, most - appended);
        // The search covers only the bytes that may still be taken, so a delimiter beyond the
        // limit cannot end the record.
        if (const void* found = std::memchr(begin, delimiter, take)) {
            take = static_cast<std::size_t>(static_cast<const char*>(found) - begin) + 1;
            delimited = true;
        }
        buffer.append(begin, take);
        c.stdout_capture.push(std::string_view(begin, take));
        c.buffer_start += take;
        appended += take;
    }
    if (appended > limit) {
        stop_on_limit();
        return std::unexpected(
            GitCoreError::InvalidHistory{"History record exceeds " + size_text(limit)});
    }
    if (appended == 0) {
        if (auto finished = finish(); !finished) {
            return std::unexpected(std::move(finished.error()));
        }
        return 0;
    }
    if (auto checked = check_request(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return appended;
}

Result<StreamPrefix> GitCommandStream::read_prefix(std::size_t limit) {
    return read_bounded_prefix(limit, true);
}

Result<StreamPrefix> GitCommandStream::read_prefix_counting(std::size_t limit) {
    return read_bounded_prefix(limit, false);
}

// Consumes the remaining output and returns its size. After read_prefix_counting() this is what
// lies beyond the prefix: for a limit of 100 and 250 bytes of output, the prefix has 100 and this
// returns 150.
Result<std::uint64_t> GitCommandStream::count_rest() {
    Context& c = *m_context;
    GitCommandTimeoutGuard guard = timeout_guard();
    std::uint64_t counted = 0;
    while (true) {
        if (auto checked = check_request(); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
        auto available = fill_or_finish();
        if (!available) {
            return std::unexpected(std::move(available.error()));
        }
        if (*available == 0) {
            return counted;
        }
        c.stdout_capture.push(std::string_view(c.buffer.data() + c.buffer_start, *available));
        c.buffer_start += *available;
        counted = saturating_plus(counted, *available);
    }
}

Result<StreamPrefix> GitCommandStream::read_prefix_counting(
    std::size_t limit, const std::function<void(std::string_view)>& take) {
    return read_bounded_prefix(limit, false, take);
}

Result<StreamPrefix> GitCommandStream::read_bounded_prefix(std::size_t limit, bool stop) {
    std::string bytes;
    // The reservation is capped, so a large limit costs no memory until that much output really
    // arrives.
    bytes.reserve(std::min(limit, COPY_STEP));
    Result<StreamPrefix> prefix =
        read_bounded_prefix(limit, stop, [&](std::string_view chunk) { bytes.append(chunk); });
    if (prefix) {
        prefix->bytes = std::move(bytes);
    }
    return prefix;
}

// Passes at most `limit` bytes to `take` in chunks. With `stop`, git is ended once more output is
// seen; without it, git keeps running and the rest can still be read. The chunks point into the
// stream's buffer and are valid only during the call.
Result<StreamPrefix> GitCommandStream::read_bounded_prefix(
    std::size_t limit, bool stop, const std::function<void(std::string_view)>& take) {
    if (limit == 0) {
        return std::unexpected(GitCoreError::Io{std::make_error_code(std::errc::invalid_argument),
                                                "stream prefix limit must be greater than zero"});
    }
    Context& c = *m_context;
    GitCommandTimeoutGuard guard = timeout_guard();
    StreamPrefix prefix;
    // Stopping git, the byte past the limit is read to learn that there is more; left running,
    // it stays in the buffer for whoever reads on.
    const std::size_t most = stop ? limit + 1 : limit;
    std::size_t taken = 0;
    while (true) {
        auto available = fill_or_finish();
        if (!available) {
            return std::unexpected(std::move(available.error()));
        }
        if (*available == 0) {
            prefix.error_output = c.error_output;
            return prefix;
        }
        // Reached only when git is left running, since the stopping case returns below as soon as
        // it passes the limit. Coming after fill_or_finish(), it is known that more output exists,
        // so an output of exactly `limit` bytes is not marked truncated.
        if (taken == most) {
            prefix.truncated = true;
            return prefix;
        }
        const std::size_t step = std::min({*available, most - taken, COPY_STEP});
        std::string_view chunk(c.buffer.data() + c.buffer_start, step);
        c.stdout_capture.push(chunk);
        c.buffer_start += step;
        taken += step;
        // The byte past the limit is not the caller's.
        const std::string_view kept =
            taken > limit ? chunk.substr(0, chunk.size() - (taken - limit)) : chunk;
        if (!kept.empty()) {
            take(kept);
        }
        if (taken > limit) {
            prefix.truncated = true;
            stop_on_limit();
            return prefix;
        }
    }
}

// Succeeds only if the output is exactly `expected` bytes long. Chunks are written as they arrive,
// so on an error the writer may already have received part of the data.
Result<std::uint64_t> GitCommandStream::copy_to(const StreamWriter& writer,
                                                std::uint64_t expected) {
    Context& c = *m_context;
    GitCommandTimeoutGuard guard = timeout_guard();
    c.stdout_capture.discard();
    std::uint64_t copied = 0;
    while (true) {
        if (auto checked = check_request(); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
        auto available = fill_or_finish();
        if (!available) {
            return std::unexpected(std::move(available.error()));
        }
        if (*available == 0) {
            if (copied == expected) {
                return copied;
            }
            return std::unexpected(GitCoreError::InvalidOperation{"Preview source is incomplete"});
        }
        const std::size_t take = std::min(*available, COPY_STEP);
        std::string_view chunk(c.buffer.data() + c.buffer_start, take);
        // The view stays valid although its bytes now count as consumed: the buffer is not
        // overwritten before the next fill().
        c.buffer_start += take;
        // Counted, never kept: the log of a copy shows only its size.
        c.stdout_capture.push(chunk);
        copied = saturating_plus(copied, take);
        // Checked before writing, so the writer never receives more than `expected` bytes.
        if (copied > expected) {
            return std::unexpected(GitCoreError::InvalidOperation{"Preview source size changed"});
        }
        if (auto written = writer(chunk); !written) {
            return std::unexpected(io_error(written.error()));
        }
    }
}

// Collects git's end after its output was read to the end; a git still blocked on a full output
// pipe would not exit. The call that collects the outcome returns it, and later calls return
// success at once without logging again.
Result<void> GitCommandStream::finish() {
    Context& c = *m_context;
    if (c.finished) {
        return {};
    }
    if (!c.child_present) {
        return std::unexpected(GitCoreError::io(std::string("Git process unavailable")));
    }
    c.child_present = false;
    auto status = wait_exit(c.pid);
    if (!status) {
        return std::unexpected(io_error(status.error()));
    }
    auto joined = c.stderr_reader.join();
    // Two levels of failure: no result at all from the reader thread, or a result that holds a
    // read error.
    if (!joined) {
        return std::unexpected(GitCoreError::io(std::string("Git stderr reader panicked")));
    }
    if (!*joined) {
        return std::unexpected(io_error(joined->error()));
    }
    command_log::BoundedOutputCapture stderr_capture = std::move(**joined);
    // Must follow both the wait and the join, because it reaps the child and frees its group id
    // for reuse.
    c.cancellation.finish();
    c.cancellation_finished = true;
    c.finished = true;
    // Given back as soon as git is gone, so that a caller who keeps the finished stream does not
    // hold up other reads.
    c.permit.reset();
    c.trace.reset();

    const bool accepted = exit_accepted(*status, c.accepted_exit_codes);
    const bool timed_out =
        c.cancellation.terminated() && c.cancellation.reason() == TerminationReason::timed_out;
    GitCommandOutcome outcome = GitCommandOutcome::failed;
    // A time-out counts even if git still exited with an accepted code. A cancellation does not: a
    // git that finished properly despite the request has succeeded.
    if (timed_out) {
        outcome = GitCommandOutcome::timed_out;
    } else if (accepted) {
        outcome = GitCommandOutcome::succeeded;
    } else if (c.cancellation.terminated()) {
        outcome = GitCommandOutcome::cancelled;
    }
    std::string message;
    // The message and error_output are both taken from stderr_capture before it is moved into the
    // log record.
    if (outcome == GitCommandOutcome::failed) {
        message = c.run_log.failure_message(stderr_capture, c.stdout_capture, status->code);
    }
    c.error_output = stderr_capture.render();
    c.record(status->code, outcome, std::move(stderr_capture));

    switch (outcome) {
        case GitCommandOutcome::timed_out:
            // If the request reports an error of its own, that one is returned in place of the
            // general time-out.
            if (auto checked = check_request(); !checked) {
                return std::unexpected(std::move(checked.error()));
            }
            return std::unexpected(GitCoreError::CommandTimedOut{c.run_log.display_command,
                                                                 c.budget->timeout_milliseconds()});
        case GitCommandOutcome::succeeded:
            return {};
        case GitCommandOutcome::cancelled:
            return std::unexpected(GitCoreError::CommandCancelled{c.run_log.display_command});
        // A death by signal that was not requested through the handle is reported apart from a
        // refused exit code.
        default:
            // A stream only reads.
            if (!status->code && status->signal != 0) {
                return std::unexpected(GitCoreError::stopped(
                    c.run_log.display_command, status->signal, error::NOTHING_CHANGED));
            }
            return std::unexpected(GitCoreError::from_command_failure(c.run_log.display_command,
                                                                      status->code, message));
    }
}

// Lets other reads start while this stream is paused. Git itself is not paused: it runs on until
// its output pipe is full.
void GitCommandStream::release_permit() {
    m_context->permit.reset();
}

Result<void> GitCommandStream::reacquire_permit(const status_request::StatusRequest& request) {
    Context& c = *m_context;
    // Nothing to do when the permit is still held, or when git has finished and needs none.
    if (c.permit || c.finished) {
        return {};
    }
    auto permit = ReadConcurrencyLimiter::acquire(c.limiter, std::nullopt, &request);
    if (!permit) {
        return std::unexpected(std::move(permit.error()));
    }
    c.permit.emplace(std::move(*permit));
    return {};
}

// Starting streams.

std::shared_ptr<status_request::StatusRequest> GitCommandRunner::budgeted_request(
    std::string label) const {
    return status_request::StatusRequest::with_read_budget(m_default_timeout, std::move(label),
                                                           m_download_timeout);
}

// Uses the download time-out as the read's own budget, which also makes stream_with_budget() skip
// the download trace.
std::shared_ptr<status_request::StatusRequest> GitCommandRunner::long_read_request(
    std::string label) const {
    return status_request::StatusRequest::with_silence_budget(m_download_timeout, std::move(label),
                                                              m_download_timeout);
}

Result<GitCommandStream> GitCommandRunner::stream(Initiator initiator,
                                                  const fs::path& working_directory,
                                                  std::vector<std::string> arguments,
                                                  std::vector<std::int32_t> accepted) const {
    return stream_with_permit(initiator, working_directory, std::move(arguments),
                              std::move(accepted), budgeted_request("git stream"), true);
}

// Lets several streams share one request, and with it one budget and one cancellation. The request
// must not be null, as stream_with_permit() dereferences it.
Result<GitCommandStream> GitCommandRunner::stream_requested(
    Initiator initiator, const fs::path& working_directory, std::vector<std::string> arguments,
    std::vector<std::int32_t> accepted,
    const std::shared_ptr<status_request::StatusRequest>& request) const {
    return stream_with_permit(initiator, working_directory, std::move(arguments),
                              std::move(accepted), request, true);
}

Result<GitCommandStream> GitCommandRunner::stream_with_permit(
    Initiator initiator, const fs::path& working_directory, std::vector<std::string> arguments,
    std::vector<std::int32_t> accepted,
    const std::shared_ptr<status_request::StatusRequest>& request, bool literal_pathspecs,
    bool awaits_input) const {
    auto permit = ReadConcurrencyLimiter::acquire(m_read_limiter, std::nullopt, request.get());
    if (!permit) {
        return std::unexpected(std::move(permit.error()));
    }
    // Waiting for the permit may have taken a while, so the request is checked again before a
    // process is spent on it.
    if (auto checked = request->check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    auto started = stream_with_budget(initiator, working_directory, std::move(arguments),
                                      std::move(accepted), std::move(*permit),
                                      request->read_budget(), literal_pathspecs, awaits_input);
    if (!started) {
        return started;
    }
    // Attached first, then checked: a cancel that came before the child was attached could not
    // reach it, and the check below catches that case.
    request->attach_child(started->cancellation());
    // A cancel that came while git was being started: dropping the stream stops and logs it.
    if (auto checked = request->check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    started->m_context->request = request;
    return started;
}

// Returns an empty optional instead of waiting when no permit is free, so that case is not an
// error. The null budget makes stream_with_budget() create one from the runner's time-outs.
Result<std::optional<GitCommandStream>> GitCommandRunner::try_stream(
    Initiator initiator, const fs::path& working_directory, std::vector<std::string> arguments,
    std::vector<std::int32_t> accepted) const {
    auto permit = ReadConcurrencyLimiter::try_acquire(m_read_limiter);
    if (!permit) {
        return std::optional<GitCommandStream>();
    }
    auto started = stream_with_budget(initiator, working_directory, std::move(arguments),
                                      std::move(accepted), std::move(*permit), nullptr, true);
    if (!started) {
        return std::unexpected(std::move(started.error()));
    }
    return std::optional<GitCommandStream>(std::move(*started));
}

Result<GitCommandStream> GitCommandRunner::stream_with_budget(
    Initiator initiator, const fs::path& working_directory, std::vector<std::string> arguments,
    std::vector<std::int32_t> accepted, ReadPermit permit,
    std::shared_ptr<command_timeout::GitReadBudget> budget, bool literal_pathspecs,
    bool awaits_input) const {
    if (!budget) {
        budget = command_timeout::GitReadBudget::create(m_default_timeout, m_download_timeout);
    }
    RunOptions options(initiator);
    options.working_directory = working_directory;
    options.arguments = std::move(arguments);
    options.read_only = true;
    options.literal_pathspecs = literal_pathspecs;
    auto prepared = prepare_run(options);
    if (!prepared) {
        return std::unexpected(std::move(prepared.error()));
    }
    const std::vector<std::string>& effective = prepared->effective;
    RunLog run_log = RunLog::start(m_log, m_executable, options.arguments, effective);

    ChildEnvironment& environment = prepared->environment;
    // A budget that already allows the download time-out (a long read's) needs no account of
    // git's downloads, and git's trace of a following log, its diff setup reported for every
    // commit, doubles git's work. Outside a partial clone git downloads nothing.
    const auto download_milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_download_timeout).count();
    // Starts as a success holding an empty optional, which means that no trace is wanted. The
    // checks below thus tell three cases apart: no trace, a trace attached, and a failure to
    // attach one.
    std::expected<std::optional<command_timeout::DownloadTrace>, std::error_code> trace;
    if (prepared->fetches_missing_objects &&
        budget->timeout_milliseconds() != static_cast<std::uint64_t>(download_milliseconds)) {
        trace = command_timeout::attach_download_trace(environment, budget);
    }
    if (!trace) {
        return std::unexpected(io_error(trace.error()));
    }
    SpawnSetup setup;
    setup.environment = environment.entries();
    setup.working_directory = working_directory;
    setup.trace_fd = *trace ? (*trace)->child_end.get() : -1;
    setup.stdin_pipe = awaits_input;
    auto spawned = spawn_git(m_executable, effective, std::move(setup), run_log);
    // Git has its own copy by now. While this one stayed open, the trace's reader could not see
    // end of file after git ends. It is closed before the spawn result is checked, so a failed
    // start is covered too.
    if (*trace) {
        (*trace)->child_end.reset();
    }
    if (!spawned) {
        return std::unexpected(std::move(spawned.error()));
    }
    ACTIVE_GIT_PROCESSES.fetch_add(1);

    auto context = std::make_unique<GitCommandStream::Context>(spawned->pid);
    context->stdout_fd = std::move(spawned->stdout_fd);
    context->stdin_fd = std::move(spawned->stdin_fd);
    context->run_log = std::move(run_log);
    context->accepted_exit_codes = std::move(accepted);
    context->budget = budget;
    if (*trace) {
        context->trace = std::move((*trace)->worker);
    }
    context->permit.emplace(std::move(permit));
    context->limiter = m_read_limiter;
    // Stderr is drained on its own thread: otherwise a git that filled that pipe would block,
    // while the caller waited for output that never came. The handle's copy lets the reader learn
    // that it should stop reading.
    const bool reader_started = context->stderr_reader.start(
        [fd = std::move(spawned->stderr_fd), cancellation = context->cancellation]() mutable {
            return read_stderr(std::move(fd), std::move(cancellation));
        });
    // From here on the stream's destructor owns the cleanup, so returning an error below also
    // stops, reaps and logs the git that was just started.
    GitCommandStream stream(std::move(context));
    if (!reader_started) {
        return std::unexpected(
            GitCoreError::io(std::string("no thread could be started for the Git command")));
    }
    return stream;
}

}  // namespace corvane::core::command
