/*
 * Checks submodule lists, details, removal and cancelling through a session against what the git
 * command line says of the same repositories. The fixture gives the parent's last commit, its
 * index and the checkout three different commits of one library, so a mix-up between them shows as
 * a wrong id. Expected values are cut out of git's output by column. A query object is created
 * first and reads when list() or details() is called, which is why refusals and cancellations are
 * looked for at both moments.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/app_generated.h"
#include "bindings/binding_values.h"
#include "failure_of.h"
#include "gated_git.h"
#include "support/lines.h"
#include "support/temp_repo.h"

namespace corvane::bindings {
namespace {

namespace fs = std::filesystem;

// Git ends its output with a line break that would spoil comparisons and paths. Repeated breaks
// are removed too, and an empty text stays empty.
std::string without_line_end(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

void expect_query_cancelled(const std::function<void()>& read) {
    EXPECT_EQ(failure_of(read).code, GitErrorCode::commandCancelled);
}

// A parent repository with two submodules: "libs/lib" whose last commit, index and checkout
// each record another commit of its upstream (the checkout one made locally and never
// published), and "libs/other", committed but no longer initialised.
class BindingsSubmoduleQuery : public testing::Test {
  protected:
    // The order matters: each checkout of the library is followed by the step that records it. The
    // first goes into the parent's commit, the second into its index, and the third stays in the
    // checkout.
    void SetUp() override {
        m_one = m_upstream.commit_file("lib.txt", "1\n", "one");
        m_two = m_upstream.commit_file("lib.txt", "2\n", "two");
        m_three = m_upstream.commit_file("lib.txt", "3\n", "three");
        m_other.commit_file("other.txt", "o\n", "other");
        m_repo.commit_file("a.txt", "a\n", "first");
        // The -b option writes a branch entry to .gitmodules for this submodule. The other one
        // gets none, so the list has to report both cases.
        m_repo.git({"submodule", "--quiet", "add", "-b", "main", lib_url(), "libs/lib"});
        m_repo.git({"submodule", "--quiet", "add", m_other.path().string(), "libs/other"});
        test::git(lib(), {"checkout", "--quiet", m_one});
        m_repo.commit_all("add the libraries");
        test::git(lib(), {"checkout", "--quiet", m_two});
        m_repo.git({"add", "libs/lib"});
        test::git(lib(), {"checkout", "--quiet", m_three});
        // An empty commit moves the library's HEAD past what its remote has without touching a
        // file, so there is an unpublished commit but no local change.
        test::git(lib(), {"commit", "--quiet", "--allow-empty", "-m", "local"});
        m_local = without_line_end(test::git(lib(), {"rev-parse", "HEAD"}));
        // Deinit empties the checkout but keeps the recorded commit and the .gitmodules entry, so
        // the submodule is still listed.
        m_repo.git({"submodule", "--quiet", "deinit", "libs/other"});
        m_session = RepositorySession::open(m_repo.path().string(), std::nullopt);
    }

    fs::path lib() const { return m_repo / "libs/lib"; }
    std::string lib_url() const { return m_upstream.path().string(); }

    // The commits git's symmetric difference shows between two commits of the library.
    std::vector<SubmoduleCommit> git_commits(const std::string& from, const std::string& to) {
        std::vector<SubmoduleCommit> commits;
        // Three dots select the commits reachable from one side only, and %m marks the side: '<'
        // for from, '>' for to.
        for (const std::string& line : test::lines_of(test::git(
                 lib(), {"log", "--left-right", "--format=%m %H %s", from + "..." + to, "--"}))) {
            // A line is the mark, a space, 40 digits, a space and the subject, so the id starts at
            // 2 and the subject at 2 + 40 + 1 = 43.
            commits.push_back(SubmoduleCommit{
                .oid = line.substr(2, 40), .subject = line.substr(43), .added = line[0] == '>'});
        }
        return commits;
    }

    test::TempRepo m_upstream;
    test::TempRepo m_other;
    test::TempRepo m_repo;
    // The commit of the library that the parent's HEAD records.
    std::string m_one;
    // The commit of the library that the parent's index records.
    std::string m_two;
    // The newest published commit of the library and the parent of m_local.
    std::string m_three;
    // The commit checked out in the library, which exists nowhere else.
    std::string m_local;
    // Declared last and so destroyed first, while the repositories it works on still exist.
    std::shared_ptr<RepositorySession> m_session;
};

TEST_F(BindingsSubmoduleQuery, ListIsWhatGitSubmoduleStatusReports) {
    const std::vector<SubmoduleInfo> listed = m_session->submoduleListQuery()->list();

    std::vector<SubmoduleInfo> expected;
    // The path starts at 42, after the state, 40 digits and a space. An uninitialised submodule
    // has no description, so find gives npos and substr takes the rest of the line.
    for (const std::string& line : test::lines_of(m_repo.git({"submodule", "status"}))) {
        // "<state><oid> <path>[ (<description>)]"
        const std::string path = line.substr(42, line.find(' ', 42) - 42);
        std::string name;
        for (const std::string& entry : test::lines_of(m_repo.git(
                 {"config", "--file", ".gitmodules", "--get-regexp", "^submodule\\..*\\.path$"}))) {
            // The space in front keeps a longer path that merely ends in this one from matching.
            if (entry.ends_with(" " + path)) {
                // An entry reads "submodule.<name>.path <path>": 10 characters before the name and
                // 6 between name and path, 16 in all. For libs/lib the entry has 32 characters,
                // and 32 - 8 - 16 = 8 is the length of the name.
                name = entry.substr(10, entry.size() - path.size() - 16);
            }
        }
        const std::string key = "submodule." + name + ".";
        // The exit code is kept because a missing branch key is a normal case here and becomes an
        // empty optional.
        auto branch = m_repo.git_result({"config", "--file", ".gitmodules", key + "branch"});
        // The position in this string plus one is the enum value, so the order of the characters
        // matters: '-' gives 2 and '+' gives 3.
        const std::string states = " -+U";
        expected.push_back(SubmoduleInfo{
            .name = bytes(name),
            .displayName = name,
            .path = bytes(path),
            .displayPath = path,
            .isLossyDisplay = false,
            .url = without_line_end(m_repo.git({"config", "--file", ".gitmodules", key + "url"})),
            .branch =
                branch.exit_code == 0 ? std::optional(without_line_end(branch.out)) : std::nullopt,
            .headOid = line.substr(1, 40),
            .state = static_cast<SubmoduleState>(states.find(line[0]) + 1)});
    }
    // Checks the parsed expectation itself before it is used, and makes the indexing below valid.
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(expected[0].state, SubmoduleState::modified);
    EXPECT_EQ(expected[0].branch, "main");
    EXPECT_EQ(expected[1].state, SubmoduleState::uninitialized);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(m_session->submodules(), listed);

    // A repository without submodules gives an empty list, not an error.
    test::TempRepo plain;
    plain.commit_file("a.txt", "a\n", "first");
    auto without = RepositorySession::open(plain.path().string(), std::nullopt);
    EXPECT_TRUE(without->submoduleListQuery()->list().empty());
}

TEST_F(BindingsSubmoduleQuery, DetailsOfEitherScopeMatchTheRepositoryAndTheLibrary) {
    const std::string gitlink = m_repo.git({"ls-tree", "HEAD", "--", "libs/lib"});
    const std::string staged = m_repo.git({"ls-files", "--stage", "--", "libs/lib"});
    // ls-tree prints "<mode> commit <id>", so the id begins 7 characters after the word is found.
    // In ls-files --stage it follows the first space.
    const std::string head_gitlink = gitlink.substr(gitlink.find("commit ") + 7, 40);
    const std::string index = staged.substr(staged.find(' ') + 1, 40);
    const std::string checkout = without_line_end(test::git(lib(), {"rev-parse", "HEAD"}));
    // If the fixture did not hold three different commits here, the two scopes below could not be
    // told apart.
    ASSERT_EQ((std::vector{head_gitlink, index, checkout}), (std::vector{m_one, m_two, m_local}));

    struct Row {
        const char* name;
        SubmoduleComparisonScope scope;
        std::string from;
        std::string to;
    };
    const Row rows[] = {
        {"head to index", SubmoduleComparisonScope::headToIndex, head_gitlink, index},
        {"index to worktree", SubmoduleComparisonScope::indexToWorktree, index, checkout},
    };
    auto query = m_session->submoduleQuery(bytes("libs/lib"), lib_url());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Counts commits reachable from the new side but from no remote-tracking branch: 0 for
        // m_two, which the upstream has, and 1 for m_local.
        const std::uint64_t unpublished = std::stoull(
            test::git(lib(), {"rev-list", "--count", row.to, "--not", "--remotes", "--"}));
        const SubmoduleDetails expected{
            .path = bytes("libs/lib"),
            .url = lib_url(),
            .repositoryPath = fs::canonical(lib()).string(),
            .parentHeadOid = m_repo.head(),
            .headGitlinkOid = head_gitlink,
            .indexOid = index,
            .worktreeOid = checkout,
            .oldOid = row.from,
            .newOid = row.to,
            .scope = row.scope,
            .hasLocalChanges = false,
            .objectsAvailable = true,
            .commits = git_commits(row.from, row.to),
            .commitsTruncated = false,
            .remoteStatus = unpublished == 0 ? SubmoduleRemoteStatus::knownAtRemote
                                             : SubmoduleRemoteStatus::notAtKnownRemote,
            .unpublishedCount = unpublished};
        EXPECT_EQ(query->details(row.scope, 1000), expected);
    }
    // From m_two to m_local there are two commits, "three" and "local", so a limit of 1 has to cut
    // the list and set the flag.
    EXPECT_EQ(git_commits(index, checkout).size(), 2u);

    SubmoduleDetails first = query->details(SubmoduleComparisonScope::indexToWorktree, 1);
    EXPECT_EQ(first.commits, std::vector{git_commits(index, checkout).front()});
    EXPECT_TRUE(first.commitsTruncated);
}

TEST_F(BindingsSubmoduleQuery, RefusesPathsLimitsAndSubmodulesThatChanged) {
    // Compared after the refused paths and a query that is created and cancelled: none of these
    // may have run a logged command.
    const std::uint64_t revision = m_session->commandLogRevision();
    // The last path would resolve to the real submodule, and is refused for its ".." all the same.
    for (const char* path : {"", "../libs/lib", "libs/../libs/lib"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(failure_of([&] { m_session->submoduleQuery(bytes(path), lib_url()); }).code,
                  GitErrorCode::invalidPath);
    }
    auto unread = m_session->submoduleQuery(bytes("libs/lib"), lib_url());
    unread->cancel();
    EXPECT_EQ(m_session->commandLogRevision(), revision);
    auto query = m_session->submoduleQuery(bytes("libs/lib"), lib_url());
    EXPECT_EQ(failure_of([&] { query->details(SubmoduleComparisonScope::headToIndex, 0); }).message,
              "Commit limit must be between 1 and 1000");
    EXPECT_EQ(failure_of([&] {
                  // Creating the query for a plain file succeeds; the refusal comes when details()
                  // looks the path up.
                  m_session->submoduleQuery(bytes("a.txt"), lib_url())
                      ->details(SubmoduleComparisonScope::headToIndex, 10);
              }).message,
              "The selected submodule no longer exists");
    EXPECT_EQ(failure_of([&] {
                  // The URL the caller last saw is part of the request, so a submodule that now
                  // points elsewhere is not mistaken for it.
                  m_session->submoduleQuery(bytes("libs/lib"), lib_url() + "-moved")
                      ->details(SubmoduleComparisonScope::headToIndex, 10);
              }).message,
              "The selected submodule URL changed; refresh and try again");
}

TEST_F(BindingsSubmoduleQuery, DetailsOfAnUninitialisedSubmoduleConfirmItsRemoval) {
    auto query = m_session->submoduleQuery(bytes("libs/other"), m_other.path().string());
    SubmoduleDetails details = query->details(SubmoduleComparisonScope::headToIndex, 10);
    EXPECT_FALSE(details.objectsAvailable);
    EXPECT_FALSE(details.worktreeOid.has_value());
    EXPECT_TRUE(details.commits.empty());

    // The details just read are passed back as the description of what to remove, even though
    // there is no checkout.
    m_session->removeSubmodule(details);
    const std::vector<std::string> left = test::lines_of(m_repo.git({"submodule", "status"}));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].substr(42, 8), "libs/lib");
    EXPECT_EQ(m_session->submoduleListQuery()->list().size(), 1u);
}

TEST_F(BindingsSubmoduleQuery, CancellingOneQueryLeavesTheOthersReading) {
    auto details = m_session->submoduleQuery(bytes("libs/lib"), lib_url());
    auto cancelled = m_session->submoduleQuery(bytes("libs/lib"), lib_url());
    auto list = m_session->submoduleListQuery();
    auto cancelled_list = m_session->submoduleListQuery();
    cancelled->cancel();
    cancelled_list->cancel();
    // A second cancel of the same query must change nothing.
    cancelled_list->cancel();
    expect_query_cancelled([&] { cancelled->details(SubmoduleComparisonScope::headToIndex, 10); });
    // The cancellation belongs to the query object and lasts: after details() was refused, list()
    // on it is refused too.
    expect_query_cancelled([&] { cancelled->list(); });
    expect_query_cancelled([&] { cancelled_list->list(); });
    EXPECT_EQ(details->details(SubmoduleComparisonScope::headToIndex, 10).newOid, m_two);
    EXPECT_EQ(list->list().size(), 2u);
}

TEST_F(BindingsSubmoduleQuery, CancellingARunningListLeavesAnotherRunningOneAlone) {
    GatedGit git("submodule");
    // Opened with the gated git as its executable, so that both lists can be caught while they
    // run.
    auto gated = RepositorySession::open(m_repo.path().string(), git.path());
    auto cancelled = gated->submoduleListQuery();
    auto other = gated->submoduleListQuery();
    std::vector<SubmoduleInfo> listed;
    EXPECT_EQ(cancel_one_of_two_running(
                  git, [&] { cancelled->list(); }, [&] { listed = other->list(); },
                  [&] { cancelled->cancel(); }),
              GitErrorCode::commandCancelled);
    // The list that was left alone must be complete, so it is compared with the answer of the
    // ordinary session.
    EXPECT_EQ(listed, m_session->submodules());
}

}  // namespace
}  // namespace corvane::bindings
