#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "git/error.h"

// Reference listings of git turned into branch records. Remote-tracking references are
// attributed to remotes by the configured fetch refspecs, never by their name prefix.
namespace corvane::core::refs {

// One configured fetch refspec of a remote. A negative refspec ("^pattern") has no destination.
struct FetchMapping {
    std::string remote;
    std::string source;
    std::optional<std::string> destination;
    bool operator==(const FetchMapping&) const = default;
};

// `full_name`, `name` and the upstream's short name are the bytes git printed, which is what
// goes back to git; the display name shows each byte that is not UTF-8 as "\xHH".
struct BranchInfo {
    std::string full_name;
    std::string name;
    text::ShownName display_name;
    std::string oid;
    bool is_head = false;
    std::optional<std::string> upstream;
    std::uint32_t ahead = 0;
    std::uint32_t behind = 0;
    bool upstream_gone = false;
    bool is_merged = false;
    bool operator==(const BranchInfo&) const = default;
};

// The full name, the remote's name and the branch's name on the remote are git's bytes.
struct RemoteBranchInfo {
    std::string full_name;
    std::string remote;
    std::string name;
    std::string oid;
    bool operator==(const RemoteBranchInfo&) const = default;
};

// A remote with the URLs git reports for it, unmasked: they may hold a user name and password,
// so every display masks them. The push URL is the fetch URL when no separate one is configured.
// `name` is the bytes git printed, which is what goes back to git.
struct RemoteInfo {
    std::string name;
    text::ShownName display_name;
    std::string fetch_url;
    std::string push_url;
    bool operator==(const RemoteInfo&) const = default;
};

struct RemoteCreateOptions {
    std::string name;
    std::string fetch_url;
    std::optional<std::string> push_url;
    bool operator==(const RemoteCreateOptions&) const = default;
};

// The format of the local branch listing that parse_local_branches reads. Short names are cut
// from the full names here: git's own short forms test every name for ambiguity against every
// reference, which costs more than the listing itself in a repository of many references.
inline constexpr std::string_view LOCAL_BRANCH_FORMAT =
    "--format=%(refname)%00%(objectname)%00%(HEAD)%00";
// The format of the upstream listing of the branches that have one configured. Git looks up
// the configuration of every branch it lists for these fields, which over many branches costs
// several times the plain listing, so this listing names only the branches whose configuration
// has an upstream.
inline constexpr std::string_view BRANCH_TRACKING_FORMAT =
    "--format=%(refname)%00%(upstream)%00%(upstream:track,nobracket)%00";
// The format of the reference listing that parse_remote_branches reads.
inline constexpr std::string_view REFERENCE_FORMAT =
    "--format=%(refname)%00%(objectname)%00%(symref)%00";

// `output` is for-each-ref's listing of refs/heads in LOCAL_BRANCH_FORMAT; `tracking` its
// listing in BRANCH_TRACKING_FORMAT of (at least) the branches with an upstream; `merged` holds
// the full names of the branches reachable from HEAD. The HEAD branch comes first, then the
// others by lower-cased name.
Result<std::vector<BranchInfo>> parse_local_branches(std::string_view output,
                                                     std::string_view tracking,
                                                     const std::set<std::string>& merged);

// `output` is "config -z --get-regexp ^branch\..*\.merge$": the full names of the branches
// whose configuration names an upstream, in configuration order, each once.
Result<std::vector<std::string>> parse_tracked_branches(std::string_view output);

// A full reference name as git shortens one that no other reference makes ambiguous: without
// "refs/heads/", "refs/tags/" or "refs/remotes/", else without "refs/".
std::string short_reference_name(std::string_view full_name);

// The for-each-ref patterns that list every reference the fetch mappings' destinations can
// name, and few others; empty when no mapping has a destination.
std::vector<std::string> remote_branch_patterns(const std::vector<FetchMapping>& mappings);

// `output` is "config -z --get-regexp ^remote\..*\.fetch$"; the mappings keep its order.
Result<std::vector<FetchMapping>> parse_fetch_configuration(std::string_view output);

// `output` is for-each-ref's listing of all references in REFERENCE_FORMAT. Only references that
// the fetch mappings attribute to exactly one branch of one remote are returned, sorted by
// remote and name; a reference that two remotes claim (overlapping names such as "origin" and
// "origin/b") belongs to neither, as git only warns about it.
Result<std::vector<RemoteBranchInfo>> parse_remote_branches(
    std::string_view output, const std::vector<FetchMapping>& mappings);

// The part of `name` matched by the pattern's one "*" (empty when the pattern has none and
// equals `name`), or nothing when it does not match. A pattern with two "*" matches nothing.
std::optional<std::string> match_refspec_pattern(std::string_view pattern, std::string_view name);

// The destinations into which `remote`'s positive refspecs fetch its reference `remote_ref`.
std::set<std::string> collect_fetch_destinations(const std::vector<FetchMapping>& mappings,
                                                 std::string_view remote,
                                                 std::string_view remote_ref);

// The one local reference that `remote`'s reference `remote_ref` (a full name) is fetched into,
// or nothing when no refspec of that remote fetches it.
Result<std::optional<std::string>> resolve_fetch_destination(
    const std::vector<FetchMapping>& mappings, std::string_view remote,
    std::string_view remote_ref);

// The non-empty lines of git's output as bytes, without surrounding ASCII white space.
std::set<std::string> collect_line_set(std::string_view output);

}  // namespace corvane::core::refs
