#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "changes/status_index.h"
#include "core/scoped_variable.h"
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

TEST(RepairIndex, CorruptIndexIsRebuiltAndKeptAsBackup) {
    TempRepo repo = repository_with_work();
    ::chmod((repo.path() / ".git" / "index").c_str(), 0640);
    const std::string listed = index_listing(repo);
    const std::string corrupt = corrupt_index(repo);
    const auto files = working_tree(repo);
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const auto report = session->repair_index();
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(*report, (IndexRepairReport{false, true}));
    EXPECT_EQ(index_listing(repo), listed);
    EXPECT_EQ(working_tree(repo), files);
    const auto backups = git_dir_entries(repo, "index.corrupt.");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(test::read_file(backups[0]), corrupt);
    EXPECT_TRUE(git_dir_entries(repo, ".corvane-index-repair-").empty());
    EXPECT_FALSE(fs::exists(repo.path() / ".git" / "index.lock"));
    // A group-shared repository stays usable for its group, also through the backup.
    for (const fs::path& file : {repo.path() / ".git" / "index", backups[0]}) {
        struct stat status {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0640u) << file;
    }
    EXPECT_TRUE(session->status());
}

// A repair that was killed leaves its folder in the git directory; the next repair removes it,
// but not the folder of a repair that still runs (its lock is held).
TEST(RepairIndex, FoldersOfKilledRepairsAreRemoved) {
    TempRepo repo = repository_with_work();
    const fs::path dead = repo.path() / ".git" / ".corvane-index-repair-dead01";
    const fs::path running = repo.path() / ".git" / ".corvane-index-repair-live01";
    fs::create_directories(dead / "nested");
    test::write_file(dead / "index", "half written");
    fs::create_directory(running);
    const int held = ::open(running.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    corrupt_index(repo);
    const auto report = repair(repo);
    ::close(held);
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(git_dir_entries(repo, ".corvane-index-repair-"), std::vector<fs::path>{running});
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
    fs::remove(repo.path() / ".git" / "index.lock");
    const auto again = repair(repo);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(*again, (IndexRepairReport{false, true}));
}

// An entry whose object is gone cannot stay staged; on an unborn branch nothing is left.
TEST(RepairIndex, UnbornBranchWithoutObjectsGetsAnEmptyIndex) {
    TempRepo repo;
    repo.write("a.txt", "a\n");
    repo.git({"add", "a.txt"});
    const std::string blob = repo.git({"rev-parse", ":a.txt"}).substr(0, 40);
    fs::remove(repo.path() / ".git" / "objects" / blob.substr(0, 2) / blob.substr(2));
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
    // The shared index stays as it is, so that the new entry lies in the split index's own.
    repo.git({"config", "splitIndex.maxPercentChange", "100"});
    repo.git({"update-index", "--split-index"});
    repo.write("more.txt", "more\n");
    repo.git({"add", "more.txt"});
    const std::string more =
        repo.git({"ls-files", "--format=%(objectmode) %(objectname) %(path)", "--", "more.txt"});
    corrupt_index(repo);
    const auto report = repair(repo);
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(*report, (IndexRepairReport{false, true}));
    // The split index's own entries are readable; the rest comes from HEAD.
    EXPECT_EQ(index_listing(repo), head_listing(repo) + more);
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

// A repository with staged work of every kind: an added file, a modification, a deletion, a
// mode change and a path in a new folder.
TempRepo repository_with_staged_work() {
    TempRepo repo;
    repo.write("a.txt", "a\n");
    repo.write("dir/b.txt", "b\n");
    repo.write("gone.txt", "g\n");
    repo.write("tool.sh", "echo\n");
    repo.commit_all("base");
    repo.write("a.txt", "staged edit\n");
    repo.write("new/c.txt", "c\n");
    repo.git({"add", "a.txt", "new/c.txt"});
    repo.git({"rm", "-q", "--cached", "gone.txt"});
    repo.git({"update-index", "--chmod=+x", "tool.sh"});
    repo.write("a.txt", "unstaged edit\n");
    return repo;
}

std::string staged_diff(const TempRepo& repo) {
    return repo.git({"diff", "--cached", "--raw", "-z", "--no-renames"});
}

// The index's bytes changed in place; the checksum written anew when asked.
std::string damaged(std::string bytes, std::size_t offset, char value, bool valid_checksum) {
    bytes[offset] = value;
    if (valid_checksum) {
        status_index::rewrite_checksum(bytes);
    }
    return bytes;
}

// git's own probe passes several of these; the core's reader finds every one.
TEST(RepairIndex, DamagedIndexIsRepairedNeverReportedHealthy) {
    TempRepo repo = repository_with_staged_work();
    const fs::path index = repo.path() / ".git" / "index";
    const std::string good = test::read_file(index);
    const std::string staged = staged_diff(repo);
    const std::size_t path = 12 + 62;
    struct Row {
        const char* name;
        std::string bytes;
        // The staged changes survive whole, deletions too: the whole index could be read.
        bool staged_kept;
    };
    std::string count_up = good;
    count_up[11] = static_cast<char>(count_up[11] + 1);
    status_index::rewrite_checksum(count_up);
    std::string count_down = good;
    count_down[11] = static_cast<char>(count_down[11] - 1);
    status_index::rewrite_checksum(count_down);
    const Row rows[] = {
        {"bad signature", damaged(good, 0, 'X', false), true},
        {"flipped checksum", damaged(good, good.size() - 1, static_cast<char>(~good.back()), false),
         true},
        {"truncated", good.substr(0, good.size() - 30), false},
        {"cut inside the entries", good.substr(0, 200), false},
        {"flipped path byte", damaged(good, path, 'A', false), false},
        {"count one higher under a valid checksum", count_up, false},
        {"count one lower under a valid checksum", count_down, false},
        {"extended flag in a version 2 entry", damaged(good, 12 + 60, '\x40', true), false},
        {"padding that is not zero", damaged(good, path + 5 + 1, 'x', true), false},
    };
    // The first entry's path is "a.txt"; git takes its recorded length on trust.
    std::vector<Row> length_rows;
    for (const int change : {-3, -2, -1, 1, 2, 3}) {
        length_rows.push_back({"path length changed by a valid checksum",
                               damaged(good, 12 + 61, static_cast<char>(5 + change), true), false});
    }
    std::vector<Row> all_rows(std::begin(rows), std::end(rows));
    all_rows.insert(all_rows.end(), length_rows.begin(), length_rows.end());
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    for (const Row& row : all_rows) {
        SCOPED_TRACE(row.name);
        SCOPED_TRACE(static_cast<int>(row.bytes[12 + 61]));
        test::write_file(index, row.bytes);
        const auto report = session->repair_index();
        ASSERT_TRUE(report) << report.error().message();
        EXPECT_EQ(*report, (IndexRepairReport{false, true}));
        const auto read = status_index::read_index(index);
        EXPECT_TRUE(read) << read.error().message();
        EXPECT_TRUE(session->status());
        if (row.staged_kept) {
            EXPECT_EQ(staged_diff(repo), staged);
        }
        test::write_file(index, good);
    }
}

// Git reads an index whose entries are out of its order as if nothing were wrong and then shows
// changes that are not there; git fsck calls it corrupt. The status read says it is corrupt,
// which offers the repair, and the repair puts the entries in order again, staged work kept.
TEST(RepairIndex, EntriesOutOfOrderUnderAValidChecksumAreCorrupt) {
    const test::ScopedVariable no_system("GIT_CONFIG_NOSYSTEM", nullptr);
    TempRepo repo = repository_with_staged_work();
    const fs::path index = repo.path() / ".git" / "index";
    const std::string good = test::read_file(index);
    const std::string staged = staged_diff(repo);
    const auto entries = status_index::parse_index_file(good);
    ASSERT_TRUE(entries && entries->size() >= 2);
    const status_index::IndexEntry& first = (*entries)[0];
    const status_index::IndexEntry& second = (*entries)[1];
    const auto bytes_of = [&](const status_index::IndexEntry& entry) {
        return good.substr(entry.entry_start, entry.entry_end - entry.entry_start);
    };
    std::string swapped = good.substr(0, first.entry_start) + bytes_of(second) + bytes_of(first) +
                          good.substr(second.entry_end);
    status_index::rewrite_checksum(swapped);
    test::write_file(index, swapped);
    ASSERT_NE(repo.git_result({"fsck", "--no-dangling"}).exit_code, 0);

    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    for (int read = 0; read < 2; ++read) {
        SCOPED_TRACE(read);
        const auto status = session->status();
        ASSERT_FALSE(status);
        EXPECT_TRUE(status.error().is<GitCoreError::IndexCorrupt>()) << status.error().message();
    }
    const auto report = session->repair_index();
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(*report, (IndexRepairReport{false, true}));
    EXPECT_EQ(repo.git_result({"fsck", "--no-dangling"}).exit_code, 0);
    EXPECT_EQ(staged_diff(repo), staged);
    EXPECT_TRUE(session->status());
}

// A damaged byte in a path under a failed checksum must not be read as a path the user staged:
// "dir/c.txt" read as "Dir/c.txt" would become a staged rename, or an added file beside a
// staged deletion. What else was staged stays.
TEST(RepairIndex, PathOfADamagedEntryIsNotStagedUnlessItExists) {
    TempRepo repo;
    repo.write("a.txt", "a\n");
    repo.write("dir/c.txt", "c\n");
    repo.commit_all("base");
    repo.write("a.txt", "staged edit\n");
    repo.git({"add", "a.txt"});
    const fs::path index = repo.path() / ".git" / "index";
    const std::string good = test::read_file(index);
    const std::size_t path = good.find("dir/c.txt");
    ASSERT_NE(path, std::string::npos);
    for (const auto& [name, offset, value] :
         {std::tuple{"first letter", path, 'D'}, std::tuple{"a letter inside", path + 4, 'C'}}) {
        SCOPED_TRACE(name);
        test::write_file(index, damaged(good, offset, value, false));
        const auto report = repair(repo);
        ASSERT_TRUE(report) << report.error().message();
        EXPECT_EQ(*report, (IndexRepairReport{false, true}));
        EXPECT_EQ(repo.git({"diff", "--cached", "--name-status", "-M"}), "M\ta.txt\n");
        EXPECT_EQ(repo.git({"ls-files"}), "a.txt\ndir/c.txt\n");
        test::write_file(index, good);
    }
}

TEST(RepairIndex, MissingSharedIndexIsRepaired) {
    TempRepo repo = repository_with_staged_work();
    repo.git({"update-index", "--split-index"});
    for (const fs::path& shared : git_dir_entries(repo, "sharedindex.")) {
        fs::remove(shared);
    }
    const auto report = repair(repo);
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(*report, (IndexRepairReport{false, true}));
    EXPECT_EQ(index_listing(repo), head_listing(repo));
}

// An index of a newer git than this one is not damaged: it stays for that git.
TEST(RepairIndex, NewerIndexVersionIsLeftUnchanged) {
    TempRepo repo = repository_with_staged_work();
    const fs::path index = repo.path() / ".git" / "index";
    const std::string newer = damaged(test::read_file(index), 7, '\x05', true);
    test::write_file(index, newer);
    const auto report = repair(repo);
    ASSERT_FALSE(report);
    const auto* corrupt = report.error().get_if<GitCoreError::IndexCorrupt>();
    ASSERT_NE(corrupt, nullptr) << report.error().message();
    EXPECT_NE(corrupt->message.find("bad index version 5"), std::string::npos);
    EXPECT_EQ(test::read_file(index), newer);
    EXPECT_TRUE(git_dir_entries(repo, "index.corrupt.").empty());
    EXPECT_FALSE(fs::exists(repo.path() / ".git" / "index.lock"));
}

// Any one damaged byte anywhere in the index: the repair never calls it healthy, and what it
// writes is an index both git and the core read, with every staged entry from HEAD or from the
// damaged index and every entry of the damaged index that could be read whole kept.
TEST(RepairIndex, SeededOneByteDamageIsAlwaysRepaired) {
    TempRepo repo = repository_with_staged_work();
    const fs::path index = repo.path() / ".git" / "index";
    const std::string good = test::read_file(index);
    const auto good_entries = status_index::read_index(index);
    ASSERT_TRUE(good_entries);
    const std::string head = head_listing(repo);
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    std::mt19937 random(29);
    for (int trial = 0; trial < 24; ++trial) {
        // The version number is left out: a higher one is a newer git's index, tested apart.
        std::size_t offset = random() % (good.size() - 4);
        offset += offset >= 4 ? 4 : 0;
        const char value = static_cast<char>(good[offset] ^ (1 + random() % 255));
        SCOPED_TRACE("byte " + std::to_string(offset));
        const std::string bytes = damaged(good, offset, value, false);
        test::write_file(index, bytes);
        const auto report = session->repair_index();
        ASSERT_TRUE(report) << report.error().message();
        EXPECT_EQ(*report, (IndexRepairReport{false, true}));
        const auto repaired = status_index::read_index(index);
        ASSERT_TRUE(repaired) << repaired.error().message();
        const status_index::SalvagedIndex salvaged = status_index::salvage_index(bytes);
        for (const status_index::StagedEntry& entry : repaired->entries) {
            const bool from_damaged =
                std::ranges::find(salvaged.entries, entry) != salvaged.entries.end();
            const bool from_head =
                head.find(entry.object_id + " " + entry.path + "\n") != std::string::npos;
            EXPECT_TRUE(from_damaged || from_head) << entry.path;
        }
        for (const status_index::StagedEntry& entry : salvaged.entries) {
            if (std::ranges::find(good_entries->entries, entry) != good_entries->entries.end()) {
                EXPECT_NE(std::ranges::find(repaired->entries, entry), repaired->entries.end())
                    << entry.path;
            }
        }
        EXPECT_TRUE(session->status());
    }
    test::write_file(index, good);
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
