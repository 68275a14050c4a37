#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "changes/status_index.h"
#include "core/session_support.h"
#include "repository/repository.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

namespace fs = std::filesystem;
using corvane::test::TempRepo;
using test::open_session;

// Every file of the working tree with its bytes, outside the git directory.
std::map<std::string, std::string> working_tree(const TempRepo& repo) {
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(repo.path())) {
        const fs::path relative = fs::relative(item.path(), repo.path());
        if (*relative.begin() == ".git" || !item.is_regular_file()) {
            continue;
        }
        files[relative.string()] = test::read_file(item.path());
    }
    return files;
}

std::vector<fs::path> git_dir_entries(const TempRepo& repo, std::string_view prefix) {
    std::vector<fs::path> found;
    for (const auto& item : fs::directory_iterator(repo.path() / ".git")) {
        if (item.path().filename().string().starts_with(prefix)) {
            found.push_back(item.path());
        }
    }
    return found;
}

// "mode oid path" of every entry, from the index and from HEAD's tree.
std::string index_listing(const TempRepo& repo) {
    return repo.git({"ls-files", "--format=%(objectmode) %(objectname) %(path)"});
}

std::string head_listing(const TempRepo& repo) {
    return repo.git({"ls-tree", "-r", "--format=%(objectmode) %(objectname) %(path)", "HEAD"});
}

// The index with a bad signature, which git reports as corrupt; returns the corrupt bytes.
std::string corrupt_index(const TempRepo& repo, const fs::path& name = "index") {
    std::string bytes = test::read_file(repo.path() / ".git" / "index");
    bytes[0] = 'X';
    test::write_file(repo.path() / ".git" / name, bytes);
    return bytes;
}

// A repair by a new session of the repository.
Result<IndexRepairReport> repair(const TempRepo& repo) {
    const auto session = open_session(repo.path());
    if (!session) {
        return std::unexpected(GitCoreError::io("The session did not open."));
    }
    return session->repair_index();
}

TempRepo repository_with_work() {
    TempRepo repo;
    repo.write("a.txt", "a\n");
    repo.write("dir/b.txt", "b\n");
    repo.commit_all("base");
    repo.write("a.txt", "edited\n");
    repo.write("staged.txt", "staged\n");
    repo.git({"add", "staged.txt"});
    repo.write("untracked.txt", "u\n");
    return repo;
}

TEST(RepairIndex, CorruptIndexIsRebuiltFromHeadAndKeptAsBackup) {
    TempRepo repo = repository_with_work();
    ::chmod((repo.path() / ".git" / "index").c_str(), 0640);
    const std::string corrupt = corrupt_index(repo);
    const auto files = working_tree(repo);
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const auto report = session->repair_index();
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(*report, (IndexRepairReport{false, true}));
    EXPECT_EQ(index_listing(repo), head_listing(repo));
    EXPECT_EQ(working_tree(repo), files);
    const auto backups = git_dir_entries(repo, "index.corrupt.");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(test::read_file(backups[0]), corrupt);
    EXPECT_TRUE(git_dir_entries(repo, ".corvane-index-repair-").empty());
    EXPECT_FALSE(fs::exists(repo.path() / ".git" / "index.lock"));
    struct stat status {};
    ASSERT_EQ(::stat((repo.path() / ".git" / "index").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_TRUE(session->status());
}

TEST(RepairIndex, HealthyIndexIsLeftAlone) {
    TempRepo repo = repository_with_work();
    const std::string before = test::read_file(repo.path() / ".git" / "index");
    const auto report = repair(repo);
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(*report, (IndexRepairReport{false, false}));
    EXPECT_EQ(test::read_file(repo.path() / ".git" / "index"), before);
    EXPECT_FALSE(fs::exists(repo.path() / ".git" / "index.lock"));
    EXPECT_TRUE(git_dir_entries(repo, "index.corrupt.").empty());
}

TEST(RepairIndex, ExistingLockIsLeftAloneAndReported) {
    TempRepo repo = repository_with_work();
    const std::string corrupt = corrupt_index(repo);
    test::write_file(repo.path() / ".git" / "index.lock", "held by another git");
    const auto report = repair(repo);
    ASSERT_FALSE(report);
    EXPECT_TRUE(report.error().is<GitCoreError::IndexLocked>());
    EXPECT_EQ(test::read_file(repo.path() / ".git" / "index.lock"), "held by another git");
    EXPECT_EQ(test::read_file(repo.path() / ".git" / "index"), corrupt);
}

TEST(RepairIndex, UnbornBranchGetsAnEmptyIndex) {
    TempRepo repo;
    repo.write("a.txt", "a\n");
    repo.git({"add", "a.txt"});
    corrupt_index(repo);
    const auto report = repair(repo);
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(*report, (IndexRepairReport{false, true}));
    EXPECT_EQ(index_listing(repo), "");
    EXPECT_EQ(repo.read("a.txt"), "a\n");
}

TEST(RepairIndex, SymlinkedIndexIsRefused) {
    TempRepo repo = repository_with_work();
    const fs::path index = repo.path() / ".git" / "index";
    const std::string corrupt = corrupt_index(repo, "elsewhere");
    fs::remove(index);
    fs::create_symlink("elsewhere", index);
    const auto report = repair(repo);
    ASSERT_FALSE(report);
    EXPECT_TRUE(report.error().is<GitCoreError::Io>()) << report.error().message();
    EXPECT_TRUE(fs::is_symlink(index));
    EXPECT_EQ(test::read_file(repo.path() / ".git" / "elsewhere"), corrupt);
    EXPECT_FALSE(fs::exists(repo.path() / ".git" / "index.lock"));
}

TEST(RepairIndex, CorruptSplitIndexIsRebuiltWhole) {
    TempRepo repo = repository_with_work();
    repo.git({"update-index", "--split-index"});
    repo.write("more.txt", "more\n");
    repo.git({"add", "more.txt"});
    corrupt_index(repo);
    const auto report = repair(repo);
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(*report, (IndexRepairReport{false, true}));
    EXPECT_EQ(index_listing(repo), head_listing(repo));
    const auto read = status_index::read_index(repo.path() / ".git" / "index");
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_FALSE(read->shared_index);
}

TEST(RepairIndex, BackupsOfRepeatedRepairsAreBounded) {
    TempRepo repo = repository_with_work();
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    for (int round = 0; round < 5; ++round) {
        corrupt_index(repo);
        const auto report = session->repair_index();
        ASSERT_TRUE(report) << report.error().message();
    }
    EXPECT_EQ(git_dir_entries(repo, "index.corrupt.").size(), 3u);
}

TEST(RestartFsmonitor, NotAvailableOnThisPlatformWhateverTheSetting) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    for (const char* value : {"", "true", "false", "/usr/bin/true"}) {
        SCOPED_TRACE(value);
        if (*value != '\0') {
            repo.git({"config", "core.fsmonitor", value});
        }
        const auto report = session->restart_fsmonitor();
        ASSERT_FALSE(report);
        const auto* invalid = report.error().get_if<GitCoreError::InvalidOperation>();
        ASSERT_NE(invalid, nullptr);
        EXPECT_NE(invalid->detail.find("not available on this platform"), std::string::npos);
    }
}

}  // namespace
}  // namespace corvane::core::repository
