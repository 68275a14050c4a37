#include "history/commit_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/session_support.h"
#include "repository/repository.h"
#include "support/lines.h"
#include "support/temp_repo.h"

namespace corvane::core::commit_tree {
namespace {

using namespace std::string_literals;

GitCoreError history_error(std::string text) {
    return GitCoreError::InvalidHistory{std::move(text)};
}

// "mode kind oid size name" per entry, as git's own long listing shows them.
std::vector<std::string> git_listing(const test::TempRepo& repo, const std::string& tree) {
    std::vector<std::string> rows;
    for (const std::string& line : test::lines_of(repo.git({"ls-tree", "-l", tree}))) {
        std::vector<std::string> words;
        const std::size_t tab = line.find('\t');
        std::string meta = line.substr(0, tab);
        std::string row;
        for (std::size_t start = 0; start < meta.size();) {
            const std::size_t end = std::min(meta.find(' ', start), meta.size());
            if (end > start) {
                row += meta.substr(start, end - start) + " ";
            }
            start = end + 1;
        }
        rows.push_back(row + line.substr(tab + 1));
    }
    return rows;
}

std::string row_of(const CommitTreeEntry& entry) {
    static const char* kinds[] = {"blob", "tree", "blob", "commit"};
    return entry.mode + " " + kinds[static_cast<int>(entry.kind)] + " " + entry.oid + " " +
           (entry.size ? std::to_string(*entry.size) : "-") + " " + entry.name;
}

struct Fixture {
    test::TempRepo repo;
    std::string root;
    std::string head;
    std::shared_ptr<repository::Repository> session;

    Fixture() {
        root = repo.commit_file("top.txt", "top\n", "Root");
        for (int index = 0; index < 7; ++index) {
            repo.write("dir/file" + std::to_string(index) + ".txt", std::string(index * 10, 'x'));
        }
        repo.write("dir/deeper/inner.txt", "inner\n");
        repo.write("big.bin", std::string(5000, 'b'));
        repo.write("run.sh", "#!/bin/sh\n");
        repo.git({"add", "."});
        repo.git({"update-index", "--chmod=+x", "run.sh"});
        repo.git({"update-index", "--add", "--cacheinfo", "160000," + root + ",sub"});
        std::filesystem::create_symlink("top.txt", repo / "link");
        repo.git({"add", "link"});
        repo.git({"commit", "-q", "-m", "Second"});
        head = repo.head();
        session = test::open_session(repo.path());
    }
};

TEST(CommitTreeQuery, PagesEqualGitsListing) {
    Fixture fixture;
    ASSERT_TRUE(fixture.session);
    auto tree = fixture.session->commit_tree(fixture.head);
    ASSERT_TRUE(tree) << tree.error();
    EXPECT_EQ((*tree)->parents(), std::vector<std::string>{fixture.root});
    const auto query = (*tree)->query();
    for (const std::string& folder : {""s, "dir"s}) {
        std::vector<std::string> rows;
        std::uint32_t offset = 0;
        while (true) {
            auto page = query->directory_page(folder, offset, 3);
            ASSERT_TRUE(page) << page.error();
            for (const CommitTreeEntry& entry : page->entries) {
                rows.push_back(row_of(entry));
                EXPECT_EQ(entry.path, folder.empty() ? entry.name : folder + "/" + entry.name);
            }
            EXPECT_EQ(page->next_offset, offset + page->entries.size());
            offset = page->next_offset;
            if (!page->has_more) {
                break;
            }
            EXPECT_EQ(page->entries.size(), 3u);
        }
        EXPECT_EQ(rows, git_listing(fixture.repo,
                                    folder.empty() ? fixture.head : fixture.head + ":" + folder))
            << folder;
    }
    // "dir" holds eight entries.
    auto exact = query->directory_page("dir", 0, 8);
    ASSERT_TRUE(exact) << exact.error();
    EXPECT_FALSE(exact->has_more);
    EXPECT_EQ(exact->next_offset, 8u);
    auto one_short = query->directory_page("dir", 0, 7);
    ASSERT_TRUE(one_short) << one_short.error();
    EXPECT_TRUE(one_short->has_more);
    EXPECT_EQ(one_short->next_offset, 7u);
    auto beyond = query->directory_page("dir", 50, 7);
    ASSERT_TRUE(beyond) << beyond.error();
    EXPECT_TRUE(beyond->entries.empty());
    EXPECT_EQ(beyond->next_offset, 50u);
}

TEST(CommitTreeQuery, RefusesBadArguments) {
    Fixture fixture;
    ASSERT_TRUE(fixture.session);
    auto tree = fixture.session->commit_tree(fixture.head);
    ASSERT_TRUE(tree) << tree.error();
    const auto query = (*tree)->query();
    const GitCoreError limits =
        GitCoreError::InvalidHistory{"Directory offset or page size exceeds the limit", true};
    EXPECT_EQ(query->directory_page("", 100001, 1).error(), limits);
    EXPECT_EQ(query->directory_page("", 0, 0).error(), limits);
    EXPECT_EQ(query->directory_page("", 0, 501).error(), limits);
    EXPECT_TRUE(query->directory_page("", 100000, 500));
    for (const std::string& path :
         {"dir/"s, "./dir"s, "dir/../top.txt"s, "a//b"s, std::string(32769, 'a'), "a\0b"s}) {
        EXPECT_EQ(query->directory_page(path, 0, 1).error(), GitCoreError::InvalidPath{});
        EXPECT_EQ(query->preview(path, 10).error(), GitCoreError::InvalidPath{});
    }
    EXPECT_EQ(query->preview("", 10).error(), GitCoreError::InvalidPath{});
    EXPECT_EQ(query->preview("top.txt", 0).error(),
              history_error("Preview limit must be between 1 byte and 10 MiB"));
    EXPECT_EQ(query->preview("top.txt", 10485761).error(),
              history_error("Preview limit must be between 1 byte and 10 MiB"));
    EXPECT_EQ(query->parent_diff("top.txt", 0, 104857601).error(),
              history_error("Diff limit must be between 1 byte and 100 MiB"));
    EXPECT_EQ(query->parent_diff("top.txt", 1, 100).error(),
              history_error("Parent index is out of range"));
    EXPECT_EQ(query->preview("missing.txt", 10).error(), history_error("Incomplete tree entry"));
}

TEST(CommitTreeQuery, PreviewsEqualGitsBlobs) {
    Fixture fixture;
    ASSERT_TRUE(fixture.session);
    auto tree = fixture.session->commit_tree(fixture.head);
    ASSERT_TRUE(tree) << tree.error();
    const auto query = (*tree)->query();
    const std::string big = fixture.repo.git({"cat-file", "blob", fixture.head + ":big.bin"});
    auto whole = query->preview("big.bin", 5000);
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(whole->bytes, big);
    EXPECT_FALSE(whole->is_truncated);
    EXPECT_EQ(whole->entry.size, 5000u);
    auto cut = query->preview("big.bin", 4999);
    ASSERT_TRUE(cut) << cut.error();
    EXPECT_EQ(cut->bytes, big.substr(0, 4999));
    EXPECT_TRUE(cut->is_truncated);
    auto nested = query->preview("dir/deeper/inner.txt", 100);
    ASSERT_TRUE(nested) << nested.error();
    EXPECT_EQ(nested->bytes, "inner\n");
    EXPECT_EQ(nested->entry.display_path, "dir/deeper/inner.txt");
    auto link = query->preview("link", 100);
    ASSERT_TRUE(link) << link.error();
    EXPECT_EQ(link->entry.kind, CommitTreeEntryKind::symlink);
    EXPECT_EQ(link->bytes, "top.txt");
    auto executable = query->preview("run.sh", 100);
    ASSERT_TRUE(executable) << executable.error();
    EXPECT_EQ(executable->entry.mode, "100755");
    for (const char* empty : {"sub", "dir"}) {
        auto preview = query->preview(empty, 100);
        ASSERT_TRUE(preview) << preview.error();
        EXPECT_EQ(preview->bytes, "") << empty;
        EXPECT_FALSE(preview->is_truncated);
        EXPECT_EQ(preview->entry.size, std::nullopt);
    }
}

TEST(CommitTreeQuery, EscapesControlCharactersInDisplayedNames) {
    test::TempRepo repo;
    repo.write("line\nfeed", "1");
    repo.write("carriage\rreturn", "2");
    repo.write("tab\there", "3");
    const std::string head = repo.commit_all("Odd names");
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    auto tree = session->commit_tree(head);
    ASSERT_TRUE(tree) << tree.error();
    auto page = (*tree)->query()->directory_page("", 0, 10);
    ASSERT_TRUE(page) << page.error();
    ASSERT_EQ(page->entries.size(), 3u);
    EXPECT_EQ(page->entries[0].path, "carriage\rreturn");
    EXPECT_EQ(page->entries[0].display_path, "carriage\\rreturn");
    EXPECT_EQ(page->entries[1].path, "line\nfeed");
    EXPECT_EQ(page->entries[1].name, "line\\nfeed");
    EXPECT_EQ(page->entries[2].display_path, "tab\\there");
    auto preview = (*tree)->query()->preview("line\nfeed", 10);
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ(preview->bytes, "1");
}

TEST(CommitTreeSession, OpensOnlyFullCommitIdsAndDiffsAgainstParents) {
    Fixture fixture;
    ASSERT_TRUE(fixture.session);
    fixture.repo.git({"tag", "-a", "-m", "Tagged", "v1", fixture.root});
    const std::string tag = fixture.repo.rev_parse("v1");
    EXPECT_EQ(fixture.session->commit_tree(tag).error(),
              history_error("Object must identify a commit"));
    EXPECT_EQ(fixture.session->commit_tree(fixture.head.substr(0, 12)).error(),
              history_error("commit object ID is malformed"));
    std::string upper = fixture.head;
    for (char& byte : upper) {
        byte = static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
    }
    auto opened = fixture.session->commit_tree(upper);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ((*opened)->oid(), fixture.head);

    auto root = fixture.session->commit_tree(fixture.root);
    ASSERT_TRUE(root) << root.error();
    EXPECT_TRUE((*root)->parents().empty());
    const auto root_query = (*root)->query();
    auto added = root_query->parent_diff("top.txt", 0, 10000);
    ASSERT_TRUE(added) << added.error();
    ASSERT_EQ(added->hunks.size(), 1u);
    EXPECT_EQ(root_query->parent_diff("top.txt", 1, 100).error(),
              history_error("Root commit has no parent"));

    auto changed = (*opened)->query()->parent_diff("dir/file3.txt", 0, 10000);
    ASSERT_TRUE(changed) << changed.error();
    ASSERT_EQ(changed->hunks.size(), 1u);
}

TEST(CommitTreeQuery, StaysCancelled) {
    Fixture fixture;
    ASSERT_TRUE(fixture.session);
    auto tree = fixture.session->commit_tree(fixture.head);
    ASSERT_TRUE(tree) << tree.error();
    const auto query = (*tree)->query();
    ASSERT_TRUE(query->directory_page("", 0, 5));
    query->cancel();
    const GitCoreError cancelled = GitCoreError::CommandCancelled{"git commit tree"};
    EXPECT_EQ(query->directory_page("", 0, 5).error(), cancelled);
    EXPECT_EQ(query->preview("top.txt", 5).error(), cancelled);
    EXPECT_EQ(query->parent_diff("top.txt", 0, 5).error(), cancelled);
    EXPECT_TRUE((*tree)->query()->directory_page("", 0, 5));
}

}  // namespace
}  // namespace corvane::core::commit_tree
