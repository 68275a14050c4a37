/*
 * Checks the comparison of two revisions and the history of a line range, mostly by holding the
 * results against git's own output for a temporary repository. A session hands out a reading
 * query; its compare and line_history calls resolve the revisions and return objects that hold the
 * result, and these in turn hand out queries for diffs, blobs or pages. Cancelling ends only the
 * query it is called on, for good, while the object behind it can give a new one. The parsers are
 * also fed hand-written bytes to fix their framing, limits and error texts. Refusals of bad input
 * are checked against the command log, which must not grow.
 */
#include "history/revision_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "core/git_stand_in.h"
#include "core/session_support.h"
#include "history/request_registry.h"
#include "repository/repository.h"
#include "support/eventually.h"
#include "support/lines.h"
#include "support/temp_repo.h"

namespace corvane::core {
namespace {

using revision_reading::parse_comparison_listing;
using revision_reading::parse_line_history;
using revision_reading::RevisionComparisonFile;
using revision_reading::RevisionReadingQuery;
using test::open_session;

// Leaves the second field of the error at its default. Expectations that need it to be true write
// the error out in full.
GitCoreError reading_error(std::string text) {
    return GitCoreError::InvalidHistory{std::move(text)};
}

// Gives null when the repository can't be opened, so callers assert the result first. The session
// handle is dropped on return, which means the query has to work without its caller holding the
// session.
std::shared_ptr<RevisionReadingQuery> reading_query(const std::filesystem::path& repository) {
    auto session = open_session(repository);
    return session ? session->revision_reading_query() : nullptr;
}

// Writes the files back in git's raw listing form, to compare with git's own bytes.
std::string raw_listing(const std::vector<RevisionComparisonFile>& files) {
    std::string text;
    for (const RevisionComparisonFile& file : files) {
        text += ":" + file.old_mode + " " + file.new_mode + " " + file.old_oid + " " +
                file.new_oid + " " + file.status + '\0';
        // An added file has no old path, so its new one is written. A rename writes the old path
        // here and the new one after it, the order in which git lists them.
        text += (file.old_path.empty() ? file.new_path : file.old_path) + '\0';
        if (file.status.starts_with('R')) {
            text += file.new_path + '\0';
        }
    }
    return text;
}

std::string raw_record(std::string_view metadata, std::string_view path) {
    return std::string(metadata) + '\0' + std::string(path) + '\0';
}

TEST(RevisionComparison, FileListEqualsGitsRawListing) {
    test::TempRepo repo;
    repo.write("keep.txt", "keep\n");
    repo.write("change.txt", "before\n");
    repo.write("gone.txt", "gone\n");
    repo.write("old name.txt", "a long enough text\nto be found again\nafter the rename\n");
    repo.write("script.sh", "echo\n");
    const std::string base = repo.commit_all("Base");
    repo.write("change.txt", "after\n");
    repo.remove("gone.txt");
    // The line break in the new name tests both forms of a path: raw in the listing, where -z
    // turns git's quoting off, and escaped as \n in the display path.
    repo.git({"mv", "old name.txt", "new\nname.txt"});
    repo.write("added.txt", "added\n");
    repo.git({"update-index", "--chmod=+x", "script.sh"});
    std::filesystem::create_symlink("keep.txt", repo / "link");
    const std::string target = repo.commit_all("Target");
    auto query = reading_query(repo.path());
    ASSERT_TRUE(query);
    // The target is given as a name, yet the comparison must report the commit id it resolved to.
    auto comparison = query->compare(base, "HEAD");
    ASSERT_TRUE(comparison) << comparison.error();
    EXPECT_EQ((*comparison)->base_oid(), base);
    EXPECT_EQ((*comparison)->target_oid(), target);
    const std::string expected =
        repo.git({"diff", "--raw", "-z", "--no-abbrev", "--find-renames", base, target, "--"});
    EXPECT_EQ(raw_listing((*comparison)->files()), expected);
    // Without this flag the checks inside the loop would pass silently if no rename were listed.
    bool saw_rename = false;
    for (const RevisionComparisonFile& file : (*comparison)->files()) {
        if (file.status.starts_with('R')) {
            saw_rename = true;
            EXPECT_EQ(file.display_path, "old name.txt \u2192 new\\nname.txt");
        }
        if (file.status == "A") {
            EXPECT_TRUE(file.old_path.empty());
            // The side on which a file does not exist has an all-zero object id and an empty path.
            EXPECT_EQ(file.old_oid, std::string(40, '0'));
        }
        if (file.status == "D") {
            EXPECT_TRUE(file.new_path.empty());
            EXPECT_EQ(file.display_path, "gone.txt");
        }
    }
    EXPECT_TRUE(saw_rename);
    // Two names of one commit give an empty list, not an error.
    auto same = query->compare("HEAD", target);
    ASSERT_TRUE(same) << same.error();
    EXPECT_TRUE((*same)->files().empty());
}

// Past diff.renameLimit git lists renamed files as deleted and added ones and says so only in
// a warning; the comparison says so too, and only then.
TEST(RevisionComparison, SaysWhenGitSkippedRenameDetection) {
    test::TempRepo repo;
    for (int index = 0; index < 4; ++index) {
        std::string text;
        // The files have 20, 40, 60 and 80 lines with their own number in each, so that every new
        // file resembles just one old file.
        for (int line = 0; line < 20 * (index + 1); ++line) {
            text += "line " + std::to_string(line) + " of file " + std::to_string(index) + "\n";
        }
        repo.write("old" + std::to_string(index) + ".txt", text);
    }
    const std::string base = repo.commit_all("Base");
    for (int index = 0; index < 4; ++index) {
        const std::string name = std::to_string(index) + ".txt";
        repo.git({"mv", "old" + name, "new" + name});
        // The edit is essential: git pairs identical files by object id whatever the limit is.
        // Only changed files need the similarity search that diff.renameLimit bounds.
        repo.write("new" + name, repo.read("new" + name) + "edited\n");
    }
    const std::string target = repo.commit_all("Renamed and edited");

    struct Row {
        const char* limit;
        bool skipped;
    };
    // Four deleted and four added files make 16 pairs to compare. Git allows the square of the
    // limit, so 1 is too small and 100, with 10000 pairs, is ample.
    for (const Row& row : {Row{"1", true}, Row{"100", false}}) {
        SCOPED_TRACE(row.limit);
        repo.git({"config", "diff.renameLimit", row.limit});
        auto query = reading_query(repo.path());
        ASSERT_TRUE(query);
        auto comparison = query->compare(base, target);
        ASSERT_TRUE(comparison) << comparison.error();
        EXPECT_EQ((*comparison)->renames_skipped(), row.skipped);
        EXPECT_EQ(
            raw_listing((*comparison)->files()),
            repo.git({"diff", "--raw", "-z", "--no-abbrev", "--find-renames", base, target, "--"}));
        const auto renamed = std::ranges::count_if(
            (*comparison)->files(), [](const auto& file) { return file.status.starts_with('R'); });
        EXPECT_EQ(renamed, row.skipped ? 0 : 4);
    }
}

TEST(RevisionComparison, DiffsAndReadsBothSidesOfAFile) {
    test::TempRepo repo;
    // The length is passed because the text starts with a NUL, at which the string would otherwise
    // end.
    repo.write("file.bin", std::string("\0\1before", 8));
    repo.write("text.txt", "one\n");
    const std::string base = repo.commit_all("Base");
    repo.write("file.bin", std::string("\0\1after!!", 9));
    repo.write("text.txt", "two\n");
    repo.write("added.txt", "new\n");
    repo.commit_all("Target");
    auto query = reading_query(repo.path());
    ASSERT_TRUE(query);
    auto comparison = query->compare(base, "HEAD");
    ASSERT_TRUE(comparison) << comparison.error();
    const auto& files = (*comparison)->files();
    ASSERT_EQ(files.size(), 3U);
    auto reader = (*comparison)->query();
    for (std::uint32_t index = 0; index < files.size(); ++index) {
        const RevisionComparisonFile& file = files[index];
        // Four bytes is exactly the size of the text files and less than that of file.bin. The
        // text must come back whole and not marked as truncated, the binary file cut and marked.
        auto blobs = reader->blobs(index, 4);
        ASSERT_TRUE(blobs) << blobs.error();
        const auto expect_side = [&](const std::optional<std::string>& data, bool truncated,
                                     const std::string& oid) {
            // A side that does not exist yields no data at all, which is different from an empty
            // file, and does not count as truncated.
            if (oid == std::string(40, '0')) {
                EXPECT_FALSE(data);
                EXPECT_FALSE(truncated);
                return;
            }
            const std::string whole = repo.git({"cat-file", "blob", oid});
            ASSERT_TRUE(data);
            EXPECT_EQ(*data, whole.substr(0, 4));
            EXPECT_EQ(truncated, whole.size() > 4);
        };
        expect_side(blobs->old_data, blobs->old_is_truncated, file.old_oid);
        expect_side(blobs->new_data, blobs->new_is_truncated, file.new_oid);
        auto diff = reader->diff(index, 1048576);
        ASSERT_TRUE(diff) << diff.error();
        // The options pin what a user's configuration could change, such as prefixes, colour,
        // context lines and external diff tools.
        const std::string expected = repo.git(
            {"-c", "diff.suppressBlankEmpty=false", "diff", "--no-color", "--no-ext-diff",
             "--no-textconv", "--src-prefix=a/", "--dst-prefix=b/", "--no-renames", "--unified=3",
             "--ignore-submodules=none", "--submodule=short", base, "HEAD", "--", file.new_path});
        if (file.old_path.empty()) {
            EXPECT_EQ(diff->text, expected);
        } else {
            // For a file with an old side, only the start of its old object id is looked for,
            // which git prints in the index line of the diff.
            EXPECT_NE(diff->text.find(file.old_oid.substr(0, 7)), std::string::npos);
        }
    }
    // Valid indexes end at count - 1, so count itself is the first one refused. The blob limit
    // tried above is one byte more than 25 MiB.
    const auto count = static_cast<std::uint32_t>(files.size());
    EXPECT_EQ(reader->diff(0, 0).error(), reading_error("Content limit is out of range"));
    EXPECT_EQ(reader->blobs(0, 26214401).error(), reading_error("Content limit is out of range"));
    EXPECT_EQ(reader->diff(count, 10).error(), reading_error("File index is out of range"));
    EXPECT_EQ(reader->blobs(count, 10).error(), reading_error("File index is out of range"));
}

// A file of a comparison shows what git diff shows for its path: a mode-only change, a symbolic
// link that became a file, a file that the attributes mark binary, function names in hunk
// headers, a rename with its two names, and paths rather than object ids in its header.
TEST(RevisionComparison, FileDiffsEqualGitDiffOfThePath) {
    test::TempRepo repo;
    std::string code = "int compute(int value)\n{\n";
    for (int line = 0; line < 12; ++line) {
        code += "    value += " + std::to_string(line) + ";\n";
    }
    code += "    return value;\n}\n";
    repo.write(".gitattributes", "data.txt binary\n*.cpp diff=cpp\n");
    repo.write("mode.sh", "echo\n");
    repo.write("data.txt", "plain text\n");
    repo.write("code.cpp", code);
    std::filesystem::create_symlink("mode.sh", repo / "link");
    repo.write("old.txt", "one\ntwo\nthree\nfour\nfive\n");
    const std::string base = repo.commit_all("Base");
    repo.git({"mv", "old.txt", "new.txt"});
    // Four of the five lines stay, 19 of 24 bytes, which is well above the half that git needs to
    // call it a rename.
    repo.write("new.txt", "one\ntwo\nthree\nfour\nFIVE\n");
    std::filesystem::permissions(repo / "mode.sh", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    repo.write("data.txt", "other text\n");
    repo.write("code.cpp", code.replace(code.find("+= 9"), 4, "-= 9"));
    // The link has to go first: writing to its path could follow it and change mode.sh instead.
    repo.remove("link");
    repo.write("link", "now a file\n");
    const std::string target = repo.commit_all("Target");
    auto query = reading_query(repo.path());
    ASSERT_TRUE(query);
    auto comparison = query->compare(base, target);
    ASSERT_TRUE(comparison) << comparison.error();
    const auto& files = (*comparison)->files();
    ASSERT_EQ(files.size(), 5U);
    auto reader = (*comparison)->query();
    for (std::uint32_t index = 0; index < files.size(); ++index) {
        const RevisionComparisonFile& file = files[index];
        SCOPED_TRACE(file.new_path);
        auto diff = reader->diff(index, 1048576);
        ASSERT_TRUE(diff) << diff.error();
        // A rename shows as git diff shows it between the two names.
        const std::string expected =
            file.status.starts_with('R')
                ? repo.git({"diff", base, target, "--", file.old_path, file.new_path})
                : repo.git({"diff", "--no-renames", base, target, "--", file.new_path});
        EXPECT_EQ(diff->text, expected);
    }
}

TEST(RevisionComparison, RefusesBadInputBeforeAnyGitRuns) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "Base");
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    auto query = session->revision_reading_query();
    auto comparison = query->compare("HEAD", "HEAD");
    ASSERT_TRUE(comparison);
    auto reader = (*comparison)->query();
    // Taken after the comparison, which runs git itself. From here on the number must stay the
    // same.
    const std::size_t logged = session->command_log().size();
    // The comparison has no files, so index 0 is out of range too. The answer names the limit,
    // which shows that it is checked first.
    EXPECT_EQ(reader->diff(0, 0).error(), reading_error("Content limit is out of range"));
    EXPECT_EQ(reader->blobs(0, 0).error(), reading_error("Content limit is out of range"));
    const std::string revision_error = "Enter one commit, branch, tag or revision expression";
    EXPECT_EQ(query->compare("", "HEAD").error(), reading_error(revision_error));
    EXPECT_EQ(query->compare(std::string(4097, 'a'), "HEAD").error(),
              reading_error(revision_error));
    // A NUL would end the argument handed to git, which would then look up "HE" instead of the
    // text given.
    EXPECT_EQ(query->compare(std::string("HE\0AD", 5), "HEAD").error(),
              reading_error(revision_error));
    EXPECT_EQ(session->command_log().size(), logged);
    // After the cancel even valid revisions are refused, and still without running git.
    query->cancel();
    EXPECT_EQ(query->compare("HEAD", "HEAD").error(),
              GitCoreError(GitCoreError::CommandCancelled{"git revision reading"}));
    EXPECT_EQ(session->command_log().size(), logged);
    // The comparison outlives the reading query and its cancel.
    EXPECT_TRUE(reader->diff(0, 10).error() == reading_error("File index is out of range"));
}

// git says "Needed a single revision" for a name that resolves to nothing; the comparison names
// the revision instead, as the one commit of a new repository has no HEAD~1.
TEST(RevisionComparison, NamesARevisionThatDoesNotExist) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "Only");
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    auto query = session->revision_reading_query();
    // The missing revision is tried on each side in turn, and the message must name the one at
    // fault.
    EXPECT_EQ(query->compare("HEAD~1", "HEAD").error(),
              GitCoreError(GitCoreError::InvalidHistory{
                  "The revision \"HEAD~1\" does not exist in this repository.", true}));
    EXPECT_EQ(query->compare("HEAD", "no-such-branch").error().message(),
              "The revision \"no-such-branch\" does not exist in this repository.");
    // A failed comparison does not use up the query; it stays usable until it is cancelled.
    EXPECT_TRUE(query->compare("HEAD", "HEAD"));
}

TEST(RevisionComparison, ParsesTheListingAndRefusesMalformedRecords) {
    const std::string a(40, 'a');
    const std::string b(40, 'b');
    const std::string z(40, '0');
    const std::string modify = ":100644 100644 " + a + " " + b + " M";
    // An added file with one path is followed by a rename with two. The parser must take the
    // second path only for a rename, or it would lose its place in the records after it.
    auto parsed = parse_comparison_listing(raw_record(":000000 100644 " + z + " " + b + " A", "n") +
                                           std::string(":100644 100644 ") + a + " " + b + " R087" +
                                           '\0' + "from" + '\0' + "to" + '\0');
    ASSERT_TRUE(parsed) << parsed.error();
    ASSERT_EQ(parsed->size(), 2U);
    EXPECT_EQ((*parsed)[1].status, "R087");
    EXPECT_EQ((*parsed)[1].display_path, "from \u2192 to");
    struct Row {
        std::string name;
        std::string bytes;
        GitCoreError error;
    };
    // Each row spoils one thing in a record that is otherwise well formed. Metadata has exactly
    // five parts parted by single spaces, mode 000000 goes with an all-zero id, and copies are
    // refused as a kind of change. The first row cuts just the NUL behind the path "p".
    const std::vector<Row> rows = {
        {"no final NUL", raw_record(modify, "p").substr(0, modify.size() + 2),
         reading_error("Incomplete comparison file list")},
        {"doubled space", raw_record(":100644  100644 " + a + " " + b + " M", "p"),
         reading_error("Invalid comparison metadata")},
        {"sixth part", raw_record(modify + " x", "p"),
         reading_error("Invalid comparison metadata")},
        {"no colon", raw_record(modify.substr(1), "p"), reading_error("Invalid comparison record")},
        {"mode", raw_record(":100664 100644 " + a + " " + b + " M", "p"),
         reading_error("Unsupported comparison mode")},
        {"short mode", raw_record(":10064 100644 " + a + " " + b + " M", "p"),
         reading_error("Unsupported comparison mode")},
        {"object id", raw_record(":100644 100644 " + a.substr(1) + " " + b + " M", "p"),
         reading_error("commit object ID is malformed")},
        {"identity", raw_record(":000000 100644 " + a + " " + b + " A", "p"),
         reading_error("Inconsistent comparison object identity")},
        {"change kind", raw_record(":100644 100644 " + a + " " + b + " C75", "p"),
         reading_error("Invalid comparison change kind")},
        {"missing path", modify + '\0', reading_error("Missing comparison path")},
        {"missing destination", raw_record(":100644 100644 " + a + " " + b + " R100", "p"),
         reading_error("Missing rename destination")},
        {"bad path", raw_record(modify, "a//b"), GitCoreError::InvalidPath{}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(parse_comparison_listing(row.bytes).error(), row.error) << row.name;
    }
}

TEST(RevisionComparison, AcceptsAtMostOneHundredThousandFiles) {
    const std::string record = raw_record(
        ":100644 100644 " + std::string(40, 'a') + " " + std::string(40, 'b') + " M", "p");
    std::string listing;
    listing.reserve(record.size() * 100001);
    // The same path is repeated throughout: the parser counts records and does not look for
    // duplicates.
    for (int index = 0; index < 100000; ++index) {
        listing += record;
    }
    auto accepted = parse_comparison_listing(listing);
    ASSERT_TRUE(accepted) << accepted.error();
    EXPECT_EQ(accepted->size(), 100000U);
    // One more record refuses the whole listing instead of cutting it at the limit.
    EXPECT_EQ(parse_comparison_listing(listing + record).error(),
              reading_error("Comparison exceeds 100,000 files"));
}

TEST(RevisionComparison, CancelStopsTheRunningGit) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "Base");
    repo.commit_file("a.txt", "b\n", "Change");
    test::TempDir scripts;
    const auto pid_file = scripts / "pid";
    // Stands in for git and passes its arguments on, except for cat-file, where it writes down its
    // process id and hangs. Because exec keeps that id, the file names the sleeping process
    // itself. The comparison still succeeds, so only the reading of blobs gets stuck.
    const auto stand_in =
        test::write_script(scripts, "git",
                           "for a in \"$@\"; do [ \"$a\" = cat-file ] && { echo $$ > '" +
                               pid_file.string() + "'; exec sleep 600; }; done\nexec git \"$@\"\n");
    auto opened = repository::Repository::open_with_runner(repo.path(), test::runner_for(stand_in));
    ASSERT_TRUE(opened) << opened.error();
    auto comparison = (*opened)->revision_reading_query()->compare("HEAD~", "HEAD");
    ASSERT_TRUE(comparison) << comparison.error();
    auto reader = (*comparison)->query();
    // The call blocks until git ends, so it needs a thread of its own while this one cancels.
    auto blobs = std::async(std::launch::async, [&] { return reader->blobs(0, 100); });
    // Waits until the process has really started. An earlier cancel could be answered before any
    // git ran, and the test would prove nothing about stopping one.
    ASSERT_TRUE(test::eventually([&] { return !test::read_text(pid_file).empty(); }));
    const pid_t pid = std::stoi(test::read_text(pid_file));
    reader->cancel();
    // The process would sleep for 600 seconds, so an answer within 20 can only come from the
    // cancel.
    ASSERT_EQ(blobs.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(blobs.get().error(),
              GitCoreError(GitCoreError::CommandCancelled{"git revision reading"}));
    // The process must be gone, not merely left running behind a call that has returned.
    EXPECT_TRUE(test::process_ended(pid));
    EXPECT_EQ(reader->blobs(0, 100).error(),
              GitCoreError(GitCoreError::CommandCancelled{"git revision reading"}));
    // A new query of the same comparison works again.
    EXPECT_EQ((*comparison)->query()->diff(5, 10).error(),
              reading_error("File index is out of range"));
}

TEST(RequestRegistry, GivesEachCallItsOwnTimeBudget) {
    auto runner = command::GitCommandRunner::default_runner();
    request_registry::RequestRegistry registry("git revision reading");
    auto first = registry.begin(runner, "git revision reading");
    ASSERT_TRUE(first);
    auto second = registry.begin(runner, "git revision reading");
    ASSERT_TRUE(second);
    // Two calls get separate requests, yet one cancel of the registry reaches both of them.
    EXPECT_NE(*first, *second);
    EXPECT_GE((*second)->remaining(), (*first)->remaining());
    registry.cancel();
    EXPECT_TRUE((*first)->is_cancelled());
    EXPECT_TRUE((*second)->is_cancelled());
    // The error carries the name given to the registry, not the "x" of this call.
    EXPECT_EQ(registry.begin(runner, "x").error(),
              GitCoreError(GitCoreError::CommandCancelled{"git revision reading"}));
}

// Line history.

std::vector<std::string> git_line_log(const test::TempRepo& repo, const std::string& range) {
    // With -L git prints a diff for each commit; --no-patch leaves just the ids.
    return test::lines_of(repo.git({"log", "--format=%H", "--no-patch", "-L", range, "HEAD"}));
}

TEST(LineHistory, EqualsGitsLineRangeLogAndPages) {
    test::TempRepo repo;
    std::string text;
    for (int index = 1; index <= 20; ++index) {
        text += "line " + std::to_string(index) + "\n";
    }
    repo.commit_file("file.txt", text, "Add");
    for (int round = 1; round <= 6; ++round) {
        const std::string from = "line " + std::to_string(4 + round % 3) + "\n";
        text.replace(text.find(from), from.size(), "edit " + std::to_string(round) + " " + from);
        repo.commit_file("file.txt", text, "Edit " + std::to_string(round));
        repo.commit_file("other.txt", std::to_string(round), "Other " + std::to_string(round));
    }
    repo.commit_file("file.txt", text + "tail\n", "Tail");
    auto query = reading_query(repo.path());
    ASSERT_TRUE(query);
    auto session = query->line_history("HEAD", "file.txt", 4, 7);
    ASSERT_TRUE(session) << session.error();
    EXPECT_EQ((*session)->oid(), repo.head());
    const std::vector<std::string> expected = git_line_log(repo, "4,7:file.txt");
    // The commit that added the file and the six edits; the commits to other.txt and the tail are
    // left out.
    ASSERT_EQ(expected.size(), 7U);
    auto pages = (*session)->query();
    std::vector<std::string> oids;
    std::uint32_t offset = 0;
    bool more = true;
    while (more) {
        // Pages of three give 3, 3 and 1 entries at the offsets 0, 3 and 6. Each page tells where
        // the next one starts.
        auto page = pages->page(offset, 3);
        ASSERT_TRUE(page) << page.error();
        for (const auto& entry : page->entries) {
            oids.push_back(entry.commit.oid);
            EXPECT_FALSE(entry.diff.is_truncated);
            EXPECT_FALSE(entry.diff.hunks.empty());
        }
        EXPECT_EQ(page->next_offset, offset + page->entries.size());
        offset = page->next_offset;
        more = page->has_more;
    }
    EXPECT_EQ(oids, expected);
    // A page that is exactly full must not claim that more follows.
    auto exact = pages->page(0, 7);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->entries.size(), 7U);
    EXPECT_FALSE(exact->has_more);
    // An offset beyond the end is no error: the page is empty and the offset stays where it was.
    auto past = pages->page(50, 10);
    ASSERT_TRUE(past) << past.error();
    EXPECT_TRUE(past->entries.empty());
    EXPECT_EQ(past->next_offset, 50U);
    EXPECT_FALSE(past->has_more);
    const GitCoreError page_error =
        GitCoreError::InvalidHistory{"Line history page exceeds the limit", true};
    // The offset is refused from 10001 on, and the page size outside 1 to 100.
    EXPECT_EQ(pages->page(10001, 1).error(), page_error);
    EXPECT_EQ(pages->page(0, 0).error(), page_error);
    EXPECT_EQ(pages->page(0, 101).error(), page_error);
    pages->cancel();
    EXPECT_EQ(pages->page(0, 1).error(),
              GitCoreError(GitCoreError::CommandCancelled{"git revision reading"}));
    // The history itself is not cancelled, so a new query reads it again.
    EXPECT_TRUE((*session)->query()->page(0, 1));
}

TEST(LineHistory, RefusesBadRangesAndPathsBeforeAnyGitRuns) {
    test::TempRepo repo;
    repo.commit_file("file.txt", "a\n", "Add");
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    auto query = session->revision_reading_query();
    const std::size_t logged = session->command_log().size();
    const std::string range_error = "Select a valid, continuous line range";
    struct Row {
        std::string name;
        std::string path;
        std::uint32_t start;
        std::uint32_t end;
        GitCoreError error;
    };
    // Paths must be in plain relative form, without a trailing slash or a dot component. The range
    // is checked by its numbers alone.
    const std::vector<Row> rows = {
        {"start 0", "file.txt", 0, 1, reading_error(range_error)},
        {"start after end", "file.txt", 3, 2, reading_error(range_error)},
        {"end too large", "file.txt", 1, 10000001, reading_error(range_error)},
        {"trailing slash", "file.txt/", 1, 1, GitCoreError::InvalidPath{}},
        {"dot component", "./file.txt", 1, 1, GitCoreError::InvalidPath{}},
        {"empty path", "", 1, 1, GitCoreError::InvalidPath{}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(query->line_history("HEAD", row.path, row.start, row.end).error(), row.error)
            << row.name;
    }
    EXPECT_EQ(session->command_log().size(), logged);
    // The file has a single line, but the largest accepted line number still passes here: the
    // range is not held against the file's length at this point.
    EXPECT_TRUE(query->line_history("HEAD", "file.txt", 10000000, 10000000));
}

TEST(LineHistory, ParsesFramingAndLimits) {
    const std::string oid(40, 'c');
    // Builds one record: a NUL that opens it, nine metadata fields that each end in a NUL, some of
    // them empty, and the patch, which runs to the next record or the end of the bytes.
    const auto commit = [&](std::string_view patch) {
        return std::string(1, '\0') + oid + '\0' + "ccc" + '\0' + '\0' + "A" + '\0' + "a@x" + '\0' +
               "1" + '\0' + "2" + '\0' + "Subject" + '\0' + '\0' + std::string(patch);
    };
    const std::string patch = "\ndiff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -1 +1 @@\n-a\n+b\n";
    // The second commit has an empty patch, which is valid and gives a diff without hunks.
    auto two = parse_line_history(commit(patch) + commit(""));
    ASSERT_TRUE(two) << two.error();
    ASSERT_EQ(two->size(), 2U);
    EXPECT_EQ((*two)[0].diff.hunks.size(), 1U);
    EXPECT_TRUE((*two)[1].diff.hunks.empty());
    struct Row {
        std::string name;
        std::string bytes;
        std::string error;
    };
    // The "missing patch" row drops the NUL after the last metadata field, so nothing marks where
    // a patch would begin. The two limit rows are one byte over 4 MiB and 1 MiB.
    const std::vector<Row> rows = {
        {"framing", "x" + commit(patch), "Invalid line history framing"},
        {"metadata", std::string(1, '\0') + oid + '\0' + "ccc", "Incomplete line history metadata"},
        {"missing patch", commit("").substr(0, commit("").size() - 1),
         "Missing line history patch"},
        {"patch limit", commit(std::string(4194305, 'p')), "Line history patch exceeds 4 MiB"},
        {"metadata limit", std::string(1, '\0') + oid + '\0' + std::string(1048577, 's') + '\0',
         "Line history metadata exceeds 1 MiB"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(parse_line_history(row.bytes).error(), reading_error(row.error)) << row.name;
    }
    // Exactly 4 MiB is still accepted, and a patch that holds no diff is not an error.
    auto at_limit = parse_line_history(commit(std::string(4194304, 'p')));
    EXPECT_TRUE(at_limit) << at_limit.error();
}

}  // namespace
}  // namespace corvane::core
