/*
 * Runs prepare over throwaway git repositories and checks which index entries end up assume-valid
 * in a private copy of the index. PreloadInput takes a snapshot of the repository's index, so git
 * commands that change the index must run before it is built, while working files may still be
 * edited afterwards. A run ends in one of three ways: an error, an empty value when the preload is
 * declined, or a Prepared that describes the copy. Declined and cancelled runs are checked to
 * leave the private copy byte for byte as it was. The last test covers the two directory-opening
 * functions on their own.
 */
#include "changes/status_preload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <string>

#include "changes/status_index.h"
#include "core/changes/index_tree.h"
#include "core/git_stand_in.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::status_preload {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TempRepo;

// The repository's index as the status cache hands it to the preload, with a private copy.
struct PreloadInput {
    // Content of the repository's own index, read once. Tests compare the private copy with it to
    // show that nothing was written, so a test that alters these bytes must write the same bytes
    // to private_index before running the preparation.
    std::string bytes;
    Timestamp modified;
    TempDir folder{"corvane-preload"};
    fs::path private_index;

    explicit PreloadInput(const TempRepo& repo) {
        const fs::path index = repo.path() / ".git" / "index";
        bytes = test::read_file(index);
        struct stat status {};
        ::stat(index.c_str(), &status);
        modified = {status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
        private_index = folder / "index";
        test::write_file(private_index, bytes);
    }
    std::string private_bytes() const { return test::read_file(private_index); }
    // Looks for two fixed names beside the private copy. If a temporary is renamed in the
    // preparation, it must be renamed here too, or the check would pass without looking at it.
    bool leftovers() const {
        return fs::exists(folder / "stat-probe") || fs::exists(folder / "index.preload");
    }
};

// The default arguments are evaluated on each call, so every run that passes no request gets its
// own and cannot inherit a cancellation from an earlier one.
Result<std::optional<Prepared>> run_prepare(
    const TempRepo& repo, const PreloadInput& input, std::uint64_t minimum,
    const command::GitCommandRunner& runner = command::GitCommandRunner::default_runner(),
    const std::shared_ptr<status_request::StatusRequest>& request = test::long_request()) {
    return prepare(repo.path(), input.private_index, input.bytes, input.modified, runner, request,
                   minimum);
}

// Counts logged commands whose text contains "diff-files", adding 0 or 1 per entry. It must be
// given the same runner as the preparation, since the count comes from that runner's log.
std::size_t probe_count(const command::GitCommandRunner& runner) {
    std::size_t count = 0;
    for (const auto& entry : runner.log()->snapshot_entries()) {
        count += entry.display_command.find("diff-files") != std::string::npos;
    }
    return count;
}

TEST(StatusPreload, TenThousandEntriesArePreloadedAndNineThousandNineHundredNinetyNineAreNot) {
    TempRepo repo;
    // The last argument is the number of files per directory: 10,000 files at 100 each give d0 to
    // d99, which is where the 100 directories expected below come from.
    test::commit_aged_tree(repo, 10000, 100);
    {
        PreloadInput input(repo);
        const auto prepared = run_prepare(repo, input, 10000);
        ASSERT_TRUE(prepared) << prepared.error().message();
        ASSERT_TRUE(prepared->has_value());
        EXPECT_EQ((*prepared)->native_entries, 10000u);
        EXPECT_EQ((*prepared)->native_marked, 10000u);
        EXPECT_EQ((*prepared)->native_directories, 100u);
        // At least two bulk calls for each directory, 100 * 2 = 200. Only the lower bound is
        // fixed.
        EXPECT_GE((*prepared)->native_bulk_calls, 200u);
        const std::string copy = input.private_bytes();
        EXPECT_EQ(test::assume_valid_count(copy), 10000u);
        EXPECT_TRUE(status_index::checksum_matches(copy));
        EXPECT_FALSE(input.leftovers());
        auto valid = (*prepared)->valid(test::long_request());
        ASSERT_TRUE(valid);
        EXPECT_TRUE(*valid);
        // An untracked file touches no index entry, yet the result has to stop being valid,
        // because the directory no longer looks as it did when it was read.
        test::write_file(repo / "d7" / "new.txt", "new\n");
        valid = (*prepared)->valid(test::long_request());
        ASSERT_TRUE(valid);
        EXPECT_FALSE(*valid);
    }
    // --cached drops the entry but leaves the file on disk, so the index now holds 9,999 entries,
    // one below the minimum. A new input is built because the earlier snapshot still has 10,000.
    repo.git({"rm", "-q", "--cached", "d0/f0.txt"});
    PreloadInput input(repo);
    const auto declined = run_prepare(repo, input, 10000);
    ASSERT_TRUE(declined) << declined.error().message();
    EXPECT_FALSE(declined->has_value());
    EXPECT_EQ(input.private_bytes(), input.bytes);
}

TEST(StatusPreload, EntriesThatAreNeverMarked) {
    TempRepo repo;
    test::commit_aged_tree(repo, 200, 20);
    const std::time_t past = std::time(nullptr) - 1000;
    // Racily clean: dated at or after the index.
    test::set_modified(repo / "d0" / "f0.txt", std::time(nullptr) + 100);
    // Stores the future time in the index, so the entry matches the disk and only its being racily
    // clean can keep it unmarked.
    repo.git({"update-index", "--refresh"});
    test::write_file(repo / "empty.txt", "");
    // Dated well before the index, so that the file's emptiness is tested and not a racy time.
    test::set_modified(repo / "empty.txt", past);
    fs::create_symlink("d1/f20.txt", repo / "link");
    repo.git({"add", "empty.txt", "link"});
    repo.git({"update-index", "--assume-unchanged", "d2/f40.txt"});
    repo.git({"update-index", "--skip-worktree", "d3/f60.txt"});
    // Cuts the output to the 40 hexadecimal digits, dropping the newline that would break the
    // index-info lines below.
    const std::string blob = repo.git({"hash-object", "-w", "d4/f80.txt"}).substr(0, 40);
    // Mode 0 removes the normal entry, then stages 1 and 2 are added for the same path. The total
    // is 200 files + 2 added - 1 removed + 2 stages = 203.
    repo.git({"update-index", "--index-info"}, "0 " + blob + "\td4/f80.txt\n100644 " + blob +
                                                   " 1\td4/f80.txt\n100644 " + blob +
                                                   " 2\td4/f80.txt\n");
    PreloadInput input(repo);
    const auto prepared = run_prepare(repo, input, 1);
    ASSERT_TRUE(prepared) << prepared.error().message();
    ASSERT_TRUE(prepared->has_value());
    // 203 entries; the racy, empty, symbolic-link, assume-valid, skip-worktree and both stages
    // of the conflicted file stay unmarked.
    EXPECT_EQ((*prepared)->native_entries, 203u);
    EXPECT_EQ((*prepared)->native_marked, 203u - 7u);
    // The assume-unchanged entry kept its own flag.
    EXPECT_EQ(test::assume_valid_count(input.private_bytes()), 203u - 7u + 1u);
}

TEST(StatusPreload, NinetyPercentRule) {
    struct Row {
        const char* name;
        int changed;
        bool preloaded;
    };
    // Of 100 entries, 11 changed leave 89 that match and the preload is declined; 10 changed leave
    // exactly 90, which is enough. The limit is therefore inclusive.
    const Row rows[] = {{"89 percent", 11, false}, {"90 percent", 10, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempRepo repo;
        test::commit_aged_tree(repo, 100, 10);
        for (int index = 0; index < row.changed; ++index) {
            // Ten files per directory: index 9 is d0/f9.txt and index 10 is d1/f10.txt.
            const fs::path path =
                repo / ("d" + std::to_string(index / 10)) / ("f" + std::to_string(index) + ".txt");
            test::write_file(path, "changed content\n");
            test::set_modified(path, std::time(nullptr) - 1000);
        }
        PreloadInput input(repo);
        const auto prepared = run_prepare(repo, input, 1);
        ASSERT_TRUE(prepared) << prepared.error().message();
        EXPECT_EQ(prepared->has_value(), row.preloaded);
        if (row.preloaded) {
            EXPECT_EQ((*prepared)->native_marked, 90u);
        } else {
            EXPECT_EQ(input.private_bytes(), input.bytes);
        }
    }
}

TEST(StatusPreload, CopyIsKeptOnlyWhileItIsTheOneWrittenWithTheSameMarks) {
    TempRepo repo;
    test::commit_aged_tree(repo, 100, 10);
    PreloadInput input(repo);
    // Passes the copy believed to be on disk, which run_prepare leaves out. The preparation can
    // then keep that file instead of writing it again.
    const auto prepare_over = [&](const WrittenCopy& on_disk) {
        return prepare(repo.path(), input.private_index, input.bytes, input.modified,
                       command::GitCommandRunner::default_runner(), test::long_request(), 1,
                       &on_disk);
    };
    const auto first = run_prepare(repo, input, 1);
    ASSERT_TRUE(first && first->has_value());
    const WrittenCopy written = (*first)->copy;
    EXPECT_EQ(written.marked.size(), 100u);
    EXPECT_TRUE(std::ranges::is_sorted(written.marked));

    const auto kept = prepare_over(written);
    ASSERT_TRUE(kept && kept->has_value());
    EXPECT_EQ((*kept)->copy, written);
    struct stat status {};
    ASSERT_EQ(::lstat(input.private_index.c_str(), &status), 0);
    // The same inode shows that the file was left in place and not replaced by a new one with
    // equal content.
    EXPECT_EQ(status.st_ino, written.file.inode);

    // Replaced behind the preparation's back, as git does when it rewrites the copy.
    test::write_file(input.private_index, input.bytes);
    const auto replaced = prepare_over(written);
    ASSERT_TRUE(replaced && replaced->has_value());
    EXPECT_EQ(test::assume_valid_count(input.private_bytes()), 100u);
    EXPECT_TRUE(status_index::checksum_matches(input.private_bytes()));

    test::write_file(repo / "d3" / "f30.txt", "edited\n");
    test::set_modified(repo / "d3" / "f30.txt", std::time(nullptr) - 1000);
    // The file on disk is still the one last written, but d3/f30.txt no longer matches, so the set
    // of marks differs and the copy must be rewritten with 99.
    const auto edited = prepare_over((*replaced)->copy);
    ASSERT_TRUE(edited && edited->has_value());
    EXPECT_EQ((*edited)->copy.marked.size(), 99u);
    EXPECT_EQ(test::assume_valid_count(input.private_bytes()), 99u);
}

TEST(StatusPreload, UnopenableDirectoriesLeaveTheirEntriesUnmarked) {
    TempRepo repo;
    test::commit_aged_tree(repo, 400, 20);
    fs::remove_all(repo / "d1");
    fs::remove_all(repo / "d2");
    // d2 now leads to an existing directory, but through a symbolic link, so it has to be treated
    // like the missing d1 and not followed.
    fs::create_directory_symlink("d3", repo / "d2");
    PreloadInput input(repo);
    const auto prepared = run_prepare(repo, input, 1);
    ASSERT_TRUE(prepared) << prepared.error().message();
    ASSERT_TRUE(prepared->has_value());
    // Two of 20 directories are lost, with 20 files each: 400 - 40 = 360. That is exactly 90
    // percent, so the preload still goes ahead.
    EXPECT_EQ((*prepared)->native_marked, 360u);
    EXPECT_EQ((*prepared)->native_directories, 18u);
}

// Entries that differ from the disk only in their device number.
std::string with_other_devices(std::string bytes) {
    const auto entries = status_index::parse_index_file(bytes).value();
    for (const auto& entry : entries) {
        // In the git index format the device number takes bytes 16 to 19 of an entry, so this
        // changes its lowest byte. XOR with a nonzero value always gives a different byte, and the
        // length stays the same, so the parsed offsets remain correct.
        bytes[entry.entry_start + 19] = static_cast<char>(bytes[entry.entry_start + 19] ^ 0x5A);
    }
    // The checksum at the end of the index covers the entries, so it has to be computed again
    // after the edit.
    status_index::rewrite_checksum(bytes);
    return bytes;
}

TEST(StatusPreload, OneStatProbeDecidesDeviceOnlyDifferences) {
    TempRepo repo;
    test::commit_aged_tree(repo, 100, 10);
    PreloadInput input(repo);
    input.bytes = with_other_devices(input.bytes);
    test::write_file(input.private_index, input.bytes);
    const auto runner = command::GitCommandRunner::default_runner();
    const auto prepared = run_prepare(repo, input, 1, runner);
    ASSERT_TRUE(prepared) << prepared.error().message();
    // All 100 entries differ by device, yet one probe settles them together; it is not repeated
    // per entry.
    EXPECT_EQ(probe_count(runner), 1u);
    // Git on this platform does not compare device numbers, so its answer is "clean".
    ASSERT_TRUE(prepared->has_value());
    EXPECT_EQ((*prepared)->native_marked, 100u);
    EXPECT_FALSE(input.leftovers());
}

TEST(StatusPreload, CancelWritesNothing) {
    TempRepo repo;
    test::commit_aged_tree(repo, 100, 10);
    {
        PreloadInput input(repo);
        auto request = test::long_request();
        // Cancelled before the run starts. This must come back as an error, not as the empty value
        // that means the preload was declined.
        request->cancel();
        const auto prepared =
            run_prepare(repo, input, 1, command::GitCommandRunner::default_runner(), request);
        ASSERT_FALSE(prepared);
        EXPECT_TRUE(prepared.error().is<GitCoreError::CommandCancelled>());
        EXPECT_EQ(input.private_bytes(), input.bytes);
    }
    // Cancelled while the stat probe runs.
    TempDir scripts;
    const fs::path marker = scripts / "probe-started";
    // Stands in for git: on diff-files it creates the marker and sleeps, and other commands go
    // straight to the real git. The marker tells the test that the probe is under way.
    const auto git = test::write_script(scripts, "git",
                                        "case \"$*\" in *diff-files*) : > '" + marker.string() +
                                            "'; sleep 60;; esac\nexec /usr/bin/git \"$@\"\n");
    const auto runner = test::runner_for(git);
    PreloadInput input(repo);
    // Without device differences there would be no reason to probe, and the marker would never
    // appear.
    input.bytes = with_other_devices(input.bytes);
    test::write_file(input.private_index, input.bytes);
    auto request = test::long_request();
    // Runs on its own thread so that this one can cancel. The lambda borrows locals by reference,
    // which holds because the future is declared after them and its destructor waits for the
    // thread, even if an assertion returns early.
    auto running = std::async(std::launch::async,
                              [&] { return run_prepare(repo, input, 1, runner, request); });
    ASSERT_TRUE(test::eventually([&] { return fs::exists(marker); }));
    request->cancel();
    const auto prepared = running.get();
    ASSERT_FALSE(prepared);
    EXPECT_TRUE(prepared.error().is<GitCoreError::CommandCancelled>());
    EXPECT_EQ(input.private_bytes(), input.bytes);
    EXPECT_FALSE(input.leftovers());
}

TEST(StatusPreload, DirectoriesOpenOnlyWithoutSymbolicLinks) {
    TempDir dir;
    fs::create_directories(dir / "real" / "inner");
    fs::create_directory_symlink("real", dir / "link");
    // Both implementations must give the same answers, whether the link is in the middle of the
    // path or at its end.
    for (const auto open : {&open_directory, &open_directory_by_walk}) {
        EXPECT_TRUE(open(AT_FDCWD, (dir / "real" / "inner").string()));
        EXPECT_FALSE(open(AT_FDCWD, (dir / "link" / "inner").string()));
        EXPECT_FALSE(open(AT_FDCWD, (dir / "link").string()));
        // The calls above use absolute paths, for which the starting descriptor plays no part.
        // From here on, paths are resolved relative to this directory.
        const unique_fd::UniqueFd base = open(AT_FDCWD, dir.path().string());
        ASSERT_TRUE(base);
        EXPECT_TRUE(open(base.get(), "real/inner"));
        EXPECT_TRUE(open(base.get(), "."));
        EXPECT_FALSE(open(base.get(), "link/inner"));
    }
}

}  // namespace
}  // namespace corvane::core::status_preload
