#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "git/error.h"

namespace corvane::core::reflog {

struct ReflogEntry {
    // The entry's new object id as git printed it.
    std::string oid;
    // "<reference>@{<seconds> <offset>}" with raw dates.
    std::string selector;
    // What moved the reference.
    std::string action;
    std::int64_t timestamp = 0;

    bool operator==(const ReflogEntry&) const = default;
};

inline constexpr std::uint32_t max_reflog_limit = 500;

// The arguments of the listing whose output parse_reflog reads: HEAD's reflog, or the reflogs
// of every reference of this worktree except the core's own.
std::vector<std::string> reflog_arguments(std::uint32_t limit, bool all_references);

// Git's "-z" listing: object id, selector and subject, each ended by NUL.
Result<std::vector<ReflogEntry>> parse_reflog(std::string_view output);
Result<ReflogEntry> parse_reflog_record(std::span<const std::string_view, 3> fields);
// The field as text, refused when it is not valid UTF-8.
Result<std::string> decode_utf8_field(std::string_view field, std::string_view label);

}  // namespace corvane::core::reflog
