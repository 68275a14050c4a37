/*
 * Checks that status read through a cached private copy of the index gives the same bytes as plain
 * git status and never writes the repository's own index. Most tests change a repository, read it
 * through load_status and compare; the runner's log then tells whether git ran on the copy or
 * plainly. Others call the parts directly: the fingerprint of index, references and configuration
 * that decides whether a copy is still good, the copying itself, and the reading of configuration
 * listings. The last tests bound the cache's memory and read from several threads.
 */
#include "changes/status_index_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "changes/status_index.h"
#include "core/changes/index_bytes.h"
#include "core/changes/index_tree.h"
#include "core/git_stand_in.h"
#include "core/scoped_variable.h"
#include "core/submodule_fixture.h"
#include "git/private_temp.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "support/test_environment.h"

namespace corvane::core::status_index_cache {
namespace {

namespace fs = std::filesystem;
using test::ScopedVariable;
using test::TempDir;
using test::TempRepo;

std::string plain_status(const fs::path& root) {
    // The expected value in most tests. Without optional locks this status does not write back a
    // refreshed index, so the comparison itself leaves the repository as it was.
    return test::git(root, {"--no-optional-locks", "status", "--porcelain=v2", "--branch", "-z",
                            "--untracked-files=all"});
}

// The repository's index as it lies on disk, to prove that no read wrote it.
struct IndexState {
    std::string bytes;
    ino_t inode = 0;
    struct timespec modified {};
    explicit IndexState(const fs::path& root) {
        const fs::path index = root / ".git" / "index";
        struct stat status {};
        // A repository without an index keeps the empty defaults, so two such states compare
        // equal.
        if (::stat(index.c_str(), &status) == 0) {
            bytes = test::read_file(index);
            inode = status.st_ino;
            modified = status.st_mtim;
        }
    }
    bool operator==(const IndexState& other) const {
        // The bytes alone would miss a rewrite with equal content. Git replaces its index by
        // renaming a lock file over it, which shows as another inode, and the modification time
        // covers a write in place.
        return bytes == other.bytes && inode == other.inode &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

class StatusIndexCache : public ::testing::Test {
  protected:
    // The tests' own environment switches the system configuration off through a GIT_CONFIG
    // variable, which would send every read down the plain path.
    ScopedVariable m_no_system{"GIT_CONFIG_NOSYSTEM", nullptr};
    // Its log is what runs() counts. Tests that put a script in git's place assign another runner
    // here before their first load.
    command::GitCommandRunner m_runner = command::GitCommandRunner::default_runner();

    Result<command::CommandOutput> load(const fs::path& path) {
        // The temporary folder may be reached through a symbolic link, so the root is resolved
        // first. The .git folder must lie directly in it, as it does in these fixtures.
        const fs::path root = fs::canonical(path);
        return load_status(root, root / ".git", root / ".git", m_runner, test::long_request());
    }
    std::string read(const fs::path& root) {
        const auto output = load(root);
        // The message is streamed only when the check fails, so error() is not called on a good
        // result. A failed read gives an empty string and the test goes on.
        EXPECT_TRUE(output) << output.error().message();
        return output ? output->stdout_bytes : std::string();
    }
    // Status runs on a private copy and plain status runs since the last call.
    std::pair<std::size_t, std::size_t> runs() {
        std::pair<std::size_t, std::size_t> counts;
        for (const auto& entry : m_runner.log()->snapshot_entries()) {
            // The log also holds other commands, such as the configuration listing, which are not
            // counted.
            if (entry.display_command.find("--porcelain=v2") == std::string::npos) {
                continue;
            }
            // The setting core.splitIndex=false on the command line marks a run on the private
            // copy; a plain run does not carry it.
            const bool private_copy =
                entry.display_command.find("core.splitIndex=false") != std::string::npos;
            ++(private_copy ? counts.first : counts.second);
        }
        // Emptying the log makes the next call count from here.
        m_runner.log()->clear_entries();
        return counts;
    }
    // Reads twice, checks both against plain git status, and that the index stayed as it was.
    void expect_equal_reads(const fs::path& root, bool through_private_copy) {
        const IndexState before(root);
        const std::string first = read(root);
        const std::string second = read(root);
        // Compared before plain_status runs, so that a change found here can come from nothing but
        // the two reads.
        EXPECT_TRUE(IndexState(root) == before) << "the repository's index was written";
        const std::string expected = plain_status(root);
        EXPECT_EQ(first, expected);
        EXPECT_EQ(second, expected);
        // Exactly two runs are expected, so a test that has called read() on its own must empty
        // the log before it comes here.
        const auto [private_runs, plain_runs] = runs();
        // A read that tried the copy and then fell back leaves one run of each kind. Checking the
        // other count for zero catches this, which the right output alone would hide.
        if (through_private_copy) {
            EXPECT_EQ(private_runs, 2u);
            EXPECT_EQ(plain_runs, 0u);
        } else {
            EXPECT_EQ(private_runs, 0u);
            EXPECT_EQ(plain_runs, 2u);
        }
    }
};

TEST_F(StatusIndexCache, EqualsPlainStatusOnFixtures) {
    struct Row {
        const char* name;
        std::function<void(TempRepo&)> setup;
        bool through_private_copy;
    };
    // The last column says whether the index may be read through the copy. Each row starts from a
    // fresh repository with three committed files, so the rows do not build on each other.
    const Row rows[] = {
        {"clean", [](TempRepo&) {}, true},
        {"edits of every kind",
         [](TempRepo& repo) {
             repo.write("a.txt", "changed\n");
             repo.write("dir/new.txt", "new\n");
             // The length is given because the literal would otherwise end at its first byte,
             // which is NUL.
             repo.write("deep/er/untracked.bin", std::string("\0\1", 2));
             repo.write("staged.txt", "staged\n");
             repo.git({"add", "staged.txt"});
             repo.remove("dir/b.txt");
             repo.git({"mv", "c.txt", "renamed.txt"});
             // An intent-to-add entry names a file in the index without its content.
             repo.git({"add", "-N", "dir/new.txt"});
             // This changes the mode in the index but not on disk, so a.txt differs from its entry
             // in mode as well as in content.
             repo.git({"update-index", "--chmod=+x", "a.txt"});
             fs::create_symlink("a.txt", repo / "link");
             // With -z git does not quote names, so the tab must come through as it is.
             repo.write("name with spaces and\ttab.txt", "x\n");
         },
         true},
        {"conflicts", [](TempRepo& repo) { repo.make_conflict("conflicted.txt"); }, true},
        {"ahead and behind an upstream",
         [](TempRepo& repo) {
             // The upstream is a local branch. Each side then gets one commit, which leaves main
             // one ahead and one behind.
             repo.create_branch("upstream");
             repo.git({"branch", "--set-upstream-to=upstream"});
             repo.commit_file("ahead.txt", "ahead\n", "ahead");
             repo.checkout("upstream");
             repo.commit_file("behind.txt", "behind\n", "behind");
             repo.checkout("main");
         },
         true},
        {"detached HEAD",
         [](TempRepo& repo) {
             repo.git({"checkout", "-q", "--detach"});
         },
         true},
        {"touch of every file",
         [](TempRepo& repo) {
             for (const char* path : {"a.txt", "dir/b.txt", "c.txt"}) {
                 // The content stays the same while the time no longer matches the index entry, so
                 // git has to compare content and must still find nothing changed.
                 test::set_modified(repo / path, std::time(nullptr) - 5);
             }
         },
         true},
        {"split index",
         [](TempRepo& repo) {
             // A split index keeps entries in a second, shared file, so a copy of the index file
             // alone would not be complete.
             repo.git({"update-index", "--split-index"});
         },
         false},
        {"version 4 index",
         [](TempRepo& repo) {
             // Version 4 shortens each path against the one before it, a different entry layout
             // from versions 2 and 3.
             repo.git({"update-index", "--index-version", "4"});
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempRepo repo;
        repo.write("a.txt", "a\n");
        repo.write("dir/b.txt", "b\n");
        repo.write("c.txt", "c\n");
        repo.commit_all("base");
        row.setup(repo);
        expect_equal_reads(repo.path(), row.through_private_copy);
    }
}

TEST_F(StatusIndexCache, UnbornBranchWithoutIndexReadsPlainly) {
    TempRepo repo;
    // With no commit and nothing staged there is no index file to copy.
    repo.write("new.txt", "n\n");
    expect_equal_reads(repo.path(), false);
}

TEST_F(StatusIndexCache, LargeTreeIsPreloadedAndStaysEqualToPlainStatus) {
    TempRepo repo;
    // Ten thousand files lie in one hundred folders: file number 500 is d5/f500.txt, because 500 /
    // 100 is 5.
    test::commit_aged_tree(repo, 10000, 100);
    // Where git refreshes on one thread, the preload takes the stat calls onto its own threads.
    repo.git({"config", "core.preloadIndex", "false"});
    // The variable makes the preload print its counts to standard error, which is captured to show
    // that it ran; equal output would not tell.
    ScopedVariable trace("CORVANE_STATUS_PRELOAD_TRACE", "1");
    ::testing::internal::CaptureStderr();
    expect_equal_reads(repo.path(), true);
    const std::string traced = ::testing::internal::GetCapturedStderr();
    // Every entry must be marked here, since no file has changed since the commit.
    EXPECT_NE(traced.find("{\"native_entries\":10000,\"native_marked\":10000,"
                          "\"native_directories\":100,\"native_bulk_calls\":"),
              std::string::npos)
        << traced;
    EXPECT_NE(traced.find("\"native_postcheck_ms\":"), std::string::npos);

    // One edit among many entries: the stat data that held a moment ago no longer prove this file,
    // and it must show as changed.
    repo.write("d5/f500.txt", "edited\n");
    expect_equal_reads(repo.path(), true);
    const std::time_t now = std::time(nullptr);
    // Now every file has a new time but its old content, so the stat data in the copy prove
    // nothing. Apart from the edit above the tree must still read as unchanged.
    for (int index = 0; index < 10000; ++index) {
        test::set_modified(
            repo / ("d" + std::to_string(index / 100)) / ("f" + std::to_string(index) + ".txt"),
            now - 10);
    }
    expect_equal_reads(repo.path(), true);
    // The stale copy is now refreshed by git alone, and a later edit still shows.
    expect_equal_reads(repo.path(), true);
    repo.write("d9/f900.txt", "edited again\n");
    expect_equal_reads(repo.path(), true);
    // A conflict puts several stages of one path into the index, so paths are no longer unique
    // there.
    repo.make_conflict("conflicted.txt");
    expect_equal_reads(repo.path(), true);
}

// Submodules need no proof from their stat data: git compares each with its checkout, so a
// repository with submodules takes the fast path and still reads as plain git status does.
TEST_F(StatusIndexCache, SubmodulesTakeTheFastPathAndEqualPlainStatus) {
    test::SubmoduleFixture fixture;
    const TempRepo& repo = fixture.parent;
    test::commit_aged_tree(repo, 10000, 100);
    fixture.add("sub");
    fixture.add("libs/other");
    // Where git refreshes on one thread, the preload takes the stat calls onto its own threads.
    repo.git({"config", "core.preloadIndex", "false"});
    ScopedVariable trace("CORVANE_STATUS_PRELOAD_TRACE", "1");
    ::testing::internal::CaptureStderr();
    expect_equal_reads(repo.path(), true);
    const std::string traced = ::testing::internal::GetCapturedStderr();
    // Ten thousand files, .gitmodules and two submodules; the files are proved.
    EXPECT_NE(traced.find("{\"native_entries\":10003,\"native_marked\":100"), std::string::npos)
        << traced;

    // The steps build on each other and must keep their order: the commit made inside sub in the
    // first is staged in the fourth and committed in the last.
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"new commit inside", [&] { fixture.commit_inside("sub", "moved"); }},
        {"edited file inside", [&] { test::write_file(repo / "sub" / "lib.txt", "edited\n"); }},
        {"untracked file inside", [&] { test::write_file(repo / "libs/other/new.txt", "n\n"); }},
        {"new commit staged",
         [&] {
             repo.git({"add", "sub"});
         }},
        {"checkout removed",
         [&] {
             // This empties the checkout but leaves the submodule's entry in the index.
             repo.git({"submodule", "deinit", "--quiet", "-f", "libs/other"});
         }},
        {"all committed",
         [&] {
             repo.git({"commit", "--quiet", "-m", "moved"});
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        expect_equal_reads(repo.path(), true);
    }
}

TEST_F(StatusIndexCache, GitsOwnPreloadRefreshesTheCopyWithoutAnUntrackedCache) {
    TempDir temporary;
    // Must be set before the first read, so that the private copy is made below this folder, where
    // it can be searched for.
    ScopedVariable private_parent("TMPDIR", temporary.path().c_str());
    TempRepo repo;
    test::commit_aged_tree(repo, 10000, 100);
    // Folders older than an index written a while ago, so that git's second-grained racy rule
    // leaves them alone.
    const std::time_t now = std::time(nullptr);
    for (int folder = 0; folder < 100; ++folder) {
        test::set_modified(repo / ("d" + std::to_string(folder)), now - 200);
    }
    test::set_modified(repo.path(), now - 200);
    test::set_modified(repo / ".git" / "index", now - 100);
    ScopedVariable trace("CORVANE_STATUS_PRELOAD_TRACE", "1");
    ::testing::internal::CaptureStderr();
    expect_equal_reads(repo.path(), true);
    // Here core.preloadIndex is left at its default, so git spreads the stat calls itself and the
    // native preload must stay out of it.
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("native_entries"), std::string::npos);

    // No read asks git to keep its cache of untracked files in the copy: that cache trusts a
    // folder whose stat data look unchanged, which misses files made within one clock tick.
    // Only the private file folder is searched: in the repository beside it, git's background
    // housekeeping may still be removing files.
    const auto private_files = private_temp::file_directory();
    ASSERT_TRUE(private_files) << private_files.error().message();
    fs::path copy;
    // The copy is a file named index inside a folder with the cache's prefix. There is one
    // repository, so one match is expected; the check below catches none.
    for (const auto& entry : fs::recursive_directory_iterator(*private_files)) {
        const std::string folder = entry.path().parent_path().filename().string();
        if (entry.path().filename() == "index" && folder.starts_with("corvane-status-index-")) {
            copy = entry.path();
        }
    }
    ASSERT_FALSE(copy.empty());
    const auto file = status_index::read_index(copy);
    ASSERT_TRUE(file) << file.error().message();
    // UNTR is the index extension in which git stores its cache of untracked files.
    EXPECT_EQ(std::ranges::find(file->extensions, "UNTR"), file->extensions.end());
    // Returns how many of the logged runs asked for the untracked cache, after comparing the
    // output. It empties the log, so a later count does not include this read.
    const auto cached_reads = [&](const fs::path& root) {
        const std::string first = read(root);
        std::size_t cached = 0;
        for (const auto& entry : m_runner.log()->snapshot_entries()) {
            cached += entry.display_command.find("core.untrackedCache=true") != std::string::npos;
        }
        m_runner.log()->clear_entries();
        EXPECT_EQ(first, plain_status(root));
        return cached;
    };
    EXPECT_EQ(cached_reads(repo.path()), 0u);

    // git dates the copy it rewrote itself, so a folder changed after the repository's index
    // was written is read once, not again with a rewrite of the copy on every read.
    repo.write("d6/late.txt", "late\n");
    // The folder is now newer than the repository's index, dated 100 seconds back, and older than
    // the copy that git has just rewritten.
    test::set_modified(repo / "d6", now - 50);
    EXPECT_EQ(read(repo.path()), plain_status(repo.path()));
    struct stat first {};
    ASSERT_EQ(::stat(copy.c_str(), &first), 0);
    EXPECT_EQ(read(repo.path()), plain_status(repo.path()));
    struct stat second {};
    ASSERT_EQ(::stat(copy.c_str(), &second), 0);
    // Git would replace the copy by a rename when rewriting it, so the same inode shows that the
    // second read left it alone.
    EXPECT_EQ(second.st_ino, first.st_ino);
    // The reads above went straight through read(), and expect_equal_reads below counts exactly
    // two runs.
    m_runner.log()->clear_entries();

    struct Row {
        std::string name;
        std::function<void()> change;
    };
    // The rows run on one repository and depend on their order. The file removed in the third was
    // made in the first, and x.log can be staged without force only after the ignore file was
    // emptied.
    const std::vector<Row> rows = {
        {"new untracked file in a tracked folder", [&] { repo.write("d3/new.txt", "n\n"); }},
        {"new untracked folders", [&] { repo.write("n/e/w.txt", "w\n"); }},
        {"untracked file removed", [&] { repo.remove("d3/new.txt"); }},
        {"new ignore file",
         [&] {
             repo.write("d4/x.log", "x\n");
             repo.write("d4/.gitignore", "*.log\n");
         }},
        {"ignore file emptied", [&] { repo.write("d4/.gitignore", ""); }},
        {"excluded in the repository", [&] { repo.write(".git/info/exclude", "n/\n"); }},
        {"tracked file edited", [&] { repo.write("d5/f500.txt", "edited\n"); }},
        {"new file staged",
         [&] {
             repo.git({"add", "d4/x.log"});
         }},
        {"folder of untracked files removed", [&] { fs::remove_all(repo / "n"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        expect_equal_reads(repo.path(), true);
    }
}

// A folder whose stat data git sees unchanged after a file appeared in it: what a file created
// while git reads the folder, within one tick of the file system's coarse clock, leaves behind.
// Without core.trustctime the case can be made at will by dating the folder back. A cache of
// untracked files kept in the private copy would then miss the file on every later read, also
// when the repository's own configuration turns that cache on.
TEST_F(StatusIndexCache, FolderWithUnchangedStatDataStillListsNewUntrackedFiles) {
    struct Row {
        std::string name;
        std::function<void(TempRepo&)> change;
    };
    const std::vector<Row> rows = {
        {"new file", [](TempRepo& repo) { repo.write("d/new.txt", "n\n"); }},
        {"new nested repository",
         [](TempRepo& repo) {
             repo.git({"init", "-q", "d/nested"});
         }},
        {"new folder of files",
         [](TempRepo& repo) {
             repo.write("d/sub/one.txt", "1\n");
             repo.write("d/sub/two.txt", "2\n");
         }},
    };
    // The second round turns the untracked cache on in the repository's own configuration, which
    // the copy must not take over.
    for (const bool cache_configured : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name + (cache_configured ? ", cache configured" : ""));
            TempRepo repo;
            repo.write("d/a.txt", "a\n");
            repo.write("d/old.txt", "o\n");
            repo.commit_all("base");
            // Git now ignores the change time, which cannot be set at will, and relies on the
            // modification time, which can.
            repo.git({"config", "core.trustctime", "false"});
            if (cache_configured) {
                repo.git({"config", "core.untrackedCache", "true"});
            }
            const std::time_t past = std::time(nullptr) - 200;
            test::set_modified(repo / "d", past);
            test::set_modified(repo.path(), past);
            // Four reads before the change give a cache, if one were kept, the chance to record
            // the folder as it is.
            expect_equal_reads(repo.path(), true);
            expect_equal_reads(repo.path(), true);
            row.change(repo);
            // Creating the file moved the folder's time forward. Setting it back to the very same
            // second is what makes the folder look untouched, so it must come after the change and
            // before the next read.
            test::set_modified(repo / "d", past);
            expect_equal_reads(repo.path(), true);
        }
    }
}

TEST_F(StatusIndexCache, ConfigPreloadsIndex) {
    struct Row {
        std::string name;
        std::string listing;
        bool preloads;
    };
    // Builds one entry in the form of a NUL-separated listing with origins: the origin, a NUL, the
    // key, a line feed, the value and a closing NUL. The one-character string is needed to put the
    // NUL into the text.
    const auto pair = [](std::string_view entry) {
        return "file:.git/config" + std::string(1, '\0') + std::string(entry) +
               std::string(1, '\0');
    };
    // Git's rules for booleans apply. A key without a line feed has no value and means true, while
    // an empty value means false; 0k is a number with a unit and still zero. Unset means on, and
    // of several entries the last decides.
    const std::vector<Row> rows = {
        {"not set", pair("core.bare\nfalse"), true},
        {"false", pair("core.preloadindex\nfalse"), false},
        {"Off", pair("core.preloadindex\nOff"), false},
        {"no", pair("core.preloadindex\nno"), false},
        {"empty value", pair("core.preloadindex\n"), false},
        {"zero", pair("core.preloadindex\n0"), false},
        {"zero with a unit", pair("core.preloadindex\n0k"), false},
        {"key without a value", pair("core.preloadindex"), true},
        {"one", pair("core.preloadindex\n1"), true},
        {"yes", pair("core.preloadindex\nyes"), true},
        {"last value wins", pair("core.preloadindex\nfalse") + pair("core.preloadindex\ntrue"),
         true},
        {"last value wins again",
         pair("core.preloadindex\ntrue") + pair("core.preloadindex\nfalse"), false},
        {"longer key", pair("core.preloadindexes\nfalse"), true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(config_preloads_index(row.listing), row.preloads) << row.name;
    }
}

TEST_F(StatusIndexCache, EnvironmentNamingAnotherLayoutReadsPlainly) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    repo.write("a.txt", "b\n");
    const std::string git_dir = (repo.path() / ".git").string();
    const std::string index = (repo.path() / ".git" / "index").string();
    // Several of these name the very layout the repository has anyway. Their presence alone must
    // be enough, since the values are not compared with the defaults.
    const std::pair<const char*, std::string> variables[] = {
        {"GIT_DIR", git_dir},
        {"GIT_INDEX_FILE", index},
        {"GIT_CONFIG_NOSYSTEM", "1"},
        {"GIT_CONFIG_PARAMETERS", "'status.short=false'"},
        {"GIT_OBJECT_DIRECTORY", git_dir + "/objects"},
    };
    for (const auto& [name, value] : variables) {
        SCOPED_TRACE(name);
        ScopedVariable variable(name, value.c_str());
        EXPECT_TRUE(environment_selects_plain_status());
        expect_equal_reads(repo.path(), false);
    }
    // With the variables gone again the answer changes back, so it is not remembered from an
    // earlier call.
    EXPECT_FALSE(environment_selects_plain_status());
}

TEST_F(StatusIndexCache, Sha256AndReftableRepositoriesReadPlainly) {
    {
        TempDir dir;
        // The repository is made by hand because its object format has to be chosen at init.
        test::git(dir.path(), {"init", "-q", "--object-format=sha256"});
        test::write_file(dir / "a.txt", "a\n");
        test::git(dir.path(), {"add", "a.txt"});
        test::git(dir.path(), {"commit", "-q", "-m", "base"});
        test::write_file(dir / "a.txt", "b\n");
        expect_equal_reads(dir.path(), false);
    }
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    // Ignored by this git at repository format 0, but named in the listing.
    repo.git({"config", "extensions.refStorage", "reftable"});
    repo.write("a.txt", "b\n");
    expect_equal_reads(repo.path(), false);

    // The text has NUL bytes inside and at its end, so its length is given: 16 for the origin, 1,
    // 23 for the key, 1, 6 for the value and 1 make 48.
    EXPECT_TRUE(
        config_uses_sha256(std::string("file:.git/config\0extensions.objectformat\nsha256\0", 48)));
    // The checks also take a bare entry without an origin or a closing NUL.
    EXPECT_FALSE(config_uses_sha256("extensions.objectformat\nsha1"));
    EXPECT_TRUE(config_uses_reftable("extensions.refstorage\nreftable"));
    EXPECT_FALSE(config_uses_reftable("extensions.refstorage\nfiles"));
}

TEST_F(StatusIndexCache, PlainReadLeavesNoPrivateCopyBehind) {
    TempDir temporary;
    // A temporary folder of the test's own makes a leftover visible without picking up those of
    // other processes.
    ScopedVariable private_parent("TMPDIR", temporary.path().c_str());
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    // Found out only by the listing, after the index was read and accepted.
    repo.git({"config", "extensions.refStorage", "reftable"});
    expect_equal_reads(repo.path(), false);
    // Both reads are over by now, so a folder found here would stay behind after a plain read.
    for (const auto& entry : fs::recursive_directory_iterator(temporary.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("corvane-status-index-"))
            << entry.path();
    }
}

// Only the full check of the index finds a path the fast path refuses: git's answer on the copy
// is dropped for plain status, and that index is then checked in full before git runs.
TEST_F(StatusIndexCache, IndexRefusedOnlyByItsPathsRunsGitOnItsCopyOnce) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    // The index is written as raw bytes, because git add would not store a path with a dot
    // component.
    test::write_file(repo / ".git" / "index", test::index_bytes(2, {{"a.txt"}, {"d/./b"}}));
    // The quick layout check has to accept this index, or the test would not reach the case it is
    // meant for.
    ASSERT_TRUE(status_index::usable_index_layout(test::read_file(repo / ".git" / "index")));
    const std::string expected = plain_status(repo.path());
    ASSERT_NE(expected.find("d/./b"), std::string::npos);
    // Empties the log, so that the next count covers a single read.
    runs();
    EXPECT_EQ(read(repo.path()), expected);
    // The first read ran git on the copy, dropped that answer and ran plain status.
    EXPECT_EQ(runs(), (std::pair<std::size_t, std::size_t>(1, 1)));
    EXPECT_EQ(read(repo.path()), expected);
    // The index has not changed, so the second read already knows that it is refused and goes
    // straight to plain status.
    EXPECT_EQ(runs(), (std::pair<std::size_t, std::size_t>(0, 1)));
}

TEST_F(StatusIndexCache, NewIndexIsCopiedAndSettledOnce) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    const fs::path root = fs::canonical(repo.path());
    const Key key{root, root / ".git", root / ".git", m_runner.executable(), false, false};
    TempDir copies;
    int opened = 0;
    // Counts the copies asked for and gives each a new name. O_EXCL makes opening a file that is
    // already there fail instead of reusing it.
    const auto open_copy = [&] {
        return unique_fd::UniqueFd(
            ::open((copies / std::to_string(++opened)).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
    };
    const auto modified = [](const fs::path& path) {
        struct stat status {};
        ::stat(path.c_str(), &status);
        return std::pair(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
    };
    IndexCopy first_copy(open_copy);
    auto first = compute_fingerprint(key, m_runner, test::long_request(), nullptr, &first_copy);
    ASSERT_TRUE(first && *first);
    ASSERT_EQ(opened, 1);
    ASSERT_TRUE(first_copy.written());
    // The fingerprint has no index content yet: the copy is written, but settle() has still to
    // confirm that it holds exactly the index.
    EXPECT_EQ((*first)->index.content, nullptr);
    ASSERT_EQ(first_copy.settle((*first)->index), IndexCopy::Settled::accepted);
    ASSERT_NE((*first)->index.content, nullptr);
    EXPECT_EQ(*(*first)->index.content, test::read_file(root / ".git" / "index"));
    EXPECT_EQ(test::read_file(copies / "1"), *(*first)->index.content);
    // Git compares the times of entries with that of the index file to find entries that may have
    // changed in the same instant. The copy must carry the original's time for this to come out
    // the same.
    EXPECT_EQ(modified(copies / "1"), modified(root / ".git" / "index"));

    IndexCopy unused(open_copy);
    // The earlier fingerprint is passed in. As the index has not changed, its content is reused
    // and the opener is not called, so the count stays at one.
    const auto same = compute_fingerprint(key, m_runner, test::long_request(), &**first, &unused);
    ASSERT_TRUE(same && *same);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(unused.written());
    EXPECT_EQ(**same, **first);

    repo.write("b.txt", "b\n");
    repo.git({"add", "b.txt"});
    IndexCopy added_copy(open_copy);
    // The index is a different one now, so passing the earlier fingerprint does not spare a second
    // copy.
    auto added = compute_fingerprint(key, m_runner, test::long_request(), &**first, &added_copy);
    ASSERT_TRUE(added && *added);
    ASSERT_EQ(opened, 2);
    ASSERT_EQ(added_copy.settle((*added)->index), IndexCopy::Settled::accepted);
    EXPECT_EQ(test::read_file(copies / "2"), *(*added)->index.content);
    EXPECT_NE((*added)->index, (*first)->index);

    // Without a copy the index is read at once.
    repo.git({"rm", "-q", "--cached", "b.txt"});
    // This opener hands back an empty descriptor. The content must then be there without settle(),
    // as the last check of this test shows.
    IndexCopy refused([] { return unique_fd::UniqueFd(); });
    const auto removed =
        compute_fingerprint(key, m_runner, test::long_request(), &**added, &refused);
    ASSERT_TRUE(removed && *removed);
    EXPECT_FALSE(refused.written());
    EXPECT_EQ(*(*removed)->index.content, test::read_file(root / ".git" / "index"));
}

TEST_F(StatusIndexCache, CopyThatDoesNotHoldExactlyTheIndexIsNotAccepted) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    const fs::path root = fs::canonical(repo.path());
    const Key key{root, root / ".git", root / ".git", m_runner.executable(), false, false};
    const std::string index = test::read_file(root / ".git" / "index");
    TempDir copies;
    // A copy file that already holds more than the index: the copy leaves its tail in place.
    const auto open_longer = [&] {
        const fs::path path = copies / "longer";
        test::write_file(path, index + "tail");
        // Opened without O_TRUNC on purpose: the bytes written cover the start of the file, and
        // the four bytes of the tail remain.
        return unique_fd::UniqueFd(::open(path.c_str(), O_RDWR));
    };
    IndexCopy longer(open_longer);
    auto fingerprint = compute_fingerprint(key, m_runner, test::long_request(), nullptr, &longer);
    ASSERT_TRUE(fingerprint && *fingerprint);
    ASSERT_TRUE(longer.written());
    // The copy is longer than the index, so it is reported as changed and the fingerprint's
    // content stays null.
    EXPECT_EQ(longer.settle((*fingerprint)->index), IndexCopy::Settled::changed);
    EXPECT_EQ((*fingerprint)->index.content, nullptr);
}

TEST_F(StatusIndexCache, SymlinkedUserConfigurationReadsPlainly) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    TempDir home;
    // The linked file has the same content as the usual test configuration, so the link is the one
    // thing that differs from a read that takes the private copy.
    test::write_file(home / "real-gitconfig", test::read_file(test::test_home() / ".gitconfig"));
    fs::create_symlink(home / "real-gitconfig", home / ".gitconfig");
    ScopedVariable variable("HOME", home.path().c_str());
    expect_equal_reads(repo.path(), false);
}

TEST_F(StatusIndexCache, SourcesAndTheirChanges) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    const fs::path root = fs::canonical(repo.path());
    const Key key{root, root / ".git", root / ".git", m_runner.executable(), false, false};
    // Recomputes from nothing each time, without an earlier fingerprint, so that equal results
    // come from equal state and not from reuse.
    const auto fingerprint = [&] {
        auto computed = compute_fingerprint(key, m_runner, test::long_request());
        EXPECT_TRUE(computed && *computed);
        return computed && *computed ? **computed : Fingerprint{};
    };
    const Fingerprint first = fingerprint();
    // Returns a pointer into the fingerprint passed in, or null when the path is not among its
    // sources. The fingerprint must outlive the pointer, so it is never called on a temporary.
    const auto source = [](const Fingerprint& print, const fs::path& path) {
        const auto found = std::ranges::find(print.sources, path, &Source::path);
        return found == print.sources.end() ? nullptr : &*found;
    };
    ASSERT_NE(source(first, root / ".git" / "packed-refs"), nullptr);
    // A file that does not exist is listed without a snapshot. That way its later appearance
    // changes the fingerprint.
    EXPECT_FALSE(source(first, root / ".git" / "packed-refs")->snapshot);
    ASSERT_NE(source(first, root / ".git" / "refs" / "heads" / "main"), nullptr);
    EXPECT_TRUE(source(first, root / ".git" / "refs" / "heads" / "main")->snapshot);
    EXPECT_NE(source(first, test::test_home() / ".gitconfig"), nullptr);
    // In a fixed order two lists can be compared element by element.
    EXPECT_TRUE(std::ranges::is_sorted(first.sources, {}, &Source::path));
    EXPECT_EQ(fingerprint(), first);

    // Moves the branch from its own file into packed-refs. The commit stays the same, yet the
    // sources differ, so the fingerprint must too.
    repo.git({"pack-refs", "--all"});
    const Fingerprint packed = fingerprint();
    EXPECT_NE(packed, first);
    EXPECT_TRUE(source(packed, root / ".git" / "packed-refs")->snapshot);
    repo.git({"config", "user.name", "Someone Else"});
    EXPECT_NE(fingerprint(), packed);
}

TEST_F(StatusIndexCache, CheckSourceUnchanged) {
    TempDir dir;
    test::write_file(dir / "file", "content");
    fs::create_symlink("file", dir / "link");
    // The number is the largest size accepted. The content has 7 bytes: a limit of 100 takes it,
    // and the limit of 6 further down is an error.
    const auto read = check_source_unchanged(dir / "file", 100);
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((*read)->content, "content");
    EXPECT_EQ((*read)->identity.size, 7);
    const auto missing = check_source_unchanged(dir / "missing", 100);
    // A missing file is a good result that holds nothing, unlike a link or a folder, which are
    // errors.
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
    const auto link = check_source_unchanged(dir / "link", 100);
    ASSERT_FALSE(link);
    EXPECT_NE(link.error().message().find("unsupported cache source"), std::string::npos);
    EXPECT_FALSE(check_source_unchanged(dir / "file", 6));
    EXPECT_FALSE(check_source_unchanged(dir.path(), 100));
}

TEST_F(StatusIndexCache, ConcurrentCommitterEndsWithKeptChanging) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    TempDir scripts;
    // Commits from "another tool" while every status on the private copy runs.
    const auto git = test::write_script(
        scripts, "git",
        "if [ -n \"$GIT_INDEX_FILE\" ]; then case \" $* \" in *\" status \"*)\n"
        "  env -u GIT_INDEX_FILE -u GIT_OPTIONAL_LOCKS /usr/bin/git commit -q --allow-empty "
        "-m tick >/dev/null 2>&1;;\nesac; fi\nexec /usr/bin/git \"$@\"\n");
    // The script commits only when GIT_INDEX_FILE is set, as it is for a status on the private
    // copy. It clears that variable for the commit, which then works on the repository's own
    // index.
    m_runner = test::runner_for(git);
    const std::string before = repo.head();
    const auto output = load(repo.path());
    // HEAD moves during every attempt, so no answer can be shown to belong to one state, and the
    // read ends in an error instead of returning a mixed one.
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error(),
              GitCoreError(GitCoreError::InvalidStatus{
                  "Index, HEAD or configuration kept changing during status; refresh and try "
                  "again"}));
    // Each attempt made one commit, so three commits mean that the read gave up after three
    // attempts.
    EXPECT_EQ(repo.git({"rev-list", "--count", before + "..HEAD"}), "3\n");
}

TEST_F(StatusIndexCache, ReadsOfOneRepositoryFromTwoThreads) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    repo.write("a.txt", "b\n");
    const std::string expected = plain_status(repo.path());
    // Both threads read the same root through the same runner, so they meet at the same cache
    // entry. If a check below ends the test early, the futures still wait for their threads before
    // the repository goes away.
    auto first = std::async(std::launch::async, [&] { return load(repo.path()); });
    auto second = std::async(std::launch::async, [&] { return load(repo.path()); });
    for (auto* result : {&first, &second}) {
        const auto output = result->get();
        ASSERT_TRUE(output) << output.error().message();
        EXPECT_EQ(output->stdout_bytes, expected);
    }
}

// Restores the cache's usual bound when a test that lowered it ends.
struct MemoryLimit {
    // The bound belongs to the whole process, so it would otherwise carry over into later tests.
    explicit MemoryLimit(std::uint64_t bytes) { set_memory_limit(bytes); }
    ~MemoryLimit() { set_memory_limit(default_memory_limit); }
    // A copy would reset the bound when it is destroyed, while the first object is still in use.
    MemoryLimit(const MemoryLimit&) = delete;
    MemoryLimit& operator=(const MemoryLimit&) = delete;
};

std::size_t private_copies(const fs::path& parent) {
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(parent)) {
        // The prefix is on the folder of a copy, while the file inside is named index, so each
        // copy counts once.
        count += entry.path().filename().string().starts_with("corvane-status-index-") ? 1 : 0;
    }
    return count;
}

// Every open repository keeps its entry: the second round of reads finds each one's private
// copy still there and runs no plain status.
TEST_F(StatusIndexCache, TenRepositoriesKeepAnEntryEach) {
    TempDir temporary;
    // Set before the reads, so that the copies counted below are those of this test alone.
    ScopedVariable private_parent("TMPDIR", temporary.path().c_str());
    std::vector<TempRepo> repositories(10);
    for (std::size_t index = 0; index < repositories.size(); ++index) {
        repositories[index].commit_file("a.txt", "a\n", "base");
        repositories[index].write("a.txt", std::to_string(index) + "\n");
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const TempRepo& repo : repositories) {
            EXPECT_EQ(read(repo.path()), plain_status(repo.path()));
        }
        // One run for each repository in either round. A read that had lost its place in the cache
        // would show up as a plain run.
        const auto [private_runs, plain_runs] = runs();
        EXPECT_EQ(private_runs, repositories.size());
        EXPECT_EQ(plain_runs, 0u);
        // The number stays at ten after the second round, so copies are reused and do not pile up.
        EXPECT_EQ(private_copies(temporary.path()), repositories.size());
    }
}

// Beyond the memory bound the entries that no read holds give way, and each read still runs on a
// private copy of its own.
TEST_F(StatusIndexCache, EntriesBeyondTheMemoryBoundGiveWay) {
    TempDir temporary;
    ScopedVariable private_parent("TMPDIR", temporary.path().c_str());
    std::vector<TempRepo> repositories(3);
    for (TempRepo& repo : repositories) {
        repo.commit_file("a.txt", "a\n", "base");
    }
    // The repositories hold the same single file, so one index size stands for all three. An index
    // of 200 bytes, for example, gives a bound of 400 + 100 = 500.
    const auto index_size = fs::file_size(repositories[0].path() / ".git" / "index");
    // An entry holds its configuration listing and files beside the index: once read, each one
    // fills this bound alone.
    const MemoryLimit limit(2 * index_size + index_size / 2);
    for (const TempRepo& repo : repositories) {
        EXPECT_EQ(read(repo.path()), plain_status(repo.path()));
    }
    const auto [private_runs, plain_runs] = runs();
    // The bound takes away kept entries and not the fast path: every read still gets a copy.
    EXPECT_EQ(private_runs, 3u);
    EXPECT_EQ(plain_runs, 0u);
    // Just one copy is left, so the files of entries that gave way were removed along with them.
    EXPECT_EQ(private_copies(temporary.path()), 1u);
}

TEST_F(StatusIndexCache, ThirdRepositoryReadsPlainlyWhileTwoReadsHoldTheCache) {
    TempRepo first;
    TempRepo second;
    TempRepo third;
    for (const TempRepo* repo : {&first, &second, &third}) {
        repo->commit_file("a.txt", "a\n", "base");
        repo->write("a.txt", "b\n");
    }
    // Room for two repositories' entries.
    const auto index_size = fs::file_size(first.path() / ".git" / "index");
    const MemoryLimit limit(2 * index_size + index_size / 2);
    TempDir scripts;
    // The script waits until this file exists, and both the test and the Release object below can
    // create it.
    const fs::path release = scripts / "release";
    // Holds every status on a private copy until the test releases it.
    const auto git = test::write_script(
        scripts, "git",
        "if [ -n \"$GIT_INDEX_FILE\" ]; then case \" $* \" in *\" status \"*)\n"
        "  : > .git/status-started\n  while [ ! -e '" +
            release.string() + "' ]; do sleep 0.02; done;;\nesac; fi\nexec /usr/bin/git \"$@\"\n");
    m_runner = test::runner_for(git);
    // Released however the test ends, so that a failed check never leaves the held reads
    // waiting.
    struct Release {
        fs::path path;
        ~Release() { test::write_file(path, ""); }
    };
    auto held_first = std::async(std::launch::async, [&] { return load(first.path()); });
    auto held_second = std::async(std::launch::async, [&] { return load(second.path()); });
    // Declared after the futures and so destroyed before them. The futures wait for their threads
    // on destruction, and those threads wait for this file, so the other order would hang when a
    // check fails.
    const Release released{release};
    // Each script creates its file once git has been started on the copy, so from here on both
    // entries are in use and cannot give way.
    ASSERT_TRUE(test::eventually([&] {
        return fs::exists(first / ".git" / "status-started") &&
               fs::exists(second / ".git" / "status-started");
    }));
    // Leaves out what was logged before the third read.
    m_runner.log()->clear_entries();
    const auto output = load(third.path());
    test::write_file(release, "");
    ASSERT_TRUE(output) << output.error().message();
    EXPECT_EQ(output->stdout_bytes, plain_status(third.path()));
    const auto [private_runs, plain_runs] = runs();
    // Only the plain run is checked. The two held reads go on once released and may reach the log
    // at any moment, so the private count is not fixed.
    EXPECT_EQ(plain_runs, 1u);
    for (auto* held : {&held_first, &held_second}) {
        // The held reads must end well too, as the third one took nothing away from them.
        const auto result = held->get();
        EXPECT_TRUE(result) << result.error().message();
    }
}

}  // namespace
}  // namespace corvane::core::status_index_cache
