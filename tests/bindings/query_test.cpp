/*
 * Checks the read-only queries of a session against what plain git prints for the same two-commit
 * repository. The tests take a query object from a session, commit tree, comparison, line history
 * or bootstrapper, read through it, and then cancel one query to see that another still reads. The
 * queries are mostly cancelled before their first read; one test instead cancels a search while a
 * second search is running. The last test goes below the C++ classes and calls the exported C
 * functions with malformed arguments, checking that the error names the argument.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bindings/app_generated.h"
#include "bindings/binding_values.h"
#include "gated_git.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::bindings {
namespace {

namespace fs = std::filesystem;

// Splits command output into lines and drops empty ones, so output that is empty or ends in a
// newline adds no blank entry to a comparison.
std::vector<std::string> lines(const std::string& output) {
    std::vector<std::string> out;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty()) {
            out.push_back(line);
        }
    }
    return out;
}

// Passes when the read throws GitError with the cancelled code. A read that returns normally is
// recorded as a failure, and an exception of another type is not caught here, so it reaches the
// test framework.
void expect_cancelled(const std::function<void()>& read) {
    try {
        read();
        ADD_FAILURE() << "a cancelled query read";
    } catch (const GitError& error) {
        EXPECT_EQ(error.code, GitErrorCode::commandCancelled);
    }
}

// The members are public because the rows of the malformed-argument table reach them through a
// BindingsQueries reference. Protected members could not be used that way from a lambda inside a
// derived test class.
class BindingsQueries : public testing::Test {
  public:
    // The two commits differ by one changed line in a.txt and one added file, dir/c.bin. The
    // expected counts and the search for "+TWO" in the tests below depend on exactly this content.
    void SetUp() override {
        repo.write("a.txt", "one\ntwo\nthree\n");
        repo.write("dir/b.txt", "bee\n");
        first = repo.commit_all("first");
        repo.write("a.txt", "one\nTWO\nthree\n");
        // The length is given because the text starts with a zero byte; built from the bare
        // literal, the string would be empty.
        repo.write("dir/c.bin", std::string("\0\1\2", 3));
        second = repo.commit_all("second");
        session = RepositorySession::open(repo.path().string(), std::nullopt);
    }

    test::TempRepo repo;
    std::string first;
    std::string second;
    std::shared_ptr<RepositorySession> session;
};

TEST_F(BindingsQueries, CommitTreeMatchesLsTreeAndCatFile) {
    auto tree = session->commitTree(second);
    EXPECT_EQ(tree->oid(), second);
    EXPECT_EQ(tree->parents(), std::vector<std::string>{first});
    auto query = tree->query();
    CommitTreePage page = query->directoryPage(bytes("dir"), 0, 100);
    std::vector<std::string> listed;
    for (const auto& entry : page.entries) {
        listed.push_back(entry.oid + " " + text_of(entry.path));
    }
    std::vector<std::string> expected;
    // For "100644 blob abc\tdir/b.txt" the spaces are at 6 and 11, so the text from 12 on is kept,
    // "abc\tdir/b.txt". Turning the tab into a space then gives the form built for the listed
    // entries, "abc dir/b.txt".
    for (const auto& line : lines(repo.git({"ls-tree", second, "dir/"}))) {
        // "<mode> <type> <oid>\t<path>"
        expected.push_back(line.substr(line.find(' ', line.find(' ') + 1) + 1));
        std::replace(expected.back().begin(), expected.back().end(), '\t', ' ');
    }
    // Both sides are sorted because this test compares the contents of the page, not its order.
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    // The directory holds two entries and the page allows 100, so nothing may remain.
    EXPECT_FALSE(page.hasMore);

    CommitTreePreview preview = query->preview(bytes("a.txt"), 1000);
    EXPECT_EQ(text_of(preview.bytes), repo.git({"cat-file", "blob", second + ":a.txt"}));
    EXPECT_FALSE(preview.isTruncated);
    DiffDocument diff = query->parentDiff(bytes("a.txt"), 0, 100000);
    EXPECT_NE(diff.text.find("+TWO"), std::string::npos);
}

TEST_F(BindingsQueries, CancellingOneCommitTreeQueryLeavesAnotherReading) {
    auto tree = session->commitTree(second);
    auto cancelled = tree->query();
    auto other = tree->query();
    // Both queries come from the same tree. Cancelling before any read shows that the cancelled
    // state stays with its query and meets a later read.
    cancelled->cancel();
    expect_cancelled([&] { cancelled->directoryPage({}, 0, 10); });
    // The empty path is the root of the tree, which holds a.txt and dir; the files inside dir are
    // not counted.
    EXPECT_EQ(other->directoryPage({}, 0, 10).entries.size(), 2u);
}

TEST_F(BindingsQueries, ComparisonMatchesGitDiffAndCancelsApart) {
    auto reading = session->revisionReadingQuery();
    auto comparison = reading->compare(first, second);
    EXPECT_EQ(comparison->baseOid(), first);
    EXPECT_EQ(comparison->targetOid(), second);
    // Sets are compared, so the order in which the files are listed does not matter.
    std::set<std::string> changed;
    for (const auto& file : comparison->files()) {
        changed.insert(file.displayPath);
    }
    auto names = lines(repo.git({"diff", "--name-only", first, second}));
    EXPECT_EQ(changed, std::set<std::string>(names.begin(), names.end()));

    auto cancelled = comparison->query();
    auto other = comparison->query();
    cancelled->cancel();
    expect_cancelled([&] { cancelled->diff(0, 100000); });
    // The queries address a file by its position in files(), so the loop has to find the index of
    // a.txt first.
    for (std::uint32_t i = 0; i < comparison->files().size(); ++i) {
        if (comparison->files()[i].displayPath == "a.txt") {
            EXPECT_NE(other->diff(i, 100000).text.find("+TWO"), std::string::npos);
            EXPECT_NO_THROW(other->blobs(i, 100000));
        }
    }
    // Valid indexes end at size() - 1, so size() is the first one that must be refused. Any
    // GitError will do here, as the code is not checked.
    try {
        other->diff(static_cast<std::uint32_t>(comparison->files().size()), 100000);
        ADD_FAILURE() << "an index past the end was read";
    } catch (const GitError&) {
    }
}

TEST_F(BindingsQueries, LineHistoryMatchesGitLog) {
    auto reading = session->revisionReadingQuery();
    auto history = reading->lineHistory("HEAD", bytes("a.txt"), 2, 2);
    EXPECT_EQ(history->oid(), second);
    LineHistoryPage page = history->query()->page(0, 10);
    std::vector<std::string> oids;
    for (const auto& entry : page.entries) {
        oids.push_back(entry.commit.oid);
    }
    EXPECT_EQ(oids, (std::vector<std::string>{second, first}));

    auto cancelled = history->query();
    cancelled->cancel();
    expect_cancelled([&] { cancelled->page(0, 10); });
    EXPECT_EQ(history->query()->page(0, 10).entries.size(), 2u);
    // Cancelling the reading query stops its next comparison, while a new reading query from the
    // same session compares the same commits normally.
    reading->cancel();
    expect_cancelled([&] { reading->compare(first, second); });
    EXPECT_NO_THROW(session->revisionReadingQuery()->compare(first, second));
}

TEST_F(BindingsQueries, FileSearchFindsWhatLsFilesLists) {
    auto query = session->fileQuery();
    RepositoryFileSearchResult result = query->search("b.txt");
    ASSERT_EQ(result.files.size(), 1u);
    // The pattern "*b.txt" also matches across the slash in git, so ls-files prints "dir/b.txt",
    // the full path the search must return for the bare name.
    EXPECT_EQ(text_of(result.files[0].path), lines(repo.git({"ls-files", "*b.txt"}))[0]);
    auto cancelled = session->fileQuery();
    cancelled->cancel();
    expect_cancelled([&] { cancelled->search("a"); });
    EXPECT_EQ(query->search("c.bin").files.size(), 1u);
}

TEST_F(BindingsQueries, FilePreviewDescribesAndExportsTheCommittedFile) {
    auto query = session->filePreviewQuery();
    // This query is used again for the export below. It reads a.txt at the first commit, although
    // the second commit has changed the file since, so reading the wrong revision would give a
    // different object ID.
    auto metadata = query->metadata(first, bytes("a.txt"), false);
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(std::to_string(metadata->size),
              lines(repo.git({"cat-file", "-s", first + ":a.txt"}))[0]);
    EXPECT_EQ(metadata->oid, repo.rev_parse(first + ":a.txt"));
    // Preview copies are written only into the user's private folder.
    const char* temporary = std::getenv("TMPDIR");
    // The process ID in the file name keeps test runs that share this folder from writing to the
    // same file.
    const fs::path destination = fs::path(temporary != nullptr ? temporary : "/tmp") /
                                 ("corvane-" + std::to_string(::geteuid())) /
                                 ("query-test-" + std::to_string(::getpid()) + "-a.txt");
    // export_ is given nothing but a destination, so the file it writes is the one the metadata
    // call on this query found. The metadata call has to come first, and the returned byte count
    // must agree with its size.
    EXPECT_EQ(query->export_(destination.string()), metadata->size);
    EXPECT_EQ(test::read_file(destination), repo.git({"cat-file", "blob", first + ":a.txt"}));
    fs::remove(destination);
    // A path the commit does not have yields an empty result, not an exception.
    EXPECT_FALSE(session->filePreviewQuery()->metadata(first, bytes("missing"), false));

    auto cancelled = session->filePreviewQuery();
    cancelled->cancel();
    expect_cancelled([&] { cancelled->metadata(first, bytes("a.txt"), true); });
}

TEST_F(BindingsQueries, ArchivePreviewListsWhatZipHolds) {
    test::TempDir out;
    const fs::path archive = out.path() / "tree.zip";
    repo.git({"archive", "--format=zip", "-o", archive.string(), second});
    ArchivePreviewQuery query(archive.string());
    std::set<std::string> files;
    for (const auto& entry : query.list()) {
        // Directory entries of the archive are skipped because "ls-tree -r --name-only" prints
        // files alone: a.txt, dir/b.txt and dir/c.bin.
        if (!entry.directory) {
            files.insert(entry.path);
        }
    }
    auto tracked = lines(repo.git({"ls-tree", "-r", "--name-only", second}));
    EXPECT_EQ(files, std::set<std::string>(tracked.begin(), tracked.end()));
    const fs::path unpacked = out.path() / "unpacked";
    EXPECT_GT(query.extract(unpacked.string()), 0u);
    EXPECT_EQ(test::read_file(unpacked / "dir" / "b.txt"), "bee\n");

    ArchivePreviewQuery cancelled(archive.string());
    cancelled.cancel();
    expect_cancelled([&] { cancelled.list(); });
    // The first query was not cancelled, so it must still list as many entries as a fresh query on
    // the same archive.
    EXPECT_EQ(query.list().size(), ArchivePreviewQuery(archive.string()).list().size());
}

TEST_F(BindingsQueries, CloneBranchQueryListsTheRemoteHeadsAndCancelsOnce) {
    repo.create_branch("feature");
    auto bootstrapper = std::make_shared<RepositoryBootstrapper>(std::nullopt);
    auto query = bootstrapper->prepareCloneBranches(repo.path().string());
    std::vector<std::string> expected;
    for (const auto& line : lines(repo.git({"ls-remote", "--heads", repo.path().string()}))) {
        // "refs/heads/" is 11 characters long, so "abc\trefs/heads/main" leaves "main". A branch
        // name with slashes of its own is kept whole.
        expected.push_back(line.substr(line.find("refs/heads/") + 11));
    }
    // Sorting the expected names and not the loaded ones means load() itself has to return them in
    // sorted order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(query->load(), expected);
    auto cancelled = bootstrapper->prepareCloneBranches(repo.path().string());
    // cancel() reports whether this call did the cancelling: true the first time, false when the
    // query was cancelled already. The load after it must still fail as cancelled.
    EXPECT_TRUE(cancelled->cancel());
    EXPECT_FALSE(cancelled->cancel());
    expect_cancelled([&] { cancelled->load(); });
}

// Hands bytes to the core through the exported C function and returns the buffer it makes. Callers
// pass temporary vectors, so the borrowed pointer is good just for the length of this call.
CoreBuffer buffer_of(const std::vector<std::uint8_t>& content) {
    CoreCallStatus status = empty_status();
    CoreBuffer buffer = corvane_ffi_core_buffer_from_bytes(
        BorrowedBytes{static_cast<std::int32_t>(content.size()), content.data()}, &status);
    EXPECT_EQ(status.code, 0);
    return buffer;
}

// A text argument: its bytes, as the bindings lower one.
CoreBuffer query_text_buffer(std::string_view value) {
    return buffer_of(bytes(value));
}

// A path whose length prefix promises more bytes than follow.
CoreBuffer truncated_path() {
    // The four prefix bytes read as 9, and a single byte follows.
    return buffer_of({0, 0, 0, 9, 'a'});
}

// Two searches of one session run at the same time and the first is cancelled while they run. The
// helper returns the error code of the cancelled one.
TEST_F(BindingsQueries, CancellingARunningSearchLeavesAnotherRunningOneAlone) {
    // The file search's listing: the program guard lists the index too, without "--cached".
    GatedGit git("--cached");
    auto gated = RepositorySession::open(repo.path().string(), git.path());
    auto cancelled = gated->fileQuery();
    auto other = gated->fileQuery();
    // Starting from 0 makes the last check fail if the second search never delivered its result.
    std::size_t found = 0;
    EXPECT_EQ(
        cancel_one_of_two_running(
            git, [&] { cancelled->search("a"); },
            [&] { found = other->search("b.txt").files.size(); }, [&] { cancelled->cancel(); }),
        GitErrorCode::commandCancelled);
    EXPECT_EQ(found, 1u);
}

// One row of the table: a label for the failure trace, the argument name the error must quote, and
// the call. The call receives the fixture so that it can take its own query from the session.
struct LiftFailure {
    const char* name;
    const char* argument;
    std::function<void(BindingsQueries&, CoreCallStatus*)> call;
};

// Every row calls a method on a fresh clone of the query's handle, leaving the query object its
// own reference. The other arguments are well formed, so the refusal can be about the named one
// alone.
TEST_F(BindingsQueries, ArgumentsThatFailToLiftAreNamed) {
    const std::vector<LiftFailure> table = {
        {"directory_page", "path",
         [](BindingsQueries& t, CoreCallStatus* status) {
             auto query = t.session->commitTree(t.second)->query();
             corvane_ffi_fn_method_committreequery_directory_page(
                 corvane_ffi_fn_clone_committreequery(query->handle(), status), truncated_path(), 0,
                 10, status);
         }},
        {"parent_diff", "path",
         [](BindingsQueries& t, CoreCallStatus* status) {
             auto query = t.session->commitTree(t.second)->query();
             corvane_ffi_fn_method_committreequery_parent_diff(
                 corvane_ffi_fn_clone_committreequery(query->handle(), status), truncated_path(), 0,
                 10, status);
         }},
        {"preview", "path",
         [](BindingsQueries& t, CoreCallStatus* status) {
             auto query = t.session->commitTree(t.second)->query();
             corvane_ffi_fn_method_committreequery_preview(
                 corvane_ffi_fn_clone_committreequery(query->handle(), status), truncated_path(),
                 10, status);
         }},
        {"line_history", "path",
         [](BindingsQueries& t, CoreCallStatus* status) {
             auto query = t.session->revisionReadingQuery();
             corvane_ffi_fn_method_revisionreadingquery_line_history(
                 corvane_ffi_fn_clone_revisionreadingquery(query->handle(), status),
                 query_text_buffer("HEAD"), truncated_path(), 1, 1, status);
         }},
        {"metadata path", "path",
         [](BindingsQueries& t, CoreCallStatus* status) {
             auto query = t.session->filePreviewQuery();
             corvane_ffi_fn_method_filepreviewquery_metadata(
                 corvane_ffi_fn_clone_filepreviewquery(query->handle(), status),
                 query_text_buffer("HEAD"), truncated_path(), 0, status);
         }},
        {"metadata working", "working",
         [](BindingsQueries& t, CoreCallStatus* status) {
             // The path is well formed here, a length of 1 and the byte 'a'. The flag after it is
             // 2, which is neither false nor true, so the error has to name "working" and not
             // "path".
             auto query = t.session->filePreviewQuery();
             corvane_ffi_fn_method_filepreviewquery_metadata(
                 corvane_ffi_fn_clone_filepreviewquery(query->handle(), status),
                 query_text_buffer("HEAD"), buffer_of({0, 0, 0, 1, 'a'}), 2, status);
         }},
        {"details scope", "scope",
         [](BindingsQueries& t, CoreCallStatus* status) {
             auto query = t.session->submoduleListQuery();
             corvane_ffi_fn_method_submodulequery_details(
                 corvane_ffi_fn_clone_submodulequery(query->handle(), status),
                 buffer_of({0, 0, 0, 3}), 10, status);
         }},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        CoreCallStatus status = empty_status();
        row.call(*this, &status);
        // The error buffer is read next and holds the message just when the call was refused with
        // this code. A fatal assertion therefore ends the test, leaving any later rows unrun.
        ASSERT_EQ(status.code, 2);
        // The text is copied out first, because the buffer is given back to the core right after
        // and must not be read from then on.
        std::string message(reinterpret_cast<const char*>(status.error_buf.data),
                            static_cast<std::size_t>(status.error_buf.len));
        CoreCallStatus release = empty_status();
        corvane_ffi_core_buffer_free(status.error_buf, &release);
        // Searching backwards from position 0 can match at the very start alone, so this is a
        // prefix test. For "path" the message must begin with "Failed to convert arg 'path':", and
        // the rest may vary.
        EXPECT_EQ(message.rfind(std::string("Failed to convert arg '") + row.argument + "':", 0),
                  0u)
            << message;
    }
}

}  // namespace
}  // namespace corvane::bindings
