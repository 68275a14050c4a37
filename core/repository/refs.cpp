/*
 * Turns git's NUL-separated listings and configuration into branch records, and maps references
 * between a remote and this repository through fetch refspecs. parse_fetch_configuration makes the
 * mappings the other refspec functions work on; one without a destination is an exclusion.
 * parse_remote_branches matches destinations backwards to find which remote and branch a reference
 * belongs to, while resolve_fetch_destination goes forwards from a remote's reference and checks
 * its answer through the same backward matching. No state is kept between calls, and a record with
 * too few fields or a key of the wrong shape fails its whole parse.
 */
#include "repository/refs.h"

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include "base/keyed_sort.h"
#include "base/text.h"

namespace corvane::core::refs {

namespace {

constexpr std::string_view HEADS_PREFIX = "refs/heads/";

GitCoreError invalid_refs(std::string detail) {
    return GitCoreError::InvalidRefs{std::move(detail)};
}

// Non-empty lines split at LF, each without a CR that ends it.
std::vector<std::string_view> record_lines(std::string_view output) {
    std::vector<std::string_view> lines;
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        // Without a final LF the rest is the last line; npos + 1 would wrap to 0, remove nothing
        // and never end the loop.
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Gives at least one piece, an empty one for empty text, and an empty last piece after a closing
// separator, which the callers' field counts rely on. The pieces are views, so the text must
// outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (true) {
        const std::size_t end = text.find(separator);
        pieces.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            return pieces;
        }
        text.remove_prefix(end + 1);
    }
}

// Reads "ahead 3, behind 2", "gone" or an empty text into the branch.
Result<void> apply_tracking(std::string_view tracking, BranchInfo& branch) {
    for (const std::string_view piece : split(tracking, ',')) {
        // "ahead 3, behind 2" is cut at the comma, and splitting at white space drops the blank
        // before "behind". An empty text gives one piece without words, which changes nothing in
        // the branch.
        const std::vector<std::string_view> piece_words = text::split_whitespace(piece);
        if (piece_words.empty()) {
            continue;
        }
        if (piece_words.size() == 1 && piece_words[0] == "gone") {
            branch.upstream_gone = true;
            continue;
        }
        if (piece_words.size() == 2 && (piece_words[0] == "ahead" || piece_words[0] == "behind")) {
            const bool ahead = piece_words[0] == "ahead";
            // A count that cannot be read fails the parse instead of passing for zero.
            const std::optional<std::uint32_t> count = text::parse_u32(piece_words[1]);
            if (!count) {
                return std::unexpected(invalid_refs(
                    std::string(ahead ? "invalid ahead count in branch tracking value "
                                      : "invalid behind count in branch tracking value ") +
                    std::string(tracking)));
            }
            (ahead ? branch.ahead : branch.behind) = *count;
            continue;
        }
        return std::unexpected(
            invalid_refs("invalid branch tracking value " + std::string(tracking)));
    }
    return {};
}

// Puts the text a star matched into the other side of a refspec. The replacement is not scanned
// again, so a star within it stays as it is.
std::string replace_stars(std::string_view pattern, std::string_view replacement) {
    std::string result;
    for (const char byte : pattern) {
        if (byte == '*') {
            result.append(replacement);
        } else {
            result.push_back(byte);
        }
    }
    return result;
}

bool negative_mapping_matches(const std::vector<FetchMapping>& mappings, std::string_view remote,
                              std::string_view reference) {
    return std::ranges::any_of(mappings, [&](const FetchMapping& mapping) {
        return !mapping.destination && mapping.remote == remote &&
               match_refspec_pattern(mapping.source, reference).has_value();
    });
}

}  // namespace

// Joins two listings by full reference name: `output` decides which branches exist, `tracking`
// adds upstream and counts where it has a record. `merged` is looked up by the full name, so its
// entries need the "refs/heads/" prefix.
Result<std::vector<BranchInfo>> parse_local_branches(std::string_view output,
                                                     std::string_view tracking,
                                                     const std::set<std::string>& merged) {
    struct Tracking {
        std::string_view upstream;
        std::string_view track;
    };
    // Keys and values are views into `tracking`, which outlives the map.
    std::map<std::string_view, Tracking> tracked;
    for (const std::string_view line : record_lines(tracking)) {
        const std::vector<std::string_view> fields = split(line, '\0');
        // Three fields are read but four pieces required: a record that closes each of its three
        // fields with a NUL splits into those and an empty fourth.
        if (fields.size() < 4 || fields[0].empty()) {
            return std::unexpected(
                invalid_refs("branch tracking record has an unexpected field count"));
        }
        // A later record for the same name replaces the earlier one.
        tracked[fields[0]] = Tracking{fields[1], fields[2]};
    }
    std::vector<BranchInfo> branches;
    for (const std::string_view line : record_lines(output)) {
        const std::vector<std::string_view> fields = split(line, '\0');
        if (fields.size() < 4) {
            return std::unexpected(
                invalid_refs("local branch record has an unexpected field count"));
        }
        BranchInfo branch;
        branch.full_name = std::string(fields[0]);
        // A name outside "refs/heads/", or the bare prefix, leaves the short name empty and is
        // refused by the identity check below.
        if (branch.full_name.starts_with(HEADS_PREFIX)) {
            branch.name = branch.full_name.substr(HEADS_PREFIX.size());
        }
        branch.display_name = text::ShownName(branch.name);
        branch.oid = text::decode_lossy(fields[1]);
        if (branch.name.empty() || branch.oid.empty()) {
            return std::unexpected(invalid_refs("local branch record is missing identity fields"));
        }
        if (const auto found = tracked.find(fields[0]); found != tracked.end()) {
            if (!found->second.upstream.empty()) {
                // Shortened for use as a name: "refs/remotes/origin/main" becomes "origin/main".
                // An empty upstream leaves the field untouched.
                branch.upstream = short_reference_name(found->second.upstream);
            }
            if (auto applied = apply_tracking(text::decode_lossy(found->second.track), branch);
                !applied) {
                return std::unexpected(std::move(applied.error()));
            }
        }
        branch.is_head = text::trim_whitespace(text::decode_lossy(fields[2])) == "*";
        branch.is_merged = merged.contains(branch.full_name);
        branches.push_back(std::move(branch));
    }

    // The checked-out branch comes first, the others by lower-cased name. The sort is stable, so
    // names that differ only in case keep the order of the listing.
    keyed_sort::stable_sort_by_key(
        branches,
        [](const BranchInfo& branch) {
            return std::pair(branch.is_head, text::to_lower(branch.display_name.text()));
        },
        [](const auto& left, const auto& right) {
            // The flags differ here, so the left branch goes first exactly when it is the
            // checked-out one; the plain order of pairs would put false before true and that
            // branch last.
            if (left.first != right.first) {
                return left.first;
            }
            return left.second < right.second;
        });
    return branches;
}

// Reads entries of the form key, LF, value and returns the branches that have a merge setting, in
// order of first appearance. The value is ignored: "branch.a.b.merge" gives "refs/heads/a.b"
// whatever it points to.
Result<std::vector<std::string>> parse_tracked_branches(std::string_view output) {
    constexpr std::string_view key_prefix = "branch.";
    constexpr std::string_view key_suffix = ".merge";
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const std::string_view entry : split(output, '\0')) {
        if (entry.empty()) {
            continue;
        }
        // In an entry without an LF, find gives npos and the whole entry is the key, so a listing
        // of names alone is read as well.
        const std::string_view key = entry.substr(0, entry.find('\n'));
        // The added 1 asks for a name of at least one byte. It also refuses "branch.merge", where
        // prefix and suffix share the dot: its 12 bytes less 7 and 6 would wrap around in the
        // length below.
        if (key.size() < key_prefix.size() + key_suffix.size() + 1 ||
            !key.starts_with(key_prefix) || !key.ends_with(key_suffix)) {
            return std::unexpected(invalid_refs("invalid branch merge key"));
        }
        std::string name =
            std::string(HEADS_PREFIX) +
            std::string(
                key.substr(key_prefix.size(), key.size() - key_prefix.size() - key_suffix.size()));
        // A branch with several merge values has one entry for each; only the first adds its name.
        if (seen.insert(name).second) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

// Tries the specific prefixes before plain "refs/": "refs/tags/v1" gives "v1", "refs/stash" gives
// "stash", and "HEAD" comes back unchanged. A prefix is cut only when something follows it, so the
// result is empty only for an empty input.
std::string short_reference_name(std::string_view full_name) {
    for (const std::string_view prefix :
         {HEADS_PREFIX, std::string_view("refs/tags/"), std::string_view("refs/remotes/")}) {
        if (full_name.size() > prefix.size() && full_name.starts_with(prefix)) {
            return std::string(full_name.substr(prefix.size()));
        }
    }
    constexpr std::string_view refs = "refs/";
    if (full_name.size() > refs.size() && full_name.starts_with(refs)) {
        return std::string(full_name.substr(refs.size()));
    }
    return std::string(full_name);
}

// Derives the places to list from the destinations, sorted and without duplicates; exclusions have
// no destination and add none. The result may cover more than the refspecs do, since
// attribute_remote_branches matches each reference against the full destination again.
std::vector<std::string> remote_branch_patterns(const std::vector<FetchMapping>& mappings) {
    std::set<std::string> patterns;
    for (const FetchMapping& mapping : mappings) {
        if (!mapping.destination) {
            continue;
        }
        // A pattern without wildcards matches its reference and the references below it: the
        // part before the "*" back to its last "/" holds every name the destination matches.
        std::string_view pattern = *mapping.destination;
        if (const std::size_t star = pattern.find('*'); star != std::string_view::npos) {
            const std::size_t slash = pattern.substr(0, star).rfind('/');
            pattern = pattern.substr(0, slash == std::string_view::npos ? 0 : slash);
        }
        patterns.insert(pattern.starts_with("refs/") ? std::string(pattern) : std::string("refs"));
    }
    return {patterns.begin(), patterns.end()};
}

Result<std::vector<FetchMapping>> parse_fetch_configuration(std::string_view output) {
    constexpr std::string_view key_prefix = "remote.";
    constexpr std::string_view key_suffix = ".fetch";
    std::vector<FetchMapping> mappings;
    for (const std::string_view entry : split(output, '\0')) {
        if (entry.empty()) {
            continue;
        }
        const std::size_t line_feed = entry.find('\n');
        // Git's bytes: a remote's name, and so its refspecs, need not be UTF-8.
        if (line_feed == std::string_view::npos) {
            return std::unexpected(invalid_refs("invalid fetch configuration"));
        }
        const std::string_view key = entry.substr(0, line_feed);
        std::string_view value = entry.substr(line_feed + 1);
        // As with the merge keys, the length asks for a remote name of at least one byte and keeps
        // prefix and suffix from sharing the dot in "remote.fetch".
        if (key.size() < key_prefix.size() + key_suffix.size() + 1 ||
            !key.starts_with(key_prefix) || !key.ends_with(key_suffix)) {
            return std::unexpected(invalid_refs("invalid remote fetch key"));
        }
        // Everything between prefix and suffix is the name, so a remote's name may hold dots:
        // "remote.a.b.fetch" gives "a.b".
        std::string remote(
            key.substr(key_prefix.size(), key.size() - key_prefix.size() - key_suffix.size()));
        if (value.starts_with('^')) {
            value.remove_prefix(1);
            // The missing destination is what marks an exclusion for negative_mapping_matches; the
            // functions that map references skip such entries.
            mappings.push_back({std::move(remote), std::string(value), std::nullopt});
            continue;
        }
        // A plus sign lets git update a reference without a fast-forward; it has no part in where
        // the reference goes.
        while (value.starts_with('+')) {
            value.remove_prefix(1);
        }
        const std::size_t colon = value.find(':');
        // A refspec without a destination, such as "refs/heads/main" or "refs/heads/main:", names
        // no local reference to map to, so it is passed over rather than refused.
        if (colon == std::string_view::npos || colon + 1 == value.size()) {
            continue;
        }
        mappings.push_back({std::move(remote), std::string(value.substr(0, colon)),
                            std::string(value.substr(colon + 1))});
    }
    return mappings;
}

std::optional<std::string> match_refspec_pattern(std::string_view pattern, std::string_view name) {
    const std::size_t star = pattern.find('*');
    if (star == std::string_view::npos) {
        return pattern == name ? std::optional<std::string>(std::string()) : std::nullopt;
    }
    const std::string_view prefix = pattern.substr(0, star);
    const std::string_view suffix = pattern.substr(star + 1);
    // A single returned text could not say what each of two stars stood for, so such a pattern
    // matches nothing.
    if (suffix.find('*') != std::string_view::npos) {
        return std::nullopt;
    }
    // The length test keeps prefix and suffix from overlapping: "aba" starts with "ab" and ends
    // with "ba", yet is too short for "ab*ba", and the length 3 - 2 - 2 below would wrap around.
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return std::nullopt;
    }
    return std::string(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

namespace {

// With `refuse_ambiguous` a reference that two remotes' refspecs claim fails the whole parse;
// without it such a reference belongs to no remote and the others are returned.
Result<std::vector<RemoteBranchInfo>> attribute_remote_branches(
    std::string_view output, const std::vector<FetchMapping>& mappings, bool refuse_ambiguous) {
    std::vector<RemoteBranchInfo> branches;
    for (const std::string_view line : record_lines(output)) {
        const std::vector<std::string_view> fields = split(line, '\0');
        if (fields.size() < 3) {
            return std::unexpected(
                invalid_refs("remote branch record has an unexpected field count"));
        }
        // Git's bytes: the refspecs that attribute the reference hold the remote's name as git
        // wrote it, which need not be UTF-8.
        std::string full_name(fields[0]);
        std::string oid = text::decode_lossy(fields[1]);
        if (full_name.size() < 5 || !full_name.starts_with("refs/") || oid.empty()) {
            return std::unexpected(invalid_refs("remote branch record is missing identity fields"));
        }
        // References with a text in the third field are left out, but only after the checks above,
        // so a malformed one still fails the parse.
        if (!fields[2].empty()) {
            continue;
        }
        // A set of remote and branch, so several refspecs of one remote that lead to the same
        // branch count as one owner.
        std::set<std::pair<std::string, std::string>> owners;
        for (const FetchMapping& mapping : mappings) {
            if (!mapping.destination) {
                continue;
            }
            const std::optional<std::string> matched =
                match_refspec_pattern(*mapping.destination, full_name);
            if (!matched) {
                continue;
            }
            const std::string source = replace_stars(mapping.source, *matched);
            // Only sources below "refs/heads/" are branches; a refspec for tags makes no owner,
            // and neither does the bare prefix, whose branch name would be empty.
            if (source.size() <= HEADS_PREFIX.size() || !source.starts_with(HEADS_PREFIX)) {
                continue;
            }
            // A branch its remote excludes is not fetched through this refspec, so it cannot own
            // the reference.
            if (!negative_mapping_matches(mappings, mapping.remote, source)) {
                owners.emplace(mapping.remote, source.substr(HEADS_PREFIX.size()));
            }
        }
        if (owners.size() > 1 && refuse_ambiguous) {
            return std::unexpected(invalid_refs("ambiguous fetch ownership for " + full_name));
        }
        // A reference without an owner is dropped without an error.
        if (owners.size() == 1) {
            // The binding copies the pair, since a set's elements are const and could not be moved
            // from.
            auto [remote, name] = *owners.begin();
            branches.push_back(
                {std::move(full_name), std::move(remote), std::move(name), std::move(oid)});
        }
    }

    // By remote, then by branch, without regard to case. The decoded and lower-cased texts serve
    // as keys only; the records keep their bytes.
    keyed_sort::stable_sort_by_key(
        branches,
        [](const RemoteBranchInfo& branch) {
            return std::pair(text::to_lower(text::decode_escaped(branch.remote)),
                             text::to_lower(text::decode_escaped(branch.name)));
        },
        std::less<>());
    return branches;
}

}  // namespace

Result<std::vector<RemoteBranchInfo>> parse_remote_branches(
    std::string_view output, const std::vector<FetchMapping>& mappings) {
    return attribute_remote_branches(output, mappings, false);
}

std::set<std::string> collect_fetch_destinations(const std::vector<FetchMapping>& mappings,
                                                 std::string_view remote,
                                                 std::string_view remote_ref) {
    std::set<std::string> destinations;
    for (const FetchMapping& mapping : mappings) {
        if (!mapping.destination || mapping.remote != remote) {
            continue;
        }
        if (const auto matched = match_refspec_pattern(mapping.source, remote_ref)) {
            destinations.insert(replace_stars(*mapping.destination, *matched));
        }
    }
    return destinations;
}

// Has three outcomes: the destination, nothing when the reference is excluded or no refspec maps
// it, and an error when the refspecs disagree or the destination does not lead back to the
// reference.
Result<std::optional<std::string>> resolve_fetch_destination(
    const std::vector<FetchMapping>& mappings, std::string_view remote,
    std::string_view remote_ref) {
    if (negative_mapping_matches(mappings, remote, remote_ref)) {
        return std::nullopt;
    }
    const std::set<std::string> destinations =
        collect_fetch_destinations(mappings, remote, remote_ref);
    // Refspecs that agree on one destination have collapsed in the set; more than one left means
    // different places.
    if (destinations.size() > 1) {
        return std::unexpected(invalid_refs("ambiguous fetch destination"));
    }
    if (destinations.empty()) {
        return std::nullopt;
    }
    const std::string& destination = *destinations.begin();

    // The destination must map back to the same branch of the same remote, so that a refspec
    // of another remote writing into the same place cannot be mistaken for this one.
    std::string record = destination;
    // The length is given because the literal holds NULs, at which a view made from the plain
    // pointer would stop. The record splits into the destination, "oid", an empty third field that
    // keeps it from being skipped, and an empty last piece; "oid" only has to be non-empty.
    record.append(std::string_view("\0oid\0\0\n", 7));
    auto owners = attribute_remote_branches(record, mappings, true);
    if (!owners) {
        return std::unexpected(std::move(owners.error()));
    }
    for (const RemoteBranchInfo& owner : *owners) {
        // Owners are branches, so a reference outside "refs/heads/" that has a destination finds
        // none and ends in the error below.
        if (owner.remote == remote && std::string(HEADS_PREFIX) + owner.name == remote_ref) {
            return destination;
        }
    }
    return std::unexpected(invalid_refs("invalid fetch destination ownership"));
}

// Collects the distinct lines without the white space around them and drops blank ones: "  main\r"
// gives "main". White space inside a line is kept.
std::set<std::string> collect_line_set(std::string_view output) {
    constexpr std::string_view ascii_space = " \t\r\n\f\v";
    std::set<std::string> lines;
    for (std::string_view line : split(output, '\n')) {
        const std::size_t first = line.find_first_not_of(ascii_space);
        if (first == std::string_view::npos) {
            continue;
        }
        const std::size_t last = line.find_last_not_of(ascii_space);
        // The line holds at least one other byte, so `last` is valid and not before `first`; "  ab
        // " gives 2 and 3, a length of 2.
        lines.emplace(line.substr(first, last - first + 1));
    }
    return lines;
}

}  // namespace corvane::core::refs
