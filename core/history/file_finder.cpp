/*
 * Searches a repository's file paths for query terms and returns the best matches in ranked order.
 * The listing comes from the index, or from HEAD's tree in a bare repository, and is read as a
 * stream, each path being scored on arrival so that only the best candidates stay in memory.
 * Another thread may cancel at any time: a flag and a mutex-guarded list of running children make
 * sure that a starting git process is either refused or terminated.
 */
#include "history/file_finder.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <utility>

#include "base/text.h"
#include "history/revision_reading.h"

namespace corvane::core::file_finder {

namespace {

constexpr std::string_view label = "git file search";
constexpr std::size_t max_record_bytes = 65536;
constexpr std::uint64_t max_scan_bytes = 134217728;
constexpr auto permit_wait = std::chrono::seconds(30);
constexpr auto permit_poll = std::chrono::milliseconds(10);

std::unexpected<GitCoreError> invalid(std::string detail) {
    return std::unexpected<GitCoreError>(GitCoreError::InvalidHistory{std::move(detail)});
}

std::unexpected<GitCoreError> cancelled_error() {
    return std::unexpected<GitCoreError>(GitCoreError::CommandCancelled{std::string(label)});
}

// Best score first, then path bytes ascending.
struct CandidateOrder {
    bool operator()(const std::pair<std::uint64_t, std::string>& left,
                    const std::pair<std::uint64_t, std::string>& right) const {
        if (left.first != right.first) {
            return left.first > right.first;
        }
        return left.second < right.second;
    }
};

// The score and the raw path are in the map key, so only the remaining result fields are held
// here.
struct Candidate {
    std::string display_path;
    bool is_submodule = false;
};

}  // namespace

// Every term must match somewhere, or the path is dropped; the terms must already be lower case.
// Each adds only its best rank: for "src/Main.cpp", "main" starts the file name (800) and "src"
// starts the path (400), 1200 in all. With no terms every path scores 0, so the order is by path
// alone.
std::optional<std::uint64_t> score_path(std::string_view path,
                                        const std::vector<std::string>& terms) {
    const std::string lowered = text::to_lower(text::decode_lossy(path));
    const std::size_t slash = lowered.rfind('/');
    const std::string_view whole = lowered;
    const std::string_view name = slash == std::string::npos ? whole : whole.substr(slash + 1);
    std::uint64_t score = 0;
    for (const std::string& term : terms) {
        if (name == term) {
            score += 1000;
        } else if (name.starts_with(term)) {
            score += 800;
        } else if (name.find(term) != std::string_view::npos) {
            score += 600;
        } else if (whole.starts_with(term)) {
            score += 400;
        } else if (whole.find(term) != std::string_view::npos) {
            score += 200;
        } else {
            return std::nullopt;
        }
    }
    return score;
}

RepositoryFileQuery::RepositoryFileQuery(command::GitCommandRunner runner,
                                         std::filesystem::path working_directory, bool bare)
    : m_runner(std::move(runner)),
      m_working_directory(std::move(working_directory)),
      m_bare(bare) {}

void RepositoryFileQuery::cancel() {
    // The flag is set before the lock is taken. start_listing tests it under the same lock before
    // adding a child, so a child is either in the list for this loop or stopped by start_listing
    // itself.
    m_cancelled.exchange(true);
    std::lock_guard lock(m_mutex);
    for (const command::GitCommandCancellation& child : m_children) {
        child.request_termination(command::TerminationReason::cancelled);
    }
}

Result<void> RepositoryFileQuery::check_cancelled() const {
    if (m_cancelled.load()) {
        return cancelled_error();
    }
    return {};
}

Result<command::GitCommandStream> RepositoryFileQuery::start_listing() {
    // A bare repository normally has no index to list, so the tree of HEAD is read instead.
    const std::vector<std::string> arguments =
        m_bare ? std::vector<std::string>{"ls-tree", "-r", "-z", "HEAD", "--"}
               : std::vector<std::string>{"ls-files", "--cached", "--stage", "-z", "--"};
    const auto began = std::chrono::steady_clock::now();
    // Polls instead of queueing, so that a search never holds up the runner's other readers.
    while (true) {
        if (auto checked = check_cancelled(); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
        auto stream =
            m_runner.try_stream(command::Initiator::automatic, m_working_directory, arguments, {0});
        if (!stream) {
            return std::unexpected(std::move(stream.error()));
        }
        // An empty inner value means that no stream could be had just now, which is not an error;
        // the loop sleeps and tries again.
        if (*stream) {
            std::lock_guard lock(m_mutex);
            // Children that can no longer be stopped are dropped here, so the list does not grow
            // with each search.
            std::erase_if(m_children, [](const command::GitCommandCancellation& child) {
                return !child.stoppable();
            });
            const command::GitCommandCancellation child = (*stream)->cancellation();
            // A cancel that came between the check above and this lock found no child to stop, so
            // the new one is terminated here.
            if (m_cancelled.load()) {
                child.request_termination(command::TerminationReason::cancelled);
                return cancelled_error();
            }
            m_children.push_back(child);
            return std::move(**stream);
        }
        // The time is tested after an attempt, so at least one is made however late the thread
        // runs.
        if (std::chrono::steady_clock::now() - began > permit_wait) {
            return invalid("Timed out waiting to search repository files");
        }
        std::this_thread::sleep_for(permit_poll);
    }
}

Result<RepositoryFileSearchResult> RepositoryFileQuery::search(std::string_view query) {
    if (query.size() > max_query_bytes) {
        return invalid("File search query exceeds 1 KiB");
    }
    // The terms view into the lowered text, which must outlive the loop that copies them.
    const std::string lowered = text::to_lower(query);
    std::vector<std::string> terms;
    for (std::string_view term : text::split_whitespace(lowered)) {
        terms.emplace_back(term);
    }
    auto stream = start_listing();
    if (!stream) {
        return std::unexpected(std::move(stream.error()));
    }
    const command::GitCommandTimeoutGuard watchdog = stream->timeout_guard();

    // The key order is the result order, so the map's last element is the weakest candidate. Equal
    // scores are settled by path.
    std::map<std::pair<std::uint64_t, std::string>, Candidate, CandidateOrder> candidates;
    std::uint64_t matches = 0;
    std::uint64_t scanned = 0;
    std::string previous_path;
    bool has_previous = false;
    std::string record;
    while (true) {
        record.clear();
        auto read = stream->read_record('\0', record, max_record_bytes);
        if (!read) {
            // Cancelling terminates the child, which can surface as a read error, so the
            // cancellation is looked for first and reported in its place.
            if (auto checked = check_cancelled(); !checked) {
                return std::unexpected(std::move(checked.error()));
            }
            return std::unexpected(std::move(read.error()));
        }
        if (*read == 0) {
            break;
        }
        scanned += *read;
        if (scanned > max_scan_bytes) {
            return invalid("File search scan exceeds 128 MiB; narrow the repository scope");
        }
        if (record.back() != '\0') {
            return invalid("Incomplete file search record");
        }
        const std::string_view body = std::string_view(record).substr(0, record.size() - 1);
        const std::size_t tab = body.find('\t');
        if (tab == std::string_view::npos) {
            return invalid("Invalid file search record");
        }
        const std::string_view metadata = body.substr(0, tab);
        if (!text::is_valid_utf8(metadata)) {
            return invalid("Invalid file search metadata");
        }
        const std::vector<std::string_view> fields = text::split_whitespace(metadata);
        // Both listings have three fields but in different order: ls-tree gives "100644 blob
        // <oid>", ls-files gives "100644 <oid> 0", whose last field is the conflict stage from 0
        // to 3.
        const bool fits =
            fields.size() == 3 &&
            (m_bare ? fields[1] == "blob" || fields[1] == "commit"
                    : fields[2].size() == 1 && fields[2][0] >= '0' && fields[2][0] <= '3');
        if (!fits) {
            return invalid("Invalid file search metadata");
        }
        const std::string_view path = body.substr(tab + 1);
        if (auto valid = revision_reading::validate_revision_path(path); !valid) {
            return std::unexpected(GitCoreError::InvalidPath{});
        }
        // The stages of a conflicted file follow one another.
        if (has_previous && path == previous_path) {
            continue;
        }
        // The path is copied because it views into record, which the next round clears. Comparing
        // with just the previous path is enough to count a conflicted file once.
        previous_path.assign(path);
        has_previous = true;
        if (const auto score = score_path(path, terms)) {
            candidates.emplace(
                std::pair{*score, std::string(path)},
                Candidate{revision_reading::display_path(path), fields[0] == "160000"});
            // Only one candidate is added per round, so dropping the last restores the limit. The
            // match is still counted below, which lets total_matches exceed the number of files
            // returned.
            if (candidates.size() > max_matches) {
                candidates.erase(std::prev(candidates.end()));
            }
            ++matches;
        }
        if (auto checked = check_cancelled(); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
    }
    if (auto finished = stream->finish(); !finished) {
        if (auto checked = check_cancelled(); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
        return std::unexpected(std::move(finished.error()));
    }
    if (auto checked = check_cancelled(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    RepositoryFileSearchResult result;
    result.total_matches = matches;
    // Map keys are const, so the path is copied while the display path can be moved.
    for (auto& [key, candidate] : candidates) {
        result.files.push_back(
            {key.second, std::move(candidate.display_path), candidate.is_submodule});
    }
    return result;
}

}  // namespace corvane::core::file_finder
