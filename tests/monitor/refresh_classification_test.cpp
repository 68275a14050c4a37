/*
 * Checks how a batch of changed paths becomes a refresh scope, how paths are normalized and mapped
 * for that, and how the monitor's counters are written as JSON and read back. A table of cases
 * covers single paths: a context gives the folders, a path and its flags go through classifyBatch,
 * and the raw scope is compared as a number. That number is a bit set: 0 asks for nothing, 1 for
 * the working tree, 3 adds a bit for config changes, and 15 is everything. No watcher or clock
 * runs here, and the one test that makes real folders does so because resolving a symbolic link
 * needs them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "monitor/refresh_classification.h"
#include "support/temp_dir.h"

namespace corvane::monitor {
namespace {

using Scope = monitor::RepositoryRefreshScope;

// The values are the working tree's root, its own git directory, the git directory shared between
// worktrees, and the path mappings. Here both git directories are one folder inside the root, so a
// path under it also lies under /r and has to be judged as a git path: /r/.git/index.lock gives 0,
// not the 1 of a working tree file.
ClassificationContext ordinaryRepository() {
    return {"/r", "/r/.git", "/r/.git", {}};
}

// A linked worktree at /w of the repository at /r.
ClassificationContext linkedWorktree() {
    // Both git directories differ and lie outside the root. This worktree's HEAD and index are
    // under the second path, branches under the third, and /r/a.txt is under none of the three, so
    // it gives 0.
    return {"/w", "/r/.git/worktrees/w", "/r/.git", {}};
}

// The root already ends in a slash. A prefix check that appended another one would look for "//"
// and miss /a.txt.
ClassificationContext rootFolder() {
    return {"/", "/.git", "/.git", {}};
}

struct ClassificationCase {
    const char* name;
    ClassificationContext (*context)();
    std::string path;
    std::uint32_t flags;
    // When true, index and object changes count as the program's own and give 0, while a branch
    // change still gives 15.
    bool suppressGitIndex;
    std::int64_t expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on failure; without
// it the raw bytes of the struct would be shown.
std::ostream& operator<<(std::ostream& out, const ClassificationCase& c) {
    return out << c.name;
}

class Classification : public testing::TestWithParam<ClassificationCase> {};

TEST_P(Classification, GivesTheScopeOfThePath) {
    const ClassificationCase& c = GetParam();
    // Paths and flags are parallel lists, one entry each here. The last two arguments are the
    // status-read state and the receipt time, which are only copied into the batch record.
    const ClassifiedBatch classified =
        classifyBatch({{c.path}, {c.flags}}, c.context(), c.suppressGitIndex, false, 0);
    EXPECT_EQ(classified.scope.rawValue, c.expected) << c.path;
    EXPECT_EQ(classified.batch.scope, c.expected);
}

// A plain file change, with none of the flags that force a whole refresh, so the path alone
// decides the result.
constexpr std::uint32_t file = event_flag::itemModified | event_flag::itemIsFile;

// Many rows sit next to a near miss. /r2/a starts with the characters of /r but is outside it, so
// prefixes must end at a folder boundary. A lost-events flag outweighs the path: index.lock gives
// 0 by itself but 15 with mustScanSubDirs. Another worktree's HEAD gives 1, not 15, because it
// does not move this worktree. The daemon's names count directly in a git directory or in one
// worktree's folder; right under worktrees/ the same name is taken as a worktree and gives 1.
INSTANTIATE_TEST_SUITE_P(
    Paths, Classification,
    testing::Values(
        ClassificationCase{"working_tree_file", ordinaryRepository, "/r/src/a.txt", file, false, 1},
        ClassificationCase{"the_root_itself", ordinaryRepository, "/r", file, false, 1},
        ClassificationCase{"a_sibling_with_the_root_as_prefix", ordinaryRepository, "/r2/a", file,
                           false, 0},
        ClassificationCase{"outside_the_repository", ordinaryRepository, "/elsewhere/a", file,
                           false, 0},
        ClassificationCase{"head", ordinaryRepository, "/r/.git/HEAD", file, false, 15},
        ClassificationCase{"a_branch", ordinaryRepository, "/r/.git/refs/heads/main", file, false,
                           15},
        ClassificationCase{"a_reflog", ordinaryRepository, "/r/.git/logs/HEAD", file, false, 15},
        ClassificationCase{"packed_refs", ordinaryRepository, "/r/.git/packed-refs", file, false,
                           15},
        ClassificationCase{"config", ordinaryRepository, "/r/.git/config", file, false, 3},
        ClassificationCase{"worktree_config", ordinaryRepository, "/r/.git/config.worktree", file,
                           false, 3},
        ClassificationCase{"index", ordinaryRepository, "/r/.git/index", file, false, 1},
        ClassificationCase{"index_during_own_read", ordinaryRepository, "/r/.git/index", file, true,
                           0},
        ClassificationCase{"index_lock", ordinaryRepository, "/r/.git/index.lock", file, false, 0},
        ClassificationCase{"index_lock_info", ordinaryRepository, "/r/.git/index.lock.info", file,
                           false, 0},
        ClassificationCase{"an_object", ordinaryRepository, "/r/.git/objects/ab/cdef", file, false,
                           1},
        ClassificationCase{"an_object_of_own_index_write", ordinaryRepository,
                           "/r/.git/objects/ab/cdef", file, true, 0},
        ClassificationCase{"branch_during_own_read", ordinaryRepository, "/r/.git/refs/heads/main",
                           file, true, 15},
        ClassificationCase{"other_head_file", ordinaryRepository, "/r/.git/ORIG_HEAD", file, false,
                           1},
        ClassificationCase{"the_git_directory_itself", ordinaryRepository, "/r/.git", file, false,
                           1},
        ClassificationCase{"monitor_daemon_socket", ordinaryRepository,
                           "/r/.git/fsmonitor--daemon.ipc", file, false, 0},
        ClassificationCase{"monitor_daemon_lock", ordinaryRepository,
                           "/r/.git/fsmonitor--daemon.ipc.lock", file, false, 0},
        ClassificationCase{"monitor_daemon_cookie", ordinaryRepository,
                           "/r/.git/fsmonitor--daemon/cookies/1", file, false, 0},
        ClassificationCase{"dot_pieces_are_resolved", ordinaryRepository, "/r/src/../.git/./HEAD",
                           file, false, 15},
        ClassificationCase{"lost_events_outside", ordinaryRepository, "/elsewhere",
                           event_flag::kernelDropped, false, 15},
        ClassificationCase{"must_scan", ordinaryRepository, "/r/.git/index.lock",
                           event_flag::mustScanSubDirs, false, 15},
        ClassificationCase{"dropped_by_reader", ordinaryRepository, "/r/a", event_flag::userDropped,
                           false, 15},
        ClassificationCase{"root_changed", ordinaryRepository, "/r", event_flag::rootChanged, false,
                           15},
        ClassificationCase{"linked_working_tree_file", linkedWorktree, "/w/a.txt", file, false, 1},
        ClassificationCase{"linked_own_head", linkedWorktree, "/r/.git/worktrees/w/HEAD", file,
                           false, 15},
        ClassificationCase{"another_worktrees_head", linkedWorktree, "/r/.git/worktrees/other/HEAD",
                           file, false, 1},
        ClassificationCase{"linked_own_index_during_read", linkedWorktree,
                           "/r/.git/worktrees/w/index", file, true, 0},
        ClassificationCase{"linked_own_daemon_socket", linkedWorktree,
                           "/r/.git/worktrees/w/fsmonitor--daemon.ipc", file, false, 0},
        ClassificationCase{"another_worktrees_daemon_cookie", linkedWorktree,
                           "/r/.git/worktrees/other/fsmonitor--daemon/cookies/2", file, false, 0},
        ClassificationCase{"worktrees_folder_is_not_a_daemon_path", linkedWorktree,
                           "/r/.git/worktrees/fsmonitor--daemon.ipc", file, false, 1},
        ClassificationCase{"shared_branch_of_linked", linkedWorktree, "/r/.git/refs/heads/x", file,
                           false, 15},
        ClassificationCase{"main_working_tree_from_linked", linkedWorktree, "/r/a.txt", file, false,
                           0},
        ClassificationCase{"root_folder_file", rootFolder, "/a.txt", file, false, 1},
        ClassificationCase{"root_folder_head", rootFolder, "/.git/HEAD", file, false, 15}),
    [](const testing::TestParamInfo<ClassificationCase>& row) {
        // The name becomes part of the test's name, so it must be unique and hold only letters,
        // digits and underscores.
        return std::string(row.param.name);
    });

// The scope of a batch is the union over its paths. This plain TEST can share the fixture's name
// because the table's suite is registered with the prefix "Paths/".
TEST(Classification, ALaterPathCannotNarrowAWholeRefresh) {
    const ClassifiedBatch classified =
        classifyBatch({{"/r/.git/index.lock", "/r/a"}, {file, event_flag::kernelDropped}},
                      ordinaryRepository(), false, false, 0);
    EXPECT_EQ(classified.scope, Scope::all());
    const ClassifiedBatch merged = classifyBatch({{"/r/a", "/r/.git/config"}, {file, file}},
                                                 ordinaryRepository(), false, false, 0);
    // A union, not a sum: 1 for /r/a and 3 for the config share a bit, so the result is 3.
    EXPECT_EQ(merged.scope.rawValue, 3);
}

TEST(Classification, SamplesKeepEightPathsOfAtMost512Characters) {
    ReceivedEvents nine;
    for (int i = 0; i < 9; ++i) {
        nine.paths.push_back("/r/f" + std::to_string(i));
        // Distinct flags show which events were sampled and that flags stay paired with paths. The
        // scope is not checked, so it does not matter what the sums mean as flags.
        nine.flags.push_back(file + static_cast<std::uint32_t>(i));
    }
    const auto batch = classifyBatch(nine, ordinaryRepository(), false, true, 1234).batch;
    EXPECT_EQ(batch.eventCount, 9);
    ASSERT_TRUE(batch.samplePaths);
    EXPECT_EQ(batch.samplePaths->size(), 8u);
    EXPECT_EQ(batch.sampleFlags.size(), 8u);
    // The eighth event has i = 7, so the first eight are kept and the ninth is dropped, though
    // eventCount still counts it.
    EXPECT_EQ(batch.sampleFlags.back(), file + 7);
    EXPECT_TRUE(batch.samplesTruncated);
    EXPECT_TRUE(batch.statusReadActive);
    EXPECT_EQ(batch.receivedAtMilliseconds, 1234u);

    // Characters, not bytes: a cut never splits one.
    std::string longPath = "/r/";
    // Ends at 3 + 2 * 599 = 1201 bytes, which is 602 characters, so the path is over the limit by
    // either measure.
    while (longPath.size() < 1200) {
        longPath += "\xc3\xa9";
    }
    const auto cut =
        classifyBatch({{longPath}, {file}}, ordinaryRepository(), false, false, 0).batch;
    // An absent list becomes an empty one, so the size check below fails cleanly instead of
    // reading a missing value.
    const std::vector<std::string> samples = cut.samplePaths.value_or(std::vector<std::string>{});
    ASSERT_EQ(samples.size(), 1u);
    // 512 characters are the 3 of "/r/" and 509 of two bytes, 1021 bytes in all. A cut at 512
    // bytes would leave 509 bytes after "/r/", an odd number, and split a character.
    EXPECT_EQ(samples.front(), longPath.substr(0, 3 + 2 * 509));
    // Shortening one path is enough to set the flag, even when no event was left out.
    EXPECT_TRUE(cut.samplesTruncated);
    const auto whole =
        classifyBatch({{"/r/a"}, {file}}, ordinaryRepository(), false, false, 0).batch;
    EXPECT_FALSE(whole.samplesTruncated);
}

TEST(Paths, LexicalNormalization) {
    // The result is absolute even for relative or empty input, and ".." at the root stays there:
    // in /a/b/../../.. two steps remove b and a, and the third has nothing left to remove.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "/"},       {"/", "/"},          {"a/./b/../c", "/a/c"},
        {"/../x", "/x"}, {"//a//b/", "/a/b"}, {"/a/b/../../..", "/"}};
    for (const auto& [given, expected] : cases) {
        EXPECT_EQ(lexicallyNormalized(given), expected) << given;
    }
}

TEST(Paths, WatchedFoldersCoverTheFoldersInsideThem) {
    EXPECT_EQ(watchedPaths({"/r", "/r/.git", "/r/.git"}), std::vector<std::string>{"/r"});
    // The covering folder comes after the one inside it, so each path has to be compared with the
    // whole list, not just with those before it.
    EXPECT_EQ(watchedPaths({"/w", "/r/.git/worktrees/w", "/r/.git"}),
              (std::vector<std::string>{"/w", "/r/.git"}));
    EXPECT_EQ(watchedPaths({"/r/.git/worktrees/w", "/r/.git"}),
              std::vector<std::string>{"/r/.git"});
    EXPECT_EQ(watchedPaths({"/", "/.git", "/elsewhere"}), std::vector<std::string>{"/"});
}

// A repository opened through a symbolic link: events under either spelling are classified
// against the resolved folders.
TEST(Paths, ASymlinkedRootMapsToItsTarget) {
    test::TempDir dir("corvane-monitor-link");
    const std::filesystem::path real = dir / "real";
    std::filesystem::create_directories(real / ".git" / "refs");
    std::filesystem::create_directory_symlink(real, dir / "link");
    const std::string link = (dir / "link").string();
    // Resolved as well, since the temporary folder may itself be reached through a link.
    const std::string resolved = std::filesystem::canonical(real).string();

    ClassificationContext context{canonicalPath(link), canonicalPath(link + "/.git"),
                                  canonicalPath(link + "/.git"),
                                  pathMappings({link, link + "/.git", link + "/.git"})};
    EXPECT_EQ(context.rootPath, resolved);
    ASSERT_GE(context.mappings.size(), 2u);
    for (std::size_t i = 1; i < context.mappings.size(); ++i) {
        // link is a prefix of link/.git, so a search that stops at the first match finds the more
        // specific mapping only with longer sources first.
        EXPECT_GE(context.mappings[i - 1].source.size(), context.mappings[i].source.size());
    }
    EXPECT_EQ(mappedEventPath(link + "/.git/HEAD", context.mappings), resolved + "/.git/HEAD");
    // No folder "sub" exists, so the ".." has to be resolved in the text, not on disk.
    EXPECT_EQ(mappedEventPath(link + "/sub/../a", context.mappings), resolved + "/a");
    // The path goes in under the link's spelling. Left unmapped, it would lie outside the resolved
    // root and give no scope.
    EXPECT_EQ(classifyBatch({{link + "/.git/HEAD"}, {file}}, context, false, false, 0).scope,
              Scope::all());
    // An unmapped path would give none as well; the check above rules that out.
    EXPECT_EQ(classifyBatch({{link + "/.git/index"}, {file}}, context, true, false, 0).scope,
              Scope::none());
    EXPECT_EQ(classifyBatch({{resolved + "/a.txt"}, {file}}, context, false, false, 0).scope,
              Scope::workingTree());
    // A folder that does not exist yet keeps its missing tail under the resolved parent.
    EXPECT_EQ(canonicalPath(link + "/missing/x"), resolved + "/missing/x");
}

TEST(Diagnostics, JsonKeepsItsKeysInOrderAndReadsBack) {
    RepositoryMonitorDiagnostics diagnostics;
    diagnostics.receivedBatchCount = 3;
    diagnostics.classifiedBatchCount = 2;
    diagnostics.ignoredBatchCount = 1;
    diagnostics.deliveredRefreshCount = 1;
    diagnostics.suppressGitIndexChanges = true;
    RepositoryMonitorDiagnostics::EventBatch batch;
    // Too large for 32 bits, so a narrowed field would show up in the text.
    batch.receivedAtMilliseconds = 1700000000123;
    batch.eventCount = 2;
    batch.scope = 15;
    batch.sampleFlags = {0x1000, 0x20};
    // The byte 0xff is not valid UTF-8. It is written as the replacement character U+FFFD, so this
    // path does not survive the round trip, and only the first one is compared after reading.
    batch.samplePaths = std::vector<std::string>{"/r/a", "/r/\xff"};
    diagnostics.recentBatches.push_back(batch);
    RepositoryMonitorDiagnostics::EventBatch withoutSamples;
    diagnostics.recentBatches.push_back(withoutSamples);

    const std::string json = diagnostics.toJson();
    // Comparing the text up to recentBatches as one string fixes the order of the keys as well as
    // their values.
    EXPECT_EQ(json.substr(0, json.find("\"recentBatches\"")),
              "{\"receivedBatchCount\":3,\"classifiedBatchCount\":2,\"ignoredBatchCount\":1,"
              "\"deliveredRefreshCount\":1,\"statusReadActive\":false,"
              "\"suppressGitIndexChanges\":true,");
    // The batch has its own suppressGitIndexChanges, false here although the outer one is true.
    EXPECT_NE(json.find("{\"receivedAtMilliseconds\":1700000000123,\"eventCount\":2,\"scope\":15,"
                        "\"statusReadActive\":false,\"suppressGitIndexChanges\":false,"
                        "\"sampleFlags\":[4096,32],\"samplePaths\":[\"/r/a\",\"/r/\xef\xbf\xbd\"],"
                        "\"samplesTruncated\":false}"),
              std::string::npos)
        << json;
    // An absent sample list is left out, not written as null.
    EXPECT_NE(json.find("\"sampleFlags\":[],\"samplesTruncated\":false}"), std::string::npos);

    const RepositoryMonitorDiagnostics read = RepositoryMonitorDiagnostics::fromJson(json);
    // Whole-batch equality shows that a missing sample list reads back as absent, not as an empty
    // list.
    EXPECT_EQ(read.recentBatches[1], withoutSamples);
    EXPECT_EQ(read.recentBatches[0].samplePaths->front(), "/r/a");
    EXPECT_EQ(read.receivedBatchCount, 3u);
    // Missing keys are an error; they are not filled with defaults.
    EXPECT_THROW(RepositoryMonitorDiagnostics::fromJson("{\"receivedBatchCount\":1}"),
                 std::invalid_argument);
}

}  // namespace
}  // namespace corvane::monitor
