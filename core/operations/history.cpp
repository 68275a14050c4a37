#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/text.h"
#include "history/history.h"
#include "history/history_path.h"
#include "repository/repository.h"

namespace corvane::core::repository {

namespace {

constexpr std::uint32_t max_page_size = 500;
constexpr std::size_t max_search_bytes = 4096;
constexpr std::size_t max_reference_bytes = 1024;

GitCoreError invalid_history(std::string detail) {
    return GitCoreError::InvalidHistory{std::move(detail)};
}

Result<void> validate_query(std::uint32_t page_size, const history::HistoryQuery& query) {
    if (page_size == 0 || page_size > max_page_size) {
        return std::unexpected(
            GitCoreError::InvalidHistory{"page size must be between 1 and 500", true});
    }
    if (query.path_filter) {
        if (query.path) {
            return std::unexpected(invalid_history("history.path_error.conflicting"));
        }
        if (auto terms = history_path::parse_path_filter(*query.path_filter); !terms) {
            return std::unexpected(std::move(terms.error()));
        }
        if (query.path_filter->follow_renames && query.all_branches) {
            return std::unexpected(invalid_history("history.path_error.follow_options"));
        }
    }
    if (query.text.size() > max_search_bytes) {
        return std::unexpected(invalid_history("history search text is too long"));
    }
    if (query.ref_name && query.ref_name->size() > max_reference_bytes) {
        return std::unexpected(invalid_history("history reference is too long"));
    }
    if (query.path && query.path->empty()) {
        return std::unexpected(GitCoreError::InvalidPath{});
    }
    if (query.since_timestamp && query.until_timestamp &&
        *query.since_timestamp > *query.until_timestamp) {
        return std::unexpected(invalid_history("history start date must not be after end date"));
    }
    return history::check_collapsed_merges(query.collapsed_merge_oids);
}

// Without a commit-graph file git walks the whole history before it prints the first commit in
// topological order, which takes seconds on a large one; with the file it starts at once. So a
// first page, of the repository's history or of a file's, that had to wait this long has git
// write the file in the background, as git's own
// maintenance does, and every later listing of the repository starts at once.
constexpr auto slow_first_page = std::chrono::milliseconds(250);

}  // namespace

Result<history::HistoryPage> Repository::history_page(std::uint32_t page_size, bool restart) {
    return history_page_filtered(page_size, restart, history::HistoryQuery{});
}

Result<history::HistoryPage> Repository::history_page_filtered(std::uint32_t page_size,
                                                               bool restart,
                                                               const history::HistoryQuery& query) {
    if (auto valid = validate_query(page_size, query); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    // Stops a page read of another thread first, so that it lets go of the reader slot.
    if (restart) {
        cancel_history();
    }
    std::lock_guard reader_lock(m_history_reader.mutex);
    std::optional<history::HistoryReader>& reader = m_history_reader.value;
    // A reader never goes on with another query than the one it was started for: a page of
    // another query starts from that query's first commit (a read started late for an older
    // query may have taken the slot from the one a caller goes on with). The caller's rows then
    // begin again, which it finds as rows it already has.
    if (reader && reader->query() != query) {
        restart = true;
    }
    // Whether this call starts a listing of HEAD that has not checked HEAD names a commit (see
    // start_history_reader).
    bool unchecked_head = false;
    if (!reader || restart) {
        reader.reset();
        unchecked_head =
            !query.all_branches &&
            (!query.ref_name || text::trim_ascii_whitespace(*query.ref_name).empty()) &&
            !(query.path_filter && query.path_filter->follow_renames);
        auto started = start_history_reader(query);
        if (!started) {
            set_history_cancellation(nullptr);
            return std::unexpected(std::move(started.error()));
        }
        if (!*started) {
            set_history_cancellation(nullptr);
            return history::HistoryPage{};
        }
        reader.emplace(std::move(**started));
    }
    const auto started_at = std::chrono::steady_clock::now();
    const bool first_page = !reader->started();
    auto page = reader->page(page_size);
    if (!page && unchecked_head && page.error().is<GitCoreError::CommandFailed>()) {
        // The log fails on an unborn branch, which has no history yet.
        auto head = read_head();
        if (!head) {
            reader.reset();
            set_history_cancellation(nullptr);
            return std::unexpected(std::move(head.error()));
        }
        if (head->empty()) {
            reader.reset();
            set_history_cancellation(nullptr);
            return history::HistoryPage{};
        }
    }
    if (page && first_page) {
        note_first_page_time(std::chrono::steady_clock::now() - started_at);
    }
    if (!page) {
        reader.reset();
    }
    if (!page || !page->has_more) {
        set_history_cancellation(nullptr);
    }
    return page;
}

Result<std::optional<history::HistoryReader>> Repository::start_history_reader(
    const history::HistoryQuery& query) {
    // A large history may keep git busy long before and between its records; only silence
    // means it is stuck.
    auto request = m_runner.long_read_request("git log");
    auto cancellation = std::make_shared<history::HistoryCancellationState>(request);
    set_history_cancellation(cancellation);
    auto revision = resolve_history_reference(query, request);
    if (!revision) {
        return std::unexpected(std::move(revision.error()));
    }
    const bool follows = query.path_filter && query.path_filter->follow_renames;
    // Otherwise a failed log of HEAD is asked whether the branch is unborn: a second git ahead
    // of every first page costs its start for nothing. The followed file is looked up in HEAD's
    // tree before the log starts, which needs a commit there.
    if (!*revision && !query.all_branches && follows) {
        auto head = m_runner.run_requested(command::Initiator::automatic, request, m_root_path,
                                           {"rev-parse", "--verify", "--quiet", "HEAD"},
                                           std::nullopt, true, {0, 1});
        if (!head) {
            return std::unexpected(std::move(head.error()));
        }
        // An unborn branch has no history yet.
        if (head->stdout_bytes.empty()) {
            return std::nullopt;
        }
    }
    if (follows) {
        auto followed = check_followed_file(query, revision->value_or("HEAD"), request);
        if (!followed) {
            return std::unexpected(std::move(followed.error()));
        }
    }
    auto reader = history::HistoryReader::start(m_runner, m_root_path, query, *revision,
                                                std::move(request), std::move(cancellation));
    if (!reader) {
        return std::unexpected(std::move(reader.error()));
    }
    return std::optional<history::HistoryReader>(std::move(*reader));
}

Result<std::optional<std::string>> Repository::resolve_history_reference(
    const history::HistoryQuery& query,
    const std::shared_ptr<status_request::StatusRequest>& request) const {
    if (auto checked = request->check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    if (!query.ref_name) {
        return std::nullopt;
    }
    const std::string reference(text::trim_ascii_whitespace(*query.ref_name));
    if (reference.empty()) {
        return std::nullopt;
    }
    if (reference.find('\0') != std::string::npos) {
        return std::unexpected(GitCoreError::InvalidRefs{"reference cannot contain a NUL byte"});
    }
    auto resolved = m_runner.run_requested(
        command::Initiator::automatic, request, m_root_path,
        {"rev-parse", "--verify", "--end-of-options", reference + "^{commit}"}, std::nullopt, true,
        {0});
    if (!resolved) {
        if (resolved.error().is<GitCoreError::CommandFailed>()) {
            return std::unexpected(GitCoreError::InvalidRefs{"unknown reference " + reference});
        }
        return std::unexpected(std::move(resolved.error()));
    }
    std::string oid(text::trim_line_ends(resolved->stdout_bytes));
    if (auto valid = history::validate_commit_oid(oid); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    return oid;
}

Result<std::optional<std::string>> Repository::tree_entry_kind(
    std::string_view revision, std::string_view path,
    const std::shared_ptr<status_request::StatusRequest>& request) const {
    auto listed = m_runner.run_requested(
        command::Initiator::automatic, request, m_root_path,
        {"ls-tree", "-z", "--full-tree", std::string(revision), "--", std::string(path)},
        std::nullopt, true, {0});
    if (!listed) {
        return std::unexpected(std::move(listed.error()));
    }
    const std::string_view entry = listed->stdout_bytes;
    const std::size_t tab = entry.find('\t');
    const std::size_t space = entry.find(' ');
    if (space == std::string_view::npos || space > tab) {
        return std::nullopt;
    }
    const std::size_t end = std::min(entry.find(' ', space + 1), tab);
    return std::string(entry.substr(space + 1, end - space - 1));
}

Result<void> Repository::check_followed_file(
    const history::HistoryQuery& query, const std::string& revision,
    const std::shared_ptr<status_request::StatusRequest>& request) const {
    const auto not_a_file = []() -> Result<void> {
        return std::unexpected(invalid_history("history.path_error.follow_file"));
    };
    auto terms = history_path::parse_path_filter(*query.path_filter);
    if (!terms) {
        return std::unexpected(std::move(terms.error()));
    }
    std::string path = terms->front();
    while (path.ends_with('/')) {
        path.pop_back();
    }
    if (path.empty() || path == ".") {
        return not_a_file();
    }
    auto kind = tree_entry_kind(revision, path, request);
    if (!kind) {
        return std::unexpected(std::move(kind.error()));
    }
    if (*kind) {
        return **kind == "blob" ? Result<void>{} : not_a_file();
    }
    // Not at the revision: the file the history follows must have been a file when it was
    // last touched, or just before a commit deleted it.
    auto touched = m_runner.run_requested(
        command::Initiator::automatic, request, m_root_path,
        {"log", "-1", "--no-show-signature", "--format=%H", revision, "--", path}, std::nullopt,
        true, {0});
    if (!touched) {
        return std::unexpected(std::move(touched.error()));
    }
    const std::string last(text::trim_whitespace(text::decode_lossy(touched->stdout_bytes)));
    if (last.empty()) {
        return {};
    }
    if (auto valid = history::validate_commit_oid(last); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    auto last_kind = tree_entry_kind(last, path, request);
    if (!last_kind) {
        return std::unexpected(std::move(last_kind.error()));
    }
    if (*last_kind) {
        return **last_kind == "blob" ? Result<void>{} : not_a_file();
    }
    auto parent = m_runner.run_requested(command::Initiator::automatic, request, m_root_path,
                                         {"rev-parse", "--verify", "--quiet", last + "^"},
                                         std::nullopt, true, {0, 1});
    if (!parent) {
        return std::unexpected(std::move(parent.error()));
    }
    const std::string parent_oid(text::trim_line_ends(parent->stdout_bytes));
    if (parent_oid.empty()) {
        return {};
    }
    auto parent_kind = tree_entry_kind(parent_oid, path, request);
    if (!parent_kind) {
        return std::unexpected(std::move(parent_kind.error()));
    }
    return !*parent_kind || **parent_kind == "blob" ? Result<void>{} : not_a_file();
}

void Repository::note_first_page_time(std::chrono::steady_clock::duration taken) {
    if (taken > slow_first_page) {
        start_commit_graph_write();
    }
}

void Repository::start_commit_graph_write() {
    // Once per repository and process: a repository where the write fails is not retried.
    static std::mutex mutex;
    // Never destroyed: the read that asks for the write can run on a worker while the process
    // ends.
    static auto& attempted = *new std::set<std::filesystem::path>();
    {
        std::lock_guard lock(mutex);
        if (!attempted.insert(m_common_dir).second) {
            return;
        }
    }
    const std::filesystem::path info = m_common_dir / "objects" / "info";
    std::error_code error;
    if (std::filesystem::exists(info / "commit-graph", error) ||
        std::filesystem::exists(info / "commit-graphs" / "commit-graph-chain", error)) {
        return;
    }
    // The user's choice not to use the file at all stands.
    auto enabled = m_runner.run(command::Initiator::automatic, m_root_path,
                                {"config", "--type=bool", "--get", "core.commitGraph"},
                                std::nullopt, true, {0, 1});
    if (!enabled || text::trim_line_ends(enabled->stdout_bytes) == "false") {
        return;
    }
    // Written as git's own maintenance writes it, under git's maintenance lock, so that it never
    // runs beside the user's maintenance, and under the session write lock, so that it never
    // runs beside another write of the session. It counts as a running write, and closing the
    // session stops it; the session joins the thread before it goes.
    auto request = std::make_shared<status_request::StatusRequest>(m_runner.slow_timeout(),
                                                                   "git maintenance run");
    std::lock_guard lock(m_commit_graph_write.mutex);
    try {
        m_commit_graph_write.value.thread = std::jthread(
            [this, request, activity = std::make_unique<write_activity::WriteActivityScope>()] {
                const std::lock_guard written(m_write_lock);
                (void)m_runner.run_upkeep(request, m_root_path,
                                          {"maintenance", "run", "--task=commit-graph", "--quiet"});
            });
        m_commit_graph_write.value.request = std::move(request);
    } catch (const std::system_error&) {
        // Without a thread the listing stays as it is.
    }
}

void Repository::cancel_commit_graph_write() {
    std::lock_guard lock(m_commit_graph_write.mutex);
    if (m_commit_graph_write.value.request) {
        m_commit_graph_write.value.request->cancel();
    }
}

void Repository::stop_commit_graph_write() {
    std::jthread thread;
    {
        std::lock_guard lock(m_commit_graph_write.mutex);
        if (m_commit_graph_write.value.request) {
            m_commit_graph_write.value.request->cancel();
        }
        thread = std::move(m_commit_graph_write.value.thread);
    }
    // git ends on the interrupt; the escalation bounds the wait for one that does not.
    if (thread.joinable()) {
        thread.join();
    }
}

bool Repository::cancel_history() {
    std::lock_guard lock(m_history_cancellation.mutex);
    return m_history_cancellation.value && m_history_cancellation.value->cancel();
}

void Repository::set_history_cancellation(
    std::shared_ptr<history::HistoryCancellationState> state) {
    std::lock_guard lock(m_history_cancellation.mutex);
    m_history_cancellation.value = std::move(state);
}

void Repository::drop_history_reader() {
    {
        std::lock_guard lock(m_history_reader.mutex);
        m_history_reader.value.reset();
    }
    set_history_cancellation(nullptr);
}

void Repository::reset_cached_state() {
    cancel_history();
    drop_history_reader();
}

Result<history::CommitDetail> Repository::commit_detail(std::string_view oid) const {
    return history::load_commit_detail(m_runner, m_root_path, oid);
}

}  // namespace corvane::core::repository
