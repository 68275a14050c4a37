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
    // "<reference>@{<n>}", the entry's place in its reference's reflog, newest 0: a name the user
    // can give to git.
    std::string selector;
    // What moved the reference.
    std::string action;
    std::int64_t timestamp = 0;

    bool operator==(const ReflogEntry&) const = default;
};

inline constexpr std::uint32_t max_reflog_limit = 500;

// The references a listing covers: HEAD's reflog, or the reflogs of every reference of this
// worktree except the core's own.
std::vector<std::string> reflog_scope(bool all_references);

// The arguments of the listing whose output parse_reflog reads. With a date option git names
// every entry by its time instead of its number, so the times come from a second listing of
// the same entries, by `dated` arguments, whose output add_reflog_times reads.
std::vector<std::string> reflog_arguments(std::uint32_t limit,
                                          const std::vector<std::string>& scope,
                                          bool dated = false);

// Git's "-z" listing: object id, selector and subject, each ended by NUL. The times are left 0.
Result<std::vector<ReflogEntry>> parse_reflog(std::string_view output);
Result<ReflogEntry> parse_reflog_record(std::span<const std::string_view, 3> fields);

// Gives the entries the times of the dated listing of the same entries: object id, selector by
// date and subject, each ended by NUL. False, with the entries unchanged, when the two listings
// do not name the same entries: the reflog changed between them.
Result<bool> add_reflog_times(std::vector<ReflogEntry>& entries, std::string_view dated_output);

// The field as text, refused when it is not valid UTF-8.
Result<std::string> decode_utf8_field(std::string_view field, std::string_view label);

}  // namespace corvane::core::reflog
