// Damaged index files through the index repair's salvage, which reads entries past a bad
// signature or checksum. What it keeps is staged again, so every entry must be one git could
// have written, and a salvage that calls itself complete must be the index the whole reader
// reads, or hold its entries out of order.
#include <algorithm>

#include "changes/status_index.h"
#include "fuzz/fuzz.h"
#include "fuzz/index_files.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace status_index = core::status_index;

bool plain_relative_path(std::string_view path) {
    if (path.ends_with('/')) {
        // A sparse directory entry.
        path.remove_suffix(1);
    }
    for (const std::string_view component : split_at(path, '/')) {
        if (component.empty() || component == "." || component == "..") {
            return false;
        }
    }
    return !path.empty() && !path.starts_with('/') && !path.ends_with('/') &&
           path.find("//") == std::string_view::npos && path.find('\0') == std::string::npos;
}

bool in_order(const std::vector<status_index::StagedEntry>& entries) {
    for (std::size_t index = 1; index < entries.size(); ++index) {
        if (!status_index::follows_in_order(entries[index - 1].path, entries[index - 1].stage,
                                            entries[index].path, entries[index].stage)) {
            return false;
        }
    }
    return true;
}

bool read(std::string_view bytes) {
    const status_index::SalvagedIndex salvaged = status_index::salvage_index(bytes);
    for (const status_index::StagedEntry& entry : salvaged.entries) {
        require(plain_relative_path(entry.path), "a salvaged path that git could not have written");
        require(entry.stage <= 3, "a salvaged stage above 3");
        require(entry.object_id.size() == 40, "a salvaged object id of another length");
    }
    const auto whole = status_index::read_index_bytes(bytes);
    if (whole && !whole->shared_index) {
        require(salvaged.complete, "an index the whole reader reads is not salvaged complete");
        require(salvaged.entries == whole->entries, "the salvage differs from the index");
    }
    // The whole reader refuses entries out of git's order, which the repair stages again in it.
    if (salvaged.complete && bytes.starts_with("DIRC") && status_index::checksum_matches(bytes)) {
        require(whole.has_value() || !in_order(salvaged.entries),
                "a complete salvage of an index that the whole reader refuses");
    }
    return salvaged.complete;
}

const TargetRegistration registration({
    .name = "index_salvage",
    .make_corpus = make_index_corpus,
    .read = read,
    .separators = "/"sv,
    .mutate_structure = mutate_index_structure,
    .finish = fix_index_checksum_at_random,
    .regressions = index_regressions,
});

}  // namespace
}  // namespace corvane::fuzz
