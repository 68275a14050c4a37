/*
 * Checks that history read page by page, joined together, matches what git log prints for the same
 * question. One repository with three authors, a side branch and a merge is queried unfiltered,
 * across all branches, by author and by path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/session_support.h"
#include "repository/repository.h"
#include "support/lines.h"
#include "support/temp_repo.h"

namespace corvane::core {
namespace {

using history::HistoryQuery;
using history::HistorySearchField;

// All pages of one query, read with a small page size.
std::vector<std::string> paged_oids(repository::Repository& session, const HistoryQuery& query) {
    std::vector<std::string> oids;
    // Only the first request starts the listing; the later ones go on from where the session's
    // reader stopped.
    bool restart = true;
    while (true) {
        auto page = session.history_page_filtered(3, restart, query);
        EXPECT_TRUE(page) << page.error();
        // EXPECT does not stop the function, so a failed page must end the loop here before it is
        // used.
        if (!page) {
            return oids;
        }
        for (const std::string& oid : test::oids_of(page->commits)) {
            oids.push_back(oid);
        }
        restart = false;
        if (!page->has_more) {
            return oids;
        }
    }
}

TEST(RepositoryHistoryPages, ConcatenatedPagesEqualGitLog) {
    test::TempRepo repo;
    const auto commit_as = [&](const std::string& author, const std::string& file) {
        // The length of the commit list grows with every commit, so the content is always new and
        // the commit never empty.
        repo.write(file, author + file + std::to_string(repo.git({"rev-list", "--all"}).size()));
        repo.git({"add", "."});
        repo.git({"-c", "user.name=" + author, "-c", "user.email=" + author + "@example.com",
                  "commit", "-q", "-m", "by " + author});
    };
    for (int round = 0; round < 3; ++round) {
        commit_as("Alice", "shared.txt");
        commit_as("Bob", "bob/notes.txt");
    }
    repo.create_branch("side");
    repo.checkout("side");
    for (int round = 0; round < 4; ++round) {
        commit_as(round % 2 == 0 ? "Alice" : "Carol", "side/file.txt");
    }
    repo.checkout("main");
    // Moves main past the branching point, so the merge cannot be a fast-forward.
    commit_as("Bob", "shared.txt");
    ASSERT_TRUE(repo.merge("side"));
    commit_as("Alice", "bob/notes.txt");

    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    const auto git_log = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = {"log", "--topo-order", "--format=%H"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return test::lines_of(repo.git(arguments));
    };

    EXPECT_EQ(paged_oids(*session, HistoryQuery{}), git_log({}));
    HistoryQuery all;
    all.all_branches = true;
    EXPECT_EQ(paged_oids(*session, all), git_log({"--all"}));
    HistoryQuery author;
    // Git's own author filter is case-sensitive, so equal lists show that the session's search
    // ignores case.
    author.text = "alice";
    author.field = HistorySearchField::author;
    EXPECT_EQ(paged_oids(*session, author), git_log({"--author=Alice"}));
    HistoryQuery path;
    path.path = "bob/notes.txt";
    EXPECT_EQ(paged_oids(*session, path), git_log({"--", "bob/notes.txt"}));
    // Three commits by Bob and the last one by Alice; this rules out two empty lists comparing
    // equal.
    EXPECT_EQ(git_log({"--", "bob/notes.txt"}).size(), 4u);
}

}  // namespace
}  // namespace corvane::core
