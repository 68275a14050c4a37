#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "core/session_support.h"
#include "git/command.h"
#include "repository/repository.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

using test::open_session;
using test::TempRepo;

std::string config(const TempRepo& repo, const std::string& key) {
    const auto result = repo.git_result({"config", "--get", key});
    return result.exit_code == 0 ? result.out.substr(0, result.out.size() - 1) : "<unset>";
}

// A remote as the list gives it: git's bytes and the text they are shown by.
refs::RemoteInfo remote(std::string name, std::string fetch_url, std::string push_url) {
    return {name, text::ShownName(name), std::move(fetch_url), std::move(push_url)};
}

// Listed as configured: an edit writes what it was given back to git, so a masked URL would
// replace the user's password with "***". Masking is the display's work.
TEST(Remotes, ListedSortedWithTheirConfiguredUrls) {
    TempRepo repo;
    auto session = open_session(repo.path());
    auto none = session->remotes();
    ASSERT_TRUE(none.has_value()) << none.error();
    EXPECT_TRUE(none->empty());

    repo.git({"remote", "add", "Gamma", "https://example.invalid/g.git"});
    repo.git({"remote", "add", "alpha", "https://user:secret@example.invalid/a.git"});
    repo.git({"remote", "add", "Beta", "https://example.invalid/b.git"});
    repo.git({"remote", "set-url", "--push", "Beta", "ssh://example.invalid/b.git"});

    auto listed = session->remotes();
    ASSERT_TRUE(listed.has_value()) << listed.error();
    EXPECT_EQ(*listed,
              (std::vector<refs::RemoteInfo>{
                  remote("alpha", "https://user:secret@example.invalid/a.git",
                         "https://user:secret@example.invalid/a.git"),
                  remote("Beta", "https://example.invalid/b.git", "ssh://example.invalid/b.git"),
                  remote("Gamma", "https://example.invalid/g.git", "https://example.invalid/g.git"),
              }));
}

// A remote whose name is not UTF-8 is listed beside the others, with the URLs git reads for its
// own bytes, under the name's visible text.
TEST(Remotes, ANameThatIsNotUtf8IsListedBesideTheOthers) {
    TempRepo repo;
    repo.git({"remote", "add", "origin", "https://example.invalid/o.git"});
    repo.git({"remote", "add", "rem\xFFote", "https://example.invalid/r.git"});
    repo.git({"remote", "set-url", "--push", "rem\xFFote", "ssh://example.invalid/r.git"});
    auto session = open_session(repo.path());
    auto listed = session->remotes();
    ASSERT_TRUE(listed.has_value()) << listed.error();
    const auto url = [&](const std::vector<std::string>& args) {
        std::string out = repo.git(args);
        out.pop_back();
        return out;
    };
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ(listed->front(), remote("origin", "https://example.invalid/o.git",
                                      url({"remote", "get-url", "--push", "origin"})));
    EXPECT_EQ(listed->back().name, "rem\xFFote");
    EXPECT_EQ(listed->back().display_name.text(), "rem\\xFFote");
    EXPECT_EQ(listed->back().fetch_url, url({"remote", "get-url", "rem\xFFote"}));
    EXPECT_EQ(listed->back().push_url, url({"remote", "get-url", "--push", "rem\xFFote"}));
}

TEST(Remotes, StaleEditsAreRefused) {
    TempRepo repo;
    repo.git({"remote", "add", "origin", "https://user:secret@example.invalid/a.git"});
    auto session = open_session(repo.path());
    const std::string real = "https://user:secret@example.invalid/a.git";
    const std::string masked = "https://***@example.invalid/a.git";
    const GitCoreError changed =
        GitCoreError::InvalidSync{"remote origin changed; refresh the remote list and try again"};

    // A masked copy is not what the remote has: nothing is written from it.
    auto from_masked =
        session->set_remote_fetch_url("origin", masked, masked, "https://example.invalid/x.git");
    ASSERT_FALSE(from_masked.has_value());
    EXPECT_EQ(from_masked.error(), changed);
    EXPECT_EQ(config(repo, "remote.origin.url"), real);

    auto updated = session->set_remote_push_url(
        "origin", real, real, std::string("https://user:secret@example.net/a.git"));
    ASSERT_TRUE(updated.has_value()) << updated.error();
    EXPECT_EQ(updated->push_url, "https://user:secret@example.net/a.git");
    EXPECT_EQ(config(repo, "remote.origin.url"), real);

    // The user still looks at the old URLs.
    auto stale = session->delete_remote("origin", real, real);
    ASSERT_FALSE(stale.has_value());
    EXPECT_EQ(stale.error(), changed);

    repo.git({"remote", "remove", "origin"});
    auto gone = session->delete_remote("origin", updated->fetch_url, updated->push_url);
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error(), changed);
}

TEST(Remotes, CreateRenameRemove) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    auto session = open_session(repo.path());

    auto same = session->create_remote({"origin", "/srv/a.git", "/srv/a.git"});
    ASSERT_TRUE(same.has_value()) << same.error();
    EXPECT_EQ(*same, remote("origin", "/srv/a.git", "/srv/a.git"));
    EXPECT_EQ(config(repo, "remote.origin.pushurl"), "<unset>");

    auto separate = session->create_remote({"up", "/srv/u.git", "/srv/push.git"});
    ASSERT_TRUE(separate.has_value()) << separate.error();
    EXPECT_EQ(separate->push_url, "/srv/push.git");

    auto taken = session->create_remote({"up", "/srv/x.git", std::nullopt});
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(taken.error(), GitCoreError::InvalidSync{"remote up is already configured"});

    auto renamed = session->rename_remote("up", "/srv/u.git", "/srv/push.git", "upstream");
    ASSERT_TRUE(renamed.has_value()) << renamed.error();
    EXPECT_EQ(*renamed, remote("upstream", "/srv/u.git", "/srv/push.git"));

    auto onto_other = session->rename_remote("upstream", "/srv/u.git", "/srv/push.git", "origin");
    ASSERT_FALSE(onto_other.has_value());
    EXPECT_EQ(onto_other.error(), GitCoreError::InvalidSync{"remote origin is already configured"});

    session->clear_command_log();
    auto unchanged = session->rename_remote("upstream", "/srv/u.git", "/srv/push.git", "upstream");
    ASSERT_TRUE(unchanged.has_value()) << unchanged.error();
    EXPECT_EQ(*unchanged, *renamed);
    for (const auto& entry : session->command_log()) {
        EXPECT_EQ(entry.display_command.find("rename"), std::string::npos) << entry.display_command;
    }

    auto cleared = session->set_remote_push_url("origin", "/srv/a.git", "/srv/a.git", std::nullopt);
    ASSERT_TRUE(cleared.has_value()) << cleared.error();
    auto pushed =
        session->set_remote_push_url("upstream", "/srv/u.git", "/srv/push.git", std::nullopt);
    ASSERT_TRUE(pushed.has_value()) << pushed.error();
    EXPECT_EQ(pushed->push_url, "/srv/u.git");

    ASSERT_TRUE(session->delete_remote("upstream", "/srv/u.git", "/srv/u.git"));
    EXPECT_EQ(repo.git({"remote"}), "origin\n");
}

// Git refuses the separate push URL: the new remote must not stay behind without it.
TEST(Remotes, CreateRollsBackWhenThePushUrlIsRefused) {
    TempRepo repo;
    test::TempDir bin("corvane-git-stand-in");
    const std::string real_git = test::run_process({"sh", "-c", "command -v git"}).out;
    test::write_file(bin / "git",
                     "#!/bin/sh\n"
                     "for argument in \"$@\"; do\n"
                     "  [ \"$argument\" = set-url ] && { echo 'error: refused' >&2; exit 3; }\n"
                     "done\n"
                     "exec " +
                         real_git.substr(0, real_git.find('\n')) + " \"$@\"\n");
    std::filesystem::permissions(bin / "git", std::filesystem::perms::owner_all);
    auto runner = command::GitCommandRunner::with_executable(bin / "git");
    ASSERT_TRUE(runner.has_value()) << runner.error();
    auto session = Repository::open_with_runner(repo.path(), std::move(*runner));
    ASSERT_TRUE(session.has_value()) << session.error();

    auto created = (*session)->create_remote({"origin", "/srv/a.git", "/srv/push.git"});
    ASSERT_FALSE(created.has_value());
    const auto* failed = created.error().get_if<GitCoreError::CommandFailed>();
    ASSERT_NE(failed, nullptr) << created.error();
    EXPECT_EQ(failed->exit_code, 3);
    EXPECT_EQ(repo.git({"remote"}), "");
}

TEST(Remotes, UrlAndNameRules) {
    TempRepo repo;
    auto session = open_session(repo.path());
    struct Row {
        refs::RemoteCreateOptions options;
        GitCoreError error;
    };
    const std::vector<Row> rows = {
        {{"a", "", std::nullopt},
         GitCoreError::InvalidSync{
             "remote fetch URL cannot be empty or contain surrounding whitespace"}},
        {{"a", " /srv/a.git", std::nullopt},
         GitCoreError::InvalidSync{
             "remote fetch URL cannot be empty or contain surrounding whitespace"}},
        {{"a", "/srv/a.git", "/srv/p.git\n"},
         GitCoreError::InvalidSync{
             "remote push URL cannot be empty or contain surrounding whitespace"}},
        {{"-a", "/srv/a.git", std::nullopt},
         GitCoreError::InvalidSync{
             "remote name cannot be empty, start with a dash, or contain surrounding whitespace"}},
        {{"a..b", "/srv/a.git", std::nullopt},
         GitCoreError::InvalidSync{"invalid remote name a..b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options.name + " " + row.options.fetch_url);
        auto created = session->create_remote(row.options);
        ASSERT_FALSE(created.has_value());
        EXPECT_EQ(created.error(), row.error);
    }
    EXPECT_EQ(repo.git({"remote"}), "");
}

// A URL that looks like an option is stored as the URL, never handed to git as an option.
TEST(Remotes, OptionLikeUrlStaysAUrl) {
    TempRepo repo;
    auto session = open_session(repo.path());
    auto created = session->create_remote({"origin", "--mirror=fetch", "-p"});
    ASSERT_TRUE(created.has_value()) << created.error();
    EXPECT_EQ(config(repo, "remote.origin.url"), "--mirror=fetch");
    EXPECT_EQ(config(repo, "remote.origin.pushurl"), "-p");
    EXPECT_EQ(config(repo, "remote.origin.mirror"), "<unset>");
}

TEST(Remotes, RemoteBranchesOfTheSession) {
    TempRepo origin(TempRepo::Options{.bare = true});
    TempRepo work;
    const std::string oid = work.commit_file("a.txt", "a\n", "base");
    work.git({"push", "--quiet", origin.path().string(), "HEAD:refs/heads/main"});
    work.git({"remote", "add", "origin", origin.path().string()});
    work.git({"fetch", "--quiet", "origin"});
    auto session = open_session(work.path());
    auto branches = session->remote_branches();
    ASSERT_TRUE(branches.has_value()) << branches.error();
    EXPECT_EQ(
        *branches,
        (std::vector<refs::RemoteBranchInfo>{{"refs/remotes/origin/main", "origin", "main", oid}}));

    TempRepo empty;
    auto without = open_session(empty.path())->remote_branches();
    ASSERT_TRUE(without.has_value()) << without.error();
    EXPECT_TRUE(without->empty());
}

// Git only warns when "origin" and "origin/b" both fetch into refs/remotes/origin/b/*.
TEST(Remotes, OverlappingRemoteNamesLeaveOnlyTheSharedReferencesOut) {
    TempRepo first({.bare = true});
    TempRepo second({.bare = true});
    TempRepo unrelated({.bare = true});
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    repo.git({"push", "-q", first.path().string(), "HEAD:refs/heads/main", "HEAD:refs/heads/b/x"});
    repo.git({"push", "-q", second.path().string(), "HEAD:refs/heads/x"});
    repo.git({"push", "-q", unrelated.path().string(), "HEAD:refs/heads/main"});
    repo.git({"remote", "add", "origin", first.path().string()});
    repo.git({"remote", "add", "origin/b", second.path().string()});
    repo.git({"remote", "add", "unrelated", unrelated.path().string()});
    repo.git({"fetch", "-q", "--all"});
    auto session = open_session(repo.path());

    auto branches = session->remote_branches();
    ASSERT_TRUE(branches.has_value()) << branches.error();
    std::vector<std::string> names;
    for (const refs::RemoteBranchInfo& branch : *branches) {
        names.push_back(branch.remote + " " + branch.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"origin main", "unrelated main"}));

    ASSERT_TRUE(session->create_branch_with_tracking("local", "unrelated/main", false, true));
    EXPECT_EQ(config(repo, "branch.local.remote"), "unrelated");
}

TEST(PullRebase, ValuesAsGitReadsThem) {
    for (const char* value : {"true", "TRUE", "merges", "Merges", "m", "interactive", "i"}) {
        EXPECT_TRUE(pull_rebase_enabled(value)) << value;
    }
    for (const char* value : {"false", "preserve", "", "p", "x"}) {
        EXPECT_FALSE(pull_rebase_enabled(value)) << value;
    }
}

TEST(SyncConfiguration, DefaultPullStrategy) {
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> settings;
        // Appended to the repository's configuration file as written.
        std::string raw;
        sync::PullStrategy strategy;
    };
    using sync::PullStrategy;
    const std::vector<Row> rows = {
        {"nothing", {}, "", PullStrategy::merge},
        {"ff only wins",
         {{"pull.ff", "only"}, {"pull.rebase", "true"}},
         "",
         PullStrategy::fast_forward_only},
        {"ff Only is not only",
         {{"pull.ff", "Only"}, {"pull.rebase", "true"}},
         "",
         PullStrategy::rebase},
        {"branch false wins",
         {{"branch.main.rebase", "false"}, {"pull.rebase", "true"}},
         "",
         PullStrategy::merge},
        {"interactive", {{"pull.rebase", "Interactive"}}, "", PullStrategy::rebase},
        {"preserve", {{"pull.rebase", "preserve"}}, "", PullStrategy::merge},
        {"yes", {{"pull.rebase", "yes"}}, "", PullStrategy::rebase},
        {"abbreviated merges", {{"pull.rebase", "m"}}, "", PullStrategy::rebase},
        {"key without value", {}, "[pull]\n\trebase\n", PullStrategy::rebase},
        {"empty branch value is false",
         {{"pull.rebase", "true"}},
         "[branch \"main\"]\n\trebase =\n",
         PullStrategy::merge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempRepo repo;
        repo.commit_file("a.txt", "a\n", "base");
        for (const auto& [key, value] : row.settings) {
            repo.git({"config", key, value});
        }
        if (!row.raw.empty()) {
            std::string contents = test::read_file(repo.path() / ".git" / "config");
            test::write_file(repo.path() / ".git" / "config", contents + row.raw);
        }
        auto configuration = open_session(repo.path())->sync_configuration();
        ASSERT_TRUE(configuration.has_value()) << configuration.error();
        EXPECT_EQ(configuration->default_pull_strategy, row.strategy);
    }
}

TEST(SyncConfiguration, UpstreamAndRemotes) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    repo.git({"remote", "add", "origin", "/srv/a.git"});
    repo.git({"config", "branch.main.remote", "origin"});
    repo.git({"config", "branch.main.merge", "refs/heads/trunk"});
    auto session = open_session(repo.path());
    auto configuration = session->sync_configuration();
    ASSERT_TRUE(configuration.has_value()) << configuration.error();
    EXPECT_EQ(*configuration,
              (sync::SyncConfiguration{{remote("origin", "/srv/a.git", "/srv/a.git")},
                                       "main",
                                       "origin",
                                       "trunk",
                                       sync::PullStrategy::merge}));

    repo.git({"config", "branch.main.merge", "trunk2"});
    repo.git({"config", "branch.main.remote", ""});
    configuration = session->sync_configuration();
    ASSERT_TRUE(configuration.has_value()) << configuration.error();
    EXPECT_EQ(configuration->upstream_branch, "trunk2");
    EXPECT_EQ(configuration->upstream_remote, std::nullopt);

    repo.git({"switch", "--quiet", "--detach"});
    repo.git({"config", "branch.HEAD.merge", "refs/heads/detached"});
    configuration = session->sync_configuration();
    ASSERT_TRUE(configuration.has_value()) << configuration.error();
    EXPECT_EQ(configuration->current_branch, "HEAD");
    EXPECT_EQ(configuration->upstream_branch, "detached");
}

}  // namespace
}  // namespace corvane::core::repository
