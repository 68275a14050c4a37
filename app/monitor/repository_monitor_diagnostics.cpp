/*
 * Writes the monitor's diagnostics as one line of JSON and reads them back. Each direction handles
 * the totals itself and leaves the recent batches to a helper, and the two sides must use the same
 * keys. The ordered JSON type keeps the keys in the order they are assigned, so that order is the
 * order in the report.
 */
#include "monitor/repository_monitor_diagnostics.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace corvane::monitor {

namespace {

using Json = nlohmann::ordered_json;

Json batchJson(const RepositoryMonitorDiagnostics::EventBatch& batch) {
    Json json;
    json["receivedAtMilliseconds"] = batch.receivedAtMilliseconds;
    json["eventCount"] = batch.eventCount;
    json["scope"] = batch.scope;
    json["statusReadActive"] = batch.statusReadActive;
    json["suppressGitIndexChanges"] = batch.suppressGitIndexChanges;
    json["sampleFlags"] = batch.sampleFlags;
    // The key is left out when no paths were recorded, which keeps that case apart from an empty
    // list.
    if (batch.samplePaths) {
        json["samplePaths"] = *batch.samplePaths;
    }
    json["samplesTruncated"] = batch.samplesTruncated;
    return json;
}

// `at` throws on a missing key and `get_to` on a value of the wrong type; `fromJson` turns both
// into its own exception.
RepositoryMonitorDiagnostics::EventBatch batchFromJson(const Json& json) {
    RepositoryMonitorDiagnostics::EventBatch batch;
    json.at("receivedAtMilliseconds").get_to(batch.receivedAtMilliseconds);
    json.at("eventCount").get_to(batch.eventCount);
    json.at("scope").get_to(batch.scope);
    json.at("statusReadActive").get_to(batch.statusReadActive);
    json.at("suppressGitIndexChanges").get_to(batch.suppressGitIndexChanges);
    json.at("sampleFlags").get_to(batch.sampleFlags);
    // No key leaves the optional empty; `[]` gives a present but empty list.
    if (json.contains("samplePaths")) {
        batch.samplePaths = json.at("samplePaths").get<std::vector<std::string>>();
    }
    json.at("samplesTruncated").get_to(batch.samplesTruncated);
    return batch;
}

}  // namespace

std::string RepositoryMonitorDiagnostics::toJson() const {
    Json json;
    json["receivedBatchCount"] = receivedBatchCount;
    json["classifiedBatchCount"] = classifiedBatchCount;
    json["ignoredBatchCount"] = ignoredBatchCount;
    json["deliveredRefreshCount"] = deliveredRefreshCount;
    json["statusReadActive"] = statusReadActive;
    json["suppressGitIndexChanges"] = suppressGitIndexChanges;
    // Starts as an array, so that no batches are written as `[]` rather than `null`.
    Json batches = Json::array();
    for (const EventBatch& batch : recentBatches) {
        batches.push_back(batchJson(batch));
    }
    json["recentBatches"] = std::move(batches);
    json["watchLimitReached"] = watchLimitReached;
    // Sample paths are whatever bytes the file system holds; invalid UTF-8 is replaced, never a
    // reason to lose the report.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

RepositoryMonitorDiagnostics RepositoryMonitorDiagnostics::fromJson(const std::string& text) {
    try {
        const Json json = Json::parse(text);
        RepositoryMonitorDiagnostics diagnostics;
        json.at("receivedBatchCount").get_to(diagnostics.receivedBatchCount);
        json.at("classifiedBatchCount").get_to(diagnostics.classifiedBatchCount);
        json.at("ignoredBatchCount").get_to(diagnostics.ignoredBatchCount);
        json.at("deliveredRefreshCount").get_to(diagnostics.deliveredRefreshCount);
        json.at("statusReadActive").get_to(diagnostics.statusReadActive);
        json.at("suppressGitIndexChanges").get_to(diagnostics.suppressGitIndexChanges);
        for (const Json& batch : json.at("recentBatches")) {
            diagnostics.recentBatches.push_back(batchFromJson(batch));
        }
        // The one total that may be missing: a record without it reads as false.
        if (json.contains("watchLimitReached")) {
            json.at("watchLimitReached").get_to(diagnostics.watchLimitReached);
        }
        // Equal to the record that was written, except where `toJson` had to replace invalid bytes
        // in a path.
        return diagnostics;
    } catch (const Json::exception& error) {
        // Parse errors, missing keys and wrong types all end here, so callers have one exception
        // type to catch, with the library's message kept.
        throw std::invalid_argument(std::string("The monitor diagnostics could not be read: ") +
                                    error.what());
    }
}

}  // namespace corvane::monitor
