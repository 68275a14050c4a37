/*
 * Conflicts are followed from git's stage records to the saved result: parsing records, detecting
 * and converting line endings, loading a document and writing it back. The loading tests build
 * real merge conflicts in temporary repositories, change the working file where a case needs it,
 * and call load, which finds the path in the session's operation state before it asks for the
 * document. Stage texts are checked against what git show prints. The save tests make sure that
 * permissions survive and that links in the path are not followed.
 */
#include "changes/conflict_document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/session_support.h"
#include "repository/repository.h"
#include "support/temp_repo.h"

namespace corvane::core::conflict_document {
namespace {

namespace fs = std::filesystem;
using test::TempRepo;
using enum ConflictEditorAvailability;

// Both letter cases are present because the parser must accept them and keep them as written.
const std::string oid40 = "0123456789abcdef0123456789ABCDEF01234567";

TEST(ConflictStageEntry, ParsesGitsRecordsAndRefusesDefects) {
    // The header before the tab holds mode, id and stage, separated by spaces. The path comes
    // after the tab, so its own space does no harm, and it is not part of the entry.
    const auto parsed = parse_stage_entry("100644 " + oid40 + " 2\tdir/file name.txt");
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(*parsed, (StageEntry{0100644, oid40, 2}));
    // Repeated spaces between the pieces are accepted.
    const auto spaced = parse_stage_entry("120000  " + oid40 + "  3\tlink");
    ASSERT_TRUE(spaced) << spaced.error();
    EXPECT_EQ(*spaced, (StageEntry{0120000, oid40, 3}));

    const GitCoreError malformed =
        GitCoreError::InvalidConflict{"Git returned malformed conflict stage data"};
    const GitCoreError bad_oid =
        GitCoreError::InvalidConflict{"Git returned an invalid conflict blob OID"};
    const GitCoreError bad_stage =
        GitCoreError::InvalidConflict{"Git returned an invalid conflict stage"};
    struct Row {
        const char* name;
        std::string record;
        GitCoreError error;
    };
    // Stages 0, 4 and 255 are numbers but not conflict stages, so the record is malformed; 300 no
    // longer fits in one byte and gets the stage error. The mode is read as octal: 100684 holds an
    // 8, and eleven sevens need 33 bits. The id with a "g" still has 40 characters, so it fails
    // for its digit and not for its length.
    const Row rows[] = {
        {"no tab", "100644 " + oid40 + " 2 path", malformed},
        {"stage 0", "100644 " + oid40 + " 0\tpath", malformed},
        {"stage 4", "100644 " + oid40 + " 4\tpath", malformed},
        {"stage 255", "100644 " + oid40 + " 255\tpath", malformed},
        {"stage 300", "100644 " + oid40 + " 300\tpath", bad_stage},
        {"stage huge", "100644 " + oid40 + " 99999999999999999999999\tpath", bad_stage},
        {"mode not octal", "100684 " + oid40 + " 2\tpath", malformed},
        {"mode too big", "77777777777 " + oid40 + " 2\tpath", malformed},
        {"oid not hex", "100644 " + oid40.substr(1) + "g 2\tpath", bad_oid},
        {"oid not utf-8", "100644 \xff" + oid40 + " 2\tpath", bad_oid},
        {"stage missing", "100644 " + oid40 + "\tpath", malformed},
        {"oid missing", "100644\tpath", malformed},
        {"empty header", "\tpath", malformed},
        {"extra piece", "100644 " + oid40 + " 2 x\tpath", malformed},
        {"stage not a number", "100644 " + oid40 + " two\tpath", malformed},
    };
    for (const Row& row : rows) {
        const auto result = parse_stage_entry(row.record);
        ASSERT_FALSE(result) << row.name;
        EXPECT_EQ(result.error(), row.error) << row.name;
    }
}

TEST(ConflictStageEntry, ListingKeepsOnlyThePathAskedFor) {
    using namespace std::string_literals;
    // Records end in NUL, and the s suffix keeps these bytes in the strings. The doubled NUL
    // leaves an empty record, which is skipped. The paths "a/b" and "ab" only begin like "a" and
    // must not match.
    const std::string listing = "100644 " + oid40 + " 1\ta\0"s + "100755 " + oid40 + " 2\ta\0\0"s +
                                "100644 " + oid40 + " 0\ta/b\0"s + "100644 " + oid40 + " 3\tab\0"s;
    const auto entries = parse_stage_listing(listing, "a");
    ASSERT_TRUE(entries) << entries.error();
    EXPECT_EQ(*entries, (std::vector<StageEntry>{{0100644, oid40, 1}, {0100755, oid40, 2}}));
    // Stage 0 is an error for the path asked for, while the same stage on "a/b" above was passed
    // over.
    const auto broken = parse_stage_listing("100644 " + oid40 + " 0\ta\0"s, "a");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(),
              GitCoreError::InvalidConflict{"Git returned malformed conflict stage data"});
}

TEST(ConflictLineEndings, DetectsAndConvertsByTheWorkingFile) {
    using enum ConflictLineEnding;
    EXPECT_EQ(line_ending_of(""), none);
    // A carriage return without a newline after it does not count as a line ending.
    EXPECT_EQ(line_ending_of("no newline\r"), none);
    EXPECT_EQ(line_ending_of("\nrest"), lf);
    EXPECT_EQ(line_ending_of("a\nb\n"), lf);
    EXPECT_EQ(line_ending_of("a\r\nb\r\n"), crlf);
    EXPECT_EQ(line_ending_of("a\r\nb\n"), mixed);

    struct Row {
        const char* name;
        ConflictLineEnding ending;
        std::string text;
        std::string written;
    };
    // Only a carriage return directly before the newline belongs to the ending. In "a\r\r\n" one
    // is removed and the other stays, and an ending that is already CRLF does not get a second
    // one.
    const Row rows[] = {
        {"lf file gets lf", lf, "a\r\nb\n", "a\nb\n"},
        {"crlf file gets crlf", crlf, "a\nb\n", "a\r\nb\r\n"},
        {"crlf kept once", crlf, "a\r\nb\r\nc", "a\r\nb\r\nc"},
        {"lone carriage return stays", crlf, "a\rb\n", "a\rb\r\n"},
        {"lone carriage return stays in lf", lf, "a\r\r\n", "a\r\n"},
        {"mixed unchanged", mixed, "a\r\nb\n", "a\r\nb\n"},
        {"none unchanged", none, "a\r\nb\n", "a\r\nb\n"},
    };
    for (const Row& row : rows) {
        const auto converted = convert_line_endings(row.text, row.ending);
        ASSERT_TRUE(converted) << row.name;
        EXPECT_EQ(*converted, row.written) << row.name;
    }

    // A text of exactly the limit is still accepted.
    const std::string full(content_limit, 'x');
    EXPECT_TRUE(convert_line_endings(full, lf));
    // Conversion can push a result over the limit.
    const std::string lines(content_limit / 2 + 1, '\n');
    // The input is 2097153 newlines and within the limit; each becomes two bytes, which makes
    // 4194306, two over. The size must therefore be checked on the converted text.
    const auto grown = convert_line_endings(lines, crlf);
    ASSERT_FALSE(grown);
    EXPECT_EQ(grown.error(), GitCoreError::ConflictFileTooLarge{4194304});
    EXPECT_EQ(grown.error().message(), "The conflict result exceeds the 4194304-byte editor limit");
    // The limit holds even when there is nothing to convert.
    EXPECT_FALSE(convert_line_endings(full + "x", none));
}

// A merge that leaves `f.txt` both modified, with the given texts.
void both_modified(const TempRepo& repo, const std::string& base, const std::string& ours,
                   const std::string& theirs) {
    // The base commit must exist before the branch is made, so that both sides share it as stage
    // 1. The merge runs on main, which makes main's text stage 2 and the topic's text stage 3.
    repo.commit_file("f.txt", base, "base");
    repo.create_branch("topic");
    repo.commit_file("f.txt", ours, "ours");
    repo.checkout("topic");
    repo.commit_file("f.txt", theirs, "theirs");
    repo.checkout("main");
    // The merge has to fail, or there would be no conflict to load. A failed assertion leaves only
    // this helper, not the test that called it.
    ASSERT_FALSE(repo.merge("topic"));
}

// Gives nothing when the index has no such stage for the path, as for a side that deleted the
// file.
std::optional<std::string> stage_text(const TempRepo& repo, int stage, const std::string& path) {
    const auto shown = repo.git_result({"show", ":" + std::to_string(stage) + ":" + path});
    if (shown.exit_code != 0) {
        return std::nullopt;
    }
    return shown.out;
}

// Opens a new session on each call, so changes made to the working tree just before are seen. A
// path that is not listed as conflicted fails the test as well as returning an error.
Result<ConflictDocument> load(const TempRepo& repo, const std::string& path) {
    const auto session = test::open_session(repo.path());
    const auto state = session->operation_state();
    EXPECT_TRUE(state && *state);
    for (const repository::ConflictFile& file : (*state)->conflicts) {
        if (file.path == path) {
            return load_conflict_document(session->runner(), repo.path(), path, file);
        }
    }
    ADD_FAILURE() << path << " is not conflicted";
    return std::unexpected<GitCoreError>(GitCoreError::InvalidPath{});
}

TEST(ConflictDocumentLoad, BothModifiedTextMatchesGitsStages) {
    TempRepo repo;
    both_modified(repo, "1\n2\n3\n", "1\nours\n3\n", "1\ntheirs\n3\n");
    const auto document = load(repo, "f.txt");
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(document->path, "f.txt");
    EXPECT_EQ(document->display_path, "f.txt");
    EXPECT_EQ(document->kind, ConflictKind::both_modified);
    EXPECT_EQ(document->availability, available);
    EXPECT_EQ(document->base, stage_text(repo, 1, "f.txt"));
    EXPECT_EQ(document->ours, stage_text(repo, 2, "f.txt"));
    EXPECT_EQ(document->theirs, stage_text(repo, 3, "f.txt"));
    // The fixed text makes sure that the comparisons with git did not pass with both sides empty.
    EXPECT_EQ(document->base, "1\n2\n3\n");
    // The result starts as the working file, which holds git's conflict markers after the merge.
    EXPECT_EQ(document->result, repo.read("f.txt"));
    EXPECT_EQ(document->file_mode, 0100644U);
    EXPECT_EQ(document->line_ending, ConflictLineEnding::lf);
    // The hash text is the mode, a space and git's id of the unfiltered bytes. Cutting at 40
    // characters removes the newline that git prints.
    EXPECT_EQ(document->working_file_hash,
              "100644 " + repo.git({"hash-object", "--no-filters", "f.txt"}).substr(0, 40));
}

// Every way a document can be out of the editor's reach, first match winning.
TEST(ConflictDocumentLoad, AvailabilityTable) {
    struct Row {
        const char* name;
        std::function<void(const TempRepo&)> build;
        const char* path;
        ConflictEditorAvailability availability;
        // Whether the working file's text is offered.
        bool result;
    };
    // The usual starting point: rows that need a special working file create this conflict first
    // and then replace the file. The index keeps its three stages throughout.
    const auto modified = [](const TempRepo& repo) {
        both_modified(repo, "base\n", "ours\n", "theirs\n");
    };
    // The text can be offered although the document cannot be edited, as for oversized or binary
    // content. It is absent when the working file is missing, is not a regular file or is not
    // valid UTF-8.
    const Row rows[] = {
        {"both modified text", modified, "f.txt", available, true},
        {"both added text",
         [](const TempRepo& repo) {
             // The first commit leaves f.txt out, so both sides add it and there is no stage 1.
             repo.commit_file("other.txt", "x\n", "base");
             repo.create_branch("topic");
             repo.commit_file("f.txt", "ours\n", "ours");
             repo.checkout("topic");
             repo.commit_file("f.txt", "theirs\n", "theirs");
             repo.checkout("main");
             ASSERT_FALSE(repo.merge("topic"));
         },
         "f.txt", available, true},
        {"deleted by them",
         [](const TempRepo& repo) {
             // Stage 3 is missing. Git leaves our version in the working tree, so there is still a
             // text to offer.
             repo.commit_file("f.txt", "base\n", "base");
             repo.create_branch("topic");
             repo.commit_file("f.txt", "ours\n", "ours");
             repo.checkout("topic");
             repo.git({"rm", "-q", "f.txt"});
             repo.git({"commit", "-q", "-m", "theirs"});
             repo.checkout("main");
             ASSERT_FALSE(repo.merge("topic"));
         },
         "f.txt", unsupported_conflict_kind, true},
        {"deleted by us",
         [](const TempRepo& repo) {
             // The mirror case: stage 2 is missing and their version is left in the working tree.
             repo.commit_file("f.txt", "base\n", "base");
             repo.create_branch("topic");
             repo.git({"rm", "-q", "f.txt"});
             repo.git({"commit", "-q", "-m", "ours"});
             repo.checkout("topic");
             repo.commit_file("f.txt", "theirs\n", "theirs");
             repo.checkout("main");
             ASSERT_FALSE(repo.merge("topic"));
         },
         "f.txt", unsupported_conflict_kind, true},
        {"added by us",
         [](const TempRepo& repo) {
             // Each side renames the same file differently. Git then lists ours.txt with our stage
             // alone, which is a conflict kind the editor does not handle.
             repo.commit_file("r.txt", "rename me\nline\nline\nline\n", "base");
             repo.create_branch("topic");
             repo.git({"mv", "r.txt", "ours.txt"});
             repo.git({"commit", "-q", "-m", "ours"});
             repo.checkout("topic");
             repo.git({"mv", "r.txt", "theirs.txt"});
             repo.git({"commit", "-q", "-m", "theirs"});
             repo.checkout("main");
             ASSERT_FALSE(repo.merge("topic"));
         },
         "ours.txt", unsupported_conflict_kind, true},
        {"links on every stage",
         [](const TempRepo& repo) {
             // The targets need not exist, since git stores only the text of a link. All three
             // stages are present, so the refusal is for the file type and not for the kind of
             // conflict.
             fs::create_symlink("a", repo / "f.txt");
             repo.commit_all("base");
             repo.create_branch("topic");
             repo.remove("f.txt");
             fs::create_symlink("b", repo / "f.txt");
             repo.commit_all("ours");
             repo.checkout("topic");
             repo.remove("f.txt");
             fs::create_symlink("c", repo / "f.txt");
             repo.commit_all("theirs");
             repo.checkout("main");
             ASSERT_FALSE(repo.merge("topic"));
         },
         "f.txt", unsupported_file_type, false},
        {"working file is a folder",
         [&](const TempRepo& repo) {
             modified(repo);
             // The old file must go first, because a folder cannot be created under a name that is
             // in use.
             repo.remove("f.txt");
             fs::create_directory(repo / "f.txt");
         },
         "f.txt", unsupported_file_type, false},
        {"working file is a link",
         [&](const TempRepo& repo) {
             modified(repo);
             repo.remove("f.txt");
             fs::create_symlink("elsewhere", repo / "f.txt");
         },
         "f.txt", unsupported_file_type, false},
        {"working file missing",
         [&](const TempRepo& repo) {
             modified(repo);
             repo.remove("f.txt");
         },
         "f.txt", missing_working_file, false},
        {"working file at the limit",
         [&](const TempRepo& repo) {
             modified(repo);
             // The limit is inclusive: this size can be edited, and the next row, one byte longer,
             // cannot.
             repo.write("f.txt", std::string(content_limit, 'a'));
         },
         "f.txt", available, true},
        {"working file one byte over",
         [&](const TempRepo& repo) {
             modified(repo);
             repo.write("f.txt", std::string(content_limit + 1, 'a'));
         },
         "f.txt", too_large, true},
        {"stage over the limit",
         [](const TempRepo& repo) {
             // The newline makes our stage one byte longer than the limit.
             both_modified(repo, "base\n", std::string(content_limit, 'o') + "\n", "theirs\n");
         },
         "f.txt", too_large, true},
        {"binary working file",
         [&](const TempRepo& repo) {
             modified(repo);
             // The length is given because a plain literal would end at the NUL: 4 letters, the
             // NUL, 4 letters and a newline make 10 bytes.
             repo.write("f.txt", std::string("text\0more\n", 10));
         },
         "f.txt", binary, true},
        {"binary stages",
         [](const TempRepo& repo) {
             both_modified(repo, std::string("b\0\n", 3), std::string("o\0\n", 3),
                           std::string("t\0\n", 3));
         },
         "f.txt", binary, true},
        {"invalid utf-8 in the working file",
         [&](const TempRepo& repo) {
             modified(repo);
             // E9 opens a three-byte sequence, and the newline cannot continue it.
             repo.write("f.txt", "caf\xe9\n");
         },
         "f.txt", invalid_utf8, false},
        {"invalid utf-8 in a stage",
         [](const TempRepo& repo) { both_modified(repo, "base\n", "caf\xe9\n", "theirs\n"); },
         "f.txt", invalid_utf8, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempRepo repo;
        row.build(repo);
        const auto document = load(repo, row.path);
        ASSERT_TRUE(document) << document.error();
        EXPECT_EQ(document->availability, row.availability);
        EXPECT_EQ(document->result.has_value(), row.result);
        // A stage may be left out of the document, but a text that is offered must be git's own.
        // The comparison stops at the limit because an oversized stage is offered only up to
        // there: of the limit plus a newline, the newline is cut off.
        for (int stage = 1; stage <= 3; ++stage) {
            const std::optional<std::string>& text =
                stage == 1 ? document->base : (stage == 2 ? document->ours : document->theirs);
            const std::optional<std::string> shown = stage_text(repo, stage, row.path);
            if (text) {
                ASSERT_TRUE(shown) << "stage " << stage;
                EXPECT_EQ(*text, shown->substr(0, content_limit)) << "stage " << stage;
            }
        }
    }
}

TEST(ConflictDocumentLoad, ReportsTheWorkingFileModeAndKeepsItOnSave) {
    TempRepo repo;
    both_modified(repo, "base\n", "ours\n", "theirs\n");
    // The mode is made unlike the usual one for a new file: a start of 0644 would become 0744 here
    // and 0740 on the next line. A save that created a file with default permissions would then be
    // noticed.
    fs::permissions(repo / "f.txt", fs::perms::owner_exec | fs::perms::group_read,
                    fs::perm_options::add);
    fs::permissions(repo / "f.txt", fs::perms::others_read, fs::perm_options::remove);
    // Read before the save, to compare with the state after it.
    const fs::perms before = fs::status(repo / "f.txt").permissions();
    const auto document = load(repo, "f.txt");
    ASSERT_TRUE(document) << document.error();
    // Git knows only two modes for regular files, so the owner's execute bit alone gives 100755.
    // The other bits have to be carried over from the file itself.
    EXPECT_EQ(document->file_mode, 0100755U);
    ASSERT_TRUE(write_conflict_result(repo.path(), "f.txt", "saved\n"));
    EXPECT_EQ(repo.read("f.txt"), "saved\n");
    EXPECT_EQ(fs::status(repo / "f.txt").permissions(), before);
    // No file with this prefix may be left in the working tree once the save is done.
    for (const auto& entry : fs::directory_iterator(repo.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".corvane-conflict-"));
    }
}

TEST(ConflictDocumentLoad, ParentLinkOutOfTheWorkingTreeIsRefused) {
    TempRepo repo;
    repo.commit_file("dir/f.txt", "base\n", "base");
    repo.create_branch("topic");
    repo.commit_file("dir/f.txt", "ours\n", "ours");
    repo.checkout("topic");
    repo.commit_file("dir/f.txt", "theirs\n", "theirs");
    repo.checkout("main");
    ASSERT_FALSE(repo.merge("topic"));
    test::TempDir outside;
    test::write_file(outside / "f.txt", "outside\n");
    // Read now, because the path leads elsewhere once the link is in place.
    const std::string conflicted = repo.read("dir/f.txt");
    // The folder is swapped for a link to one that also has an f.txt. The path thus still ends at
    // a regular file, and only the link on the way can be the reason for a refusal.
    fs::rename(repo / "dir", repo / "moved");
    fs::create_symlink(outside.path(), repo / "dir");
    const auto document = load(repo, "dir/f.txt");
    ASSERT_FALSE(document);
    // load returns the same error for a path that is not conflicted, but it fails the test then,
    // so this one has to come from load_conflict_document.
    EXPECT_EQ(document.error(), GitCoreError::InvalidPath{});
    const auto written = write_conflict_result(repo.path(), "dir/f.txt", "x\n");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), GitCoreError::InvalidPath{});
    // Neither the file behind the link nor the one that was moved aside may have been written.
    EXPECT_EQ(test::read_file(outside / "f.txt"), "outside\n");
    EXPECT_EQ(repo.read("moved/f.txt"), conflicted);
}

TEST(ConflictDocumentSave, RefusesAWorkingFileThatIsNoLongerRegular) {
    TempRepo repo;
    both_modified(repo, "base\n", "ours\n", "theirs\n");
    repo.remove("f.txt");
    // The link's target does not exist, so a write that followed the link would create other.txt
    // and be seen below.
    fs::create_symlink("other.txt", repo / "f.txt");
    const auto written = write_conflict_result(repo.path(), "f.txt", "x\n");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(),
              GitCoreError::InvalidConflict{"the conflict result is no longer a regular file"});
    EXPECT_FALSE(fs::exists(repo / "other.txt"));
    // The link itself must remain too: the refusal may not replace it with a regular file.
    EXPECT_TRUE(fs::is_symlink(repo / "f.txt"));
}

}  // namespace
}  // namespace corvane::core::conflict_document
