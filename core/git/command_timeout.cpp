/*
 * Splits the time of one git read between an ordinary and a download allowance, using git's own
 * trace2 events to tell which one is being spent. A reader thread cuts the socket's bytes into
 * lines, and each line that reports a matching child's start or exit changes the budget's set of
 * running downloads. That set decides where elapsed time goes, so time is charged up to the
 * present before the set changes. One mutex guards the totals and the set, which the reader and
 * the waiting caller share.
 */
#include "git/command_timeout.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <nlohmann/json.hpp>

namespace corvane::core::command_timeout {

namespace {

// A cheap test that spares other events the JSON parse; it matches only when "event" is the first
// key and no spaces follow.
constexpr std::string_view child_start_prefix = R"({"event":"child_start")";
constexpr std::string_view child_exit_prefix = R"({"event":"child_exit")";
constexpr std::size_t line_limit = 65536;
constexpr int poll_slice_milliseconds = 20;

bool is_download(const nlohmann::json& argv) {
    if (!argv.is_array() || argv.empty()) {
        return false;
    }
    // The type check comes first because get_ref throws on an item that is not a string.
    const auto has = [&argv](std::string_view wanted) {
        return std::ranges::any_of(argv, [wanted](const nlohmann::json& item) {
            return item.is_string() && item.get_ref<const std::string&>() == wanted;
        });
    };
    return has("fetch") && has("--stdin") && has("--no-write-fetch-head");
}

// Rounds down, so 1500 microseconds give 1, and a negative duration gives 0 instead of wrapping to
// a huge unsigned value.
std::uint64_t saturating_milliseconds(Clock::duration duration) {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(duration);
    return milliseconds.count() <= 0 ? 0 : static_cast<std::uint64_t>(milliseconds.count());
}

}  // namespace

GitReadBudget::GitReadBudget(Clock::duration base_timeout, Clock::duration download_timeout,
                             Clock::time_point now)
    : m_base_timeout(base_timeout), m_download_timeout(download_timeout), m_last_update(now) {}

void GitReadBudget::restart(Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    m_ordinary_used = {};
    m_download_used = {};
    // Without this, the time before the restart would be charged by the next advance.
    m_last_update = now;
}

std::shared_ptr<GitReadBudget> GitReadBudget::create_silence(Clock::duration silence_timeout,
                                                             Clock::duration download_timeout) {
    auto budget = create(silence_timeout, download_timeout);
    budget->m_measures_silence = true;
    return budget;
}

void GitReadBudget::note_output(Clock::time_point now) {
    if (!m_measures_silence) {
        return;
    }
    std::lock_guard lock(m_mutex);
    // Charges the elapsed time first, so that time spent in a download still counts against the
    // download allowance, which output does not reset.
    advance(now);
    m_ordinary_used = {};
}

// The caller holds m_mutex. Callers take `now` before they wait for the lock, so it can lie behind
// m_last_update; such a call charges nothing and does not move the clock back. Downloads that
// overlap are charged once, not once each.
void GitReadBudget::advance(Clock::time_point now) {
    const Clock::duration elapsed = std::max(now - m_last_update, Clock::duration::zero());
    if (m_active_downloads.empty()) {
        m_ordinary_used += elapsed;
    } else {
        m_download_used += elapsed;
    }
    m_last_update = std::max(now, m_last_update);
}

Clock::duration GitReadBudget::remaining(Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    advance(now);
    if (m_ordinary_used >= m_base_timeout || m_download_used >= m_download_timeout) {
        return Clock::duration::zero();
    }
    // With allowances of 10 s and 60 s, after 4 s of ordinary work and 20 s of download, this
    // gives 40 s while the download runs and 6 s once it has exited.
    return m_active_downloads.empty() ? m_base_timeout - m_ordinary_used
                                      : m_download_timeout - m_download_used;
}

std::uint64_t GitReadBudget::timeout_milliseconds() const {
    std::lock_guard lock(m_mutex);
    return saturating_milliseconds(m_download_used >= m_download_timeout ? m_download_timeout
                                                                         : m_base_timeout);
}

void handle_trace_event(GitReadBudget& budget, std::string_view line, Clock::time_point now) {
    const bool exit_event = line.starts_with(child_exit_prefix);
    if (!exit_event && !line.starts_with(child_start_prefix)) {
        return;
    }
    // With exceptions off, malformed text yields a discarded value, which fails the object test
    // below.
    const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    if (!event.is_object()) {
        return;
    }
    const auto sid = event.find("sid");
    const auto child_id = event.find("child_id");
    if (sid == event.end() || !sid->is_string() || child_id == event.end() ||
        !child_id->is_number_unsigned()) {
        return;
    }
    auto key = std::pair(sid->get<std::string>(), child_id->get<std::uint64_t>());

    std::lock_guard lock(budget.m_mutex);
    if (exit_event) {
        // Exits of children that were never counted as downloads end here without touching the
        // budget.
        if (budget.m_active_downloads.contains(key)) {
            budget.advance(now);
            budget.m_active_downloads.erase(key);
        }
        return;
    }
    const auto argv = event.find("argv");
    if (argv != event.end() && is_download(*argv)) {
        budget.advance(now);
        budget.m_active_downloads.insert(std::move(key));
    }
}

std::jthread start_thread(std::function<void(std::stop_token)> body) {
    return std::jthread(std::move(body));
}

std::expected<std::optional<DownloadTrace>, std::error_code> start_download_trace(
    std::shared_ptr<GitReadBudget> budget, const ThreadStarter& starter) {
    int ends[2];
    // Close-on-exec keeps unrelated children from inheriting child_end; a stray copy would hold
    // back the end of the stream.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    unique_fd::UniqueFd parent_end(ends[0]);
    unique_fd::UniqueFd child_end(ends[1]);
    try {
        // The body owns the parent's end from here on, also when the start fails.
        auto reader =
            starter([parent_end = std::make_shared<unique_fd::UniqueFd>(std::move(parent_end)),
                     budget = std::move(budget)](std::stop_token stop) mutable {
                read_trace_pipe(std::move(stop), std::move(*parent_end), std::move(budget));
            });
        return DownloadTrace{GitDownloadTraceWorker(std::move(reader)), std::move(child_end)};
    } catch (const std::system_error&) {
        return std::optional<DownloadTrace>();
    }
}

void read_trace_pipe(std::stop_token stop, unique_fd::UniqueFd parent_end,
                     std::shared_ptr<GitReadBudget> budget) {
    std::string line;
    bool overlong = false;
    char buffer[8192];
    // Once stopped, what git already wrote is still handled, so that the exit of a download
    // is not lost to a budget that later commands of the same read go on spending.
    int reads_left_after_stop = 64;
    // At most 64 further reads of 8192 bytes, 512 KiB in all, so a git that keeps writing cannot
    // hold up the join forever.
    while (reads_left_after_stop > 0) {
        const bool stopping = stop.stop_requested();
        pollfd readable{parent_end.get(), POLLIN, 0};
        const int ready = ::poll(&readable, 1, stopping ? 0 : poll_slice_milliseconds);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || (ready == 0 && stopping)) {
            break;
        }
        if (ready == 0) {
            continue;
        }
        const ssize_t count = ::read(parent_end.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A line cut off by the end of the stream is dropped unhandled.
        if (count <= 0) {
            break;
        }
        if (stopping) {
            --reads_left_after_stop;
        }
        std::string_view bytes(buffer, static_cast<std::size_t>(count));
        while (!bytes.empty()) {
            const std::size_t line_feed = bytes.find('\n');
            const std::string_view part = bytes.substr(0, line_feed);
            if (!overlong) {
                // A line may span several reads. One of 65536 bytes is still kept; one byte more
                // discards it whole, up to its line feed.
                if (line.size() + part.size() > line_limit) {
                    overlong = true;
                    line.clear();
                } else {
                    line.append(part);
                }
            }
            if (line_feed == std::string_view::npos) {
                break;
            }
            if (!overlong) {
                handle_trace_event(*budget, line);
            }
            line.clear();
            overlong = false;
            bytes.remove_prefix(line_feed + 1);
        }
    }
}

}  // namespace corvane::core::command_timeout
