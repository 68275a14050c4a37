/*
 * Prepares stored command log entries for display by masking query values in the command line,
 * stdout and stderr. A newest-first snapshot is walked backwards, and each entry is copied field
 * by field, its three texts passing through a scanner that finds queries and hands them to
 * redact_query.
 */
#include "history/command_log_listing.h"

#include <ranges>

namespace corvane::core::command_log {

namespace {

bool ends_query(char byte) {
    return std::string_view(" \t\n\r\v\f#'\"").find(byte) != std::string_view::npos;
}

}  // namespace

// A query runs from a "?" to the next whitespace, quote or "#", and a second "?" inside it does
// not end it. In "x?sig=abc y", "x?" is copied as is, "sig=abc" goes to redact_query, and " y" is
// appended after the loop.
std::string redact_listing_text(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t question = text.find('?', position);
        if (question == std::string_view::npos) {
            break;
        }
        result.append(text.substr(position, question + 1 - position));
        std::size_t end = question + 1;
        while (end < text.size() && !ends_query(text[end])) {
            ++end;
        }
        result += redact_query(text.substr(question + 1, end - question - 1));
        // The byte that ended the query is left for the next copy, so separators survive.
        position = end;
    }
    result.append(text.substr(position));
    return result;
}

GitCommandLogEntry listing_entry(const StoredGitCommandLogEntry& stored) {
    return GitCommandLogEntry{
        .id = stored.id,
        .source = stored.source,
        .display_command = redact_listing_text(stored.display_command),
        .started_at_milliseconds = stored.started_at_milliseconds,
        .duration_milliseconds = stored.duration_milliseconds,
        .exit_code = stored.exit_code,
        .outcome = stored.outcome,
        .stdout_text = redact_listing_text(stored.stdout_text),
        .stderr_text = redact_listing_text(stored.stderr_text),
        .stdout_bytes = stored.stdout_bytes,
        .stderr_bytes = stored.stderr_bytes,
    };
}

std::vector<GitCommandLogEntry> listing(std::span<const StoredGitCommandLogEntry> newest_first) {
    std::vector<GitCommandLogEntry> entries;
    entries.reserve(newest_first.size());
    for (const StoredGitCommandLogEntry& stored : std::views::reverse(newest_first)) {
        entries.push_back(listing_entry(stored));
    }
    return entries;
}

}  // namespace corvane::core::command_log
