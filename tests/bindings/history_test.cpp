/*
 * These tests check the bindings' repository session for history pages, commit details, diffs, the
 * reflog and the repository state, mostly against what git prints for the same temporary
 * repository. A session remembers its place in the history, so a read either restarts or goes on
 * from the previous page. The last part calls the exported functions directly with hand-built
 * argument buffers, some of them malformed, and checks that the bad argument is named and the
 * session's command log stays unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "bindings/binding_values.h"
#include "corvane_ffi.h"
#include "support/lines.h"
#include "support/temp_repo.h"

namespace corvane::bindings {
namespace {

std::shared_ptr<RepositorySession> open(const test::TempRepo& repo) {
    return RepositorySession::open(repo.path().string(), std::nullopt);
}

// A history with two merged side branches, so that the topological order differs from the
// order of the commit dates.
void build_branchy_history(const test::TempRepo& repo) {
    // Each line of work changes a file of its own (a.txt, b.txt, c.txt), so both merges go through
    // without a conflict. The result has eight commits, two of them merges.
    repo.commit_file("a.txt", "1\n", "one");
    repo.create_branch("side");
    repo.commit_file("a.txt", "2\n", "two");
    repo.checkout("side");
    repo.commit_file("b.txt", "1\n", "side one");
    repo.commit_file("b.txt", "2\n", "side two");
    repo.checkout("main");
    repo.merge("side", "merge side");
    // HEAD is the first merge here and HEAD~1 its first parent, "two", so this branch forks from
    // before the merge and is joined again after "three".
    repo.create_branch("other", "HEAD~1");
    repo.checkout("other");
    repo.commit_file("c.txt", "1\n", "other one");
    repo.checkout("main");
    repo.commit_file("a.txt", "3\n", "three");
    repo.merge("other", "merge other");
}

TEST(History, PagesEqualGitLogInTopologicalOrder) {
    test::TempRepo repo;
    build_branchy_history(repo);
    auto session = open(repo);
    std::vector<std::string> read;
    // The first read restarts and the later ones pass false to go on from where the last page
    // ended. Eight commits at three a page come as 3, 3 and 2.
    HistoryPage page = session->historyPage(3, true);
    while (true) {
        EXPECT_LE(page.commits.size(), 3u);
        for (const CommitSummary& commit : page.commits) {
            std::string line = commit.oid;
            // The id followed by the parents, each after a space, is the form that "%H %P" prints,
            // so order and parent links are compared in one go.
            for (const std::string& parent : commit.parents) {
                line += " " + parent;
            }
            read.push_back(line);
        }
        if (!page.hasMore) {
            break;
        }
        page = session->historyPage(3, false);
    }
    std::vector<std::string> expected =
        test::lines_of(repo.git({"log", "--topo-order", "--format=%H %P", "HEAD"}));
    // A root commit's line ends in the separator of its empty parent list.
    for (std::string& line : expected) {
        if (line.ends_with(' ')) {
            line.pop_back();
        }
    }
    EXPECT_EQ(read, expected);
    // A restart reads the first page again.
    EXPECT_EQ(session->historyPage(1, true).commits.at(0).oid, repo.head());
}

TEST(History, PageSizeMustBeBetweenOneAndFiveHundred) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "one");
    auto session = open(repo);
    // The two values just outside the range, 0 and 501; the reads after the loop take the two just
    // inside, 500 and 1, and show that the refusals left the session usable.
    for (std::uint32_t size : {0u, 501u}) {
        SCOPED_TRACE(size);
        try {
            session->historyPage(size, true);
            FAIL() << "the page size was taken";
        } catch (const GitError& error) {
            EXPECT_EQ(error.code, GitErrorCode::invalidHistory);
            EXPECT_EQ(error.message, "page size must be between 1 and 500");
        }
    }
    // A page size is an upper limit: with a single commit, a page of 500 holds one entry.
    EXPECT_EQ(session->historyPage(500, true).commits.size(), 1u);
    EXPECT_EQ(session->historyPage(1, true).commits.size(), 1u);
}

TEST(History, AChangedQueryStartsAgain) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "one");
    repo.commit_file("a.txt", "2\n", "two");
    auto session = open(repo);
    // No history read has been started yet, so there is nothing to cancel and the answer is false.
    EXPECT_FALSE(session->cancelHistory());
    HistoryQuery query{.text = "",
                       .field = HistorySearchField::all,
                       .path = std::nullopt,
                       .pathFilter = std::nullopt,
                       .refName = std::nullopt,
                       .sinceTimestamp = std::nullopt,
                       .untilTimestamp = std::nullopt,
                       .allBranches = false,
                       .collapsedMergeOids = {}};
    // An empty text matches both commits, so a page of one leaves more to read and the session
    // stands in the middle of this query when the query changes.
    HistoryPage first = session->historyPageFiltered(1, true, query);
    ASSERT_EQ(first.commits.size(), 1u);
    EXPECT_TRUE(first.hasMore);
    // A changed query starts from its own first commit, never going on with the other's pages.
    query.text = "one";
    // Restart is false on purpose: the change of the query alone has to begin a new read. A page
    // of ten would have room for both commits, so a single result shows that the text filter was
    // applied.
    HistoryPage changed = session->historyPageFiltered(10, false, query);
    ASSERT_EQ(changed.commits.size(), 1u);
    EXPECT_EQ(changed.commits[0].subject, "one");
    HistoryPage restarted = session->historyPageFiltered(10, true, query);
    ASSERT_EQ(restarted.commits.size(), 1u);
    EXPECT_EQ(restarted.commits[0].subject, "one");
}

TEST(History, CommitDetailMatchesGitShow) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n2\n", "one");
    // Against "1", "2" this adds two lines and deletes one, and the new file adds one, so the
    // numstat rows start with 2 and 1 for a.txt and with 1 and 0 for the file with a space in its
    // name.
    repo.write("a.txt", "1\nchanged\n3\n");
    repo.write("new file.txt", "x\n");
    std::string oid = repo.commit_all("Subject line\n\nBody text.");
    auto session = open(repo);
    CommitDetail detail = session->commitDetail(oid);
    EXPECT_EQ(detail.oid, oid);
    EXPECT_EQ(detail.parents, test::lines_of(repo.git({"show", "-s", "--format=%P", oid})));
    // Git ends its output with a line break that the name lacks, so the output is cut to the
    // name's length before comparing.
    EXPECT_EQ(detail.authorName,
              repo.git({"show", "-s", "--format=%an", oid}).substr(0, detail.authorName.size()));
    EXPECT_EQ(std::to_string(detail.authorTime),
              test::lines_of(repo.git({"show", "-s", "--format=%at", oid})).at(0));
    EXPECT_EQ(detail.committerEmail,
              test::lines_of(repo.git({"show", "-s", "--format=%ce", oid})).at(0));
    // The expected text is 24 characters long, so taking 25 makes the check fail if anything
    // follows it, such as a line end kept from git.
    EXPECT_EQ(detail.message.substr(0, 25), "Subject line\n\nBody text.");
    std::vector<std::string> files;
    for (const CommitFileChange& file : detail.files) {
        // A missing count turns into 99, which matches neither file's numbers and so fails the
        // comparison instead of passing for a zero.
        files.push_back(std::to_string(file.additions.value_or(99)) + "\t" +
                        std::to_string(file.deletions.value_or(99)) + "\t" + file.displayPath);
        EXPECT_EQ(file.path, bytes(file.displayPath));
    }
    EXPECT_EQ(files, test::lines_of(repo.git({"show", "--format=", "--numstat", oid})));
    try {
        // Forty hex digits have the form of a commit id but name no commit here, so the failure
        // has to come from looking it up.
        session->commitDetail(std::string(40, 'f'));
        FAIL() << "a missing commit was described";
    } catch (const GitError& error) {
        EXPECT_FALSE(error.message.empty());
    }
}

TEST(History, CommitDiffsOfOneFile) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n2\n", "one");
    std::string oid = repo.commit_file("a.txt", "1\nchanged\n", "two");
    auto session = open(repo);
    DiffDocument diff = session->commitFileDiff(oid, bytes("a.txt"), 1 << 20);
    ASSERT_EQ(diff.hunks.size(), 1u);
    EXPECT_NE(diff.text.find("+changed"), std::string::npos) << diff.text;
    // Without context the unchanged line "1" drops out of the hunk, which leaves it shorter than
    // the one from the plain call.
    DiffDocument wide = session->commitFileDiffWithOptions(
        oid, bytes("a.txt"), 1 << 20, DiffOptions{.contextLines = 0, .ignoreWhitespace = false});
    ASSERT_EQ(wide.hunks.size(), 1u);
    EXPECT_LT(wide.hunks[0].lines.size(), diff.hunks[0].lines.size());
    // Only an id the session handed out runs the diff.
    try {
        session->commitFileDiffOperation(987654, oid, bytes("a.txt"), 1 << 20,
                                         DiffOptions{.contextLines = 3, .ignoreWhitespace = false});
        FAIL() << "an id never begun ran the diff";
    } catch (const GitError& error) {
        EXPECT_EQ(error.message, "diff operation is not active");
    }
    // Returns the whole content of the file on both sides of the commit, not only the changed
    // line, and does so for a text file as well.
    BinaryDiff both = session->commitBinaryDiff(oid, bytes("a.txt"), 1 << 20);
    EXPECT_EQ(both.oldData, bytes("1\n2\n"));
    EXPECT_EQ(both.newData, bytes("1\nchanged\n"));
}

TEST(History, ReflogAndRepositoryState) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "one");
    repo.commit_file("a.txt", "2\n", "two");
    auto session = open(repo);
    std::vector<ReflogEntry> entries = session->reflogEntries(10, false);
    std::vector<std::string> oids;
    for (const ReflogEntry& entry : entries) {
        oids.push_back(entry.oid);
    }
    // Both lists run from the newest entry to the oldest, so the order is compared too.
    EXPECT_EQ(oids, test::lines_of(repo.git({"reflog", "--format=%H", "HEAD"})));
    ReflogState reflog = session->reflogState(10);
    ASSERT_FALSE(reflog.entries.empty());
    EXPECT_EQ(reflog.entries[0].oid, repo.head());
    EXPECT_EQ(reflog.entries[0].selector, "HEAD@{0}");
    EXPECT_TRUE(reflog.canUndo);
    EXPECT_FALSE(reflog.undoRefusal.has_value());
    // The refusal is optional; comparing it with the value also requires it to be present. Nothing
    // has been undone yet, so there is nothing to redo.
    EXPECT_EQ(reflog.redoRefusal, UndoRefusal::nothingToRedo);

    RepositoryInfo info = session->info();
    EXPECT_FALSE(info.gitVersion.empty());
    EXPECT_FALSE(session->operationState().has_value());
    RepositoryState state = session->state();
    EXPECT_FALSE(state.operationState.has_value());

    // The branch starts at "one" and changes the same line of a.txt that "two" changed on main, 3
    // against 2, so the merge stops with a conflict and stays in progress.
    repo.create_branch("side", "HEAD~1");
    repo.checkout("side");
    repo.commit_file("a.txt", "3\n", "side");
    repo.checkout("main");
    EXPECT_FALSE(repo.merge("side"));
    std::optional<OperationState> merging = session->operationState();
    ASSERT_TRUE(merging.has_value());
    EXPECT_EQ(merging->kind, OperationKind::merge);
    RepositoryState conflicted = session->state();
    // The separate call and the combined state must describe the same running merge.
    EXPECT_EQ(conflicted.operationState, merging);
    EXPECT_FALSE(conflicted.snapshot.files.empty());
}

// The file exists in the working tree, but the repository has no commit at all. Both ways of
// opening a file history must refuse with the same code and message.
TEST(History, FileHistoryNeedsACommit) {
    test::TempRepo repo;
    repo.write("a.txt", "a\n");
    auto session = open(repo);
    for (const bool forBlame : {false, true}) {
        SCOPED_TRACE(forBlame ? "opened for the blame" : "opened at HEAD");
        try {
            if (forBlame) {
                session->fileHistoryForBlame(bytes("a.txt"));
            } else {
                session->fileHistory(bytes("a.txt"), std::nullopt, false);
            }
            ADD_FAILURE() << "a file history opened without commits";
        } catch (const GitError& error) {
            EXPECT_EQ(error.code, GitErrorCode::invalidHistory);
            EXPECT_EQ(error.message, "File history requires an existing commit");
        }
    }
}

// Raw argument buffers for the exported functions, as a broken application would send them.
CoreBuffer raw(const std::vector<std::uint8_t>& data) {
    // The status is not looked at: a failed allocation would surface in the call that receives the
    // buffer. That call also takes the buffer over, so callers of this helper do not free it.
    CoreCallStatus status = empty_status();
    return corvane_ffi_core_buffer_from_bytes(
        BorrowedBytes{static_cast<std::int32_t>(data.size()), data.data()}, &status);
}

std::vector<std::uint8_t> encoded_data(std::string_view text) {
    auto length = static_cast<std::uint32_t>(text.size());
    // The length goes first in four bytes, highest byte first: "a.txt" becomes 0, 0, 0, 5 and then
    // its five characters.
    std::vector<std::uint8_t> out = {
        static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
        static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

CoreBuffer good_path() {
    return raw(encoded_data("a.txt"));
}
// A byte string whose length promises more than the buffer holds.
CoreBuffer bad_path() {
    // Promises nine bytes and holds one.
    return raw({0, 0, 0, 9, 'a'});
}
CoreBuffer good_options() {
    // The context line count, 3, as four bytes and then the whitespace flag as one byte.
    return raw({0, 0, 0, 3, 0});
}
CoreBuffer bad_options() {
    // Same layout, but the flag byte is 2, and a Boolean may be only 0 or 1.
    return raw({0, 0, 0, 3, 2});
}
CoreBuffer text(std::string_view value) {
    // Plain strings such as commit ids go without a length prefix, unlike the paths built by
    // encoded_data.
    return raw(std::vector<std::uint8_t>(value.begin(), value.end()));
}

TEST(History, ArgumentsThatCannotBeLiftedAreNamed) {
    test::TempRepo repo;
    std::string oid = repo.commit_file("a.txt", "1\n", "one");
    auto session = open(repo);
    // Each call gets a freshly cloned handle, so the session keeps its own and can still be asked
    // for its command log afterwards.
    auto receiver = [&] {
        CoreCallStatus status = empty_status();
        return corvane_ffi_fn_clone_repositorysession(session->handle(), &status);
    };
    struct Row {
        const char* name;
        std::function<void(CoreCallStatus*)> call;
        const char* argument;
        // Null where the test fixes only which argument is named and leaves the wording of the
        // reason open.
        const char* reason;
    };
    std::vector<Row> rows = {
        {"HistoryPageRestart",
         [&](CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_history_page(receiver(), 10, 2, s);
         },
         "restart", "unexpected byte for Boolean"},
        {"FilteredRestart",
         [&](CoreCallStatus* s) {
             // The empty query buffer is unusable too, yet the row expects "restart": the
             // arguments are converted in order and the first bad one is named.
             corvane_ffi_fn_method_repositorysession_history_page_filtered(receiver(), 10, 2,
                                                                           raw({}), s);
         },
         "restart", "unexpected byte for Boolean"},
        {"FilteredQuery",
         [&](CoreCallStatus* s) {
             // Three bytes are too few even for one four-byte length, and restart is valid this
             // time, so the query is what gets named.
             corvane_ffi_fn_method_repositorysession_history_page_filtered(receiver(), 10, 1,
                                                                           raw({0, 0, 0}), s);
         },
         "query", nullptr},
        {"CommitFileDiffPath",
         [&](CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_commit_file_diff(receiver(), text(oid),
                                                                      bad_path(), 100, s);
         },
         "path", nullptr},
        {"WithOptionsPath",
         [&](CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_commit_file_diff_with_options(
                 receiver(), text(oid), bad_path(), 100, good_options(), s);
         },
         "path", nullptr},
        {"WithOptionsOptions",
         [&](CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_commit_file_diff_with_options(
                 receiver(), text(oid), good_path(), 100, bad_options(), s);
         },
         "options", "unexpected byte for Boolean"},
        {"OperationPath",
         [&](CoreCallStatus* s) {
             // Operation 1 was never begun, but the row expects the path to be named, so
             // conversion has to fail before the id is looked up.
             corvane_ffi_fn_method_repositorysession_commit_file_diff_operation(
                 receiver(), 1, text(oid), bad_path(), 100, good_options(), s);
         },
         "path", nullptr},
        {"OperationOptions",
         [&](CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_commit_file_diff_operation(
                 receiver(), 1, text(oid), good_path(), 100, bad_options(), s);
         },
         "options", "unexpected byte for Boolean"},
        {"BinaryDiffPath",
         [&](CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_commit_binary_diff(receiver(), text(oid),
                                                                        bad_path(), 100, s);
         },
         "path", nullptr},
        {"FileHistoryPath",
         [&](CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_file_history(receiver(), bad_path(), raw({0}),
                                                                  0, s);
         },
         "path", nullptr},
        {"FileHistoryRevision",
         [&](CoreCallStatus* s) {
             // An optional value starts with a tag byte of 0 for absent or 1 for present; 2 is
             // neither.
             corvane_ffi_fn_method_repositorysession_file_history(receiver(), good_path(), raw({2}),
                                                                  0, s);
         },
         "revision", "unexpected tag byte for Option"},
        {"FileHistoryDirectory",
         [&](CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_file_history(receiver(), good_path(), raw({0}),
                                                                  2, s);
         },
         "directory", "unexpected byte for Boolean"},
        {"ReflogAllReferences",
         [&](CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_reflog_entries(receiver(), 10, 2, s);
         },
         "all_references", "unexpected byte for Boolean"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both log readings are taken anew for each row, so a command run by one row cannot hide
        // behind the numbers of another.
        std::uint64_t log_before = session->commandLogRevision();
        std::size_t logged = session->commandLog().size();
        CoreCallStatus status = empty_status();
        row.call(&status);
        // Stops the test here on any other code, since only a failed call leaves a message in the
        // error buffer that is read next.
        ASSERT_EQ(status.code, 2);
        std::string message(reinterpret_cast<const char*>(status.error_buf.data),
                            static_cast<std::size_t>(status.error_buf.len));
        CoreCallStatus release = empty_status();
        // The message was copied into a string first, because its bytes are gone once the buffer
        // is freed.
        corvane_ffi_core_buffer_free(status.error_buf, &release);
        std::string prefix = std::string("Failed to convert arg '") + row.argument + "':\n";
        EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
        if (row.reason != nullptr) {
            // Compares all that follows the prefix, so extra text after the reason fails as well.
            EXPECT_EQ(message.substr(prefix.size()), row.reason);
        }
        // Nothing ran in the core.
        EXPECT_EQ(session->commandLogRevision(), log_before);
        EXPECT_EQ(session->commandLog().size(), logged);
    }
}

}  // namespace
}  // namespace corvane::bindings
