#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::monitor {

// What the change monitor tells the diagnostics report about itself.
struct RepositoryMonitorDiagnostics {
    struct EventBatch {
        std::uint64_t receivedAtMilliseconds = 0;
        std::int64_t eventCount = 0;
        std::int64_t scope = 0;
        bool statusReadActive = false;
        bool suppressGitIndexChanges = false;
        std::vector<std::uint32_t> sampleFlags;
        std::optional<std::vector<std::string>> samplePaths;
        bool samplesTruncated = false;
        bool operator==(const EventBatch&) const = default;
    };

    std::uint64_t receivedBatchCount = 0;
    std::uint64_t classifiedBatchCount = 0;
    std::uint64_t ignoredBatchCount = 0;
    std::uint64_t deliveredRefreshCount = 0;
    bool statusReadActive = false;
    bool suppressGitIndexChanges = false;
    std::vector<EventBatch> recentBatches;
    // Set when the system's limit on watched folders stopped the monitor from watching the
    // whole working tree; the working tree is then refreshed periodically instead.
    bool watchLimitReached = false;
    bool operator==(const RepositoryMonitorDiagnostics&) const = default;

    std::string toJson() const;
    // Throws std::invalid_argument when the text is not such a record.
    static RepositoryMonitorDiagnostics fromJson(const std::string& text);
};

}  // namespace corvane::monitor
