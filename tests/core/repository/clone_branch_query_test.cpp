/*
 * Checks how the branches of a clone source are listed, first through real git processes and then
 * through the parser alone on fixed text. A source string goes to prepare_clone_branches, which
 * either refuses it or hands out a query; load() on that query then returns sorted branch names or
 * a typed error. Failures of git itself therefore show up at load, not at preparation. The tests
 * share one bootstrapper, the GIT_CONFIG_GLOBAL variable and the count of active git processes,
 * all process-wide, so each test has to finish its loads and drop its configuration before the
 * next one starts.
 */
#include "repository/clone_branch_query.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "repository/bootstrap.h"
#include "support/eventually.h"
#include "support/http_git_server.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::bootstrap {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempRepo;

// Built on first use and kept for the whole process. The command log checked below belongs to this
// one instance, so a test that made it log a command would break that check.
RepositoryBootstrapper& clone_bootstrapper() {
    static RepositoryBootstrapper instance(command::GitCommandRunner::default_runner());
    return instance;
}

// A refused source is recorded as a test failure and gives null, so this suits only sources that
// must be accepted. Tests of refusal call the bootstrapper directly.
std::shared_ptr<CloneBranchQuery> prepare(const std::string& url) {
    auto query = clone_bootstrapper().prepare_clone_branches(url);
    EXPECT_TRUE(query) << query.error();
    return query ? *query : nullptr;
}

// The branch names plain git lists for the remote.
std::vector<std::string> git_branches(const std::string& url) {
    std::istringstream lines(test::git(fs::temp_directory_path(), {"ls-remote", "--symref", url}));
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        // With --symref a line such as "ref: refs/heads/main<TAB>HEAD" comes before the plain
        // "<id><TAB><ref>" lines. The text after the tab is the ref name, and HEAD and tags fail
        // the prefix test below.
        const std::string reference = line.substr(tab + 1);
        if (!line.starts_with("ref:") && reference.starts_with("refs/heads/")) {
            // "refs/heads/" is 11 characters long, so "refs/heads/feature/a" becomes "feature/a"
            // and keeps its inner slash.
            names.push_back(reference.substr(11));
        }
    }
    std::ranges::sort(names);
    return names;
}

TEST(CloneBranchQuery, ListsWhatGitListsForTheRemote) {
    TempRepo origin;
    origin.commit_file("a.txt", "a\n", "first");
    origin.create_branch("feature/a");
    origin.create_branch("zeta");
    origin.git({"tag", "v1"});
    const std::string url = origin.path().string();

    auto query = prepare(url);
    auto names = query->load();
    ASSERT_TRUE(names) << names.error();
    // The comparison with git catches a difference from the real listing; the literal list after
    // it catches a mistake that both sides might share, such as letting the tag v1 through.
    EXPECT_EQ(*names, git_branches(url));
    EXPECT_EQ(*names, (std::vector<std::string>{"feature/a", "main", "zeta"}));
    // A query may load again while it is usable, and its runs stay out of the bootstrapper's log.
    EXPECT_EQ(query->load(), names);
    EXPECT_TRUE(clone_bootstrapper().command_log().empty());
}

// A global configuration of the user's own in place of the tests' one for as long as it lives.
class UserGitConfig {
  public:
    explicit UserGitConfig(const std::string& text) {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the variable points git at it.
        std::ofstream(m_dir.path() / "gitconfig") << text;
        ::setenv("GIT_CONFIG_GLOBAL", (m_dir.path() / "gitconfig").c_str(), 1);
    }
    // The variable is removed, not set back to an earlier value. Two of these objects must not
    // overlap, or the end of one takes the configuration away from the other. The body runs before
    // m_dir is destroyed.
    ~UserGitConfig() { ::unsetenv("GIT_CONFIG_GLOBAL"); }
    UserGitConfig(const UserGitConfig&) = delete;
    UserGitConfig& operator=(const UserGitConfig&) = delete;

  private:
    test::TempDir m_dir{"corvane-user-gitconfig"};
};

// A folder on this machine lists under git's own rule for local clones, which allows them
// unless the user says otherwise; a scheme that only looks like "file" is a remote helper, and
// no helper runs unasked.
TEST(CloneBranchQuery, ListsALocalFolderAsTheUsersRuleForLocalClonesAllows) {
    TempRepo origin;
    origin.commit_file("a.txt", "a\n", "first");
    origin.create_branch("side");
    const std::string path = origin.path().string();
    {
        // The enclosing block ends this configuration before the refusing one is set up.
        const UserGitConfig defaults("");
        for (const std::string& source : {path, "file://" + path}) {
            SCOPED_TRACE(source);
            auto names = prepare(source)->load();
            ASSERT_TRUE(names) << names.error();
            EXPECT_EQ(*names, (std::vector<std::string>{"main", "side"}));
        }
        auto helper = prepare("FILE://" + path)->load();
        ASSERT_FALSE(helper.has_value());
        EXPECT_TRUE(helper.error().is<GitCoreError::CommandFailed>()) << helper.error();
    }
    const UserGitConfig refusing("[protocol \"file\"]\n\tallow = never\n");
    for (const std::string& source : {path, "file://" + path}) {
        SCOPED_TRACE(source);
        auto names = prepare(source)->load();
        ASSERT_FALSE(names.has_value());
        EXPECT_TRUE(names.error().is<GitCoreError::CommandFailed>()) << names.error();
    }
}

TEST(CloneBranchQuery, RefusesSourcesBeforeAnyRun) {
    // The explicit length 3 keeps the embedded NUL; without it the string would end at "a" and the
    // case would be lost.
    for (const std::string& source :
         std::vector<std::string>{"", "   ", std::string("a\0b", 3), "a\nb", "a\rb"}) {
        EXPECT_EQ(clone_bootstrapper().prepare_clone_branches(source).error(),
                  GitCoreError::InvalidSync{"invalid clone source"});
    }
    // A blank at either end is the user's business and reaches git unchanged.
    EXPECT_TRUE(clone_bootstrapper().prepare_clone_branches(" /nowhere"));
}

// A remote that wants a password fails at once: nothing can be asked.
TEST(CloneBranchQuery, NeverPromptsForCredentials) {
    test::TempDir root("corvane-http-root");
    test::git(root.path(), {"init", "--quiet", "--bare", "repo.git"});
    test::HttpGitServer server(root.path(), "alice", "s3cret");
    auto query = prepare(server.url() + "/repo.git");
    // Loading on another thread lets the test notice a git that hangs at a prompt. The future from
    // std::async waits for its thread when destroyed, and it is declared after the query and the
    // server, so both outlive the load.
    auto loading = std::async(std::launch::async, [&] { return query->load(); });
    ASSERT_EQ(loading.wait_for(60s), std::future_status::ready);
    auto names = loading.get();
    ASSERT_FALSE(names.has_value());
    EXPECT_TRUE(names.error().is<GitCoreError::CommandFailed>()) << names.error();
}

TEST(CloneBranchQuery, NeverRunsACommandFromTheUrl) {
    test::TempDir dir;
    const fs::path marker = dir / "ran";
    // Git's ext transport runs the rest of the URL as a command, and "% " stands for a literal
    // space inside one argument. If it were allowed, sh would receive "touch <marker>" as a single
    // script.
    auto query = prepare("ext::sh -c touch% " + marker.string());
    auto names = query->load();
    ASSERT_FALSE(names.has_value());
    EXPECT_TRUE(names.error().is<GitCoreError::CommandFailed>()) << names.error();
    // The error alone proves little, since touch speaks no git protocol and the listing would fail
    // even after running it. The absent marker shows that the command never ran.
    EXPECT_FALSE(fs::exists(marker));
}

// A loopback port that accepts connections and never answers.
class SilentServer {
  public:
    SilentServer() {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroing leaves the port at 0, which makes bind choose a free one; getsockname then reads
        // back the port that url() needs.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        EXPECT_EQ(::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length), 0);
        // Nothing ever calls accept. The kernel completes connections into the backlog by itself,
        // so git connects, sends its request and waits.
        EXPECT_EQ(::listen(m_socket, 8), 0);
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(m_socket); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string url() const { return "git://127.0.0.1:" + std::to_string(m_port) + "/repo.git"; }

  private:
    int m_socket = -1;
    int m_port = 0;
};

TEST(CloneBranchQuery, EndsAtItsDeadline) {
    SilentServer server;
    // Constructed directly to set a deadline of one second, which appears as 1000 milliseconds in
    // the error checked below. The deadline belongs to the query, not to each load.
    const CloneBranchQuery query(command::GitCommandRunner::default_runner().isolated(),
                                 server.url(), 1s);
    auto loading = std::async(std::launch::async, [&] { return query.load(); });
    ASSERT_EQ(loading.wait_for(60s), std::future_status::ready);
    auto names = loading.get();
    ASSERT_FALSE(names.has_value());
    EXPECT_TRUE(names.error().is<GitCoreError::CommandTimedOut>()) << names.error();
    // Once the deadline has passed, no git starts any more.
    EXPECT_EQ(query.load().error(), (GitCoreError::CommandTimedOut{"git ls-remote", 1000}));
    EXPECT_EQ(command::active_git_process_count(), 0u);
}

TEST(CloneBranchQuery, CancelStopsTheLoad) {
    SilentServer server;
    auto query = prepare(server.url());
    auto loading = std::async(std::launch::async, [&] { return query->load(); });
    // Cancelling before git has started would test a different path, so wait until a process is
    // running.
    EXPECT_TRUE(test::eventually([] { return command::active_git_process_count() > 0; }));
    EXPECT_TRUE(query->cancel());
    // Only the first cancel reports true. Cancellation is also final: the later load on the same
    // query fails with the same error.
    EXPECT_FALSE(query->cancel());
    ASSERT_EQ(loading.wait_for(60s), std::future_status::ready);
    auto names = loading.get();
    ASSERT_FALSE(names.has_value());
    EXPECT_TRUE(names.error().is<GitCoreError::CommandCancelled>()) << names.error();
    EXPECT_EQ(query->load().error(), GitCoreError::CommandCancelled{"git ls-remote"});
    EXPECT_EQ(command::active_git_process_count(), 0u);
}

struct ParseRow {
    // Also serves as the suffix of the generated test name, so it must be unique and made of
    // letters and digits.
    const char* name;
    std::string output;
    Result<std::vector<std::string>> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const ParseRow& row, std::ostream* stream) {
    *stream << row.name;
}

class RemoteBranchParse : public testing::TestWithParam<ParseRow> {};

TEST_P(RemoteBranchParse, ReadsTheListing) {
    EXPECT_EQ(parse_remote_branches(GetParam().output), GetParam().expected);
}

// Forty hex digits, the length of a SHA-1 object name. Every record can reuse it because only the
// ref names reach the result.
const std::string OID = "0123456789abcdef0123456789abcdef01234567";
using Names = std::vector<std::string>;

// The rows fix what is skipped and what spoils the whole listing. Tags and a bare "refs/heads/",
// which would give an empty name, are dropped, while a blank line between records or a name with
// the byte 0xff, which never occurs in UTF-8, discards even the good records. The last line may
// lack its line feed, as "x" does, and a carriage return before the line feed is not part of the
// name.
INSTANTIATE_TEST_SUITE_P(
    CloneBranchQuery, RemoteBranchParse,
    testing::Values(
        ParseRow{"Empty", "", Names{}},
        ParseRow{"SortedWithoutDuplicates",
                 OID + "\trefs/heads/main\n" + OID + "\trefs/heads/feature/a\n" + OID +
                     "\trefs/heads/main\n",
                 Names{"feature/a", "main"}},
        ParseRow{"TagsAndBarePrefixSkipped",
                 OID + "\trefs/tags/v1\n" + OID + "\trefs/heads/\n" + OID + "\trefs/heads/x",
                 Names{"x"}},
        ParseRow{"CarriageReturnBeforeLineFeed", OID + "\trefs/heads/main\r\n", Names{"main"}},
        ParseRow{"BlankLineInTheMiddle", OID + "\trefs/heads/a\n\n" + OID + "\trefs/heads/b\n",
                 std::unexpected(GitCoreError::InvalidRefs{"invalid remote branch record"})},
        ParseRow{
            "NotUtf8", OID + "\trefs/heads/\xff\n",
            std::unexpected(GitCoreError::InvalidRefs{"remote branches are not valid UTF-8"})}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace corvane::core::bootstrap
