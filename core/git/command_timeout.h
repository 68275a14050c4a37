#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace corvane::core::command_timeout {

using Clock = std::chrono::steady_clock;

// The time budget of one read, which may span several git commands. Time spent while git runs a
// download of missing objects (a partial clone's lazy fetch) is charged to a separate, longer
// allowance, so a slow download does not time the read out. Shared by the run, its trace
// readers and any watchdog; every member is safe from any thread.
class GitReadBudget {
  public:
    GitReadBudget(Clock::duration base_timeout, Clock::duration download_timeout,
                  Clock::time_point now = Clock::now());
    static std::shared_ptr<GitReadBudget> create(Clock::duration base_timeout,
                                                 Clock::duration download_timeout) {
        return std::make_shared<GitReadBudget>(base_timeout, download_timeout);
    }

    // Starts spending afresh; downloads that are running stay counted as running.
    void restart(Clock::time_point now = Clock::now());
    // The time the caller may still wait; zero once either allowance is spent.
    Clock::duration remaining(Clock::time_point now = Clock::now());
    // The time-out to report when the budget ran out: the download allowance when that was
    // spent, else the base time-out.
    std::uint64_t timeout_milliseconds() const;

  private:
    friend void handle_trace_event(GitReadBudget& budget, std::string_view line,
                                   Clock::time_point now);
    void advance(Clock::time_point now);

    mutable std::mutex m_mutex;
    std::set<std::pair<std::string, std::uint64_t>> m_active_downloads;
    const Clock::duration m_base_timeout;
    const Clock::duration m_download_timeout;
    Clock::duration m_ordinary_used{};
    Clock::duration m_download_used{};
    Clock::time_point m_last_update;
};

// Updates the budget from one trace2 event line (without its line feed): the start and the
// exit of a child "git fetch --stdin --no-write-fetch-head". Every other line is ignored.
void handle_trace_event(GitReadBudget& budget, std::string_view line,
                        Clock::time_point now = Clock::now());

// An owned file descriptor.
class Fd {
  public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();

    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    explicit operator bool() const { return m_fd >= 0; }

  private:
    int m_fd;
};

// The trace2 channel of one git child. The spawn duplicates child_end onto descriptor 3 of the
// child (which also clears close-on-exec there); both ends are close-on-exec here.
struct Trace2Pipe {
    Fd parent_end;
    Fd child_end;
};

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> trace2_environment = {
    {
        {"GIT_TRACE2_EVENT", "3"},
        {"GIT_TRACE2_EVENT_BRIEF", "1"},
        {"GIT_TRACE2_EVENT_NESTING", "0"},
    }};

std::expected<Trace2Pipe, std::error_code> open_trace2_pipe();

// Opens the channel and asks git, through the child's environment, to write its trace2 events
// to descriptor 3. `Environment` is anything with set(name, value).
template <class Environment>
std::expected<Trace2Pipe, std::error_code> attach_trace2_pipe(Environment& environment) {
    auto pipe = open_trace2_pipe();
    if (pipe) {
        for (const auto& [name, value] : trace2_environment) {
            environment.set(name, value);
        }
    }
    return pipe;
}

// The reader of one child's trace2 stream; dropping it stops and joins the reader.
class GitDownloadTraceWorker {
  public:
    explicit GitDownloadTraceWorker(std::jthread reader) : m_reader(std::move(reader)) {}

  private:
    std::jthread m_reader;
};

struct GitDownloadTrace {
    // Called right after the spawn: closes this process's copy of the child's end and reads the
    // stream into the budget until it ends or the worker is dropped. Without a thread, nothing
    // is read and the run keeps its plain time-out.
    static std::optional<GitDownloadTraceWorker> start(Fd parent_end, Fd child_end,
                                                       std::shared_ptr<GitReadBudget> budget);
};

// The reader thread's body.
void read_trace_pipe(std::stop_token stop, Fd parent_end, std::shared_ptr<GitReadBudget> budget);

}  // namespace corvane::core::command_timeout
