/*
 * Implements the probe's calls for the tests: report calls back into an observer, and echo joins
 * its arguments into one string.
 */
#include "interface/core_generated.h"
#include "probe_objects.h"

namespace corvane::core::interface::probe::operations::probe {

std::unique_ptr<Probe> new_() {
    return std::make_unique<Probe>();
}

std::uint32_t report(Probe&, std::uint32_t count, ProbeObserver observer) {
    for (std::uint32_t i = 0; i < count; ++i) {
        ProbeCommit commit{.oid = "commit-" + std::to_string(i), .number = i};
        // The flag marks the last commit: with a count of 3 it is true at i = 2. A true answer
        // ends the loop early and returns that commit's index.
        if (observer.on_commit(commit, i + 1 == count)) {
            return i;
        }
    }
    return count;
}

std::string echo(Probe&, std::string result, std::uint32_t status, bool handle,
                 std::string receiver, std::optional<std::string> outcome, std::string writer,
                 std::uint64_t reader) {
    return result + " " + std::to_string(status) + " " + (handle ? "true" : "false") + " " +
           receiver + " " + outcome.value_or("-") + " " + writer + " " + std::to_string(reader);
}

}  // namespace corvane::core::interface::probe::operations::probe
