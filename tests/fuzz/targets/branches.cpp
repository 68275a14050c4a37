// The branch listings: `for-each-ref` of the local branches and of all references, the remotes'
// fetch refspecs from `config -z --get-regexp`, which attribute remote-tracking references to
// remotes, `ls-remote --heads --refs` of a clone's source, `for-each-ref` of the local
// branches' upstreams and `config -z --get-regexp` of the branches that name one. One input
// holds the six listings, apart at a marker.
#include <algorithm>
#include <set>

#include "base/text.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/fuzz.h"
#include "repository/clone_branch_query.h"
#include "repository/refs.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace refs = core::refs;
using InvalidRefs = core::GitCoreError::InvalidRefs;

// Git allows no control bytes in reference names, so a name cannot contain the marker.
constexpr std::string_view marker = "\x1c\x1d\x1c"sv;

// The six listings of the repository, apart at the marker; the clone source is `source`.
std::string listings_of(const std::filesystem::path& repository, const std::string& source) {
    // Only what the command printed is used. A `config --get-regexp` that matches no key prints
    // nothing and leaves an empty part, which keeps the other parts at their indexes.
    const auto listed = [&](std::initializer_list<std::string> arguments) {
        return test::git_result(repository, arguments).out;
    };
    const std::string local = listed(
        {"for-each-ref", "--count=60", std::string(refs::LOCAL_BRANCH_FORMAT), "refs/heads"});
    const std::string fetch = listed({"config", "-z", "--get-regexp", "^remote\\..*\\.fetch$"});
    const std::string references =
        listed({"for-each-ref", "--count=60", std::string(refs::REFERENCE_FORMAT)});
    const std::string remote = listed({"ls-remote", "--heads", "--refs", source});
    const std::string tracking = listed(
        {"for-each-ref", "--count=60", std::string(refs::BRANCH_TRACKING_FORMAT), "refs/heads"});
    const std::string tracked = listed({"config", "-z", "--get-regexp", "^branch\\..*\\.merge$"});
    // The order is a contract with read, which picks the parts by index: 0 local branches, 1 fetch
    // refspecs, 2 all references, 3 the clone source's heads, 4 upstreams, 5 branches that name
    // one. A listing put in between would send the later ones to the wrong parsers.
    return local + std::string(marker) + fetch + std::string(marker) + references +
           std::string(marker) + remote + std::string(marker) + tracking + std::string(marker) +
           tracked;
}

void make_corpus(const CorpusWriter& corpus) {
    corpus.add("listings", listings_of(rich_repository().path(), "origin"));
}

void make_real_corpus(const CorpusWriter& corpus, const std::filesystem::path& repository) {
    // The repository as a clone's source: its own remotes may be out of reach.
    corpus.add("listings", listings_of(repository, repository.string()));
}

// The listing at `index` of the input's parts; the whole input when a marker is missing.
std::string_view part(std::string_view bytes, std::size_t index) {
    // Skips `index` markers and returns what stands before the next one, or the rest if there is
    // none. Of two listings with one marker between them, index 0 gives the first, index 1 the
    // second and index 2 the whole input, marker included. So bytes without any marker still reach
    // each parser.
    std::string_view rest = bytes;
    for (std::size_t skipped = 0; skipped < index; ++skipped) {
        const std::size_t found = rest.find(marker);
        if (found == std::string_view::npos) {
            return bytes;
        }
        rest.remove_prefix(found + marker.size());
    }
    return rest.substr(0, rest.find(marker));
}

bool read_local(std::string_view listing, std::string_view tracking) {
    // Fixed names in place of a listing of merged branches; the checks below do not look at what
    // the parser makes of them.
    const std::set<std::string> merged = {"refs/heads/main", "refs/heads/topic"};
    const auto branches = refs::parse_local_branches(listing, tracking, merged);
    const auto* parsed = parsed_or_refused<InvalidRefs>(branches);
    if (parsed == nullptr) {
        return false;
    }
    std::string previous;
    // Turns true at the first branch that is not the current one, whether or not a current one
    // came before it. From then on a current branch is an error, so it can only stand ahead of the
    // others.
    bool after_head = false;
    for (const refs::BranchInfo& branch : *parsed) {
        require(!branch.name.empty() && branch.full_name == "refs/heads/" + branch.name,
                "a branch whose name is not its reference's");
        require(core::text::is_valid_utf8(branch.display_name.text()),
                "a display name not in UTF-8");
        if (branch.is_head) {
            require(!after_head, "the current branch after another");
            continue;
        }
        std::string key = core::text::to_lower(branch.display_name.text());
        // Equal keys are allowed, since names that differ only in case, such as `Main` and `main`,
        // have the same lowered key.
        require(!after_head || previous <= key, "branches out of order");
        previous = std::move(key);
        after_head = true;
    }
    return true;
}

// Works in two stages: the mappings parsed from the fetch refspecs are what the references are
// then attributed with, so refused refspecs end the reading before any reference is looked at.
bool read_remote(std::string_view fetch, std::string_view references) {
    const auto mappings = refs::parse_fetch_configuration(fetch);
    const auto* parsed = parsed_or_refused<InvalidRefs>(mappings);
    if (parsed == nullptr) {
        return false;
    }
    std::set<std::string> remotes;
    for (const refs::FetchMapping& mapping : *parsed) {
        require(!mapping.remote.empty(), "a fetch refspec without its remote");
        remotes.insert(mapping.remote);
    }
    const auto branches = refs::parse_remote_branches(references, *parsed);
    const auto* attributed = parsed_or_refused<InvalidRefs>(branches);
    if (attributed == nullptr) {
        return false;
    }
    for (const refs::RemoteBranchInfo& branch : *attributed) {
        // A branch may only be attributed to a remote that one of the parsed refspecs named.
        require(remotes.contains(branch.remote) && !branch.name.empty() &&
                    branch.full_name.starts_with("refs/"),
                "a remote branch of no remote or without a name");
        const auto destination =
            refs::resolve_fetch_destination(*parsed, branch.remote, "refs/heads/" + branch.name);
        // Called for its check alone: a branch may have no destination, but the refusal has to be
        // an InvalidRefs. The destination itself is not compared with anything.
        parsed_or_refused<InvalidRefs>(destination);
    }
    return true;
}

bool read_clone_source(std::string_view listing) {
    const auto names = core::bootstrap::parse_remote_branches(listing);
    const auto* parsed = parsed_or_refused<InvalidRefs, core::GitCoreError::InvalidSync>(names);
    if (parsed == nullptr) {
        return false;
    }
    // Sorting puts equal names side by side, so looking at neighbours is enough to find every
    // repeated one.
    require(std::ranges::is_sorted(*parsed) && std::ranges::adjacent_find(*parsed) == parsed->end(),
            "branch names out of order or repeated");
    for (const std::string& name : *parsed) {
        require(!name.empty(), "an empty branch name");
    }
    return true;
}

bool read_tracked(std::string_view listing) {
    const auto names = refs::parse_tracked_branches(listing);
    const auto* parsed = parsed_or_refused<InvalidRefs>(names);
    if (parsed == nullptr) {
        return false;
    }
    std::set<std::string> seen;
    for (const std::string& name : *parsed) {
        // The prefix alone is 11 characters, so a name needs at least 12: `refs/heads/a` passes
        // and `refs/heads/` does not.
        require(
            name.size() > std::string_view("refs/heads/").size() && name.starts_with("refs/heads/"),
            "a tracked branch without its name");
        // The insertion reports false for a name already in the set. Unlike the clone source's
        // names, these may come in any order.
        require(seen.insert(name).second, "a tracked branch named twice");
    }
    return true;
}

bool read(std::string_view bytes) {
    // Each result is stored before they are combined; calling the readers inside the `&&` would
    // skip the later parsers as soon as one listing was refused. The local branches are read
    // together with part 4, their upstreams.
    const bool local = read_local(part(bytes, 0), part(bytes, 4));
    const bool remote = read_remote(part(bytes, 1), part(bytes, 2));
    const bool clone = read_clone_source(part(bytes, 3));
    const bool tracked = read_tracked(part(bytes, 5));
    // True only when all four readers accept their parts, so one refused listing makes the whole
    // input count as refused.
    return local && remote && clone && tracked;
}

// The separators include both bytes the marker is made of, so inserted ones can complete a marker
// or break one and shift the parts.
const TargetRegistration registration({
    .name = "branches",
    .make_corpus = make_corpus,
    .make_real_corpus = make_real_corpus,
    .read = read,
    .separators = "/*:^+,\x1c\x1d"sv,
});

}  // namespace
}  // namespace corvane::fuzz
