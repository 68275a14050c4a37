/*
 * Checks the parsers for branches, remote branches and fetch refspecs against listings that real
 * git prints in temporary repositories, and against records built by hand for malformed or rare
 * input. The small helpers ask git for a listing and the tests pass that text to a parser; for
 * remote branches the fetch configuration is parsed first, as its mappings decide which remote
 * owns a reference. Expected values come from git itself where it can be asked, and from fixed
 * numbers where the setup determines them. RemoteFixture supplies the repository with several
 * remotes that the later tests start from and then reconfigure.
 */
#include "repository/refs.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "support/temp_repo.h"

namespace corvane::core::refs {
namespace {

using test::TempRepo;

// Limited to refs/heads, as parse_local_branches treats a record from outside it as malformed.
std::string local_listing(const TempRepo& repo) {
    return repo.git({"for-each-ref", std::string(LOCAL_BRANCH_FORMAT), "refs/heads"});
}

// Every branch's upstream fields, as the listing of the tracked branches gives a few of them.
std::string tracking_listing(const TempRepo& repo) {
    return repo.git({"for-each-ref", std::string(BRANCH_TRACKING_FORMAT), "refs/heads"});
}

// Uses full names such as refs/heads/main, the form the branch records carry too. The parser does
// not work out merges itself; it relies on this set.
std::set<std::string> merged_set(const TempRepo& repo) {
    return collect_line_set(repo.git({"branch", "--merged", "HEAD", "--format=%(refname)"}));
}

// Lists branches and tags along with the remote-tracking references, so parse_remote_branches has
// to pick out the ones that belong to a remote.
std::string reference_listing(const TempRepo& repo) {
    return repo.git({"for-each-ref", std::string(REFERENCE_FORMAT), "refs"});
}

std::vector<FetchMapping> fetch_mappings(const TempRepo& repo) {
    // With -z each entry is the key, a newline, the value and a NUL, so a value may hold any other
    // character. Git exits with 1 when no key matches; the exit code is not looked at here, and
    // the parser then gets empty text.
    const auto result = repo.git_result({"config", "-z", "--get-regexp", "^remote\\..*\\.fetch$"});
    auto mappings = parse_fetch_configuration(result.out);
    EXPECT_TRUE(mappings.has_value());
    // After a failed parse the caller gets an empty list, so its own checks still run and report.
    return mappings.value_or(std::vector<FetchMapping>{});
}

// A range a..b counts the commits reachable from b but not from a. std::stoul stops at the newline
// after the number.
std::uint32_t count(const TempRepo& repo, const std::string& range) {
    return static_cast<std::uint32_t>(std::stoul(repo.git({"rev-list", "--count", range})));
}

TEST(LocalBranches, TrackingAndOrderMatchGit) {
    TempRepo origin(TempRepo::Options{.bare = true});
    TempRepo seed = TempRepo::clone(origin.path().string());
    seed.commit_file("a.txt", "a\n", "base");
    // Names the target branches in full, so the test does not depend on the name git gives the
    // first branch of a new repository.
    seed.git({"push", "--quiet", "origin", "HEAD:refs/heads/main", "HEAD:refs/heads/old"});

    TempRepo work = TempRepo::clone(origin.path().string());
    work.git({"branch", "--track", "ahead", "origin/main"});
    work.git({"branch", "--track", "old", "origin/old"});
    work.git({"branch", "Alpha"});
    work.git({"branch", "beta"});
    work.git({"switch", "--quiet", "ahead"});
    work.commit_file("b.txt", "b\n", "one");
    work.commit_file("c.txt", "c\n", "two");
    // Starts zeta where ahead ends, so HEAD contains both commits made on ahead and that branch
    // counts as merged.
    work.git({"switch", "--quiet", "--create", "zeta"});

    seed.commit_file("d.txt", "d\n", "upstream");
    // Moves main one commit on and deletes old, the refspec with an empty source. Together with
    // the pruning fetch below, this leaves work with a main that is behind and an old whose
    // upstream no longer exists.
    seed.git({"push", "--quiet", "origin", "HEAD:refs/heads/main", ":refs/heads/old"});
    work.git({"fetch", "--quiet", "--prune", "origin"});

    auto branches =
        parse_local_branches(local_listing(work), tracking_listing(work), merged_set(work));
    ASSERT_TRUE(branches.has_value()) << branches.error();

    std::vector<std::string> names;
    for (const BranchInfo& branch : *branches) {
        names.push_back(branch.name);
    }
    // The checked-out branch comes first, the others follow in alphabetical order without regard
    // to case. By byte value Alpha would stand before ahead, since capitals sort first; here 'h'
    // before 'l' decides. The lookups by index further down rely on this order.
    EXPECT_EQ(names, (std::vector<std::string>{"zeta", "ahead", "Alpha", "beta", "main", "old"}));

    for (const BranchInfo& branch : *branches) {
        SCOPED_TRACE(branch.name);
        EXPECT_EQ(branch.full_name, "refs/heads/" + branch.name);
        EXPECT_EQ(branch.oid, work.rev_parse(branch.full_name));
        EXPECT_EQ(branch.is_head, branch.name == "zeta");
        // merge-base exits with 0 when the branch is an ancestor of HEAD, which gives a second
        // opinion on the set from "branch --merged".
        const bool merged =
            work.git_result({"merge-base", "--is-ancestor", branch.full_name, "HEAD"}).exit_code ==
            0;
        EXPECT_EQ(branch.is_merged, merged);
    }

    const BranchInfo& ahead = (*branches)[1];
    EXPECT_EQ(ahead.upstream, "origin/main");
    // Checked against git's own count and then against fixed numbers: two commits made on ahead
    // and one pushed to main by seed. The fixed numbers would reveal a setup that no longer makes
    // the branches diverge.
    EXPECT_EQ(ahead.ahead, count(work, "origin/main..ahead"));
    EXPECT_EQ(ahead.behind, count(work, "ahead..origin/main"));
    EXPECT_EQ(ahead.ahead, 2u);
    EXPECT_EQ(ahead.behind, 1u);
    EXPECT_FALSE(ahead.upstream_gone);

    const BranchInfo& main = (*branches)[4];
    EXPECT_EQ(main.behind, 1u);
    EXPECT_EQ(main.ahead, 0u);

    const BranchInfo& old = (*branches)[5];
    // The name of the upstream survives in the branch's configuration after its reference is
    // pruned. With nothing left to compare against, both counts are zero.
    EXPECT_EQ(old.upstream, "origin/old");
    EXPECT_TRUE(old.upstream_gone);
    EXPECT_EQ(old.ahead, 0u);
    EXPECT_EQ(old.behind, 0u);

    const BranchInfo& alpha = (*branches)[2];
    // Created from the local checkout without --track, so no upstream was recorded.
    EXPECT_EQ(alpha.upstream, std::nullopt);
    EXPECT_TRUE(alpha.is_merged);
}

TEST(LocalBranches, UnbornHeadListsNothing) {
    TempRepo repo;
    // Passes an empty merged set and does not call merged_set, because git cannot resolve HEAD
    // before the first commit.
    auto branches = parse_local_branches(local_listing(repo), tracking_listing(repo), {});
    ASSERT_TRUE(branches.has_value());
    EXPECT_TRUE(branches->empty());
}

TEST(LocalBranches, TrackingValues) {
    struct Row {
        const char* name;
        std::string tracking;
        std::uint32_t ahead;
        std::uint32_t behind;
        bool gone;
        std::optional<std::string> error;
    };
    // The counts must fit in 32 bits: 4294967295 is the largest accepted and one more is refused.
    // A leading plus is allowed, a minus is not, and a repeated word overrides the earlier one.
    // The error quotes the whole tracking value, not just the piece that failed.
    const std::vector<Row> rows = {
        {"both", "ahead 3, behind 2", 3, 2, false, {}},
        {"gone", "gone", 0, 0, true, {}},
        {"empty", "", 0, 0, false, {}},
        {"plus sign", "ahead +5", 5, 0, false, {}},
        {"largest", "behind 4294967295", 0, 4294967295u, false, {}},
        {"later wins", "ahead 1, ahead 4", 4, 0, false, {}},
        {"bad ahead", "ahead x", 0, 0, false,
         "invalid ahead count in branch tracking value ahead x"},
        {"overflow", "behind 4294967296", 0, 0, false,
         "invalid behind count in branch tracking value behind 4294967296"},
        {"minus", "ahead 1, behind -1", 0, 0, false,
         "invalid behind count in branch tracking value ahead 1, behind -1"},
        {"sign alone", "ahead +", 0, 0, false,
         "invalid ahead count in branch tracking value ahead +"},
        {"unknown", "diverged", 0, 0, false, "invalid branch tracking value diverged"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The explicit lengths keep the embedded NUL bytes, at which a plain C string would end.
        // 13 covers the 12 characters of refs/heads/x and its NUL. The record is a name, a
        // 40-digit id and an empty third field, each closed by a NUL.
        const std::string record =
            std::string("refs/heads/x\0", 13) + std::string(40, 'a') + std::string("\0\0\n", 3);
        // 35 is 13 for the branch name and 22 for the upstream, NULs included. The upstream is
        // given in full and must come back shortened to origin/x.
        const std::string tracking =
            std::string("refs/heads/x\0refs/remotes/origin/x\0", 35) + row.tracking + '\0' + '\n';
        auto branches = parse_local_branches(record, tracking, {});
        if (row.error) {
            ASSERT_FALSE(branches.has_value());
            EXPECT_EQ(branches.error(), GitCoreError::InvalidRefs{*row.error});
            continue;
        }
        ASSERT_TRUE(branches.has_value()) << branches.error();
        ASSERT_EQ(branches->size(), 1u);
        EXPECT_EQ((*branches)[0].ahead, row.ahead);
        EXPECT_EQ((*branches)[0].behind, row.behind);
        EXPECT_EQ((*branches)[0].upstream_gone, row.gone);
        EXPECT_EQ((*branches)[0].upstream, "origin/x");
    }
}

TEST(LocalBranches, MalformedRecords) {
    struct Row {
        const char* name;
        std::string record;
        std::string tracking;
        std::string error;
    };
    const std::string oid(40, 'b');
    // Correct in itself, so in the rows that use it the error can come only from the tracking
    // record.
    const std::string good = std::string("refs/heads/x\0", 13) + oid + std::string(2, '\0');
    // A wrong number of fields and a missing identity are told apart for local branches: the
    // prefix refs/heads/ with nothing after it counts as a missing name. A tracking record with an
    // empty name has three fields, yet is reported with the message about the count.
    const std::vector<Row> rows = {
        {"two fields", std::string("refs/heads/x\0", 13) + oid + '\0', "",
         "local branch record has an unexpected field count"},
        {"outside refs/heads", std::string("refs/tags/x\0", 12) + oid + std::string(2, '\0'), "",
         "local branch record is missing identity fields"},
        {"bare prefix", std::string("refs/heads/\0", 12) + oid + std::string(2, '\0'), "",
         "local branch record is missing identity fields"},
        {"no oid", std::string("refs/heads/x\0\0\0", 15), "",
         "local branch record is missing identity fields"},
        {"tracking of two fields", good, std::string("refs/heads/x\0origin/x\0", 22),
         "branch tracking record has an unexpected field count"},
        {"tracking without a name", good, std::string("\0origin/x\0\0", 11),
         "branch tracking record has an unexpected field count"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both texts end in a carriage return and newline. For the rows without tracking that
        // leaves just a blank line, and the error must still be the one about the local branch
        // record.
        auto branches = parse_local_branches(row.record + "\r\n", row.tracking + "\r\n", {});
        ASSERT_FALSE(branches.has_value());
        EXPECT_EQ(branches.error(), GitCoreError::InvalidRefs{row.error});
    }
}

// The short names cut from full names are git's own wherever no other reference makes a name
// ambiguous: branches, tags, remote branches and upstreams, folders and dots included.
TEST(ShortReferenceNames, EqualGitsShortNamesWhereUnambiguous) {
    TempRepo origin(TempRepo::Options{.bare = true});
    TempRepo seed = TempRepo::clone(origin.path().string());
    seed.commit_file("a.txt", "a\n", "base");
    seed.git({"push", "--quiet", "origin", "HEAD:refs/heads/main", "HEAD:refs/heads/team/a.b"});
    TempRepo work = TempRepo::clone(origin.path().string());
    work.git({"branch", "--track", "follows/remote", "origin/team/a.b"});
    // Follows a local branch, so its upstream lies under refs/heads; the one above follows a
    // branch under refs/remotes.
    work.git({"branch", "--track", "follows.local", "main"});
    work.git({"branch", "plain/deep/name"});
    work.git({"tag", "v1.0"});
    work.git({"tag", "-a", "-m", "note", "release/2"});
    // A reference outside heads, tags and remotes, to cover names where only refs/ can be cut off.
    work.git({"update-ref", "refs/notes-like/x", "HEAD"});
    // Git prints the full and the short name side by side, so each line carries its own expected
    // answer. %00 writes a NUL, which cannot occur in a reference name.
    const std::string listing =
        work.git({"for-each-ref",
                  "--format=%(refname)%00%(refname:short)%00%(upstream)%00%(upstream:short)"});
    std::size_t upstreams = 0;
    for (const std::string_view line : text::split_lines(listing)) {
        const std::vector<std::string> fields = [&] {
            std::vector<std::string> pieces;
            std::string_view rest = line;
            // Cuts at each NUL and keeps empty pieces. A branch without an upstream ends in two
            // empty fields, and dropping them would break the count of four.
            for (std::size_t end; (end = rest.find('\0')) != std::string_view::npos;
                 rest.remove_prefix(end + 1)) {
                pieces.emplace_back(rest.substr(0, end));
            }
            pieces.emplace_back(rest);
            return pieces;
        }();
        ASSERT_EQ(fields.size(), 4u);
        SCOPED_TRACE(fields[0]);
        EXPECT_EQ(short_reference_name(fields[0]), fields[1]);
        if (!fields[2].empty()) {
            EXPECT_EQ(short_reference_name(fields[2]), fields[3]);
            ++upstreams;
        }
    }
    // The two branches created with --track and main, which the clone set up itself. Without this
    // count the upstream check could be skipped on each line unnoticed.
    EXPECT_EQ(upstreams, 3u);
}

TEST(TrackedBranches, ReadsTheMergeKeysOfGitsListing) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    // The dot and the capital test where the name is cut: it runs from the first dot of the key to
    // the final .merge, with its case kept.
    repo.git({"branch", "--track", "Up.per/case", "main"});
    repo.git({"branch", "--track", "second", "main"});
    repo.git({"config", "branch.second.merge", "refs/heads/main"});
    // A second value for the same key makes git list branch.second.merge twice, but the branch
    // must appear once in the result.
    repo.git({"config", "--add", "branch.second.merge", "refs/heads/other"});
    // No branch of this name exists. The parser reads configuration alone, so the name is returned
    // all the same.
    repo.git({"config", "branch.gone.merge", "refs/heads/main"});
    const auto listed = repo.git_result({"config", "-z", "--get-regexp", "^branch\\..*\\.merge$"});
    auto names = parse_tracked_branches(listed.out);
    ASSERT_TRUE(names) << names.error();
    EXPECT_EQ(*names, (std::vector<std::string>{"refs/heads/Up.per/case", "refs/heads/second",
                                                "refs/heads/gone"}));
    EXPECT_TRUE(parse_tracked_branches("")->empty());
    // The length of 16 takes in the closing NUL: 9 for the key, 1 for the newline, 5 for the value
    // and 1 more. A foreign key makes the whole parse fail and is not skipped.
    EXPECT_EQ(parse_tracked_branches(std::string("core.bare\nfalse\0", 16)).error(),
              GitCoreError::InvalidRefs{"invalid branch merge key"});
}

TEST(FetchConfiguration, ReadsGitsOwnListing) {
    TempRepo repo;
    // Adding the remote also writes its default refspec, the first mapping expected below. Nothing
    // is fetched, so the address is never contacted.
    repo.git({"remote", "add", "origin", "https://example.invalid/a.git"});
    repo.git({"config", "--add", "remote.origin.fetch", "^refs/heads/wip/*"});
    repo.git({"config", "--add", "remote.origin.fetch", "refs/heads/x"});
    repo.git({"config", "--add", "remote.origin.fetch", "refs/heads/y:"});
    // The leading plus signs are dropped and the rest is split at the first colon, which gives the
    // source refs/tags/a and the destination refs/tags/b:c.
    repo.git({"config", "--add", "remote.origin.fetch", "++refs/tags/a:refs/tags/b:c"});
    repo.git({"config", "--add", "remote.up.stream.fetch", "refs/heads/*:refs/remotes/u/*"});

    // Mappings keep the order of the configuration. The entry with a caret stays, without a
    // destination, because it excludes branches. The entries for x and y name no destination and
    // are left out, as they store nothing in a reference. The remote up.stream keeps the dot in
    // its name.
    EXPECT_EQ(fetch_mappings(repo), (std::vector<FetchMapping>{
                                        {"origin", "refs/heads/*", "refs/remotes/origin/*"},
                                        {"origin", "refs/heads/wip/*", std::nullopt},
                                        {"origin", "refs/tags/a", "refs/tags/b:c"},
                                        {"up.stream", "refs/heads/*", "refs/remotes/u/*"},
                                    }));
}

// A remote's name, and so its refspecs, are git's bytes, UTF-8 or not.
TEST(FetchConfiguration, KeepsTheBytesOfANameThatIsNotUtf8) {
    // The byte 0xFF never occurs in UTF-8. The escape ends at the 'o', which is no hexadecimal
    // digit, so it stands for that one byte. The length is 21 for the key line, 36 for the refspec
    // and 1 for the NUL.
    const std::string listing("remote.rem\xFFote.fetch\n+refs/heads/*:refs/remotes/rem\xFFote/*\0",
                              58);
    EXPECT_EQ(parse_fetch_configuration(listing),
              (std::vector<FetchMapping>{
                  {"rem\xFFote", "refs/heads/*", "refs/remotes/rem\xFFote/*"},
              }));
}

// The references of a remote whose name is not UTF-8 belong to it by their bytes, as its
// refspecs hold them, and are listed with those bytes.
TEST(RemoteBranches, ARemoteNamedWithAByteThatIsNotUtf8ListsItsBranchesByTheirBytes) {
    const std::vector<FetchMapping> mappings = {
        {"rem\xFFote", "refs/heads/*", "refs/remotes/rem\xFFote/*"},
        {"origin", "refs/heads/*", "refs/remotes/origin/*"},
    };
    const std::string oid(40, 'a');
    const auto record = [&](const std::string& name) {
        return name + '\0' + oid + '\0' + '\0' + '\n';
    };
    // The listing has origin last but the result has it first, so the branches come back sorted by
    // full name and not in the order of the input.
    const std::string listing =
        record("refs/remotes/rem\xFFote/ma\xFEin") + record("refs/remotes/origin/main");
    auto listed = parse_remote_branches(listing, mappings);
    ASSERT_TRUE(listed.has_value()) << listed.error();
    EXPECT_EQ(*listed, (std::vector<RemoteBranchInfo>{
                           {"refs/remotes/origin/main", "origin", "main", oid},
                           {"refs/remotes/rem\xFFote/ma\xFEin", "rem\xFFote", "ma\xFEin", oid},
                       }));
}

TEST(FetchConfiguration, MalformedEntries) {
    struct Row {
        const char* name;
        std::string output;
        std::string error;
    };
    // In order: an entry without the newline that separates key and value, a key whose remote name
    // is empty, and a key that is not a remote's fetch key at all. One bad entry fails the parse.
    const std::vector<Row> rows = {
        {"no value", std::string("remote.origin.fetch\0", 20), "invalid fetch configuration"},
        {"empty remote", std::string("remote..fetch\nrefs/heads/*:x\0", 29),
         "invalid remote fetch key"},
        {"other key", std::string("branch.x.fetchx\na:b\0", 20), "invalid remote fetch key"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto mappings = parse_fetch_configuration(row.output);
        ASSERT_FALSE(mappings.has_value());
        EXPECT_EQ(mappings.error(), GitCoreError::InvalidRefs{row.error});
    }
}

TEST(RefspecPattern, Matches) {
    struct Row {
        const char* pattern;
        const char* name;
        std::optional<std::string> match;
    };
    // The result is the text the star stands for. An empty string means a match, either with
    // nothing in the star's place or with a pattern that has no star; no value means no match. A
    // pattern with two stars matches nothing, even a name that seems to fit.
    const std::vector<Row> rows = {
        {"refs/remotes/origin/*", "refs/remotes/origin/main", "main"},
        {"refs/remotes/origin/*", "refs/remotes/origin/", ""},
        {"refs/heads/*-x", "refs/heads/a-x", "a"},
        {"refs/heads/*-x", "refs/heads/-", std::nullopt},
        {"refs/heads/main", "refs/heads/main", ""},
        {"refs/heads/main", "refs/heads/mainx", std::nullopt},
        {"refs/*/*", "refs/heads/main", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pattern) + " " + row.name);
        EXPECT_EQ(match_refspec_pattern(row.pattern, row.name), row.match);
    }
}

// A repository with remote-tracking references of several remotes.
struct RemoteFixture {
    TempRepo origin{TempRepo::Options{.bare = true}};
    TempRepo work;
    std::string oid;

    RemoteFixture() {
        // Work has its own first commit and pushes it to the bare repository by path, so both
        // remotes can be added afterwards and fetch the same three branches.
        oid = work.commit_file("a.txt", "a\n", "base");
        work.git({"push", "--quiet", origin.path().string(), "HEAD:refs/heads/main",
                  "HEAD:refs/heads/Beta", "HEAD:refs/heads/wip/a"});
        work.git({"remote", "add", "origin", origin.path().string()});
        work.git({"remote", "add", "mirror", origin.path().string()});
        // Sends mirror's branches to refs/remotes/copy, so the folder does not carry the remote's
        // name. Code that took the remote from the path would answer "copy".
        work.git({"config", "remote.mirror.fetch", "+refs/heads/*:refs/remotes/copy/*"});
        work.git({"fetch", "--quiet", "origin"});
        work.git({"fetch", "--quiet", "mirror"});
        // Creates the symbolic reference refs/remotes/origin/HEAD, which stands for a branch
        // already listed and must not show up as one of its own.
        work.git({"remote", "set-head", "origin", "main"});
        // Lies in a folder named after a remote, but no refspec fetches into it, so it belongs to
        // none.
        work.git({"update-ref", "refs/remotes/mirror/stray", oid});
        work.git({"tag", "v1"});
    }
};

TEST(RemoteBranches, AttributedByFetchRefspecs) {
    RemoteFixture fixture;
    auto branches =
        parse_remote_branches(reference_listing(fixture.work), fetch_mappings(fixture.work));
    ASSERT_TRUE(branches.has_value()) << branches.error();
    // Three branches for each of the two remotes. The stray reference, origin's HEAD and the tag
    // are missing on purpose.
    EXPECT_EQ(*branches, (std::vector<RemoteBranchInfo>{
                             {"refs/remotes/copy/Beta", "mirror", "Beta", fixture.oid},
                             {"refs/remotes/copy/main", "mirror", "main", fixture.oid},
                             {"refs/remotes/copy/wip/a", "mirror", "wip/a", fixture.oid},
                             {"refs/remotes/origin/Beta", "origin", "Beta", fixture.oid},
                             {"refs/remotes/origin/main", "origin", "main", fixture.oid},
                             {"refs/remotes/origin/wip/a", "origin", "wip/a", fixture.oid},
                         }));
}

// A listing of only the places the refspecs fetch into attributes the same branches as one of
// every reference.
TEST(RemoteBranches, PatternsListEveryBranchTheRefspecsFetch) {
    RemoteFixture fixture;
    TempRepo& work = fixture.work;
    work.git({"remote", "add", "dots", fixture.origin.path().string()});
    // The star follows "do-" in the middle of a path component. A plain for-each-ref pattern
    // matches whole components, so the pattern has to fall back to the folder above, refs/remotes.
    work.git({"config", "remote.dots.fetch", "+refs/heads/*:refs/remotes/do-*"});
    work.git({"remote", "add", "single", fixture.origin.path().string()});
    work.git({"config", "remote.single.fetch", "refs/heads/main:refs/remotes/one/main"});
    work.git({"config", "--add", "remote.origin.fetch", "^refs/heads/wip/*"});
    // The first three fit a refspec: do-main and do-x/y belong to dots, one/main to single. The
    // other three come close, such as origin2 beside origin, and must not be attributed.
    for (const char* reference :
         {"refs/remotes/do-main", "refs/remotes/do-x/y", "refs/remotes/one/main",
          "refs/remotes/one/other", "refs/remotes/origin2/main", "refs/other/origin/main"}) {
        work.git({"update-ref", reference, fixture.oid});
    }
    const std::vector<FetchMapping> mappings = fetch_mappings(work);
    const std::vector<std::string> patterns = remote_branch_patterns(mappings);
    EXPECT_EQ(patterns, (std::vector<std::string>{"refs/remotes", "refs/remotes/copy",
                                                  "refs/remotes/one/main", "refs/remotes/origin"}));
    std::vector<std::string> arguments{"for-each-ref", std::string(REFERENCE_FORMAT)};
    arguments.insert(arguments.end(), patterns.begin(), patterns.end());
    auto listed = parse_remote_branches(work.git(arguments), mappings);
    auto everything = parse_remote_branches(reference_listing(work), mappings);
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_TRUE(everything) << everything.error();
    EXPECT_EQ(*listed, *everything);
    // Three under copy, two under origin as wip/a is excluded, two for dots and one for single.
    EXPECT_EQ(everything->size(), 8u);

    // An empty result means that no refspec stores anything. It must not simply be passed on,
    // since for-each-ref without a pattern lists every reference.
    EXPECT_TRUE(remote_branch_patterns({}).empty());
    EXPECT_TRUE(remote_branch_patterns({{"origin", "refs/heads/*", std::nullopt}}).empty());
    // Has no slash before the star to cut back to, so what stands before the star is used.
    EXPECT_EQ(remote_branch_patterns({{"odd", "refs/heads/*", "refs*"}}),
              (std::vector<std::string>{"refs"}));
}

TEST(RemoteBranches, NegativeRefspecRemovesBranches) {
    RemoteFixture fixture;
    fixture.work.git({"config", "--add", "remote.origin.fetch", "^refs/heads/wip/*"});
    auto branches =
        parse_remote_branches(reference_listing(fixture.work), fetch_mappings(fixture.work));
    ASSERT_TRUE(branches.has_value()) << branches.error();
    for (const RemoteBranchInfo& branch : *branches) {
        EXPECT_NE(branch.full_name, "refs/remotes/origin/wip/a");
    }
    // Six less one: the exclusion belongs to origin, so mirror still lists its copy of wip/a.
    EXPECT_EQ(branches->size(), 5u);
}

TEST(RemoteBranches, SharedDestinationBelongsToNoRemote) {
    RemoteFixture fixture;
    // Now two remotes fetch into the same place, and a reference there could have come from
    // either. Such references are left out instead of being given to one of them. What was fetched
    // under copy no longer fits a refspec and drops out as well.
    fixture.work.git({"config", "remote.mirror.fetch", "+refs/heads/*:refs/remotes/origin/*"});
    fixture.work.git({"update-ref", "refs/remotes/other/main", "HEAD"});
    // A refspec is enough to own a branch; this remote has no address. It also shows that the
    // clash between the other two does not affect it.
    fixture.work.git({"config", "remote.other.fetch", "+refs/heads/*:refs/remotes/other/*"});
    auto branches =
        parse_remote_branches(reference_listing(fixture.work), fetch_mappings(fixture.work));
    ASSERT_TRUE(branches.has_value()) << branches.error();
    ASSERT_EQ(branches->size(), 1u);
    EXPECT_EQ(branches->front().full_name, "refs/remotes/other/main");
    EXPECT_EQ(branches->front().remote, "other");
}

TEST(RemoteBranches, SameRefspecTwiceIsNotAmbiguous) {
    RemoteFixture fixture;
    fixture.work.git(
        {"config", "--add", "remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"});
    auto branches =
        parse_remote_branches(reference_listing(fixture.work), fetch_mappings(fixture.work));
    ASSERT_TRUE(branches.has_value()) << branches.error();
    // The repeated refspec names the same remote and the same branch, so each reference still has
    // one owner and appears once.
    EXPECT_EQ(branches->size(), 6u);
}

TEST(RemoteBranches, DoubleStarRefspecYieldsNothing) {
    RemoteFixture fixture;
    fixture.work.git({"config", "--unset-all", "remote.mirror.fetch"});
    // Two stars in the destination match no reference, so mirror ends up with no branches. The
    // listing itself still succeeds and origin keeps its own.
    fixture.work.git({"config", "remote.mirror.fetch", "+refs/heads/*:refs/remotes/copy/*/*"});
    auto branches =
        parse_remote_branches(reference_listing(fixture.work), fetch_mappings(fixture.work));
    ASSERT_TRUE(branches.has_value()) << branches.error();
    for (const RemoteBranchInfo& branch : *branches) {
        EXPECT_EQ(branch.remote, "origin");
    }
}

TEST(RemoteBranches, MalformedRecords) {
    // The mappings are empty here, so a record is checked before it is known whether any remote
    // owns it. The first has two fields in place of three; the next two have the right count, but
    // a name outside refs/ and an empty id.
    EXPECT_EQ(parse_remote_branches(std::string("refs/x\0oid\n", 11), {}).error(),
              GitCoreError::InvalidRefs{"remote branch record has an unexpected field count"});
    EXPECT_EQ(parse_remote_branches(std::string("HEAD\0oid\0\0\n", 11), {}).error(),
              GitCoreError::InvalidRefs{"remote branch record is missing identity fields"});
    EXPECT_EQ(parse_remote_branches(std::string("refs/x\0\0\0\n", 10), {}).error(),
              GitCoreError::InvalidRefs{"remote branch record is missing identity fields"});
}

TEST(FetchDestination, Resolves) {
    RemoteFixture fixture;
    const std::vector<FetchMapping> mappings = fetch_mappings(fixture.work);
    EXPECT_EQ(resolve_fetch_destination(mappings, "origin", "refs/heads/main").value(),
              std::optional<std::string>("refs/remotes/origin/main"));
    EXPECT_EQ(resolve_fetch_destination(mappings, "mirror", "refs/heads/main").value(),
              std::optional<std::string>("refs/remotes/copy/main"));
    // An unknown remote, like a reference no refspec covers, is an ordinary answer without a
    // destination and not an error.
    EXPECT_EQ(resolve_fetch_destination(mappings, "other", "refs/heads/main").value(),
              std::optional<std::string>());
    EXPECT_EQ(resolve_fetch_destination(mappings, "origin", "refs/tags/v1").value(),
              std::optional<std::string>());
}

TEST(FetchDestination, Refusals) {
    const std::vector<FetchMapping> negative = {
        {"origin", "refs/heads/*", "refs/remotes/origin/*"},
        {"origin", "refs/heads/wip/*", std::nullopt},
    };
    // The first mapping fits refs/heads/wip/a too, but the exclusion wins wherever it stands in
    // the list.
    EXPECT_EQ(resolve_fetch_destination(negative, "origin", "refs/heads/wip/a").value(),
              std::optional<std::string>());

    const std::vector<FetchMapping> two = {
        {"origin", "refs/heads/*", "refs/remotes/origin/*"},
        {"origin", "refs/heads/main", "refs/remotes/main"},
    };
    // The same branch would be stored in two places, refs/remotes/origin/main and
    // refs/remotes/main, so no single answer exists.
    EXPECT_EQ(resolve_fetch_destination(two, "origin", "refs/heads/main").error(),
              GitCoreError::InvalidRefs{"ambiguous fetch destination"});

    const std::vector<FetchMapping> shared = {
        {"origin", "refs/heads/*", "refs/remotes/origin/*"},
        {"other", "refs/heads/*", "refs/remotes/origin/*"},
    };
    // For origin alone the destination is clear. It is refused because other writes to the same
    // reference, so its content could not be put down to one remote; this matches how the listing
    // treats shared destinations.
    EXPECT_EQ(resolve_fetch_destination(shared, "origin", "refs/heads/main").error(),
              GitCoreError::InvalidRefs{"ambiguous fetch ownership for refs/remotes/origin/main"});

    const std::vector<FetchMapping> not_a_branch = {
        {"origin", "refs/tags/*", "refs/remotes/origin/tags/*"},
    };
    // A refspec does cover the tag here, unlike in the test above where the answer was simply
    // empty. The source lies outside refs/heads, so the destination is no remote branch and is
    // refused.
    EXPECT_EQ(resolve_fetch_destination(not_a_branch, "origin", "refs/tags/v1").error(),
              GitCoreError::InvalidRefs{"invalid fetch destination ownership"});
}

}  // namespace
}  // namespace corvane::core::refs
