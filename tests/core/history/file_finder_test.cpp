#include "history/file_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/session_support.h"
#include "git/read_permits.h"
#include "repository/repository.h"
#include "support/temp_repo.h"

namespace corvane::core::file_finder {
namespace {

GitCoreError history_error(std::string text) {
    return GitCoreError::InvalidHistory{std::move(text)};
}

std::vector<std::string> paths_of(const RepositoryFileSearchResult& result) {
    std::vector<std::string> paths;
    for (const RepositoryFileMatch& match : result.files) {
        paths.push_back(match.path);
    }
    return paths;
}

TEST(FileFinderScore, RanksNamesAbovePaths) {
    struct Row {
        const char* path;
        std::vector<std::string> terms;
        std::optional<std::uint64_t> score;
    };
    const std::vector<Row> rows = {
        {"src/main.c", {"main.c"}, 1000},
        {"src/main.c", {"mai"}, 800},
        {"src/main.c", {"ain"}, 600},
        {"src/main.c", {"sr"}, 400},
        {"src/main.c", {"rc/"}, 200},
        {"src/main.c", {"src", "main"}, 1200},
        {"src/main.c", {"main", "zzz"}, std::nullopt},
        {"README.md", {"readme"}, 800},
        {"docs/ÄRGER.txt", {"ärger"}, 800},
        {"anything", {}, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(score_path(row.path, row.terms), row.score) << row.path;
    }
}

TEST(RepositoryFileQuery, RanksTrackedFilesAndCountsAllMatches) {
    test::TempRepo repo;
    repo.write("README.md", "r");
    repo.write("docs/readme.txt", "d");
    repo.write("src/reader.c", "c");
    for (int index = 0; index < 250; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "many/item%03d.txt", index);
        repo.write(name, "x");
    }
    repo.commit_all("Files");
    repo.write("untracked-readme", "u");
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    const auto query = session->file_query();

    auto readme = query->search("  ReadMe ");
    ASSERT_TRUE(readme) << readme.error();
    EXPECT_EQ(paths_of(*readme), (std::vector<std::string>{"README.md", "docs/readme.txt"}));
    EXPECT_EQ(readme->total_matches, 2u);

    // Terms longer than a short string's inline storage, as a whole path or a file's full name.
    for (const char* typed : {"  MANY/item042.txt ", "item042.txt many/"}) {
        auto whole = query->search(typed);
        ASSERT_TRUE(whole) << whole.error();
        EXPECT_EQ(paths_of(*whole), std::vector<std::string>{"many/item042.txt"}) << typed;
        EXPECT_EQ(whole->total_matches, 1u) << typed;
    }

    auto items = query->search("item");
    ASSERT_TRUE(items) << items.error();
    EXPECT_EQ(items->total_matches, 250u);
    ASSERT_EQ(items->files.size(), 200u);
    EXPECT_EQ(items->files.front().path, "many/item000.txt");
    EXPECT_EQ(items->files.back().path, "many/item199.txt");

    auto blank = query->search("");
    ASSERT_TRUE(blank) << blank.error();
    EXPECT_EQ(blank->total_matches, 253u);
    ASSERT_EQ(blank->files.size(), 200u);
    std::vector<std::string> sorted = paths_of(*blank);
    std::ranges::sort(sorted);
    EXPECT_EQ(paths_of(*blank), sorted);
    EXPECT_EQ(blank->files.front().path, "README.md");

    EXPECT_EQ(query->search(std::string(1025, 'a')).error(),
              history_error("File search query exceeds 1 KiB"));
    auto longest = query->search(std::string(1024, 'a'));
    ASSERT_TRUE(longest) << longest.error();
    EXPECT_EQ(longest->total_matches, 0u);
}

TEST(RepositoryFileQuery, ListsConflictsOnceAndSubmodulesAsSuch) {
    test::TempRepo repo;
    const std::string first = repo.commit_file("base.txt", "base\n", "First");
    repo.git({"update-index", "--add", "--cacheinfo", "160000," + first + ",vendor/lib"});
    repo.git({"commit", "-q", "-m", "Submodule"});
    repo.make_conflict("clash.txt");
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    auto clash = session->file_query()->search("clash");
    ASSERT_TRUE(clash) << clash.error();
    EXPECT_EQ(clash->total_matches, 1u);
    ASSERT_EQ(clash->files.size(), 1u);
    EXPECT_FALSE(clash->files[0].is_submodule);
    auto vendor = session->file_query()->search("lib");
    ASSERT_TRUE(vendor) << vendor.error();
    ASSERT_EQ(vendor->files.size(), 1u);
    EXPECT_TRUE(vendor->files[0].is_submodule);
}

TEST(RepositoryFileQuery, ReadsHeadInABareRepository) {
    test::TempRepo work;
    const std::string first = work.commit_file("a/one.txt", "1\n", "First");
    work.git({"update-index", "--add", "--cacheinfo", "160000," + first + ",mod"});
    work.git({"commit", "-q", "-m", "Submodule"});
    test::TempRepo bare({.bare = true});
    work.git({"push", "-q", bare.path().string(), "main"});
    auto session = test::open_session(bare.path());
    ASSERT_TRUE(session);
    auto found = session->file_query()->search("");
    ASSERT_TRUE(found) << found.error();
    ASSERT_EQ(found->files.size(), 2u);
    EXPECT_EQ(found->files[0].path, "a/one.txt");
    EXPECT_EQ(found->files[1].path, "mod");
    EXPECT_TRUE(found->files[1].is_submodule);
}

TEST(RepositoryFileQuery, StaysCancelled) {
    test::TempRepo repo;
    repo.commit_file("file.txt", "1\n", "First");
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    const auto query = session->file_query();
    ASSERT_TRUE(query->search("file"));
    query->cancel();
    EXPECT_EQ(query->search("file").error(), GitCoreError::CommandCancelled{"git file search"});
    EXPECT_EQ(query->search(std::string(1025, 'a')).error(),
              history_error("File search query exceeds 1 KiB"));
}

TEST(RepositoryFileQuery, ACancelEndsASearchWaitingForAReadPermit) {
    test::TempRepo repo;
    repo.commit_file("file.txt", "1\n", "First");
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    const auto& limiter = session->runner().read_limiter();
    std::vector<command::ReadPermit> held;
    while (auto permit = command::ReadConcurrencyLimiter::try_acquire(limiter)) {
        held.push_back(std::move(*permit));
    }
    ASSERT_FALSE(held.empty());
    const auto query = session->file_query();
    Result<RepositoryFileSearchResult> result;
    std::thread searching([&] { result = query->search("file"); });
    // The search polls for a permit and cannot finish while every permit is held; whenever the
    // cancel lands, it ends the search.
    query->cancel();
    searching.join();
    EXPECT_EQ(result.error(), GitCoreError::CommandCancelled{"git file search"});
    held.clear();
    auto fresh = session->file_query()->search("file");
    ASSERT_TRUE(fresh) << fresh.error();
    EXPECT_EQ(fresh->total_matches, 1u);
}

}  // namespace
}  // namespace corvane::core::file_finder
