#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "changes/status_index.h"
#include "support/temp_repo.h"

// The submodules of an index as the program guard reads them from the file itself, against git's
// own listing of the same index.
namespace corvane::core::status_index {
namespace {

using test::TempRepo;

constexpr std::uint64_t no_limit = std::uint64_t{1} << 40;

std::optional<std::vector<std::string>> gitlinks_of(const TempRepo& repo,
                                                    std::uint64_t limit = no_limit) {
    const unique_fd::UniqueFd fd(
        ::open((repo.path() / ".git" / "index").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(fd);
    return gitlink_paths(fd.get(), limit);
}

// The submodule paths of git's listing of the index, each once.
std::vector<std::string> listed_gitlinks(const TempRepo& repo) {
    const std::string listing = repo.git({"ls-files", "--stage", "-z"});
    std::vector<std::string> paths;
    for (std::size_t start = 0; start < listing.size();) {
        const std::size_t end = listing.find('\0', start);
        const std::string record = listing.substr(start, end - start);
        start = end + 1;
        const std::string path = record.substr(record.find('\t') + 1);
        if (record.starts_with("160000 ") && (paths.empty() || paths.back() != path)) {
            paths.push_back(path);
        }
    }
    return paths;
}

// A random index written by git: files and submodule commits, some of them conflicted, in
// folders of random depth, with names of random length, a few past the 4,095 bytes an entry can
// record, and enough entries to pass the reader's buffer many times.
std::string random_index_info(std::mt19937& random) {
    const std::string blob = "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391";
    const std::string commit = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";
    const auto pick = [&](int below) { return static_cast<int>(random() % below); };
    std::string info;
    const int entries = 2000 + pick(6000);
    for (int index = 0; index < entries; ++index) {
        std::string path;
        for (int depth = pick(4); depth > 0; --depth) {
            path += "d" + std::to_string(pick(20)) + "/";
        }
        const int length = pick(50) == 0 ? 4000 + pick(300) : 1 + pick(40);
        path += std::string(static_cast<std::size_t>(length), static_cast<char>('a' + pick(26)));
        path += "-" + std::to_string(index);
        const bool submodule = pick(25) == 0;
        const std::string mode = submodule ? "160000 " : "100644 ";
        const std::string object = submodule ? commit : blob;
        if (pick(10) == 0) {
            for (const char* stage : {" 1\t", " 2\t", " 3\t"}) {
                info += mode + object + stage + path + "\n";
            }
        } else {
            info += mode + object + "\t" + path + "\n";
        }
    }
    return info;
}

TEST(IndexGitlinks, RandomIndexesListTheSubmodulesGitLists) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        TempRepo repo;
        repo.git({"update-index", "--index-info"}, random_index_info(random));
        // Entries of version 3 that git skips in the work tree carry a second flag word: every
        // fifth entry that is not conflicted, submodules among them.
        if (seed % 3 == 0) {
            const std::string listing = repo.git({"ls-files", "--stage", "-z"});
            std::string skipped;
            int count = 0;
            for (std::size_t start = 0; start < listing.size();) {
                const std::size_t end = listing.find('\0', start);
                const std::string record = listing.substr(start, end - start);
                start = end + 1;
                const std::size_t tab = record.find('\t');
                if (record[tab - 1] == '0' && ++count % 5 == 0) {
                    skipped += record.substr(tab + 1) + '\0';
                }
            }
            repo.git({"update-index", "-z", "--skip-worktree", "--stdin"}, skipped);
            EXPECT_NE(repo.git({"ls-files", "-t"}).find("S "), std::string::npos);
        }
        const std::optional<std::vector<std::string>> found = gitlinks_of(repo);
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, listed_gitlinks(repo));
        EXPECT_FALSE(found->empty());
    }
}

// Indexes whose entries cannot be found by their recorded lengths, or that hold only a part of
// the entries, are left to git's listing.
TEST(IndexGitlinks, OtherLayoutsAreLeftToGit) {
    const std::string commit = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";
    struct Row {
        const char* name;
        std::vector<std::vector<std::string>> commands;
        std::uint64_t limit;
    };
    const std::vector<Row> rows = {
        {"version 4", {{"update-index", "--index-version", "4"}}, no_limit},
        {"split index", {{"update-index", "--split-index"}}, no_limit},
        {"larger than the limit", {}, 64},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempRepo repo;
        repo.commit_file("a.txt", "a\n", "one");
        repo.git({"update-index", "--add", "--cacheinfo", "160000," + commit + ",lib/sub"});
        for (const std::vector<std::string>& command : row.commands) {
            repo.git(command);
        }
        EXPECT_EQ(listed_gitlinks(repo), std::vector<std::string>{"lib/sub"});
        EXPECT_EQ(gitlinks_of(repo, row.limit), std::nullopt);
    }
}

}  // namespace
}  // namespace corvane::core::status_index
