#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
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

#include "base/unique_fd.h"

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
    // A budget whose base time-out measures silence: each output of git starts it afresh, so
    // a long read fails only once git stops delivering, never because it merely needs long.
    static std::shared_ptr<GitReadBudget> create_silence(Clock::duration silence_timeout,
                                                         Clock::duration download_timeout);

    // Starts spending afresh; downloads that are running stay counted as running.
    void restart(Clock::time_point now = Clock::now());
    // Git delivered output: a silence budget starts its base time-out afresh.
    void note_output(Clock::time_point now = Clock::now());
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
    bool m_measures_silence = false;
};

// Updates the budget from one trace2 event line (without its line feed): the start and the
// exit of a child "git fetch --stdin --no-write-fetch-head". Every other line is ignored.
void handle_trace_event(GitReadBudget& budget, std::string_view line,
                        Clock::time_point now = Clock::now());

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> trace2_environment = {
    {
        {"GIT_TRACE2_EVENT", "3"},
        {"GIT_TRACE2_EVENT_BRIEF", "1"},
        {"GIT_TRACE2_EVENT_NESTING", "0"},
    }};

// The reader of one child's trace2 stream; dropping it stops and joins the reader.
class GitDownloadTraceWorker {
  public:
    explicit GitDownloadTraceWorker(std::jthread reader) : m_reader(std::move(reader)) {}

  private:
    std::jthread m_reader;
};

// Starts a thread as std::jthread does, throwing std::system_error when none can be started.
using ThreadStarter = std::function<std::jthread(std::function<void(std::stop_token)>)>;
std::jthread start_thread(std::function<void(std::stop_token)> body);

// The trace2 channel of one child, its reader already running. The spawn duplicates child_end
// onto descriptor 3 of the child (which also clears close-on-exec there); the run closes
// child_end right after the spawn, so that the reader sees the stream end with git.
struct DownloadTrace {
    GitDownloadTraceWorker worker;
    unique_fd::UniqueFd child_end;
};

// Opens the channel and starts its reader on it. Without a thread for the reader there is no
// channel: git then runs without trace and keeps the plain time-out, for a channel nobody
// reads would end git by SIGPIPE or stall it.
std::expected<std::optional<DownloadTrace>, std::error_code> start_download_trace(
    std::shared_ptr<GitReadBudget> budget, const ThreadStarter& starter = start_thread);

// The same, and asks git, through the child's environment, to write its trace2 events to
// descriptor 3; the environment is left alone when there is no channel. `Environment` is
// anything with set(name, value).
template <class Environment>
std::expected<std::optional<DownloadTrace>, std::error_code> attach_download_trace(
    Environment& environment, std::shared_ptr<GitReadBudget> budget,
    const ThreadStarter& starter = start_thread) {
    auto trace = start_download_trace(std::move(budget), starter);
    if (trace && *trace) {
        for (const auto& [name, value] : trace2_environment) {
            environment.set(name, value);
        }
    }
    return trace;
}

// The reader thread's body.
void read_trace_pipe(std::stop_token stop, unique_fd::UniqueFd parent_end,
                     std::shared_ptr<GitReadBudget> budget);

}  // namespace corvane::core::command_timeout
