#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "git/command.h"
#include "git/error.h"

namespace corvane::core::history {
enum class HistoryCollapseState : std::uint8_t;
struct CommitSummary;
struct GraphLane;
class HistoryCancellationState;
}  // namespace corvane::core::history

namespace corvane::core::merge_collapse {

// Bounds both the reference tips read for one history and the commits its collapsed merges may
// hide, so that the id sets stay within a few tens of megabytes.
inline constexpr std::size_t max_hidden_commits = 250000;
inline constexpr std::size_t max_collapsed_merges = 64;

// What collapsing decided for one merge.
struct CollapseDecision {
    history::HistoryCollapseState state;
    // The commits this merge hides that no earlier merge of the same history hid.
    std::uint32_t hidden_commit_count = 0;
    // The merge is drawn with its first parent alone.
    bool first_parent_only = false;
};

// The collapsing state of one history read: which merges the user collapsed, what they hide,
// and which commits must stay visible because something still points at them. It only ever
// hides more, and once a limit was hit every later collapsed merge stays expanded.
class MergeCollapse {
  public:
    // Collapsing is off when `enabled` is false or no merge is listed.
    MergeCollapse(command::GitCommandRunner runner, std::filesystem::path repository_path,
                  std::shared_ptr<history::HistoryCancellationState> cancellation,
                  const std::vector<std::string>& collapsed_merge_oids, bool enabled);

    bool enabled() const { return m_enabled; }
    // Whether an earlier collapsed merge hid the commit.
    bool hides(std::string_view oid) const;
    bool listed(std::string_view oid) const;
    // Decides a listed merge, a commit of two or more parents; `lanes` is the graph's lane
    // layout above the merge's row. Runs git, so it can fail, and then the page that delivers
    // the merge fails.
    Result<CollapseDecision> decide(const history::CommitSummary& merge,
                                    const std::vector<history::GraphLane>& lanes);

  private:
    // Fills m_reference_tips, or sets m_limited when the tips cannot all be known.
    Result<void> load_reference_tips();

    command::GitCommandRunner m_runner;
    std::filesystem::path m_repository_path;
    std::shared_ptr<history::HistoryCancellationState> m_cancellation;
    // Lower-cased, since git prints ids in lower case.
    std::unordered_set<std::string> m_collapsed_merges;
    std::unordered_set<std::string> m_hidden_commits;
    std::optional<std::unordered_set<std::string>> m_reference_tips;
    bool m_limited = false;
    bool m_enabled = false;
};

}  // namespace corvane::core::merge_collapse
