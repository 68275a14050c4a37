/*
 * Checks how a session lists, creates, checks out, pushes and deletes tags, with real repositories
 * and git itself as the reference for the expected values. A test arranges refs by running git
 * directly, calls the session, then asks git what the repository or its remote now holds.
 * Checkout, push and delete take a tag name together with the object ID the caller last saw, so a
 * tag that has moved is refused instead of acted on. Remote calls also need an ID from begin_sync,
 * which must come first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "base/text.h"

#include "core/session_support.h"
#include "history/tag_records.h"
#include "repository/repository.h"
#include "support/http_git_server.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

using history::TagKind;
using sync::SyncOperationKind;
using test::open_session;
using test::TempRepo;

// The cast to unsigned char matters: toupper is undefined for a negative value other than EOF,
// which a plain char can be.
std::string upper_case(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

TEST(Tags, ListEqualsForEachRefInItsOrder) {
    TempRepo repo;
    const std::string first = repo.commit_file("a.txt", "a\n", "first");
    // A lightweight tag is only a ref, so its own ID and its target ID are both the commit's.
    repo.git({"tag", "light"});
    const std::string tree = repo.rev_parse("HEAD^{tree}");
    repo.git({"tag", "tree-tag", tree});
    // Git strips trailing blank lines from the message, and the listing is expected to drop the
    // last newline too, hence plain "Beta" below.
    repo.git({"-c", "user.name=T", "tag", "--annotate", "--message", "Beta\n\n", "beta"});
    repo.git({"-c", "user.name=T", "tag", "--annotate", "--message", "Alpha", "Alpha"});

    auto session = open_session(repo.path());
    auto tags = session->tags();
    ASSERT_TRUE(tags) << tags.error();
    ASSERT_EQ(tags->size(), 4u);
    for (const history::TagInfo& tag : *tags) {
        SCOPED_TRACE(tag.name);
        EXPECT_EQ(tag.oid, repo.rev_parse("refs/tags/" + tag.name));
        // The ^{} suffix peels an annotated tag down to the object it names; for a lightweight tag
        // it changes nothing, so both IDs are equal there.
        EXPECT_EQ(tag.target_oid, repo.rev_parse("refs/tags/" + tag.name + "^{}"));
        const std::string date =
            repo.git({"for-each-ref", "--format=%(creatordate:unix)", "refs/tags/" + tag.name});
        // A tree has no date, so git prints an empty line for tree-tag and the listing must report
        // 0. For the other tags stoll stops at the newline that ends git's output.
        EXPECT_EQ(tag.created_at, date == "\n" ? 0 : std::stoll(date));
    }
    // Returns a copy of the entry and dereferences the search result directly, so the name must be
    // one of the four tags made above.
    const auto find = [&](const std::string& name) {
        return *std::ranges::find_if(*tags, [&](const auto& tag) { return tag.name == name; });
    };
    EXPECT_EQ(find("light").kind, TagKind::lightweight);
    EXPECT_EQ(find("light").target_oid, first);
    EXPECT_EQ(find("tree-tag").target_type, "tree");
    EXPECT_EQ(find("beta").kind, TagKind::annotated);
    EXPECT_EQ(find("beta").message, "Beta");
    // Newest first; equal times by lower-cased name.
    for (std::size_t i = 1; i < tags->size(); ++i) {
        const auto& a = (*tags)[i - 1];
        const auto& b = (*tags)[i];
        // Comparing neighbours is enough to prove the whole order. A tag dated 0, such as
        // tree-tag, can be followed only by others dated 0.
        EXPECT_TRUE(a.created_at > b.created_at ||
                    (a.created_at == b.created_at &&
                     core::text::to_lower(a.name) <= core::text::to_lower(b.name)));
    }
}

TEST(Tags, CreateFollowsTheMessageRules) {
    TempRepo repo;
    const std::string head = repo.commit_file("a.txt", "a\n", "first");
    auto session = open_session(repo.path());

    // With no target the tag goes to HEAD's commit, as the ID check shows. A message of nothing
    // but spaces counts as no message, so a lightweight tag accepts it.
    auto light = session->create_tag({"v1", std::nullopt, TagKind::lightweight, "   "});
    ASSERT_TRUE(light) << light.error();
    EXPECT_EQ(light->oid, head);
    auto annotated = session->create_tag({"v2", head, TagKind::annotated, "Two lines\nof text\n"});
    ASSERT_TRUE(annotated) << annotated.error();
    // The raw tag object is header lines, a blank line, then the message, so the text after the
    // first "\n\n" is the message as stored, line breaks included.
    EXPECT_EQ(repo.git({"cat-file", "tag", "v2"})
                  .substr(repo.git({"cat-file", "tag", "v2"}).find("\n\n") + 2),
              "Two lines\nof text\n");

    // Options that must be refused, paired with the exact error. The comparison includes the
    // error's text, so rewording a message in the session breaks a row here.
    struct Row {
        history::TagCreateOptions options;
        GitCoreError error;
    };
    // The rows reuse the free name v3, so each refusal must come from the rule under test and not
    // from a name already taken. The NUL row gives its length, 3, because a string built from the
    // bare literal would end at "a". The last row shows that a target must be an object ID: a
    // revision name such as HEAD is refused.
    const std::vector<Row> rows = {
        {{"v3", std::nullopt, TagKind::lightweight, "message"},
         GitCoreError::InvalidTag{"lightweight tags cannot contain a message"}},
        {{"v3", std::nullopt, TagKind::annotated, " "},
         GitCoreError::InvalidTag{"annotated tags require a message"}},
        {{"v3", std::nullopt, TagKind::annotated, std::string("a\0b", 3)},
         GitCoreError::InvalidTag{"tag message cannot contain a NUL byte"}},
        {{" v3", std::nullopt, TagKind::lightweight, std::nullopt},
         GitCoreError::InvalidTag{"tag name cannot be empty or contain surrounding whitespace"}},
        {{"bad..name", std::nullopt, TagKind::lightweight, std::nullopt},
         GitCoreError::InvalidTag{"invalid tag name bad..name"}},
        {{"v3", "HEAD", TagKind::lightweight, std::nullopt},
         GitCoreError::InvalidHistory{"commit object ID is malformed"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options.name);
        EXPECT_EQ(session->create_tag(row.options).error(), row.error);
    }
    // A name git's reference check accepts but its tag command refuses is never an option.
    EXPECT_TRUE(session->create_tag({"-v3", std::nullopt, TagKind::lightweight, std::nullopt})
                    .error()
                    .is<GitCoreError::CommandFailed>());
    // Only the two accepted tags exist, so no refused call left a ref behind.
    EXPECT_EQ(repo.git({"tag", "--list"}), "v1\nv2\n");
}

TEST(Tags, DeleteAndCheckoutCarryTheIdTheUserSaw) {
    TempRepo repo;
    const std::string first = repo.commit_file("a.txt", "a\n", "first");
    repo.git({"tag", "v1"});
    const std::string second = repo.commit_file("a.txt", "b\n", "second");
    auto session = open_session(repo.path());
    const GitCoreError changed =
        GitCoreError::InvalidTag{"tag reference changed; refresh the tag list and try again"};

    // Moved outside since the user looked.
    repo.git({"tag", "--force", "v1", second});
    EXPECT_EQ(session->delete_local_tag("v1", first).error(), changed);
    EXPECT_EQ(session->checkout_tag("v1", first, false).error(), changed);
    // The same object spelled in upper case is refused as well: the expected ID has to match git's
    // lower-case spelling exactly.
    EXPECT_EQ(session->delete_local_tag("v1", upper_case(second)).error(), changed);
    // The three refusals must leave the tag where the outside move put it.
    EXPECT_EQ(repo.rev_parse("refs/tags/v1"), second);

    ASSERT_TRUE(session->checkout_tag("v1", second, false));
    // With -q, symbolic-ref exits with 1 and prints nothing when HEAD is detached, which is the
    // state a tag checkout leaves.
    EXPECT_EQ(repo.git_result({"symbolic-ref", "-q", "HEAD"}).exit_code, 1);
    EXPECT_EQ(repo.head(), second);
    ASSERT_TRUE(session->delete_local_tag("v1", second));
    EXPECT_EQ(repo.git({"tag", "--list"}), "");
    // Deleted since the user looked: stale too, not git's "Needed a single revision".
    EXPECT_EQ(session->delete_local_tag("v1", second).error(), changed);
    EXPECT_EQ(session->checkout_tag("v1", second, false).error(), changed);
}

// The tags git lists with every object read for every reference, sorted as the session sorts.
std::vector<history::TagInfo> listed_by_git(const TempRepo& repo) {
    // Uses the library's own record format and parser, so a comparison with this list tests which
    // objects a session reads and reuses, not how a record is parsed. The check below is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    auto tags = history::parse_tag_records(
        repo.git({"for-each-ref", std::string(history::TAG_RECORD_FORMAT), "refs/tags"}));
    EXPECT_TRUE(tags) << tags.error();
    // Sorting with the same function lets the callers compare whole vectors, order included.
    history::sort_tags(*tags);
    return *tags;
}

// A listing reads from git only the objects it has not seen: many tags of one commit, tags
// of a tag, of a tree, and tags that move, go and come between two
// listings of one session all equal git's own full listing.
TEST(Tags, ListingsThatReadOnlyNewObjectsEqualGitsFullListing) {
    TempRepo repo;
    const std::string first = repo.commit_file("a.txt", "a\n", "first");
    for (int index = 0; index < 30; ++index) {
        repo.git({"tag", "same/" + std::to_string(index)});
    }
    repo.git({"-c", "user.name=T", "tag", "--annotate", "--message", "Outer", "outer"});
    // nested names the tag object of outer, not the commit, so reaching the commit takes two
    // steps.
    repo.git({"-c", "user.name=T", "tag", "--annotate", "--message", "Nested", "nested", "outer"});
    repo.git({"tag", "tree", repo.rev_parse("HEAD^{tree}")});
    repo.git({"tag", "v1"});
    repo.git({"tag", "v1x"});
    auto session = open_session(repo.path());
    auto tags = session->tags();
    ASSERT_TRUE(tags) << tags.error();
    EXPECT_EQ(*tags, listed_by_git(repo));
    // 30 under same/, plus outer, nested, tree, v1 and v1x.
    EXPECT_EQ(tags->size(), 35u);

    // From here the refs change behind the open session: same/3 and outer move to the new commit,
    // same/4 and tree go, and fresh appears. nested still names the earlier outer object.
    const std::string second = repo.commit_file("b.txt", "b\n", "second");
    repo.git({"tag", "--force", "same/3"});
    repo.git({"tag", "--delete", "same/4", "tree"});
    repo.git({"tag", "fresh"});
    repo.git({"-c", "user.name=T", "tag", "--force", "--annotate", "--message", "Moved", "outer"});
    // Packing moves the loose refs into the packed-refs file, so the next listing must find them
    // there.
    repo.git({"pack-refs", "--all"});
    tags = session->tags();
    ASSERT_TRUE(tags) << tags.error();
    EXPECT_EQ(*tags, listed_by_git(repo));
    // Nothing changed since the last listing, so this one covers the case with no new object to
    // read.
    tags = session->tags();
    ASSERT_TRUE(tags) << tags.error();
    EXPECT_EQ(*tags, listed_by_git(repo));
    // The three are same/3, fresh and the new outer.
    EXPECT_EQ(std::ranges::count(*tags, second, &history::TagInfo::target_oid), 3);
    // Of the 30 tags under same/, 28 still sit on the first commit; v1 and v1x make 30. Annotated
    // tags don't count here, as their own ID is that of a tag object.
    EXPECT_EQ(std::ranges::count(*tags, first, &history::TagInfo::oid), 30);
}

// git's name bytes go back to git, whatever they decode to.
TEST(Tags, NameThatIsNotUtf8IsListedCheckedOutPushedAndDeletedByItsRecord) {
    TempRepo origin{TempRepo::Options{.bare = true}};
    TempRepo repo;
    const std::string first = repo.commit_file("a.txt", "a\n", "first");
    // The bytes FF and FE never occur in valid UTF-8, so this name cannot survive a round trip
    // through decoded text.
    const std::string name = "v\xff\xfe";
    repo.git({"tag", name});
    // A tag whose name decodes to the same text must not be taken for it.
    repo.git({"tag", "v\xfe\xff"});
    // Moves HEAD off the tagged commit, so that the checkout below has a visible effect.
    repo.commit_file("a.txt", "b\n", "second");
    repo.git({"remote", "add", "origin", origin.path().string()});
    auto session = open_session(repo.path());

    auto tags = session->tags();
    ASSERT_TRUE(tags) << tags.error();
    // Matches on the raw bytes; the display name would not do, since it is made for reading.
    const auto listed =
        std::ranges::find_if(*tags, [&](const history::TagInfo& tag) { return tag.name == name; });
    ASSERT_NE(listed, tags->end());
    const history::TagInfo tag = *listed;
    EXPECT_EQ(tag.full_name, "refs/tags/" + name);
    // Each byte that cannot be decoded is shown as a backslash, an x and two hex digits, so this
    // expects literal text, not the bytes.
    EXPECT_EQ(tag.display_name.text(), "v\\xFF\\xFE");
    EXPECT_EQ(tag.oid, first);

    ASSERT_TRUE(session->checkout_tag(tag.name, tag.oid, false));
    EXPECT_EQ(repo.head(), first);
    const std::uint64_t id = session->begin_sync(SyncOperationKind::push).value();
    auto pushed = session->push_tag(id, tag.name, tag.oid, "origin");
    ASSERT_TRUE(pushed) << pushed.error();
    // Lists all refs of the remote, so it also proves that neither the branch nor the similar tag
    // was pushed along.
    EXPECT_EQ(origin.git({"for-each-ref", "--format=%(refname)"}), "refs/tags/" + name + "\n");
    // Each remote call gets a fresh ID, and deleting a remote tag runs as a push operation.
    const std::uint64_t again = session->begin_sync(SyncOperationKind::push).value();
    auto deleted_there = session->delete_remote_tag(again, tag.name, tag.oid, "origin");
    ASSERT_TRUE(deleted_there) << deleted_there.error();
    EXPECT_EQ(origin.git({"for-each-ref"}), "");
    ASSERT_TRUE(session->delete_local_tag(tag.name, tag.oid));
    // The other undecodable tag is still there, so the deletion went by bytes and not by displayed
    // text.
    EXPECT_EQ(repo.git({"for-each-ref", "--format=%(refname)", "refs/tags"}),
              "refs/tags/v\xfe\xff\n");

    // The explicit length keeps the NUL inside the name; the bare literal would pass just "v".
    EXPECT_EQ(session->delete_local_tag(std::string("v\0x", 3), tag.oid).error(),
              GitCoreError::InvalidTag{"tag name cannot be empty or contain a NUL byte"});
}

// The work repository's origin pushes to two bare repositories; only the second has the tag.
struct TwoPushUrls {
    TempRepo first{TempRepo::Options{.bare = true}};
    TempRepo second{TempRepo::Options{.bare = true}};
    TempRepo work;
    // The commit that v1 names. The tag is lightweight, so this is also the ID that push and
    // delete calls must pass.
    std::string tagged;
    TwoPushUrls() {
        tagged = work.commit_file("a.txt", "a\n", "first");
        work.git({"tag", "v1"});
        work.git({"remote", "add", "origin", first.path().string()});
        // Once a remote has a push URL, git no longer pushes to its ordinary URL, so the first
        // repository has to be added again next to the second.
        work.git({"remote", "set-url", "--add", "--push", "origin", first.path().string()});
        work.git({"remote", "set-url", "--add", "--push", "origin", second.path().string()});
        // Pushes by path and not through origin, which would have given the tag to both
        // repositories.
        work.git({"push", "--quiet", second.path().string(), "refs/tags/v1"});
    }
};

TEST(Tags, DeleteOnARemoteProbesEveryPushUrl) {
    TwoPushUrls fixture;
    auto session = open_session(fixture.work.path());
    const std::uint64_t id = session->begin_sync(SyncOperationKind::push).value();
    // The first push URL lacks the tag, so the deletion succeeds only if the search goes on to the
    // second.
    ASSERT_TRUE(session->delete_remote_tag(id, "v1", fixture.tagged, "origin"));
    EXPECT_EQ(fixture.second.git({"tag", "--list"}), "");
    // The local tag stays as long as some destination had the tag to delete.
    EXPECT_EQ(fixture.work.git({"tag", "--list"}), "v1\n");
    EXPECT_EQ(session->sync_progress(id)->status, sync::SyncOperationStatus::succeeded);

    // No destination has it now: the local tag goes instead.
    const std::uint64_t again = session->begin_sync(SyncOperationKind::push).value();
    ASSERT_TRUE(session->delete_remote_tag(again, "v1", fixture.tagged, "origin"));
    EXPECT_EQ(fixture.work.git({"tag", "--list"}), "");
}

TEST(Tags, PushSendsTheCheckedObjectAndRefusesStaleIds) {
    TwoPushUrls fixture;
    auto session = open_session(fixture.work.path());
    // An operation begun as a fetch cannot carry a push: the call is refused and the operation
    // ends as failed, not left running.
    const std::uint64_t stale = session->begin_sync(SyncOperationKind::fetch).value();
    EXPECT_EQ(session->push_tag(stale, "v1", fixture.tagged, "origin").error(),
              GitCoreError::StaleSyncOperation{});
    EXPECT_EQ(session->sync_progress(stale)->status, sync::SyncOperationStatus::failed);

    const std::uint64_t id = session->begin_sync(SyncOperationKind::push).value();
    ASSERT_TRUE(session->push_tag(id, "v1", fixture.tagged, "origin"));
    // The second repository already had v1 at this object, so the first is where the push shows.
    EXPECT_EQ(fixture.first.rev_parse("refs/tags/v1"), fixture.tagged);

    const std::uint64_t missing = session->begin_sync(SyncOperationKind::push).value();
    EXPECT_EQ(session->push_tag(missing, "v1", fixture.tagged, "nowhere").error(),
              GitCoreError::InvalidSync{"remote nowhere is not configured"});
}

// Credentials for a tag push reach git through the broker and the built helper.
TEST(Tags, PushOverHttpWithCredentials) {
    test::TempDir root("corvane-http-root");
    test::git(root.path(), {"init", "--quiet", "--bare", "repo.git"});
    test::HttpGitServer server(root.path(), "alice", "s3cret");
    TempRepo work;
    const std::string tagged = work.commit_file("a.txt", "a\n", "first");
    // An annotated tag has an ID of its own, so the checks at the end can tell the tag object from
    // the commit beneath it.
    work.git({"tag", "--annotate", "--message", "release", "v1"});
    const std::string tag_object = work.rev_parse("refs/tags/v1");
    work.git({"remote", "add", "origin", server.url() + "/repo.git"});

    auto session = open_session(work.path());
    ASSERT_TRUE(session->configure_askpass_helper(CORVANE_ASKPASS_HELPER));
    const std::uint64_t id = session->begin_sync(SyncOperationKind::push).value();
    // The push blocks until its prompts are answered, so it needs its own thread while this one
    // answers; launch::async rules out a deferred start. The lambda refers to locals declared
    // before the future, and the future's destructor waits for the thread, so they outlive it.
    auto running = std::async(std::launch::async,
                              [&] { return session->push_tag(id, "v1", tag_object, "origin"); });
    // Git asks for the user name first and the password second, and the answers follow that order.
    for (const char* answer : {"alice", "s3cret"}) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool answered = false;
        // The 10 ms wait paces the polling and also notices a push that ended early, so a failure
        // shows up at once and not after the 120 seconds each prompt is allowed.
        while (!answered && std::chrono::steady_clock::now() < give_up &&
               running.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            const auto pending = session->askpass_requests(id);
            if (!pending.empty()) {
                // The request ID ties the answer to the prompt that is pending now.
                ASSERT_TRUE(session->respond_askpass(id, pending.front().request_id, answer));
                answered = true;
            }
        }
        ASSERT_TRUE(answered) << "no prompt for " << answer;
    }
    auto pushed = running.get();
    ASSERT_TRUE(pushed) << pushed.error();
    EXPECT_EQ(test::git(root.path() / "repo.git", {"rev-parse", "refs/tags/v1"}),
              tag_object + "\n");
    EXPECT_EQ(test::git(root.path() / "repo.git", {"rev-parse", "refs/tags/v1^{}"}), tagged + "\n");
}

}  // namespace
}  // namespace corvane::core::repository
