/*
 * Builds the arguments of git's reflog listing and turns its NUL-separated output into entries.
 * The plain listing goes through parse_reflog, which leaves the timestamps 0; the dated listing of
 * the same entries then goes to add_reflog_times, which runs the same parser and matches the two
 * by position. In a dated entry the time sits inside the selector until event_time takes it out.
 * Malformed output is an InvalidHistory error, while two well-formed listings that disagree give a
 * plain false.
 */
#include "history/reflog.h"

#include <array>
#include <charconv>

#include "base/text.h"
#include "history/history.h"

namespace corvane::core::reflog {

namespace {

GitCoreError invalid(std::string detail) {
    return GitCoreError::InvalidHistory{std::move(detail)};
}

// Takes the seconds out of a raw-dated selector: "HEAD@{1700000000 +0100}" holds the date
// "1700000000 +0100", whose first piece is the time. The zone is dropped, since the seconds since
// the epoch do not depend on it.
Result<std::int64_t> event_time(std::string_view selector) {
    const GitCoreError missing = invalid("reflog is missing its event date");
    const std::size_t open = selector.rfind("@{");
    if (open == std::string_view::npos || open + 2 >= selector.size() || !selector.ends_with('}')) {
        return std::unexpected(missing);
    }
    // Cuts off the "@{" in front and the brace behind. For "HEAD@{}" the length is 7 - 4 - 3 = 0,
    // and an empty date has no pieces and counts as missing.
    const std::string_view date = selector.substr(open + 2, selector.size() - open - 3);
    const std::vector<std::string_view> pieces = text::split_whitespace(date);
    if (pieces.empty()) {
        return std::unexpected(missing);
    }
    std::string_view digits = pieces.front();
    // from_chars reads a minus but no plus, so the plus goes by hand. What is left of "+-5" would
    // then pass as -5, so it is emptied and refused below.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        if (digits.starts_with('-')) {
            digits = {};
        }
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character that is no digit without reporting an error, so
    // "12x" is caught by comparing `end`.
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) {
        return std::unexpected(invalid("reflog contains an invalid timestamp"));
    }
    return value;
}

// The reference a selector names, before its "@{".
std::string_view selected_reference(std::string_view selector) {
    // Without "@{" rfind gives npos, and the whole selector is returned.
    return selector.substr(0, selector.rfind("@{"));
}

}  // namespace

std::vector<std::string> reflog_scope(bool all_references) {
    if (all_references) {
        // Git applies --exclude to the --all that follows it, so their order matters.
        return {"--exclude=refs/corvane/*", "--all", "--single-worktree"};
    }
    return {"HEAD"};
}

std::vector<std::string> reflog_arguments(std::uint32_t limit,
                                          const std::vector<std::string>& scope, bool dated) {
    std::vector<std::string> arguments = {"reflog", "show", "--no-show-signature"};
    if (dated) {
        arguments.emplace_back("--date=raw");
    }
    // %x00 puts a NUL between the fields and -z ends the record with one, so the output is a flat
    // run of fields, three to an entry.
    arguments.insert(arguments.end(),
                     {"--format=%H%x00%gD%x00%gs", "-z", "--max-count=" + std::to_string(limit)});
    arguments.insert(arguments.end(), scope.begin(), scope.end());
    return arguments;
}

Result<std::vector<ReflogEntry>> parse_reflog(std::string_view output) {
    std::vector<ReflogEntry> entries;
    if (output.empty()) {
        return entries;
    }
    // Removes a single NUL, the last record's end. An empty last subject, as in id NUL selector
    // NUL NUL, thus still counts as the third field.
    if (output.ends_with('\0')) {
        output.remove_suffix(1);
    }
    std::vector<std::string_view> fields;
    while (true) {
        const std::size_t nul = output.find('\0');
        fields.push_back(output.substr(0, nul));
        if (nul == std::string_view::npos) {
            break;
        }
        output.remove_prefix(nul + 1);
    }
    if (fields.size() % 3 != 0) {
        return std::unexpected(invalid("reflog output contains an incomplete record"));
    }
    entries.reserve(fields.size() / 3);
    for (std::size_t index = 0; index < fields.size(); index += 3) {
        auto entry = parse_reflog_record(std::span<const std::string_view, 3>(&fields[index], 3));
        if (!entry) {
            return std::unexpected(std::move(entry.error()));
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}

Result<bool> add_reflog_times(std::vector<ReflogEntry>& entries, std::string_view dated_output) {
    Result<std::vector<ReflogEntry>> dated = parse_reflog(dated_output);
    if (!dated) {
        return std::unexpected(dated.error());
    }
    if (dated->size() != entries.size()) {
        return false;
    }
    std::vector<std::int64_t> times;
    times.reserve(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const ReflogEntry& by_date = (*dated)[index];
        const ReflogEntry& entry = entries[index];
        // The selectors differ inside the braces, a number here and a time there, so just the part
        // before them is compared.
        if (by_date.oid != entry.oid || by_date.action != entry.action ||
            selected_reference(by_date.selector) != selected_reference(entry.selector)) {
            return false;
        }
        auto time = event_time(by_date.selector);
        if (!time) {
            return std::unexpected(std::move(time.error()));
        }
        times.push_back(*time);
    }
    // Written in a second pass, so that a mismatch or a bad date halfway leaves the entries as
    // they were.
    for (std::size_t index = 0; index < entries.size(); ++index) {
        entries[index].timestamp = times[index];
    }
    return true;
}

Result<ReflogEntry> parse_reflog_record(std::span<const std::string_view, 3> fields) {
    auto oid = decode_utf8_field(fields[0], "reflog object ID");
    if (!oid) {
        return std::unexpected(std::move(oid.error()));
    }
    if (!history::validate_commit_oid(*oid)) {
        return std::unexpected(invalid("reflog contains an invalid object ID"));
    }
    // Unlike the id, a selector or action that is not UTF-8 does not fail the listing: it is
    // decoded with loss.
    return ReflogEntry{std::move(*oid), text::decode_lossy(fields[1]),
                       text::decode_lossy(fields[2]), 0};
}

Result<std::string> decode_utf8_field(std::string_view field, std::string_view label) {
    if (!text::is_valid_utf8(field)) {
        return std::unexpected(invalid(std::string(label) + " is not UTF-8"));
    }
    return std::string(field);
}

}  // namespace corvane::core::reflog
