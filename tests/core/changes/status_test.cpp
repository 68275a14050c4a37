/*
 * Checks that parse_status turns NUL-separated porcelain v2 output into the right StatusSnapshot,
 * and that the status cache returns the same bytes as git. Fixture functions bring a fresh
 * repository into a known state and return the snapshot expected for it; two parameterized tests
 * run over them, one parsing git's output and one comparing the cached read with it. Hand-written
 * records cover headers, malformed input and the original path of renames. Random tests, on real
 * trees or on listings built in memory, compare the order of changes with a stable sort by lowered
 * display name. Expected file lists must be written in that sorted order, because vectors compare
 * element by element.
 */
#include "changes/status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "changes/status_index_cache.h"
#include "core/changes/index_tree.h"
#include "core/scoped_variable.h"
#include "support/temp_repo.h"

namespace corvane::core::status {
namespace {

using corvane::test::TempRepo;
using Kind = FileChangeKind;

// Independent bits, so one change can carry several: "MM" is staged | unstaged, which is 3. The
// enum is unscoped, so the combination is a plain int, as change() takes it.
enum Flags { none = 0, staged = 1, unstaged = 2, conflicted = 4 };

// Builds an expected change. The flags are passed by hand and not worked out from xy, so a parser
// that misreads the letters cannot agree with the expectation by accident. xy must hold at least
// two characters. The display path starts as the raw path, so a name that is shown escaped needs
// it overwritten afterwards.
FileChange change(std::string_view path, std::string_view xy, Kind kind, int flags,
                  std::optional<std::string_view> original = std::nullopt) {
    FileChange file;
    file.path = std::string(path);
    file.display_path = std::string(path);
    if (original) {
        file.original_path = std::string(*original);
        file.original_display_path = std::string(*original);
    }
    file.index_status = xy[0];
    file.worktree_status = xy[1];
    file.kind = kind;
    file.is_staged = (flags & staged) != 0;
    file.is_unstaged = (flags & unstaged) != 0;
    file.is_conflicted = (flags & conflicted) != 0;
    return file;
}

// Runs the real git status with the extra arguments last. With -z, paths arrive unquoted and
// records end in NUL, so a line break in a name stays part of the name. --untracked-files=all
// lists each file in a new directory where git would otherwise name just the directory.
std::string porcelain(const TempRepo& repo, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"status", "--porcelain=v2", "--branch", "-z",
                                  "--untracked-files=all"};
    args.insert(args.end(), extra.begin(), extra.end());
    return repo.git(args);
}

// Call this after the last commit of a fixture, since the head is read here. The upstream and the
// distances keep their defaults, which fits a repository without a remote branch to track.
StatusSnapshot on_main(const TempRepo& repo, std::vector<FileChange> files) {
    StatusSnapshot snapshot;
    snapshot.branch_name = "main";
    snapshot.head_oid = repo.head();
    snapshot.files = std::move(files);
    return snapshot;
}

// One row of the parameterized suite. The name becomes the suffix of the test's name, so it must
// be unique and made of characters GoogleTest accepts there.
struct RepoCase {
    const char* name;
    // Builds the fixture and returns the snapshot its status output stands for.
    std::function<StatusSnapshot(TempRepo&)> build;
    // Appended to the status command in MatchesGitStatus; the cached read runs without them.
    std::vector<std::string> status_arguments;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const RepoCase& row, std::ostream* out) {
    *out << row.name;
}

// Puts each file into one state of its own. Everything that must exist in HEAD is written before
// the commit, and the edits after it decide which of the two status columns changes.
StatusSnapshot worktree_and_index_changes(TempRepo& repo) {
    repo.write("modified.txt", "one\n");
    repo.write("both.txt", "one\n");
    repo.write("deleted.txt", "one\n");
    repo.write("staged-delete.txt", "one\n");
    repo.write("typechange", "one\n");
    repo.commit_all("base");
    repo.write("modified.txt", "two\n");
    repo.write("both.txt", "two\n");
    repo.git({"add", "both.txt"});
    // Writing again after the add makes the index differ from HEAD and the worktree differ from
    // the index, hence "MM".
    repo.write("both.txt", "three\n");
    repo.write("added.txt", "new\n");
    repo.git({"add", "added.txt"});
    repo.remove("deleted.txt");
    // git rm takes the file out of the index as well as the worktree, so the deletion is staged
    // ("D."), unlike the plain removal above (".D").
    repo.git({"rm", "--quiet", "staged-delete.txt"});
    // The regular file has to go first, because create_symlink fails on an existing path. A link
    // in its place is reported as a type change, not as a modification.
    repo.remove("typechange");
    std::filesystem::create_symlink("modified.txt", repo / "typechange");
    repo.write("untracked dir/new file.txt", "u\n");
    return on_main(repo, {
                             change("added.txt", "A.", Kind::ordinary, staged),
                             change("both.txt", "MM", Kind::ordinary, staged | unstaged),
                             change("deleted.txt", ".D", Kind::ordinary, unstaged),
                             change("modified.txt", ".M", Kind::ordinary, unstaged),
                             change("staged-delete.txt", "D.", Kind::ordinary, staged),
                             change("typechange", ".T", Kind::ordinary, unstaged),
                             change("untracked dir/new file.txt", "??", Kind::untracked, unstaged),
                         });
}

StatusSnapshot renamed_and_copied(TempRepo& repo) {
    std::string lines;
    for (int i = 0; i < 40; ++i) {
        lines += "line " + std::to_string(i) + "\n";
    }
    repo.write("old name.txt", lines);
    // The extra last line sets source.txt apart from "old name.txt". copy.txt later gets exactly
    // this content, so its best match is source.txt and not the renamed file.
    repo.write("source.txt", lines + "source\n");
    repo.commit_all("base");
    repo.git({"mv", "old name.txt", "new name.txt"});
    repo.write("copy.txt", lines + "source\n");
    // Git considers as copy sources the files that change in the same diff, so source.txt must
    // itself be modified and staged for copy.txt to be reported as "C.".
    repo.write("source.txt", lines + "source\nchanged\n");
    repo.git({"add", "copy.txt", "source.txt"});
    return on_main(repo, {
                             change("copy.txt", "C.", Kind::copied, staged, "source.txt"),
                             change("new name.txt", "R.", Kind::renamed, staged, "old name.txt"),
                             change("source.txt", "M.", Kind::ordinary, staged),
                         });
}

// One merge that leaves all seven unmerged forms.
StatusSnapshot every_conflict_form(TempRepo& repo) {
    for (const char* name : {"uu", "ud", "du"}) {
        repo.write(name, "base\n");
    }
    // Each side renames rr to a different name. The one file then yields three conflicts: rr
    // deleted by both ("DD"), r_us added by us ("AU") and r_them added by them ("UA").
    repo.write("rr", "rename me\n");
    repo.commit_all("base");
    // The branch must start here, at the base commit, so that both sides diverge from the same
    // versions.
    repo.create_branch("other");
    repo.checkout("other");
    repo.write("uu", "them\n");
    repo.git({"rm", "--quiet", "ud"});
    repo.write("du", "them\n");
    repo.git({"mv", "rr", "r_them"});
    repo.write("aa", "them\n");
    repo.commit_all("them");
    repo.checkout("main");
    repo.write("uu", "us\n");
    repo.write("ud", "us\n");
    // Mirrors the other side: du is deleted by us and changed by them ("DU"), while ud is changed
    // by us and deleted by them ("UD").
    repo.git({"rm", "--quiet", "du"});
    repo.git({"mv", "rr", "r_us"});
    repo.write("aa", "us\n");
    repo.commit_all("us");
    // The merge has to fail, as a successful one would leave no unmerged entries. EXPECT is used
    // because the ASSERT macros need a function that returns void.
    EXPECT_FALSE(repo.merge("other"));
    // An unmerged path counts as staged, unstaged and conflicted at once, whichever of the seven
    // letter pairs it has.
    const int both = conflicted | staged | unstaged;
    return on_main(repo, {
                             change("aa", "AA", Kind::unmerged, both),
                             change("du", "DU", Kind::unmerged, both),
                             change("r_them", "UA", Kind::unmerged, both),
                             change("r_us", "AU", Kind::unmerged, both),
                             change("rr", "DD", Kind::unmerged, both),
                             change("ud", "UD", Kind::unmerged, both),
                             change("uu", "UU", Kind::unmerged, both),
                         });
}

// The names hold a space, a line break, a byte that is not valid UTF-8, and valid non-ASCII text.
// The path must keep the raw bytes in all cases; display_path differs for the two that cannot be
// shown as they are.
StatusSnapshot unusual_names(TempRepo& repo) {
    repo.write("with space.txt", "a\n");
    repo.write("line\nbreak.txt", "a\n");
    repo.write("latin-\xE9.txt", "a\n");
    repo.commit_all("base");
    repo.write("with space.txt", "b\n");
    repo.write("line\nbreak.txt", "b\n");
    repo.write("latin-\xE9.txt", "b\n");
    repo.write("\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.txt", "new\n");
    FileChange latin = change("latin-\xE9.txt", ".M", Kind::ordinary, unstaged);
    // Names show every byte that is not UTF-8 and every control character visibly.
    latin.display_path = "latin-\\xE9.txt";
    FileChange line_break = change("line\nbreak.txt", ".M", Kind::ordinary, unstaged);
    line_break.display_path = "line\\nbreak.txt";
    return on_main(
        repo, {
                  latin,
                  line_break,
                  change("with space.txt", ".M", Kind::ordinary, unstaged),
                  change("\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.txt", "??", Kind::untracked, unstaged),
              });
}

// The row passes --ignored, so git does write a record for build.log and the parser has to drop
// it. The .gitignore is committed to keep it out of the listing.
StatusSnapshot ignored_files_are_skipped(TempRepo& repo) {
    repo.write(".gitignore", "*.log\n");
    repo.commit_all("base");
    repo.write("build.log", "x\n");
    repo.write("kept.txt", "x\n");
    return on_main(repo, {change("kept.txt", "??", Kind::untracked, unstaged)});
}

StatusSnapshot modified_submodule(TempRepo& repo) {
    TempRepo library;
    library.commit_file("lib.txt", "one\n", "library");
    repo.commit_file("top.txt", "top\n", "base");
    repo.git({"submodule", "--quiet", "add", library.path().string(), "lib"});
    repo.commit_all("add submodule");
    // The edit stays uncommitted inside the submodule. The outer repository still reports "lib" as
    // modified, and the record's submodule field is what sets is_submodule.
    corvane::test::write_file(repo / "lib" / "lib.txt", "two\n");
    FileChange submodule = change("lib", ".M", Kind::ordinary, unstaged);
    submodule.is_submodule = true;
    return on_main(repo, {std::move(submodule)});
}

// Checks out the older commit, so the expected head differs from the tip of main. Git writes
// "(detached)" as the branch head, and the parser keeps that text as the branch name.
StatusSnapshot detached_head(TempRepo& repo) {
    const std::string first = repo.commit_file("a.txt", "1\n", "first");
    repo.commit_file("a.txt", "2\n", "second");
    repo.checkout(first);
    StatusSnapshot snapshot;
    snapshot.branch_name = "(detached)";
    snapshot.head_oid = first;
    return snapshot;
}

// The snapshot is built by hand because on_main reads the head commit and there is none yet.
// head_oid therefore stays unset while the staged file is still listed.
StatusSnapshot initial_commit(TempRepo& repo) {
    repo.write("first.txt", "1\n");
    repo.git({"add", "first.txt"});
    StatusSnapshot snapshot;
    snapshot.branch_name = "main";
    snapshot.files = {change("first.txt", "A.", Kind::ordinary, staged)};
    return snapshot;
}

// An unborn branch in a repository that has not been committed to at all.
StatusSnapshot empty_repository(TempRepo&) {
    StatusSnapshot snapshot;
    snapshot.branch_name = "main";
    return snapshot;
}

// Carries nothing but the RepoCase parameter; each TEST_P below runs once per row and makes its
// own repository.
class StatusParity : public testing::TestWithParam<RepoCase> {};

TEST_P(StatusParity, MatchesGitStatus) {
    TempRepo repo;
    // Git's status does not look for copies by default; RenamedAndCopied needs this setting.
    repo.git({"config", "status.renames", "copies"});
    const StatusSnapshot expected = GetParam().build(repo);
    const Result<StatusSnapshot> parsed =
        parse_status(porcelain(repo, GetParam().status_arguments));
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    EXPECT_EQ(*parsed, expected);
}

// The status cache's read gives git's own bytes on every fixture, twice in a row.
TEST_P(StatusParity, CachedReadMatchesPlainGitStatus) {
    // A GIT_CONFIG variable in the environment would send the read down the plain path.
    const corvane::test::ScopedVariable no_system("GIT_CONFIG_NOSYSTEM", nullptr);
    TempRepo repo;
    repo.git({"config", "status.renames", "copies"});
    // The expected snapshot is dropped here, since git's own output is the reference. The call is
    // needed for what it does to the repository.
    GetParam().build(repo);
    const std::filesystem::path root = std::filesystem::canonical(repo.path());
    const auto runner = command::GitCommandRunner::default_runner();
    for (int round = 0; round < 2; ++round) {
        const auto output = status_index_cache::load_status(root, root / ".git", root / ".git",
                                                            runner, corvane::test::long_request());
        ASSERT_TRUE(output) << output.error().message();
        // Git status may write a refreshed index back to disk. --no-optional-locks prevents that,
        // so the reference run does not alter the index between the two rounds.
        EXPECT_EQ(output->stdout_bytes, repo.git({"--no-optional-locks", "status", "--porcelain=v2",
                                                  "--branch", "-z", "--untracked-files=all"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, StatusParity,
    testing::Values(RepoCase{"WorktreeAndIndexChanges", worktree_and_index_changes, {}},
                    RepoCase{"RenamedAndCopied", renamed_and_copied, {}},
                    RepoCase{"EveryConflictForm", every_conflict_form, {}},
                    RepoCase{"UnusualNames", unusual_names, {}},
                    RepoCase{"IgnoredFilesAreSkipped", ignored_files_are_skipped, {"--ignored"}},
                    RepoCase{"ModifiedSubmodule", modified_submodule, {}},
                    RepoCase{"DetachedHead", detached_head, {}},
                    RepoCase{"InitialCommit", initial_commit, {}},
                    RepoCase{"EmptyRepository", empty_repository, {}}),
    [](const testing::TestParamInfo<RepoCase>& param_info) { return param_info.param.name; });

// A plain TEST beside the parameterized ones: it needs two repositories, which the one-repository
// build function cannot supply.
TEST(StatusParity, UpstreamAheadAndBehind) {
    TempRepo origin;
    origin.commit_file("a.txt", "1\n", "first");
    // The clone is taken between the commits. The fetch then moves origin/main two commits on
    // without touching the local main, and one local commit makes the histories diverge: 1 ahead,
    // 2 behind.
    TempRepo clone = TempRepo::clone(origin.path().string());
    origin.commit_file("a.txt", "2\n", "upstream one");
    origin.commit_file("a.txt", "3\n", "upstream two");
    clone.git({"fetch", "--quiet"});
    clone.commit_file("b.txt", "mine\n", "local");

    const Result<StatusSnapshot> parsed = parse_status(porcelain(clone));
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    EXPECT_EQ(parsed->branch_name, "main");
    EXPECT_EQ(parsed->head_oid, clone.head());
    EXPECT_EQ(parsed->upstream, "origin/main");
    EXPECT_EQ(parsed->ahead, 1u);
    EXPECT_EQ(parsed->behind, 2u);
    EXPECT_TRUE(parsed->files.empty());
}

TEST(StatusReader, EmptyOutput) {
    const Result<StatusSnapshot> parsed = parse_status("");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, StatusSnapshot{});
    // "HEAD" is the default branch name, so it is also what remains when no branch header is read.
    EXPECT_EQ(parsed->branch_name, "HEAD");
}

TEST(StatusReader, Headers) {
    struct Row {
        const char* name;
        std::string_view output;
        std::optional<std::string> head_oid;
        std::uint32_t ahead;
        std::uint32_t behind;
    };
    using namespace std::string_view_literals;
    // The sv suffix keeps the embedded NULs, where a plain char pointer would end at the first. In
    // the white space row, the bytes E2 80 83 are a Unicode em space: the distances split there
    // into +7 and -2, and the third piece, +9, is ignored.
    const Row rows[] = {
        {"initial leaves the object id absent", "# branch.oid (initial)\0"sv, std::nullopt, 0, 0},
        {"empty object id", "# branch.oid \0"sv, "", 0, 0},
        {"zero behind", "# branch.ab +3 -0\0"sv, std::nullopt, 3, 0},
        {"extra white space and pieces", "# branch.ab \t+7\xE2\x80\x83-2 +9\0"sv, std::nullopt, 7,
         2},
        {"later header replaces earlier", "# branch.ab +1 -1\0# branch.ab +2 -5\0"sv, std::nullopt,
         2, 5},
        {"unknown and short headers", "# stash 3\0# x\0"sv, std::nullopt, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Result<StatusSnapshot> parsed = parse_status(row.output);
        ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
        EXPECT_EQ(parsed->head_oid, row.head_oid);
        EXPECT_EQ(parsed->ahead, row.ahead);
        EXPECT_EQ(parsed->behind, row.behind);
    }
}

TEST(StatusReader, MalformedOutput) {
    struct Row {
        std::string_view output;
        std::string detail;
    };
    using namespace std::string_view_literals;
    // 4294967296 is 2 to the 32nd, one more than a 32-bit distance can hold, so it must be an
    // error and not wrap to 0. The last row's type byte E9 is no valid UTF-8 by itself; the
    // message shows it as the character with that code, encoded as C3 A9.
    const Row rows[] = {
        {"# branch.ab +3\0"sv, "branch distance is missing a value"},
        {"# branch.ab \0"sv, "branch distance is missing a value"},
        {"# branch.ab 3 -1\0"sv, "invalid branch distance value 3"},
        {"# branch.ab + -1\0"sv, "invalid branch distance value +"},
        {"# branch.ab +4294967296 -0\0"sv, "invalid branch distance value +4294967296"},
        {"# branch.ab +1 -x\0"sv, "invalid branch distance value -x"},
        {"1 .M N... 100644 100644 100644 abc def\0"sv,
         "ordinary record has an unexpected field count"},
        {"2 R. N... 100644 100644 100644 abc def R100 new\0"sv,
         "rename record does not contain an original path"},
        {"2 R. N... 100644 100644 100644 abc def new\0old\0"sv,
         "rename record has an unexpected field count"},
        {"u UU N... 100644 100644 100644 100644 a b c\0"sv,
         "unmerged record has an unexpected field count"},
        {"?\0"sv, "invalid untracked record"},
        {"?x\0"sv, "invalid untracked record"},
        {"? \0"sv, "change record is missing status or path"},
        {"1 M N... 100644 100644 100644 abc def path\0"sv,
         "change record is missing status or path"},
        {"x something\0"sv, "unsupported record type x"},
        {"\xE9 something\0"sv, "unsupported record type \xC3\xA9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.detail);
        const Result<StatusSnapshot> parsed = parse_status(row.output);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error(), GitCoreError::InvalidStatus{row.detail});
    }
}

TEST(StatusReader, RenameConsumesNextRecordWhateverItHolds) {
    using namespace std::string_view_literals;
    // Six records give three changes, as each rename or copy takes the following record as its
    // original path. The literals are split after \0 because a digit right behind it would join
    // the escape: "\01" is a single byte. The last rename has two spaces before its path, so its
    // score field is empty but still counted.
    const Result<StatusSnapshot> parsed = parse_status(
        "2 R. N... 100644 100644 100644 abc def R100 new\0"
        "# branch.head x\0"
        "2 C. N... 100644 100644 100644 abc def C75 copy\0"
        "1 .M N... 100644 100644 100644 abc def path\0"
        "2 R. N... 100644 100644 100644 abc def  empty score\0old\0"sv);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    // The branch header was swallowed as the original path of "new", so the default name stays.
    EXPECT_EQ(parsed->branch_name, "HEAD");
    ASSERT_EQ(parsed->files.size(), 3u);
    EXPECT_EQ(parsed->files[0].path, "copy");
    EXPECT_EQ(parsed->files[0].kind, Kind::copied);
    EXPECT_EQ(parsed->files[0].original_path, "1 .M N... 100644 100644 100644 abc def path");
    EXPECT_EQ(parsed->files[1].path, "empty score");
    EXPECT_EQ(parsed->files[1].kind, Kind::renamed);
    EXPECT_EQ(parsed->files[2].path, "new");
    EXPECT_EQ(parsed->files[2].original_path, "# branch.head x");
}

TEST(StatusReader, SortsCaseInsensitivelyKeepingGitOrderForEqualKeys) {
    TempRepo repo;
    // A.txt and a.txt must be two files, which needs a case-sensitive file system. The last name
    // starts with an upper-case accented letter; its lowered form begins with byte C3, which sorts
    // after "z".
    for (const char* name : {"b.txt", "A.txt", "a.txt", "\xC3\x89t\xC3\xA9.txt", "z.txt"}) {
        repo.write(name, "x\n");
    }
    const Result<StatusSnapshot> parsed = parse_status(porcelain(repo));
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    std::vector<std::string> paths;
    for (const FileChange& file : parsed->files) {
        paths.push_back(file.path);
    }
    // Git lists A.txt before a.txt (bytewise), so the equal keys keep that order.
    EXPECT_EQ(paths, (std::vector<std::string>{"A.txt", "a.txt", "b.txt", "z.txt",
                                               "\xC3\x89t\xC3\xA9.txt"}));
}

// The changes come in one order whatever git listed: git's listing sorted stably by the lowered
// display name. Random trees of names in lower case only (git's order is already that one), of
// ASCII in both cases, and of both cases with non-ASCII letters, with and without tracked changes
// listed before the new files.
TEST(StatusReader, OrderIsGitListingSortedStablyByLoweredNameOnRandomTrees) {
    const std::vector<std::vector<std::string>> alphabets{
        {"a", "b", "c", "q", "1", "-", ".", "_"},
        {"a", "B", "c", "Q", "1", "-", ".", "_"},
        {"a", "B", "c", "Q", "_", "-", ".", "1", "\xC3\xA9", "\xC3\x89", "\xCF\x83", "\xCE\xA3"}};
    // The fixed seed makes each run produce the same trees.
    std::mt19937 random(1291);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<std::string>& pieces = alphabets[round % 3];
        // With the alphabet chosen by round % 3, the twelve rounds cover each of the six
        // combinations twice. Round 4, for example, uses the second alphabet with tracked files.
        const bool with_tracked = round % 6 >= 3;
        // About a third of the names lie in a directory one piece long. The .txt ending means that
        // a file can never be called "." or "..", nor clash with such a directory.
        const auto name = [&] {
            std::string made = random() % 3 == 0 ? pieces[random() % pieces.size()] + "/" : "";
            for (std::size_t count = 1 + random() % 4; count > 0; --count) {
                made += pieces[random() % pieces.size()];
            }
            return made + ".txt";
        };
        TempRepo repo;
        std::set<std::string> tracked;
        if (with_tracked) {
            while (tracked.size() < 15) {
                tracked.insert(name());
            }
            for (const std::string& path : tracked) {
                repo.write(path, "one\n");
            }
            repo.commit_all("tracked");
            for (const std::string& path : tracked) {
                if (random() % 2 == 0) {
                    repo.write(path, "two\n");
                }
            }
        }
        for (std::set<std::string> made; made.size() < 25;) {
            const std::string path = name();
            if (!tracked.contains(path) && made.insert(path).second) {
                repo.write(path, "new\n");
            }
        }
        // The expectation is read from this output and not from the names above, because git may
        // spell a path differently: "./a.txt" is listed as "a.txt".
        const std::string output = porcelain(repo);
        // Git's listing: the path is the last field of an ordinary record, the rest of a new one.
        std::vector<std::string> listed;
        for (std::string_view rest = output; !rest.empty();) {
            const std::string_view record = rest.substr(0, rest.find('\0'));
            // The min guards against a last record without its NUL, where skipping size + 1 would
            // run past the end.
            rest.remove_prefix(std::min(record.size() + 1, rest.size()));
            if (record.starts_with("1 ")) {
                std::size_t field = 0;
                // Eight fields come before the path in an ordinary record: type, letters,
                // submodule, three modes and two object ids. Stepping past eight spaces thus lands
                // on the path's first byte.
                for (int spaces = 0; spaces < 8; ++spaces) {
                    field = record.find(' ', field) + 1;
                }
                listed.emplace_back(record.substr(field));
            } else if (record.starts_with("? ")) {
                listed.emplace_back(record.substr(2));
            }
        }
        std::ranges::stable_sort(listed, [](const std::string& left, const std::string& right) {
            return text::to_lower(text::display_name(left)) <
                   text::to_lower(text::display_name(right));
        });
        const Result<StatusSnapshot> parsed = parse_status(output);
        ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
        std::vector<std::string> paths;
        for (const FileChange& file : parsed->files) {
            paths.push_back(file.path);
            EXPECT_EQ(file.display_path, text::display_name(file.path));
        }
        EXPECT_EQ(paths, listed);
    }
}

}  // namespace
// Random listings of every kind of record, against each record read on its own: paths of any
// bytes but NUL, in both cases, with names that begin other names and non-ASCII bytes before or
// after the place two names differ; renames and copies with their original path, conflicts,
// submodules and every status letter. The changes come sorted stably by their lowered display
// names, whether git listed them in that order already, in nearly that order (two neighbours
// swapped), or in any order.
TEST(StatusReader, RandomListingsOfEveryRecordKindReadAsEachRecordOnItsOwn) {
    std::mt19937 random(20270102);
    // bound must be at least 1, because bound - 1 would wrap around at 0.
    const auto below = [&](std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    // All bytes, and a few letters whose lowered bytes differ from their own, so that
    // neighbouring names often differ first in one of them.
    const std::vector<std::vector<std::string>> alphabets{
        {"a", "B", "b", "Z", "z", "/", ".", "_", " ", "1", "\xC3\xA9", "\xC3\x89", "\xCE\xA3",
         "\xFF", "\xE9", "\x01"},
        {"a", "B", "\xC3\xA9", "\xC3\x89", "\xCE\xA3", "\xCF\x83"},
        {"a", "b", "z", "/", ".", "_", " ", "1"}};
    // The letters are drawn freely for each column, so pairs appear that git would not write for
    // that kind of record. The flags have to follow the letters even then.
    const std::string letters = ".MTADRCU";
    const auto before = [](const FileChange& left, const FileChange& right) {
        return text::to_lower(left.display_path) < text::to_lower(right.display_path);
    };
    for (int round = 0; round < 240; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The choices repeat every twelve rounds. Rounds 2 and 3 swap any two unequal neighbours,
        // rounds 8 and 9 swap the two added names, and rounds 4, 5, 10 and 11 leave the listing
        // unsorted.
        const bool tricky = round % 2 == 1;
        // Git's order, nearly git's order, or any.
        const int arrangement = round / 2 % 3;
        // Every second nearly ordered listing is of lower-case ASCII names and two names more whose
        // bytes alone would order them the other way, which are swapped.
        const bool bytesDisagree = arrangement == 1 && round / 6 % 2 == 1;
        const std::vector<std::string>& pieces = alphabets[bytesDisagree ? 2 : tricky ? 1 : 0];
        std::vector<std::string> stems;
        // A third of the names, once there are any, extend an earlier one, which gives names that
        // are prefixes of others. Slashes may fall anywhere, as these paths never reach a disk.
        const auto path = [&] {
            std::string made;
            if (!stems.empty() && below(3) == 0) {
                made = stems[below(stems.size())];
            }
            for (std::size_t count = 1 + below(tricky ? 3 : 5); count > 0; --count) {
                made += pieces[below(pieces.size())];
            }
            stems.push_back(made);
            return made;
        };
        // Each change with the record git writes for it.
        std::vector<std::pair<FileChange, std::string>> listed;
        for (std::size_t count = 1 + below(120); count > 0; --count) {
            FileChange file;
            file.path = path();
            file.display_path = text::display_name(file.path);
            std::string xy{letters[below(letters.size())], letters[below(letters.size())]};
            const std::string submodule = below(4) == 0 ? "SC.U" : "N...";
            const std::string modes = " " + submodule + " 100644 100644 100644 ";
            const std::string oids = std::string(40, 'a') + " " + std::string(40, 'b') + " ";
            std::string record;
            switch (below(4)) {
                case 0:
                    file.kind = Kind::ordinary;
                    record = "1 " + xy + modes + oids + file.path;
                    break;
                case 1: {
                    const bool copy = below(2) == 0;
                    // The letter before the score, C or R, decides the kind; the status letters
                    // are random and may say otherwise.
                    file.kind = copy ? Kind::copied : Kind::renamed;
                    file.original_path = path();
                    file.original_display_path = text::display_name(*file.original_path);
                    // The new path comes first and the original follows as a record of its own.
                    // The NUL is added as a one-character string, since appending "\0" as a C
                    // string would add nothing.
                    record = "2 " + xy + modes + oids + (copy ? "C75 " : "R100 ") + file.path +
                             std::string(1, '\0') + *file.original_path;
                    break;
                }
                case 2:
                    file.kind = Kind::unmerged;
                    // An unmerged record has one mode and one object id more than an ordinary one.
                    record = "u " + xy + modes + "100644 " + oids + std::string(40, 'c') + " " +
                             file.path;
                    break;
                default:
                    file.kind = Kind::untracked;
                    xy = "??";
                    record = "? " + file.path;
                    break;
            }
            file.index_status = xy[0];
            file.worktree_status = xy[1];
            file.is_staged = xy[0] != '?' && xy[0] != '.';
            file.is_unstaged = file.kind == Kind::untracked || xy[1] != '.';
            // A conflict can come from the record type or from the letters alone: an ordinary
            // record with ".U" or "DD" is conflicted too.
            file.is_conflicted = file.kind == Kind::unmerged || xy[0] == 'U' || xy[1] == 'U' ||
                                 xy == "AA" || xy == "DD";
            // An untracked record has no submodule field, so the value drawn for it must not
            // count.
            file.is_submodule = file.kind != Kind::untracked && submodule.starts_with('S');
            listed.emplace_back(std::move(file), std::move(record));
        }
        if (arrangement != 2) {
            std::ranges::stable_sort(listed, before, &std::pair<FileChange, std::string>::first);
        }
        if (bytesDisagree) {
            // This is a copy because the emplace_back below may move the elements.
            const std::string stem = listed[below(listed.size())].first.path;
            // Lowered, the endings are C3 A9 "a" and C3 A9 "b", so the first sorts first. As raw
            // bytes the second begins C3 89 and would come first, which catches a parser that
            // compares unlowered bytes. The literals are split because a hex escape would take in
            // the following "a" or "b".
            for (const std::string last : {"\xC3\xA9"
                                           "a",
                                           "\xC3\x89"
                                           "b"}) {
                FileChange file;
                file.path = stem + last;
                file.display_path = file.path;
                file.index_status = '?';
                file.worktree_status = '?';
                file.kind = Kind::untracked;
                file.is_unstaged = true;
                listed.emplace_back(file, "? " + file.path);
            }
        }
        if (arrangement != 2) {
            std::ranges::stable_sort(listed, before, &std::pair<FileChange, std::string>::first);
        }
        if (arrangement == 1) {
            // Two neighbours of different names swap: the two added, or any two.
            std::vector<std::size_t> places;
            // Writing at + 1 < size lets a listing of one change pass without a step. Neighbours
            // with equal keys are left out, since swapping them would not break the order.
            for (std::size_t at = 0; at + 1 < listed.size(); ++at) {
                const FileChange& left = listed[at].first;
                const FileChange& right = listed[at + 1].first;
                if (before(left, right) &&
                    (!bytesDisagree || !(left.display_path < right.display_path))) {
                    places.push_back(at);
                }
            }
            // The other names are lower-case ASCII, for which raw and lowered order agree, and
            // none can sort between the two added ones. They are therefore the one pair that
            // qualifies.
            ASSERT_TRUE(!bytesDisagree || places.size() == 1);
            if (!places.empty()) {
                const std::size_t at = places[below(places.size())];
                std::swap(listed[at], listed[at + 1]);
            }
        }
        std::string output = "# branch.oid (initial)";
        output += '\0';
        output += "# branch.head main";
        output += '\0';
        std::vector<FileChange> expected;
        for (const auto& [file, record] : listed) {
            output += record;
            output += '\0';
            expected.push_back(file);
        }
        // The sort starts from the order just written, after the swap, so changes with equal names
        // are expected in the order the parser meets them.
        std::ranges::stable_sort(expected, before);
        const Result<StatusSnapshot> parsed = parse_status(output);
        ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
        EXPECT_EQ(parsed->branch_name, "main");
        EXPECT_EQ(parsed->files, expected);
    }
}

}  // namespace corvane::core::status
