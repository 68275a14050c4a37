/*
 * Runs a repository session's argument checks and name lookup against a temporary git repository
 * that holds two commits. The fixture fills the repository before opening the session on it, so
 * tests can compare answers with ids recorded during setup. The four check methods share one
 * signature, which lets a single helper walk a table of arguments and expected errors. Tests that
 * change the repository do so through m_repo while the session stays open.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "git/command.h"
#include "repository/repository.h"
#include "support/temp_repo.h"

namespace corvane::core {
namespace {

using repository::Repository;

// gtest builds a new fixture object for each test, so branches deleted and commits pruned by one
// test do not carry over to the next.
class ArgumentValidation : public testing::Test {
  protected:
    void SetUp() override {
        m_first = m_repo.commit_file("a.txt", "a\n", "first");
        m_second = m_repo.commit_file("a.txt", "b\n", "second");
        // Branched after the second commit, so feature and main both point at m_second.
        m_repo.create_branch("feature");
        m_repo.git({"remote", "add", "origin", "https://example.invalid/r.git"});
        // Id of an object that exists but is not a commit; it separates "no such object" from
        // "wrong kind of object" in the tables.
        m_blob = m_repo.rev_parse("HEAD:a.txt");
        auto opened = Repository::open_with_runner(m_repo.path(),
                                                   command::GitCommandRunner::default_runner());
        // A fatal failure in SetUp makes gtest skip the test body, so no test dereferences a null
        // m_session.
        ASSERT_TRUE(opened) << opened.error();
        m_session = std::move(*opened);
    }

    // Members are destroyed in reverse order, so the session goes away before the repository it
    // was opened on.
    test::TempRepo m_repo;
    std::string m_first;
    std::string m_second;
    std::string m_blob;
    std::shared_ptr<Repository> m_session;
};

using Check = Result<void> (Repository::*)(std::string_view) const;

struct Row {
    const char* name;
    std::string argument;
    // Absent when the check passes; else the expected error, or a command failure when only
    // its kind is known (git's own message).
    std::optional<GitCoreError> error;
};

// Calls the check through a member pointer, so one loop serves every validator with the matching
// signature.
void run_table(const Repository& session, Check check, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Result<void> result = (session.*check)(row.argument);
        if (!row.error) {
            EXPECT_TRUE(result) << result.error();
            continue;
        }
        // ASSERT returns from this helper alone: the remaining rows are skipped, but the calling
        // test carries on.
        ASSERT_FALSE(result);
        if (row.error->is<GitCoreError::CommandFailed>()) {
            EXPECT_TRUE(result.error().is<GitCoreError::CommandFailed>()) << result.error();
        } else {
            EXPECT_EQ(result.error(), *row.error);
        }
    }
}

// Left default-constructed because run_table compares just the kind of a CommandFailed, never its
// contents.
const GitCoreError git_refusal = GitCoreError::CommandFailed{};
const GitCoreError reflog_syntax = GitCoreError::InvalidRefs{"branch name cannot contain \"@{\""};

TEST_F(ArgumentValidation, Revisions) {
    const GitCoreError textual = GitCoreError::InvalidRefs{
        "revision cannot be empty, option-like, or contain surrounding whitespace"};
    // The textual rows share one message, while names that fail to resolve are quoted back in
    // theirs. With two commits, HEAD~1 is the root, so HEAD~2 names nothing. The bytes C2 A0 are
    // U+00A0 in UTF-8, so the whitespace rule has to reach beyond ASCII.
    run_table(
        *m_session, &Repository::check_revision,
        {
            {"branch", "feature", std::nullopt},
            {"parent of head", "HEAD~1", std::nullopt},
            {"full id", m_first, std::nullopt},
            {"empty", "", textual},
            {"option", "-x", textual},
            {"leading space", " HEAD", textual},
            {"trailing line feed", "HEAD\n", textual},
            {"no-break space", "HEAD\xC2\xA0", textual},
            {"beyond the root", "HEAD~2", GitCoreError::InvalidRefs{"invalid revision HEAD~2"}},
            {"unknown", "nope", GitCoreError::InvalidRefs{"invalid revision nope"}},
            {"blob is no commit", m_blob, GitCoreError::InvalidRefs{"invalid revision " + m_blob}},
        });
}

TEST_F(ArgumentValidation, CommitIds) {
    const GitCoreError malformed = GitCoreError::InvalidHistory{"commit object ID is malformed"};
    const GitCoreError missing = GitCoreError::InvalidHistory{"commit no longer exists"};
    std::string upper = m_first;
    // The cast matters because toupper is undefined for negative char values.
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Form is judged before existence. A 40-digit id ending in "g" is malformed, while 64
    // hexadecimal digits pass the form check and fail as missing. A blob id also counts as
    // missing, since the object found is no commit.
    run_table(*m_session, &Repository::check_commit_id,
              {
                  {"existing", m_first, std::nullopt},
                  {"upper case", upper, std::nullopt},
                  {"abbreviated", m_first.substr(0, 12), malformed},
                  {"39 digits", m_first.substr(0, 39), malformed},
                  {"41 digits", m_first + "a", malformed},
                  {"not hexadecimal", std::string(39, 'a') + "g", malformed},
                  {"64 upper-case digits is well formed", std::string(64, 'A'), missing},
                  {"unknown commit", std::string(40, 'd'), missing},
                  {"blob", m_blob, missing},
              });
}

// m_second stays alive while a branch or reflog entry reaches it, so feature is deleted, the
// current branch is moved back and the reflogs are expired before gc runs. The session was opened
// while the commit existed, so the check must look at the present state.
TEST_F(ArgumentValidation, CollectedCommitNoLongerExists) {
    m_repo.git({"branch", "-D", "feature"});
    m_repo.git({"reset", "--hard", "HEAD~1"});
    m_repo.git({"reflog", "expire", "--expire=now", "--all"});
    // Without --prune=now, gc would keep unreachable objects this recent.
    m_repo.git({"gc", "--prune=now", "--quiet"});
    const Result<void> result = m_session->check_commit_id(m_second);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), GitCoreError::InvalidHistory{"commit no longer exists"});
}

TEST_F(ArgumentValidation, BranchNames) {
    const GitCoreError textual =
        GitCoreError::InvalidRefs{"branch name cannot be empty or contain surrounding whitespace"};
    // Unlike revisions and remote names, a leading dash passes the textual rule here and is
    // refused by git itself. The "@{" rows expect a fixed message instead of a command failure.
    run_table(*m_session, &Repository::check_branch_name,
              {
                  {"plain", "topic", std::nullopt},
                  {"nested", "user/topic", std::nullopt},
                  {"empty", "", textual},
                  {"leading space", " topic", textual},
                  {"trailing space", "topic ", textual},
                  {"leading dash reaches git", "-x", git_refusal},
                  {"double dot", "a..b", git_refusal},
                  {"lock suffix", "topic.lock", git_refusal},
                  {"previous branch", "@{-1}", reflog_syntax},
                  {"upstream", "topic@{u}", reflog_syntax},
              });
}

// Git expands "@{-1}" to the branch checked out before: the guard and the deletion would act
// on different branches.
TEST_F(ArgumentValidation, PreviousBranchSyntaxDeletesNothing) {
    // Ends on feature with main checked out just before it, so "@{-1}" stands for main.
    m_repo.checkout("feature");
    m_repo.checkout("main");
    m_repo.checkout("feature");
    auto deleted = m_session->delete_branch("@{-1}", true);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error(), reflog_syntax);
    // Had the name been expanded, main would be gone and this lookup could not return its commit.
    EXPECT_EQ(m_repo.rev_parse("refs/heads/main"), m_second);
}

TEST_F(ArgumentValidation, RemoteNames) {
    const GitCoreError textual = GitCoreError::InvalidSync{
        "remote name cannot be empty, start with a dash, or contain surrounding whitespace"};
    // The check covers form, not existence: origin is the one remote configured, yet "origin/x"
    // passes.
    run_table(*m_session, &Repository::check_remote_name,
              {
                  {"existing", "origin", std::nullopt},
                  {"slash judged by git", "origin/x", std::nullopt},
                  {"empty", "", textual},
                  {"leading dash", "-x", textual},
                  {"surrounding space", " origin", textual},
                  {"double dot", "a..b", GitCoreError::InvalidSync{"invalid remote name a..b"}},
                  {"colon", "a:b", GitCoreError::InvalidSync{"invalid remote name a:b"}},
              });
}

TEST_F(ArgumentValidation, NameResolution) {
    struct Resolution {
        const char* name;
        std::string argument;
        // Absent means the lookup succeeded and found nothing. For "nope", check_revision reports
        // an error where resolve_name returns an empty optional.
        std::optional<std::string> resolved;
    };
    const std::vector<Resolution> rows = {
        {"head", "HEAD", m_second},
        {"branch", "feature", m_second},
        {"parent", "HEAD~1", m_first},
        {"missing branch", "nope", std::nullopt},
        {"option-like name", "--all", std::nullopt},
    };
    for (const Resolution& row : rows) {
        SCOPED_TRACE(row.name);
        const auto resolved = m_session->resolve_name(row.argument);
        ASSERT_TRUE(resolved) << resolved.error();
        EXPECT_EQ(*resolved, row.resolved);
    }
}

// Uses its own repository because the fixture's already has commits. In a new repository HEAD
// names a branch that has no commit yet, which must read as absent, not as a failure.
TEST(NameResolution, HeadWithoutCommitsIsAbsent) {
    test::TempRepo empty;
    auto opened =
        Repository::open_with_runner(empty.path(), command::GitCommandRunner::default_runner());
    ASSERT_TRUE(opened) << opened.error();
    const auto resolved = (*opened)->resolve_name("HEAD");
    ASSERT_TRUE(resolved) << resolved.error();
    EXPECT_EQ(*resolved, std::nullopt);
}

}  // namespace
}  // namespace corvane::core
