/*
 * Decides whether a merge in the history can be drawn collapsed, and remembers the commits that
 * this hides. For a requested merge, git lists what its later parents reach and its first parent
 * does not. The merge stays expanded if that list is too long or contains a reference tip, a
 * worktree's HEAD or a commit that an open graph lane waits for. Otherwise the listed commits join
 * a set shared by all collapsed merges, which is then consulted for the commits that follow. The
 * tips are loaded at the first decision and kept for later ones.
 */
#include "history/merge_collapse.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "git/command_stream.h"
#include "history/history.h"

namespace corvane::core::merge_collapse {
namespace {

constexpr std::size_t max_line_bytes = 4096;
constexpr std::size_t max_worktree_record_bytes = 1048576;

GitCoreError malformed_id() {
    return GitCoreError::InvalidHistory{"commit object ID is malformed"};
}

bool is_ascii_space(char byte) {
    return byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r' || byte == ' ';
}

std::string_view trim_ascii(std::string_view bytes) {
    while (!bytes.empty() && is_ascii_space(bytes.front())) {
        bytes.remove_prefix(1);
    }
    while (!bytes.empty() && is_ascii_space(bytes.back())) {
        bytes.remove_suffix(1);
    }
    return bytes;
}

// An id from an auxiliary listing: ASCII text first, then a full commit id.
Result<std::string> listed_id(std::string_view bytes, std::string_view label) {
    auto ascii = history::required_text(bytes, label);
    if (!ascii) {
        return std::unexpected(std::move(ascii.error()));
    }
    if (!history::validate_commit_oid(*ascii)) {
        return std::unexpected(malformed_id());
    }
    return ascii;
}

// One auxiliary git command of the history, started only when a read permit is free now, so
// that collapsing never queues behind other reads. While it runs, cancelling the history stops
// it, and its own time-out bounds it.
class AuxiliaryRun {
  public:
    // Nothing when no read permit is free.
    static Result<std::unique_ptr<AuxiliaryRun>> start(
        const command::GitCommandRunner& runner, const std::filesystem::path& repository_path,
        std::vector<std::string> arguments, std::vector<std::int32_t> accepted,
        const std::shared_ptr<history::HistoryCancellationState>& cancellation) {
        // There are three outcomes: an error, an empty optional when no permit is free, and a
        // running stream. The empty one becomes a null pointer, which callers must test apart from
        // the error.
        auto stream = runner.try_stream(command::Initiator::automatic, repository_path,
                                        std::move(arguments), std::move(accepted));
        if (!stream) {
            return std::unexpected(std::move(stream.error()));
        }
        if (!*stream) {
            return nullptr;
        }
        return std::make_unique<AuxiliaryRun>(std::move(**stream), cancellation);
    }

    // The registration and the watchdog are taken from the member stream, not from the parameter,
    // which has been moved from by then. This relies on the stream being declared first.
    AuxiliaryRun(command::GitCommandStream stream,
                 const std::shared_ptr<history::HistoryCancellationState>& cancellation)
        : m_stream(std::move(stream)),
          m_registration(cancellation, m_stream.cancellation()),
          m_watchdog(m_stream.timeout_guard()) {}

    // One record without its delimiter; nothing at the end of the output.
    Result<std::optional<std::string>> next(char delimiter, std::size_t limit) {
        std::string record;
        auto read = m_stream.read_record(delimiter, record, limit);
        if (!read) {
            return std::unexpected(std::move(read.error()));
        }
        // Zero means the end of the output. An empty record still has its delimiter and comes back
        // as an empty string, so callers can tell the two apart.
        if (*read == 0) {
            return std::optional<std::string>();
        }
        // The last record may end without a delimiter, hence the test before removing it.
        if (record.ends_with(delimiter)) {
            record.pop_back();
        }
        return std::optional<std::string>(std::move(record));
    }

  private:
    // Declared in this order so that the watchdog and the registration end before the stream
    // stops an unfinished git.
    command::GitCommandStream m_stream;
    history::HistoryAuxiliaryCancellation m_registration;
    command::GitCommandTimeoutGuard m_watchdog;
};

}  // namespace

MergeCollapse::MergeCollapse(command::GitCommandRunner runner,
                             std::filesystem::path repository_path,
                             std::shared_ptr<history::HistoryCancellationState> cancellation,
                             const std::vector<std::string>& collapsed_merge_oids, bool enabled)
    : m_runner(std::move(runner)),
      m_repository_path(std::move(repository_path)),
      m_cancellation(std::move(cancellation)),
      m_enabled(enabled && !collapsed_merge_oids.empty()) {
    // Only a full id can match one that git prints; being hexadecimal, its lower case is
    // plain ASCII.
    for (const std::string& oid : collapsed_merge_oids) {
        // A malformed id is skipped here rather than reported. The rest are stored in lower case,
        // as git prints them, because `listed` compares exactly.
        if (history::validate_commit_oid(oid)) {
            m_collapsed_merges.insert(text::to_lower(oid));
        }
    }
}

// The cheap tests come first, so no string is built for a lookup while nothing is hidden.
bool MergeCollapse::hides(std::string_view oid) const {
    return m_enabled && !m_hidden_commits.empty() && m_hidden_commits.contains(std::string(oid));
}

bool MergeCollapse::listed(std::string_view oid) const {
    return m_enabled && m_collapsed_merges.contains(std::string(oid));
}

// The merge must have at least one parent, as the first is read unchecked. Being over a limit is a
// normal decision, not an error; errors come from git or from malformed ids.
Result<CollapseDecision> MergeCollapse::decide(const history::CommitSummary& merge,
                                               const std::vector<history::GraphLane>& lanes) {
    const CollapseDecision expanded_by_limit{history::HistoryCollapseState::blocked_by_limit};
    // A failed load leaves the tips unset, so the next merge tries again. A load that hit a limit
    // sets `m_limited` and is not repeated.
    if (!m_reference_tips && !m_limited) {
        if (auto loaded = load_reference_tips(); !loaded) {
            return std::unexpected(std::move(loaded.error()));
        }
    }
    if (m_limited) {
        return expanded_by_limit;
    }
    // The parents become arguments, so they must be ids and nothing git could read as an option.
    for (const std::string& parent : merge.parents) {
        if (!history::validate_commit_oid(parent)) {
            return std::unexpected(malformed_id());
        }
    }
    // For parents P1 and P2 this runs "rev-list --topo-order P2 --not P1". With more parents, each
    // one after the first stands before "--not".
    std::vector<std::string> arguments = {"rev-list", "--topo-order"};
    arguments.insert(arguments.end(), merge.parents.begin() + 1, merge.parents.end());
    arguments.emplace_back("--not");
    arguments.push_back(merge.parents.front());
    auto run =
        AuxiliaryRun::start(m_runner, m_repository_path, std::move(arguments), {0}, m_cancellation);
    if (!run) {
        return std::unexpected(std::move(run.error()));
    }
    // A missing permit affects just this merge; `m_limited` stays unset, so the next one may still
    // collapse.
    if (!*run) {
        return expanded_by_limit;
    }

    // The limit covers the hidden commits of all collapsed merges together. The comparison keeps
    // the unsigned subtraction from wrapping around.
    const std::size_t budget = max_hidden_commits > m_hidden_commits.size()
                                   ? max_hidden_commits - m_hidden_commits.size()
                                   : 0;
    std::unordered_set<std::string> candidates;
    // Reads up to one candidate beyond the budget, to tell a full budget from an exceeded one.
    // With a budget of 10, ten candidates are accepted and the eleventh ends the loop.
    while (candidates.size() <= budget) {
        auto line = (*run)->next('\n', max_line_bytes);
        if (!line) {
            return std::unexpected(std::move(line.error()));
        }
        if (!*line) {
            break;
        }
        std::string oid = text::decode_lossy(trim_ascii(**line));
        if (!history::validate_commit_oid(oid)) {
            return std::unexpected(malformed_id());
        }
        // Commits hidden by an earlier merge use no budget a second time and are left out of this
        // merge's count.
        if (!m_hidden_commits.contains(oid)) {
            candidates.insert(std::move(oid));
        }
    }
    // Done with the listing; where reading stopped over the budget, this also stops git.
    run->reset();

    CollapseDecision decision{history::HistoryCollapseState::not_collapsible};
    // Nothing new would disappear: the first parent already reaches the other parents' commits, or
    // they are hidden already.
    if (candidates.empty()) {
        return decision;
    }
    if (candidates.size() > budget) {
        return expanded_by_limit;
    }
    const auto needed = [&candidates](const std::string& oid) { return candidates.contains(oid); };
    // Hiding a tip would take a reference out of the view, and hiding a commit that a lane waits
    // for would leave its line without an end. The tips are set here, since a load that left them
    // unset has returned above.
    if (std::ranges::any_of(*m_reference_tips, needed) ||
        std::ranges::any_of(lanes, needed, &history::GraphLane::oid)) {
        decision.state = history::HistoryCollapseState::blocked_by_references;
        return decision;
    }
    decision.state = history::HistoryCollapseState::collapsed;
    // The count must be taken before the merge below, which moves the ids out of `candidates`.
    decision.hidden_commit_count = static_cast<std::uint32_t>(candidates.size());
    decision.first_parent_only = true;
    m_hidden_commits.merge(candidates);
    return decision;
}

// Reads the ids from both listings into one set. Reaching a limit returns success with `m_limited`
// set and the tips still unset, so the caller has to check the flag before using them.
Result<void> MergeCollapse::load_reference_tips() {
    struct Listing {
        std::vector<std::string> arguments;
        std::vector<std::int32_t> accepted;
        char delimiter;
        std::size_t limit;
        std::string_view label;
        // The id a record names, or nothing for a record that names none.
        std::optional<std::string_view> (*id)(std::string_view record);
    };
    const std::vector<Listing> listings = {
        // Exit code 1: the repository has no references at all.
        {{"show-ref", "--head", "--dereference"},
         {0, 1},
         '\n',
         max_line_bytes,
         "reference object ID",
         [](std::string_view line) -> std::optional<std::string_view> {
             // A line such as "<id> refs/heads/main" is cut at its first space. With
             // --dereference, an annotated tag adds a second line with the id of the object it
             // points to.
             const std::string_view rest = trim_ascii(line);
             if (rest.empty()) {
                 return std::nullopt;
             }
             return rest.substr(0, static_cast<std::size_t>(
                                       std::ranges::find_if(rest, is_ascii_space) - rest.begin()));
         }},
        {{"worktree", "list", "--porcelain", "-z"},
         {0},
         '\0',
         max_worktree_record_bytes,
         "worktree HEAD",
         [](std::string_view record) -> std::optional<std::string_view> {
             // Other attributes of a worktree, such as its path and branch, are skipped. The HEAD
             // ids matter because a detached worktree may stand on a commit that no reference
             // names.
             if (!record.starts_with("HEAD ")) {
                 return std::nullopt;
             }
             return trim_ascii(record.substr(5));
         }},
    };
    // Collected locally and stored at the end, so an error or a limit halfway never leaves a
    // partial set that looks complete.
    std::unordered_set<std::string> tips;
    // Every id read counts, also one that several references name.
    std::size_t read_ids = 0;
    for (const Listing& listing : listings) {
        auto run = AuxiliaryRun::start(m_runner, m_repository_path, listing.arguments,
                                       listing.accepted, m_cancellation);
        if (!run) {
            return std::unexpected(std::move(run.error()));
        }
        // Unlike a missing permit in `decide`, this sets the flag, so later merges are answered as
        // blocked by the limit without starting git.
        if (!*run) {
            m_limited = true;
            return {};
        }
        while (true) {
            auto record = (*run)->next(listing.delimiter, listing.limit);
            if (!record) {
                return std::unexpected(std::move(record.error()));
            }
            if (!*record) {
                break;
            }
            const std::optional<std::string_view> token = listing.id(**record);
            if (!token) {
                continue;
            }
            auto oid = listed_id(*token, listing.label);
            if (!oid) {
                return std::unexpected(std::move(oid.error()));
            }
            if (++read_ids > max_hidden_commits) {
                m_limited = true;
                return {};
            }
            tips.insert(std::move(*oid));
        }
    }
    m_reference_tips = std::move(tips);
    return {};
}

}  // namespace corvane::core::merge_collapse
