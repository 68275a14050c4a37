#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/git_stand_in.h"
#include "core/session_support.h"
#include "history/file_history.h"
#include "repository/repository.h"
#include "support/lines.h"
#include "support/temp_repo.h"

namespace corvane::core {
namespace {

using file_history::BlameDocument;
using file_history::BlameLine;
using file_history::FileHistorySession;
using file_history::parse_blame_porcelain;
using test::open_session;

constexpr std::string_view zero_oid = "0000000000000000000000000000000000000000";

GitCoreError history_error(std::string text) {
    return GitCoreError::InvalidHistory{std::move(text)};
}

std::shared_ptr<FileHistorySession> session_for(const std::filesystem::path& repository,
                                                const std::string& path,
                                                std::optional<std::string> revision = {},
                                                bool patient = false) {
    auto session = patient ? test::open_patient_session(repository) : open_session(repository);
    if (!session) {
        return nullptr;
    }
    auto created = session->file_history(path, revision, false);
    EXPECT_TRUE(created) << created.error();
    return created ? *created : nullptr;
}

// One row of git's own line-porcelain output, read here without the core's reader.
struct GitBlameRow {
    std::string oid;
    std::uint64_t original_line = 0;
    std::uint64_t line_number = 0;
    std::string author;
    std::string filename;
    std::string content;
};

std::vector<GitBlameRow> git_blame(const std::filesystem::path& repository,
                                   const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"blame", "--line-porcelain", "--no-textconv", "--root"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<GitBlameRow> rows;
    GitBlameRow row;
    bool in_record = false;
    for (const std::string& line : test::lines_of(test::git(repository, command))) {
        if (!in_record) {
            std::istringstream header(line);
            header >> row.oid >> row.original_line >> row.line_number;
            in_record = true;
        } else if (line.starts_with('\t')) {
            row.content = line.substr(1);
            rows.push_back(row);
            row = {};
            in_record = false;
        } else if (line.starts_with("author ")) {
            row.author = line.substr(7);
        } else if (line.starts_with("filename ")) {
            row.filename = line.substr(9);
        }
    }
    return rows;
}

void expect_same_rows(const std::vector<BlameLine>& lines, const std::vector<GitBlameRow>& rows) {
    ASSERT_EQ(lines.size(), rows.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        EXPECT_EQ(lines[index].oid, rows[index].oid) << index;
        EXPECT_EQ(lines[index].original_line, rows[index].original_line) << index;
        EXPECT_EQ(lines[index].line_number, rows[index].line_number) << index;
        EXPECT_EQ(lines[index].author, rows[index].author) << index;
        EXPECT_EQ(lines[index].content, rows[index].content) << index;
        EXPECT_FALSE(lines[index].locally_deleted) << index;
    }
}

std::string numbered_lines(int count, std::string_view prefix = "line ") {
    std::string text;
    for (int index = 1; index <= count; ++index) {
        text += std::string(prefix) + std::to_string(index) + "\n";
    }
    return text;
}

std::string record(std::string_view header, std::string_view keys, std::string_view content) {
    return std::string(header) + "\n" + std::string(keys) + "\t" + std::string(content) + "\n";
}

TEST(BlamePorcelain, ReadsRecordsAndRefusesMalformedOnes) {
    const std::string oid(40, 'a');
    const std::string good = record(oid + " 3 +12 1",
                                    "author Ann\nauthor Bob\nauthor-mail <b@x>\nauthor-time -5\n"
                                    "summary Fix\nboundary\nfilename \"a\\303\\244b\"\n",
                                    "text");
    auto parsed = parse_blame_porcelain(good, false);
    ASSERT_TRUE(parsed) << parsed.error();
    ASSERT_EQ(parsed->lines.size(), 1U);
    const BlameLine& line = parsed->lines[0];
    EXPECT_EQ(line.author, "Bob");
    EXPECT_EQ(line.author_email, "<b@x>");
    EXPECT_EQ(line.author_time, -5);
    EXPECT_EQ(line.summary, "Fix");
    EXPECT_EQ(line.original_line, 3U);
    EXPECT_EQ(line.line_number, 12U);
    EXPECT_EQ(line.original_path,
              "a\xC3\xA4"
              "b");
    EXPECT_EQ(line.content, "text");
    EXPECT_FALSE(line.uncommitted);
    auto zero = parse_blame_porcelain(record(std::string(64, '0') + " 1 1", "", "x"), false);
    ASSERT_TRUE(zero) << zero.error();
    EXPECT_TRUE(zero->lines[0].uncommitted);
    EXPECT_EQ(parse_blame_porcelain("", false), BlameDocument{});
    auto binary = parse_blame_porcelain(std::string("x\0y", 3), true);
    ASSERT_TRUE(binary);
    EXPECT_TRUE(binary->is_binary);
    EXPECT_TRUE(binary->is_truncated);

    struct Row {
        std::string name;
        std::string bytes;
        GitCoreError error;
    };
    const std::vector<Row> rows = {
        {"two pieces", record(oid + " 1", "", "x"), history_error("Invalid blame header")},
        {"short id", record(oid.substr(1) + " 1 1", "", "x"),
         history_error("commit object ID is malformed")},
        {"negative line", record(oid + " -1 1", "", "x"),
         history_error("Invalid blame line number")},
        {"empty line", record(oid + " 1  ", "", "x"), history_error("Invalid blame line number")},
        {"timestamp", record(oid + " 1 1", "author-time 1x\n", "x"),
         history_error("Invalid blame timestamp")},
        {"content first", "\tx\n", history_error("Blame content has no header")},
        {"incomplete", oid + " 1 1\nauthor A\n", history_error("Incomplete blame output")},
        {"bad quoting", record(oid + " 1 1", "filename \"a\\8\"\n", "x"),
         GitCoreError::InvalidPath{}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(parse_blame_porcelain(row.bytes, false).error(), row.error) << row.name;
    }
    // A read cut inside a record keeps the complete records before it.
    auto cut = parse_blame_porcelain(good + oid + " 2 2\nauthor A\nsumm", true);
    ASSERT_TRUE(cut) << cut.error();
    EXPECT_EQ(cut->lines.size(), 1U);
    EXPECT_TRUE(cut->is_truncated);
}

TEST(BlamePorcelain, UnquotesGitPaths) {
    struct Row {
        std::string name;
        std::string value;
        std::optional<std::string> path;
    };
    const std::vector<Row> rows = {
        {"plain", "a b", "a b"},
        {"octal", "\"a\\303\\244b\"",
         "a\xC3\xA4"
         "b"},
        {"escapes", "\"\\\"\\\\\\a\\b\\f\\n\\r\\t\\v\"", "\"\\\a\b\f\n\r\t\v"},
        {"digit eight", "\"\\8\"", std::nullopt},
        {"first digit four", "\"\\400\"", std::nullopt},
        {"short octal", "\"\\30\"", std::nullopt},
        {"unclosed", "\"abc", std::nullopt},
        {"lone quote", "\"", std::nullopt},
        {"backslash before the end", "\"a\\\"", std::nullopt},
        {"unknown escape", "\"\\q\"", std::nullopt},
    };
    for (const Row& row : rows) {
        auto path = file_history::unquote_git_path(row.value);
        if (row.path) {
            ASSERT_TRUE(path) << row.name;
            EXPECT_EQ(*path, *row.path) << row.name;
        } else {
            EXPECT_EQ(path.error(), GitCoreError(GitCoreError::InvalidPath{})) << row.name;
        }
    }
}

TEST(BlamePorcelain, KeepsAtMostFiftyThousandLines) {
    const std::string oid(40, 'b');
    std::string exact;
    for (int index = 1; index <= 50000; ++index) {
        exact += record(oid + " 1 " + std::to_string(index), "", "x");
    }
    auto complete = parse_blame_porcelain(exact, false);
    ASSERT_TRUE(complete);
    EXPECT_EQ(complete->lines.size(), 50000U);
    EXPECT_FALSE(complete->is_truncated);
    auto over = parse_blame_porcelain(exact + record(oid + " 1 50001", "", "x"), false);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->lines.size(), 50000U);
    EXPECT_TRUE(over->is_truncated);
}

TEST(Blame, EqualsGitsLinePorcelain) {
    test::TempRepo repo;
    const std::vector<std::string> names = {"plain.txt", "sp ace\ttab.txt", "\xC3\xA4nderung.txt"};
    for (const std::string& name : names) {
        repo.commit_file(name, "first\nsecond\nthird\n", "Add " + name);
    }
    repo.git({"config", "user.name", "Second Author"});
    for (const std::string& name : names) {
        repo.commit_file(name, "first\nchanged\nthird\nfourth\n", "Change " + name);
    }
    repo.commit_file("empty.txt", "", "Empty");
    for (const std::string& name : names) {
        auto session = session_for(repo.path(), name, "HEAD");
        ASSERT_TRUE(session);
        auto blame = session->blame();
        ASSERT_TRUE(blame) << blame.error();
        EXPECT_FALSE(blame->is_working_tree);
        EXPECT_FALSE(blame->is_truncated);
        expect_same_rows(blame->lines, git_blame(repo.path(), {"HEAD", "--", name}));
        for (const BlameLine& line : blame->lines) {
            EXPECT_EQ(line.original_path, name);
        }
    }
    auto empty = session_for(repo.path(), "empty.txt", "HEAD");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->blame(), BlameDocument{});
    repo.commit_file("image.bin", std::string("\x89PNG\0\0data\n", 11), "Binary");
    auto binary = session_for(repo.path(), "image.bin", "HEAD");
    ASSERT_TRUE(binary);
    auto document = binary->blame();
    ASSERT_TRUE(document) << document.error();
    EXPECT_TRUE(document->is_binary);
    EXPECT_TRUE(document->lines.empty());
    auto folder = open_session(repo.path())->file_history("plain.txt", std::nullopt, true);
    ASSERT_TRUE(folder);
    EXPECT_EQ((*folder)->blame().error(),
              GitCoreError(GitCoreError::InvalidHistory{"Blame requires a single file.", true}));
    // A folder or a submodule opened as a file: git would say there is no such path.
    repo.commit_file("dir/inner.txt", "inner\n", "Folder");
    repo.git({"update-index", "--add", "--cacheinfo",
              "160000,1234567890123456789012345678901234567890,sub"});
    repo.git({"commit", "-q", "-m", "Submodule"});
    for (const char* path : {"dir", "sub"}) {
        for (const std::optional<std::string>& revision :
             {std::optional<std::string>("HEAD"), std::optional<std::string>()}) {
            SCOPED_TRACE(std::string(path) + (revision ? " at HEAD" : " in the working tree"));
            auto session = session_for(repo.path(), path, revision);
            ASSERT_TRUE(session);
            EXPECT_EQ(session->blame().error(), GitCoreError(GitCoreError::InvalidHistory{
                                                    "Blame requires a single file.", true}));
        }
    }
}

TEST(Blame, AtHeadBlamesTheWorkingFileAndFallsBackToHeadWithoutOne) {
    test::TempRepo repo;
    repo.commit_file("file.txt", "one\ntwo\n", "Add");
    repo.write("file.txt", "one\nTWO\n");
    auto session = session_for(repo.path(), "file.txt");
    ASSERT_TRUE(session);
    auto blame = session->blame();
    ASSERT_TRUE(blame) << blame.error();
    EXPECT_TRUE(blame->is_working_tree);
    ASSERT_EQ(blame->lines.size(), 2U);
    EXPECT_TRUE(blame->lines[1].uncommitted);
    repo.remove("file.txt");
    auto missing = session->blame();
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_FALSE(missing->is_working_tree);
    expect_same_rows(missing->lines, git_blame(repo.path(), {"HEAD", "--", "file.txt"}));
    std::filesystem::create_symlink("/etc/hostname", repo / "file.txt");
    auto linked = session->blame_with_local_changes();
    ASSERT_TRUE(linked) << linked.error();
    EXPECT_FALSE(linked->is_working_tree);
    expect_same_rows(linked->lines, git_blame(repo.path(), {"HEAD", "--", "file.txt"}));
}

TEST(Blame, TruncatesAtFiftyThousandLinesAndAtTheByteCut) {
    test::TempRepo repo;
    repo.commit_file("many.txt", numbered_lines(50001), "Many lines");
    auto many = session_for(repo.path(), "many.txt", "HEAD", true);
    ASSERT_TRUE(many);
    auto blame = many->blame();
    ASSERT_TRUE(blame) << blame.error();
    EXPECT_EQ(blame->lines.size(), 50000U);
    EXPECT_TRUE(blame->is_truncated);
    // Each porcelain record repeats the commit's metadata: 30,000 lines of 400 bytes make more
    // than 16 MiB of output.
    repo.commit_file("wide.txt", numbered_lines(30000, std::string(400, 'w')), "Wide lines");
    auto wide = session_for(repo.path(), "wide.txt", "HEAD", true);
    ASSERT_TRUE(wide);
    auto cut = wide->blame();
    ASSERT_TRUE(cut) << cut.error();
    EXPECT_TRUE(cut->is_truncated);
    EXPECT_GT(cut->lines.size(), 1000U);
    EXPECT_LT(cut->lines.size(), 30000U);
    for (std::size_t index = 0; index < cut->lines.size(); ++index) {
        EXPECT_EQ(cut->lines[index].line_number, index + 1);
    }
}

// The working lines of a blame with local changes as "number:content", deleted ones marked.
std::vector<std::string> shape(const BlameDocument& document) {
    std::vector<std::string> rows;
    for (const BlameLine& line : document.lines) {
        rows.push_back((line.locally_deleted ? "-"
                        : line.uncommitted   ? "+"
                                             : " ") +
                       std::to_string(line.line_number) + ":" + line.content);
    }
    return rows;
}

TEST(BlameWithLocalChanges, PlacesDeletedAndChangedLines) {
    test::TempRepo repo;
    repo.commit_file("file.txt", numbered_lines(10), "Ten lines");
    struct Row {
        std::string name;
        std::string working;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"lines 5 and 6 deleted",
         "line 1\nline 2\nline 3\nline 4\nline 7\nline 8\nline 9\nline 10\n",
         {" 1:line 1", " 2:line 2", " 3:line 3", " 4:line 4", "-5:line 5", "-6:line 6", " 5:line 7",
          " 6:line 8", " 7:line 9", " 8:line 10"}},
        {"line 3 replaced",
         "line 1\nline 2\nnew 3\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9\nline 10\n",
         {" 1:line 1", " 2:line 2", "-3:line 3", "+3:new 3", " 4:line 4", " 5:line 5", " 6:line 6",
          " 7:line 7", " 8:line 8", " 9:line 9", " 10:line 10"}},
        {"first line deleted",
         "line 2\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9\nline 10\n",
         {"-1:line 1", " 1:line 2", " 2:line 3", " 3:line 4", " 4:line 5", " 5:line 6", " 6:line 7",
          " 7:line 8", " 8:line 9", " 9:line 10"}},
    };
    for (const bool at_head : {true, false}) {
        for (const Row& row : rows) {
            repo.write("file.txt", row.working);
            auto session = session_for(repo.path(), "file.txt",
                                       at_head ? std::nullopt : std::optional<std::string>("HEAD"));
            ASSERT_TRUE(session);
            auto blame = session->blame_with_local_changes();
            ASSERT_TRUE(blame) << row.name << ": " << blame.error();
            EXPECT_TRUE(blame->is_working_tree) << row.name;
            EXPECT_FALSE(blame->is_truncated) << row.name;
            EXPECT_EQ(shape(*blame), row.expected) << row.name;
            for (const BlameLine& line : blame->lines) {
                EXPECT_EQ(line.locally_deleted || !line.uncommitted, line.oid != zero_oid);
            }
        }
    }
}

TEST(BlameWithLocalChanges, WithoutChangesIsThePlainBlame) {
    test::TempRepo repo;
    repo.commit_file("file.txt", numbered_lines(4), "Four lines");
    auto pinned = session_for(repo.path(), "file.txt", "HEAD");
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->blame_with_local_changes(), pinned->blame());
    auto at_head = session_for(repo.path(), "file.txt");
    ASSERT_TRUE(at_head);
    auto blame = at_head->blame_with_local_changes();
    ASSERT_TRUE(blame) << blame.error();
    EXPECT_TRUE(blame->is_working_tree);
    EXPECT_EQ(shape(*blame),
              (std::vector<std::string>{" 1:line 1", " 2:line 2", " 3:line 3", " 4:line 4"}));
    // A working file below a linked folder is not the tracked file.
    repo.commit_file("dir/file.txt", "a\n", "Nested");
    std::filesystem::rename(repo / "dir", repo / "real");
    std::filesystem::create_symlink("real", repo / "dir");
    repo.write("real/file.txt", "changed\n");
    auto nested = session_for(repo.path(), "dir/file.txt", "HEAD");
    ASSERT_TRUE(nested);
    auto linked = nested->blame_with_local_changes();
    ASSERT_TRUE(linked) << linked.error();
    EXPECT_FALSE(linked->is_working_tree);
    EXPECT_EQ(shape(*linked), std::vector<std::string>{" 1:a"});
}

TEST(BlameWithLocalChanges, BatchesMoreThan256DeletedRanges) {
    test::TempRepo repo;
    repo.commit_file("file.txt", numbered_lines(700), "Many lines");
    std::string working;
    std::vector<std::string> expected;
    std::uint64_t working_line = 0;
    for (int index = 1; index <= 700; ++index) {
        const std::string text = "line " + std::to_string(index);
        if (index % 2 == 0) {
            expected.push_back("-" + std::to_string(index) + ":" + text);
        } else {
            working += text + "\n";
            expected.push_back(" " + std::to_string(++working_line) + ":" + text);
        }
    }
    repo.write("file.txt", working);
    auto session = session_for(repo.path(), "file.txt");
    ASSERT_TRUE(session);
    auto blame = session->blame_with_local_changes();
    ASSERT_TRUE(blame) << blame.error();
    EXPECT_EQ(shape(*blame), expected);
    EXPECT_FALSE(blame->is_truncated);
    std::size_t deleted_runs = 0;
    for (const auto& entry : session->runner().log()->snapshot_entries()) {
        deleted_runs += entry.display_command.find(" -L ") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(deleted_runs, 2U);
}

TEST(BlameWithLocalChanges, EndsBeforeTheRangesThatNoLongerFit) {
    test::TempRepo repo;
    const std::string committed = numbered_lines(50010);
    repo.commit_file("long.txt", committed, "Long");
    // The last 20 lines deleted: with the 49,990 working lines they pass 50,000.
    repo.write("long.txt", numbered_lines(49990));
    auto session = session_for(repo.path(), "long.txt");
    ASSERT_TRUE(session);
    auto blame = session->blame_with_local_changes();
    ASSERT_TRUE(blame) << blame.error();
    EXPECT_TRUE(blame->is_truncated);
    EXPECT_EQ(blame->lines.size(), 49990U);
    EXPECT_TRUE(std::ranges::none_of(blame->lines, &BlameLine::locally_deleted));
    // The working contents' blame uses up the whole output budget: nothing is left for the
    // deleted line, so the document ends just before it.
    const std::string wide = numbered_lines(30000, std::string(400, 'w'));
    repo.commit_file("wide.txt", wide, "Wide");
    const std::string line_ten = std::string(400, 'w') + "10\n";
    std::string working = wide;
    working.erase(working.find(line_ten), line_ten.size());
    repo.write("wide.txt", working);
    auto wide_session = session_for(repo.path(), "wide.txt");
    ASSERT_TRUE(wide_session);
    auto cut = wide_session->blame_with_local_changes();
    ASSERT_TRUE(cut) << cut.error();
    EXPECT_TRUE(cut->is_truncated);
    EXPECT_EQ(cut->lines.size(), 9U);
}

TEST(BlameWithLocalChanges, RefusesAHeadThatMovedDuringTheBlame) {
    test::TempRepo repo;
    repo.commit_file("file.txt", "one\n", "Base");
    repo.write("file.txt", "one\ntwo\n");
    test::TempDir scripts;
    // Stands in for git and moves HEAD while the blame of the working contents runs.
    const auto stand_in = test::write_script(
        scripts, "git",
        "for a in \"$@\"; do [ \"$a\" = --contents ] && git commit --quiet --allow-empty -m Moved; "
        "done\nexec git \"$@\"\n");
    auto opened = repository::Repository::open_with_runner(repo.path(), test::runner_for(stand_in));
    ASSERT_TRUE(opened) << opened.error();
    auto session = (*opened)->file_history("file.txt", std::nullopt, false);
    ASSERT_TRUE(session);
    EXPECT_EQ((*session)->blame_with_local_changes().error(),
              GitCoreError(GitCoreError::InvalidHistory{
                  "HEAD moved while the blame was read; try again.", true}));
}

TEST(BlameWithLocalChanges, MergeRefusesRecordsThatDoNotMatchTheRanges) {
    const auto line = [](char digit, std::uint64_t number) {
        BlameLine made;
        made.oid = std::string(40, digit);
        made.line_number = number;
        return made;
    };
    BlameDocument document;
    document.lines.push_back(line('a', 1));
    const std::vector<file_history::BlameDeletion> ranges = {{4, 2, 2}};
    std::vector<BlameLine> records = {line('b', 4)};
    EXPECT_EQ(file_history::merge_deleted_lines(document, ranges, records, false).error(),
              history_error("Deleted blame range is incomplete"));
    auto cut = file_history::merge_deleted_lines(document, ranges, records, true);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->is_truncated);
    EXPECT_EQ(cut->lines.size(), 1U);
    records.push_back(line('b', 6));
    EXPECT_EQ(file_history::merge_deleted_lines(document, ranges, records, false).error(),
              history_error("Deleted blame range does not match HEAD"));
}

}  // namespace
}  // namespace corvane::core
