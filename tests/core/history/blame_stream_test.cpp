#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/git_stand_in.h"
#include "core/session_support.h"
#include "history/file_history.h"
#include "repository/repository.h"
#include "support/large_history.h"
#include "support/temp_repo.h"

namespace corvane::core {
namespace {

using file_history::apply_blame_range;
using file_history::blame_lines_of;
using file_history::BlameDocument;
using file_history::BlameLine;
using file_history::BlameRange;
using file_history::FileHistorySession;
using file_history::parse_blame_incremental;

GitCoreError stream_error(std::string text) {
    return GitCoreError::InvalidHistory{std::move(text)};
}

// The document a streamed blame leaves behind, built from what it told.
class BuiltDocument : public file_history::BlameObserver {
  public:
    void on_document(BlameDocument& told) override {
        if (documents++ == 0) {
            started_unblamed = !told.is_binary && std::ranges::all_of(told.lines, unblamed);
            first_lines = told.lines.size();
        }
        // As the application's interface does: the lines' strings move out, and the blame must
        // not need them again unless it splits the file anew.
        BlameDocument taken{{}, told.is_truncated, told.is_binary, told.is_working_tree};
        for (BlameLine& line : told.lines) {
            BlameLine numbers_only;
            numbers_only.author_time = line.author_time;
            numbers_only.original_line = line.original_line;
            numbers_only.line_number = line.line_number;
            numbers_only.uncommitted = line.uncommitted;
            numbers_only.locally_deleted = line.locally_deleted;
            taken.lines.push_back(std::exchange(line, numbers_only));
        }
        document = std::move(taken);
    }
    void on_ranges(std::vector<BlameRange> ranges) override {
        ASSERT_TRUE(document) << "ranges before the document";
        ++batches;
        for (const BlameRange& range : ranges) {
            auto applied = apply_blame_range(*document, range);
            ASSERT_TRUE(applied) << applied.error();
        }
    }
    static bool unblamed(const BlameLine& line) { return line.oid.empty(); }

    std::optional<BlameDocument> document;
    int documents = 0;
    int batches = 0;
    // The first document held the lines before git blamed them.
    bool started_unblamed = false;
    std::size_t first_lines = 0;
};

// Git dates lines not committed yet at the moment it blames them.
void forget_uncommitted_times(BlameDocument& document) {
    for (BlameLine& line : document.lines) {
        if (line.uncommitted) {
            line.author_time = 0;
        }
    }
}

// The streamed blame of the session, or its error, next to the whole one; whether it streamed.
// The streamed blame runs first: a session opened for it has its git started already.
bool expect_streamed_equals_whole(FileHistorySession& session, bool local_changes) {
    BuiltDocument built;
    auto streamed = local_changes ? session.blame_with_local_changes_observed(built)
                                  : session.blame_observed(built);
    auto whole = local_changes ? session.blame_with_local_changes() : session.blame();
    if (!whole) {
        EXPECT_FALSE(streamed);
        if (!streamed) {
            EXPECT_EQ(streamed.error(), whole.error());
        }
        return false;
    }
    EXPECT_TRUE(streamed) << streamed.error();
    if (!streamed || !built.document) {
        ADD_FAILURE() << "nothing streamed";
        return false;
    }
    forget_uncommitted_times(*whole);
    forget_uncommitted_times(*built.document);
    EXPECT_EQ(*built.document, *whole);
    return built.started_unblamed && (whole->lines.empty() || built.batches > 0);
}

// `for_blame`: opened at HEAD for the blame with local changes, whose git starts at once.
std::shared_ptr<FileHistorySession> blamed_session(const std::filesystem::path& repository,
                                                   const std::string& path,
                                                   std::optional<std::string> revision,
                                                   bool for_blame = false) {
    auto session = test::open_session(repository);
    if (!session) {
        return nullptr;
    }
    auto created = for_blame ? session->file_history_for_blame(path)
                             : session->file_history(path, revision, false);
    EXPECT_TRUE(created) << created.error();
    return created ? *created : nullptr;
}

TEST(BlameIncremental, ReadsRangesAndRefusesMalformedOnes) {
    const std::string oid(40, 'a');
    const std::string zero(40, '0');
    const std::string output =
        oid + " 3 +12 2\nauthor Ann\nauthor Bob\nauthor-mail <b@x>\n" +
        "author-time -5\nsummary Fix\nboundary\nfilename \"a\\303\\244b\"\n" + oid +
        " 9 1 1\nprevious " + std::string(40, 'b') + " old\n" + "filename old\n" + zero +
        " 4 2 1\nauthor Not Committed Yet\n" + "filename new\n";
    auto ranges = parse_blame_incremental(output);
    ASSERT_TRUE(ranges) << ranges.error();
    ASSERT_EQ(ranges->size(), 3U);
    const BlameLine& first = (*ranges)[0].first;
    EXPECT_EQ((*ranges)[0].line_count, 2U);
    EXPECT_EQ(first.oid, oid);
    EXPECT_EQ(first.original_line, 3U);
    EXPECT_EQ(first.line_number, 12U);
    EXPECT_EQ(first.author, "Bob");
    EXPECT_EQ(first.author_email, "<b@x>");
    EXPECT_EQ(first.author_time, -5);
    EXPECT_EQ(first.summary, "Fix");
    EXPECT_EQ(first.original_path,
              "a\xC3\xA4"
              "b");
    EXPECT_TRUE(first.content.empty());
    // A commit named again keeps what git told of it the first time.
    const BlameLine& again = (*ranges)[1].first;
    EXPECT_EQ(again.author, "Bob");
    EXPECT_EQ(again.summary, "Fix");
    EXPECT_EQ(again.original_path, "old");
    EXPECT_FALSE(again.uncommitted);
    EXPECT_TRUE((*ranges)[2].first.uncommitted);
    EXPECT_EQ((*ranges)[2].first.author, "Not Committed Yet");

    struct Bad {
        std::string name;
        std::string output;
        GitCoreError error;
    };
    const std::vector<Bad> bad = {
        {"three pieces", oid + " 1 1\nfilename f\n", stream_error("Invalid blame header")},
        {"short id", "abc 1 1 1\nfilename f\n", stream_error("commit object ID is malformed")},
        {"no lines", oid + " 1 1 0\nfilename f\n", stream_error("Invalid blame line number")},
        {"line zero", oid + " 1 0 1\nfilename f\n", stream_error("Invalid blame line number")},
        {"negative", oid + " -1 1 1\nfilename f\n", stream_error("Invalid blame line number")},
        {"bad time", oid + " 1 1 1\nauthor-time x\nfilename f\n",
         stream_error("Invalid blame timestamp")},
        {"cut", oid + " 1 1 1\nauthor A\n", stream_error("Incomplete blame output")},
        {"open quote", oid + " 1 1 1\nfilename \"f\n", GitCoreError(GitCoreError::InvalidPath{})},
    };
    for (const Bad& row : bad) {
        auto parsed = parse_blame_incremental(row.output);
        ASSERT_FALSE(parsed) << row.name;
        EXPECT_EQ(parsed.error(), row.error) << row.name;
    }
}

TEST(BlameIncremental, LinesOfTheContentsAreNumberedAndCut) {
    struct Row {
        std::string name;
        std::string contents;
        bool truncated;
        std::vector<std::string> lines;
        bool binary;
        bool cut;
    };
    const std::vector<Row> rows = {
        {"empty", "", false, {}, false, false},
        {"last line ended", "a\nb\n", false, {"a", "b"}, false, false},
        {"last line open", "a\r\nb", false, {"a\r", "b"}, false, false},
        {"empty lines", "\n\nx\n", false, {"", "", "x"}, false, false},
        {"read cut in a line", "a\nb", true, {"a"}, false, true},
        {"NUL byte", std::string("a\n\0b\n", 5), false, {}, true, false},
        {"invalid UTF-8", "\xFF\n", false, {"\xEF\xBF\xBD"}, false, false},
    };
    for (const Row& row : rows) {
        const BlameDocument document = blame_lines_of(row.contents, row.truncated);
        std::vector<std::string> lines;
        for (std::size_t index = 0; index < document.lines.size(); ++index) {
            EXPECT_EQ(document.lines[index].line_number, index + 1) << row.name;
            EXPECT_TRUE(document.lines[index].oid.empty()) << row.name;
            lines.push_back(document.lines[index].content);
        }
        EXPECT_EQ(lines, row.lines) << row.name;
        EXPECT_EQ(document.is_binary, row.binary) << row.name;
        EXPECT_EQ(document.is_truncated, row.cut) << row.name;
    }
    std::string many;
    for (int line = 0; line < 50001; ++line) {
        many += "x\n";
    }
    const BlameDocument capped = blame_lines_of(many, false);
    EXPECT_EQ(capped.lines.size(), 50000U);
    EXPECT_TRUE(capped.is_truncated);
    EXPECT_EQ(blame_lines_of(many.substr(0, 100000), false).is_truncated, false);
}

TEST(BlameIncremental, RangesFillTheirLinesAndStayInsideTheFile) {
    BlameDocument document = blame_lines_of("a\nb\nc\n", false);
    BlameRange range;
    range.first.oid = std::string(40, 'c');
    range.first.author = "Ann";
    range.first.original_line = 7;
    range.first.line_number = 2;
    range.first.original_path = "old";
    range.line_count = 2;
    ASSERT_TRUE(apply_blame_range(document, range));
    EXPECT_TRUE(document.lines[0].oid.empty());
    for (std::size_t index : {1, 2}) {
        EXPECT_EQ(document.lines[index].oid, range.first.oid);
        EXPECT_EQ(document.lines[index].author, "Ann");
        EXPECT_EQ(document.lines[index].original_path, "old");
        EXPECT_EQ(document.lines[index].original_line, 6 + index);
        EXPECT_EQ(document.lines[index].line_number, index + 1);
    }
    EXPECT_EQ(document.lines[2].content, "c");
    range.line_count = 3;
    EXPECT_EQ(apply_blame_range(document, range).error(),
              stream_error("Blame range lies outside the file"));
    // Past the cut of a truncated document the lines are not shown.
    document.is_truncated = true;
    EXPECT_TRUE(apply_blame_range(document, range));
    range.first.line_number = 9;
    EXPECT_TRUE(apply_blame_range(document, range));
    EXPECT_EQ(document.lines.size(), 3U);
}

// A file edited at random over many commits, renamed halfway, blamed in every mode: what the
// stream tells adds up to the whole blame.
TEST(BlameObserved, EqualsTheWholeBlameOnEditedHistories) {
    test::TempRepo repo;
    std::mt19937 random(82);
    std::vector<std::string> lines;
    std::string name = "first.txt";
    int next = 0;
    const auto contents = [&] {
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        return text;
    };
    const auto edit = [&] {
        for (int change = 0; change < 6; ++change) {
            const std::size_t at = lines.empty() ? 0 : random() % (lines.size() + 1);
            switch (random() % 3) {
                case 0:
                    lines.insert(lines.begin() + static_cast<long>(at),
                                 "line " + std::to_string(next++));
                    break;
                case 1:
                    if (at < lines.size()) {
                        lines.erase(lines.begin() + static_cast<long>(at));
                    }
                    break;
                default:
                    if (at < lines.size()) {
                        lines[at] = "changed " + std::to_string(next++);
                    }
            }
        }
    };
    for (int line = 0; line < 40; ++line) {
        lines.push_back("line " + std::to_string(next++));
    }
    std::vector<std::string> commits;
    for (int commit = 0; commit < 30; ++commit) {
        if (commit == 15) {
            repo.git({"mv", name, "second name.txt"});
            name = "second name.txt";
        }
        edit();
        repo.git({"config", "user.name", "Author " + std::to_string(commit % 4)});
        commits.push_back(repo.commit_file(name, contents(), "Edit " + std::to_string(commit)));
    }
    repo.commit_file("empty.txt", "", "Empty");
    repo.commit_file("data.bin", std::string("\x89PNG\0\0data\n", 11), "Binary");
    repo.commit_file("dir/inner.txt", "inner\n", "Folder");
    edit();
    repo.write(name, contents());
    struct Case {
        std::string path;
        std::optional<std::string> revision;
        // Binary files, folders and missing files are git's whole blame, or its error.
        bool streams;
    };
    const std::vector<Case> cases = {
        {name, std::nullopt, true},
        {name, "HEAD", true},
        {name, commits[20], true},
        {"first.txt", commits[10], true},
        {"empty.txt", std::nullopt, true},
        {"data.bin", "HEAD", false},
        {"dir", "HEAD", false},
        {"missing.txt", "HEAD", false},
    };
    for (const Case& row : cases) {
        for (const bool local_changes : {false, true}) {
            for (const bool for_blame : {false, true}) {
                if (for_blame && row.revision) {
                    continue;
                }
                SCOPED_TRACE(row.path + " at " + row.revision.value_or("the working tree") +
                             (local_changes ? " with local changes" : "") +
                             (for_blame ? ", opened for the blame" : ""));
                auto session = blamed_session(repo.path(), row.path, row.revision, for_blame);
                ASSERT_TRUE(session);
                EXPECT_EQ(expect_streamed_equals_whole(*session, local_changes), row.streams);
            }
        }
    }
}

TEST(BlameObserved, EqualsTheWholeBlameOfALongHistory) {
    const test::LargeHistory& history = test::large_history();
    auto session = blamed_session(history.path, history.renamed_to.string(), "HEAD");
    ASSERT_TRUE(session);
    EXPECT_TRUE(expect_streamed_equals_whole(*session, false));
}

// A long file's first lines come ahead of the whole document, with the ranges that fall in them
// (a range outside the document it was told for fails the observer); the blame then ends as the
// whole one, whichever lines the seeded commits rewrote.
TEST(BlameObserved, ALongFilesFirstLinesComeFirstAndTheBlameEndsWhole) {
    for (const unsigned seed : {1U, 2U, 3U}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        test::TempRepo repo;
        std::mt19937 random(seed);
        std::vector<std::string> lines(3000);
        for (std::size_t index = 0; index < lines.size(); ++index) {
            lines[index] = "line " + std::to_string(index);
        }
        const auto joined = [&] {
            std::string text;
            for (const std::string& line : lines) {
                text += line + "\n";
            }
            return text;
        };
        for (int commit = 0; commit < 6; ++commit) {
            for (int change = 0; change < 200; ++change) {
                const std::size_t at =
                    std::uniform_int_distribution<std::size_t>(0, lines.size() - 1)(random);
                lines[at] = "commit " + std::to_string(commit) + " line " + std::to_string(at);
            }
            repo.commit_file("file.txt", joined(), "Commit " + std::to_string(commit));
        }
        lines[std::uniform_int_distribution<std::size_t>(0, lines.size() - 1)(random)] = "local";
        repo.write("file.txt", joined());
        for (const bool local_changes : {false, true}) {
            SCOPED_TRACE(local_changes ? "with local changes" : "working file");
            auto session = blamed_session(repo.path(), "file.txt", std::nullopt);
            ASSERT_TRUE(session);
            BuiltDocument built;
            auto streamed = local_changes ? session->blame_with_local_changes_observed(built)
                                          : session->blame_observed(built);
            ASSERT_TRUE(streamed) << streamed.error();
            EXPECT_TRUE(built.started_unblamed);
            EXPECT_GT(built.first_lines, 0U);
            EXPECT_LT(built.first_lines, lines.size());
            // The head, then the whole document; with the local changes also the document with
            // the line the working file replaced. Git's whole blame, read again when the
            // streamed one fell short, would be one more.
            EXPECT_EQ(built.documents, local_changes ? 3 : 2);
            ASSERT_TRUE(built.document);
            // With the local changes, the line the working file replaced shows too.
            EXPECT_EQ(built.document->lines.size(), lines.size() + (local_changes ? 1 : 0));
            EXPECT_TRUE(expect_streamed_equals_whole(*session, local_changes));
        }
    }
}

// Git turns the working file's CRLF line ends into LF on the way in: the lines it blames are
// not the bytes of the file, and the whole blame answers in place of the streamed one.
TEST(BlameObserved, AWorkingFileThatGitConvertsIsBlamedWhole) {
    test::TempRepo repo;
    repo.commit_file("file.txt", "one\ntwo\nthree\n", "Add");
    repo.git({"config", "core.autocrlf", "true"});
    repo.write("file.txt", "one\r\nTWO\r\nthree\r\n");
    auto session = blamed_session(repo.path(), "file.txt", std::nullopt);
    ASSERT_TRUE(session);
    for (const bool local_changes : {false, true}) {
        SCOPED_TRACE(local_changes ? "with local changes" : "working file");
        BuiltDocument built;
        auto streamed = local_changes ? session->blame_with_local_changes_observed(built)
                                      : session->blame_observed(built);
        ASSERT_TRUE(streamed) << streamed.error();
        ASSERT_TRUE(built.document);
        EXPECT_EQ(built.documents, 2);
        ASSERT_FALSE(built.document->lines.empty());
        EXPECT_EQ(built.document->lines[0].content, "one");
        expect_streamed_equals_whole(*session, local_changes);
    }
}

// A session at HEAD blames on the commit it resolved; when HEAD moved since, the blame that
// was streamed is replaced by one of the commit HEAD is now, with no error.
TEST(BlameObserved, AHeadThatMovedSinceTheSessionOpenedIsBlamedAsItIsNow) {
    test::TempRepo repo;
    const std::string added = repo.commit_file("file.txt", "one\ntwo\n", "Add");
    std::string changed;
    BuiltDocument built;
    // A session opened for the blame has its git blaming the commit and file of then.
    for (const bool for_blame : {false, true}) {
        SCOPED_TRACE(for_blame ? "opened for the blame" : "opened at HEAD");
        if (for_blame) {
            repo.git({"reset", "--hard", added});
        }
        auto session = blamed_session(repo.path(), "file.txt", std::nullopt, for_blame);
        ASSERT_TRUE(session);
        ASSERT_EQ(session->revision(), added);
        changed = repo.commit_file("file.txt", "one\nTWO\n", "Change");
        repo.write("file.txt", "one\nTWO\nthree\n");
        built = BuiltDocument();
        auto streamed = session->blame_with_local_changes_observed(built);
        ASSERT_TRUE(streamed) << streamed.error();
        ASSERT_TRUE(built.document);
        EXPECT_EQ(built.documents, 2);
        ASSERT_EQ(built.document->lines.size(), 3U);
        EXPECT_EQ(built.document->lines[0].oid, added);
        EXPECT_EQ(built.document->lines[1].oid, changed);
        EXPECT_TRUE(built.document->lines[2].uncommitted);
        expect_streamed_equals_whole(*session, true);
    }

    // Unmoved, the streamed blame stands.
    BuiltDocument again;
    auto settled = blamed_session(repo.path(), "file.txt", std::nullopt)
                       ->blame_with_local_changes_observed(again);
    ASSERT_TRUE(settled) << settled.error();
    EXPECT_EQ(again.documents, 1);
    ASSERT_TRUE(again.document);
    forget_uncommitted_times(*again.document);
    forget_uncommitted_times(*built.document);
    EXPECT_EQ(*again.document, *built.document);
}

// Git pauses its output after the third range until they are all shown. A reader that waited
// for more before handing them on would keep git waiting for good; the stand-in then opens the
// gate itself after a minute and goes on.
TEST(BlameObserved, RangesGitWroteAreHandedOnWhileItPauses) {
    test::TempRepo repo;
    std::string contents;
    for (int line = 1; line <= 6; ++line) {
        contents += "line " + std::to_string(line) + "\n";
        repo.commit_file("file.txt", contents, "Line " + std::to_string(line));
    }
    test::TempDir scripts;
    const std::filesystem::path gate = scripts / "gate";
    test::write_file(gate, "");
    const auto stand_in = test::write_script(
        scripts, "git",
        "out='" + (scripts / "out").string() + "'\ngate='" + gate.string() + "'\n" + R"(
for a in "$@"; do
  if [ "$a" = --incremental ]; then
    git "$@" > "$out" || exit $?
    awk '{ print } /^filename / && ++n == 3 { exit }' "$out"
    i=0
    while [ -e "$gate" ] && [ $i -lt 3000 ]; do sleep 0.02; i=$((i + 1)); done
    rm -f "$gate"
    awk '/^filename / && ++n == 3 { rest = 1; next } rest' "$out"
    exit 0
  fi
done
exec git "$@"
)");
    auto opened = repository::Repository::open_with_runner(repo.path(), test::runner_for(stand_in));
    ASSERT_TRUE(opened) << opened.error();
    auto session = (*opened)->file_history("file.txt", std::string("HEAD"), false);
    ASSERT_TRUE(session) << session.error();

    class OpeningGate : public BuiltDocument {
      public:
        explicit OpeningGate(std::filesystem::path gate) : m_gate(std::move(gate)) {}
        void on_ranges(std::vector<BlameRange> ranges) override {
            told += ranges.size();
            BuiltDocument::on_ranges(std::move(ranges));
            if (told >= 3 && std::filesystem::remove(m_gate)) {
                opened_by_ranges = true;
            }
        }
        std::size_t told = 0;
        bool opened_by_ranges = false;

      private:
        std::filesystem::path m_gate;
    };
    OpeningGate built(gate);
    auto streamed = (*session)->blame_observed(built);
    ASSERT_TRUE(streamed) << streamed.error();
    EXPECT_TRUE(built.opened_by_ranges);
    auto whole = (*session)->blame();
    ASSERT_TRUE(whole) << whole.error();
    ASSERT_TRUE(built.document);
    EXPECT_EQ(*built.document, *whole);
}

// A session opened for the blame reads HEAD while that blame's git already runs, and the blame
// takes up that git instead of starting another.
TEST(BlameObserved, ASessionOpenedForTheBlameReadsHeadWhileGitBlames) {
    test::TempRepo repo;
    const std::string added = repo.commit_file("file.txt", "one\ntwo\n", "Add");
    repo.write("file.txt", "one\ntwo\nthree\n");
    test::TempDir scripts;
    const std::filesystem::path blaming = scripts / "blaming";
    const std::filesystem::path order = scripts / "order";
    // HEAD's read waits up to a minute for the blame to start, and says whether it did. The
    // blame notes itself before it lets HEAD's read go on.
    const auto stand_in = test::write_script(
        scripts, "git", "blaming='" + blaming.string() + "'\norder='" + order.string() + "'\n" + R"(
for a in "$@"; do
  if [ "$a" = --incremental ]; then
    echo blame >> "$order"
    : > "$blaming"
    exec git "$@"
  fi
  if [ "$a" = 'HEAD^{commit}' ]; then
    i=0
    while [ ! -e "$blaming" ] && [ $i -lt 3000 ]; do sleep 0.02; i=$((i + 1)); done
    echo head >> "$order"
    exec git "$@"
  fi
done
exec git "$@"
)");
    auto opened = repository::Repository::open_with_runner(repo.path(), test::runner_for(stand_in));
    ASSERT_TRUE(opened) << opened.error();
    auto session = (*opened)->file_history_for_blame("file.txt");
    ASSERT_TRUE(session) << session.error();
    EXPECT_EQ((*session)->revision(), added);
    EXPECT_TRUE((*session)->at_head());
    BuiltDocument built;
    auto streamed = (*session)->blame_with_local_changes_observed(built);
    ASSERT_TRUE(streamed) << streamed.error();
    EXPECT_EQ(test::read_file(order), "blame\nhead\n");
    ASSERT_TRUE(built.document);
    ASSERT_EQ(built.document->lines.size(), 3U);
    EXPECT_EQ(built.document->lines[1].oid, added);
    EXPECT_TRUE(built.document->lines[2].uncommitted);
}

// Each open holds a blame whose git runs while HEAD is read: more of them at once than the
// runner has read permits must not wait on one another.
TEST(BlameObserved, SessionsOpenedForTheBlameAtOnceAllBlame) {
    test::TempRepo repo;
    const std::string added = repo.commit_file("file.txt", "one\n", "Add");
    auto repository = test::open_session(repo.path());
    ASSERT_TRUE(repository);
    constexpr int opens = 12;
    std::vector<std::optional<BlameDocument>> documents(opens);
    {
        std::vector<std::jthread> threads;
        for (int open = 0; open < opens; ++open) {
            threads.emplace_back([&, open] {
                auto session = repository->file_history_for_blame("file.txt");
                if (!session) {
                    ADD_FAILURE() << session.error();
                    return;
                }
                BuiltDocument built;
                if (auto streamed = (*session)->blame_with_local_changes_observed(built);
                    !streamed) {
                    ADD_FAILURE() << streamed.error();
                    return;
                }
                documents[open] = std::move(built.document);
            });
        }
    }
    for (const std::optional<BlameDocument>& document : documents) {
        ASSERT_TRUE(document);
        ASSERT_EQ(document->lines.size(), 1U);
        EXPECT_EQ(document->lines[0].oid, added);
    }
}

// Opened for the blame, a session fails as any other at HEAD does.
TEST(BlameObserved, ASessionOpenedForTheBlameNeedsACommitAndAPlainPath) {
    test::TempRepo repo;
    repo.write("file.txt", "one\n");
    auto repository = test::open_session(repo.path());
    ASSERT_TRUE(repository);
    for (const std::string& path : {"file.txt", "missing.txt"}) {
        SCOPED_TRACE(path);
        auto session = repository->file_history_for_blame(path);
        ASSERT_FALSE(session);
        EXPECT_EQ(session.error(), repository->file_history(path, std::nullopt, false).error());
        EXPECT_EQ(
            session.error(),
            GitCoreError(GitCoreError::InvalidHistory{"File history requires an existing commit"}));
    }
    repo.commit_file("file.txt", "one\n", "Add");
    for (const std::string& path : {"", "../file.txt", "/file.txt", "./file.txt"}) {
        SCOPED_TRACE(path);
        auto session = repository->file_history_for_blame(path);
        ASSERT_FALSE(session);
        EXPECT_EQ(session.error(), repository->file_history(path, std::nullopt, false).error());
    }
}

TEST(BlameObserved, ACancelledSessionStreamsNothing) {
    test::TempRepo repo;
    repo.commit_file("file.txt", "one\n", "Add");
    auto session = blamed_session(repo.path(), "file.txt", "HEAD");
    ASSERT_TRUE(session);
    session->cancel();
    BuiltDocument built;
    EXPECT_EQ(session->blame_observed(built).error(),
              GitCoreError(GitCoreError::CommandCancelled{"git blame"}));
    EXPECT_EQ(built.documents, 0);
}

}  // namespace
}  // namespace corvane::core
