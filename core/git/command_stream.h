#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "git/command.h"
#include "git/command_log.h"
#include "git/command_stop.h"
#include "git/command_timeout.h"
#include "git/error.h"
#include "git/read_permits.h"
#include "git/status_request.h"

namespace corvane::core::command {

// Receives the bytes a stream copies out.
using StreamWriter = std::function<std::expected<void, std::error_code>(std::string_view)>;

// What read_prefix returns: at most the limit's bytes, and whether git had more.
struct StreamPrefix {
    std::string bytes;
    bool truncated = false;
    // git's standard error, bounded to its first and last bytes, when git ended on its own.
    std::string error_output;
    bool operator==(const StreamPrefix&) const = default;
};

// Arms a watchdog that stops the stream's git when its read budget runs out; the watchdog ends
// when the guard goes away, another guard is armed, or the run ends. One thread of the process
// watches every armed guard.
class GitCommandTimeoutGuard {
  public:
    GitCommandTimeoutGuard(GitCommandCancellation cancellation,
                           std::shared_ptr<command_timeout::GitReadBudget> budget);
    ~GitCommandTimeoutGuard();
    GitCommandTimeoutGuard(GitCommandTimeoutGuard&& other) noexcept;
    GitCommandTimeoutGuard& operator=(GitCommandTimeoutGuard&&) = delete;
    GitCommandTimeoutGuard(const GitCommandTimeoutGuard&) = delete;
    GitCommandTimeoutGuard& operator=(const GitCommandTimeoutGuard&) = delete;

  private:
    GitCommandCancellation m_cancellation;
    std::uint64_t m_epoch = 0;
    // The watchdog's entry; 0 once moved from or when no watchdog could be started.
    std::uint64_t m_watch = 0;
};

// A running read-only git command whose standard output the caller reads piece by piece, from
// one thread at a time. Dropping it before the end of the output stops git, reaps it and logs
// the run.
class GitCommandStream {
  public:
    GitCommandStream(GitCommandStream&&) noexcept;
    GitCommandStream& operator=(GitCommandStream&&) = delete;
    GitCommandStream(const GitCommandStream&) = delete;
    GitCommandStream& operator=(const GitCommandStream&) = delete;
    ~GitCommandStream();

    // Appends one record, its delimiter included, to `buffer`; returns how many bytes were
    // appended, 0 at the end of the output. A record longer than `limit` stops git.
    Result<std::size_t> read_record(char delimiter, std::string& buffer, std::size_t limit);
    // The first `limit` bytes of the output; git is stopped when it has more.
    Result<StreamPrefix> read_prefix(std::size_t limit);
    // The rest of the output after a prefix that stopped short of git's end (read with
    // `read_prefix_counting`), counted and dropped: git runs to its end.
    Result<std::uint64_t> count_rest();
    // As read_prefix, but git is left running when it has more, for count_rest.
    Result<StreamPrefix> read_prefix_counting(std::size_t limit);
    // As read_prefix_counting, but each piece is handed to `take` as soon as it is read, so
    // that the caller can work on it while git still writes; the prefix's bytes stay empty.
    Result<StreamPrefix> read_prefix_counting(std::size_t limit,
                                              const std::function<void(std::string_view)>& take);
    // Copies the whole output, which must be exactly `expected` bytes long.
    Result<std::uint64_t> copy_to(const StreamWriter& writer, std::uint64_t expected);
    // Whether a read would find output within `wait`: buffered bytes, or git wrote or closed
    // its output.
    bool output_ready(std::chrono::milliseconds wait) const;
    // Lets git's output wait in a pipe of about `bytes` (where the system allows it) while the
    // caller reads it in rare large turns instead of at each of git's small writes.
    void widen_output_pipe(std::size_t bytes);
    GitCommandTimeoutGuard timeout_guard();
    // The stop handles, for a caller that stops the stream from another thread.
    GitCommandCancellation cancellation() const;
    // Writes git's whole input and closes it, for a stream started to await it.
    Result<void> send_input(std::string bytes);
    // Reaps git at the end of its output, logs the run and says how it ended.
    Result<void> finish();
    // Gives the read permit back while the caller leaves git blocked on output nobody reads
    // for a while, so that a parked stream holds none of the runner's few slots.
    void release_permit();
    // Takes a permit again, waiting under the request, before the caller reads on. A stream
    // that still holds one, or whose git has ended, needs none.
    Result<void> reacquire_permit(const status_request::StatusRequest& request);

  private:
    friend class GitCommandRunner;
    struct Context;
    explicit GitCommandStream(std::unique_ptr<Context> context);

    Result<std::size_t> fill();
    // As fill(), but at the end of the output git is first reaped and the run finished.
    Result<std::size_t> fill_or_finish();
    void stop_on_limit();
    // The first `limit` bytes; with `stop`, git is stopped when it has more.
    Result<StreamPrefix> read_bounded_prefix(std::size_t limit, bool stop);
    // As read_bounded_prefix, handing the bytes to `take` instead of keeping them.
    Result<StreamPrefix> read_bounded_prefix(std::size_t limit, bool stop,
                                             const std::function<void(std::string_view)>& take);
    Result<void> check_request() const;

    std::unique_ptr<Context> m_context;
};

}  // namespace corvane::core::command
