/*
 * Checks the way from selected untracked paths to new rules in the root .gitignore. Paths are
 * validated and escaped into patterns, the patterns are merged into a snapshot of the file, and
 * the result is written back only if the file still matches that snapshot. The snapshot carries
 * existence, device, inode, mode and content; a default one means that the file was absent. The
 * first tests use strings and time points alone, those on the root file a temporary folder.
 */
#include "changes/ignore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace corvane::core::ignore {
namespace {

using corvane::test::TempDir;
using namespace std::string_literals;

GitCoreError invalid(std::string detail) {
    return GitCoreError::InvalidIgnore{std::move(detail)};
}

const std::string unusable = "Use normal relative paths without Git metadata or line breaks";

TEST(IgnorePatterns, ValidatePathRefusesWhatCannotBeARule) {
    struct Row {
        const char* name;
        std::string path;
        std::optional<std::string> refusal;
    };
    // A path of max_path_bytes passes and one byte more fails. A .gitignore in a subfolder is
    // accepted while the root one is refused. Git's folder and the root .gitignore are matched in
    // any letter case, as a file system may treat the spellings as one name.
    const std::vector<Row> rows{
        {"plain", "a.txt", std::nullopt},
        {"nested .gitignore", "sub/.gitignore", std::nullopt},
        {"non-ASCII", "d\xC3\xA9j\xC3\xA0.txt", std::nullopt},
        {"not UTF-8", "a\xFF.txt", "Ignore rules require a UTF-8 path"},
        {"empty", "", unusable},
        {"too long", std::string(max_path_bytes + 1, 'a'), unusable},
        {"longest", std::string(max_path_bytes, 'a'), std::nullopt},
        {"NUL", "a\0b"s, unusable},
        {"LF", "a\nb", unusable},
        {"CR", "a\rb", unusable},
        {"leading slash", "/a", unusable},
        {"trailing slash", "a/", unusable},
        {"doubled slash", "a//b", unusable},
        {"dot", "./a", unusable},
        {"dot dot", "a/../b", unusable},
        {"git folder any case", "sub/.GIT/x", unusable},
        {"root .gitignore any case", ".GitIgnore", "The root .gitignore cannot ignore itself"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Result<std::string> valid = validate_ignore_path(row.path);
        if (row.refusal) {
            EXPECT_EQ(valid, std::unexpected(invalid(*row.refusal)));
        } else {
            EXPECT_EQ(valid, row.path);
        }
    }
}

TEST(IgnorePatterns, EscapesEveryPatternCharacter) {
    EXPECT_EQ(escape_pattern("a b!c#d*e?f[g]h\\i"), "a\\ b\\!c\\#d\\*e\\?f\\[g\\]h\\\\i");
    EXPECT_EQ(escape_pattern("#lead"), "\\#lead");
    EXPECT_EQ(escape_pattern("!lead"), "\\!lead");
    // Git drops trailing spaces unless they are escaped, so each one needs its backslash.
    EXPECT_EQ(escape_pattern("trail  "), "trail\\ \\ ");
    EXPECT_EQ(escape_pattern("caf\xC3\xA9-x_y.z"), "caf\xC3\xA9-x_y.z");
}

TEST(IgnorePatterns, BuildsOnePatternPerDistinctRule) {
    struct Row {
        const char* name;
        std::vector<std::string> paths;
        IgnoreRuleKind kind;
        Result<std::vector<std::string>> expected;
    };
    using Patterns = std::vector<std::string>;
    const std::string no_extension = "Every selected file must have an extension";
    // A leading slash ties a rule to the root, while *.txt works at any depth. The extension is
    // what follows the last dot of the file name: .env and notes. count as having none, and the
    // dot in a.d/file belongs to the folder. Equal patterns are kept once, at their first place,
    // so d/x and d/y give a single /d/. One bad path refuses the whole selection.
    const std::vector<Row> rows{
        {"exact", {"docs/a b#1.txt"}, IgnoreRuleKind::exact_paths, Patterns{"/docs/a\\ b\\#1.txt"}},
        {"extension", {"docs/a b#1.txt"}, IgnoreRuleKind::extensions, Patterns{"*.txt"}},
        {"folder", {"docs/a b#1.txt"}, IgnoreRuleKind::containing_directories, Patterns{"/docs/"}},
        {"last extension", {"archive.tar.gz"}, IgnoreRuleKind::extensions, Patterns{"*.gz"}},
        {"escaped extension", {"a.[x]"}, IgnoreRuleKind::extensions, Patterns{"*.\\[x\\]"}},
        {"dot file", {".env"}, IgnoreRuleKind::extensions, std::unexpected(invalid(no_extension))},
        {"no dot",
         {"Makefile"},
         IgnoreRuleKind::extensions,
         std::unexpected(invalid(no_extension))},
        {"final dot",
         {"notes."},
         IgnoreRuleKind::extensions,
         std::unexpected(invalid(no_extension))},
        {"dot in folder only",
         {"a.d/file"},
         IgnoreRuleKind::extensions,
         std::unexpected(invalid(no_extension))},
        {"one folder twice",
         {"d/x", "d/y", "e f/z"},
         IgnoreRuleKind::containing_directories,
         Patterns{"/d/", "/e\\ f/"}},
        {"one extension twice",
         {"a.txt", "b/c.md", "d.txt"},
         IgnoreRuleKind::extensions,
         Patterns{"*.txt", "*.md"}},
        {"same path twice", {"a", "a"}, IgnoreRuleKind::exact_paths, Patterns{"/a"}},
        {"root file",
         {"a.txt"},
         IgnoreRuleKind::containing_directories,
         std::unexpected(invalid("Root-level files have no containing directory rule"))},
        {"bad path among good",
         {"a", "./b"},
         IgnoreRuleKind::exact_paths,
         std::unexpected(invalid(unusable))},
        {"nothing",
         {},
         IgnoreRuleKind::exact_paths,
         std::unexpected(invalid("Select between 1 and 1,000 untracked files"))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(build_ignore_patterns(row.paths, row.kind), row.expected);
    }
}

TEST(IgnorePatterns, SelectionAndPatternLimits) {
    std::vector<std::string> paths;
    for (int i = 0; i < 1001; ++i) {
        paths.push_back("f" + std::to_string(i));
    }
    EXPECT_EQ(build_ignore_patterns(paths, IgnoreRuleKind::exact_paths),
              std::unexpected(invalid("Select between 1 and 1,000 untracked files")));
    paths.pop_back();
    EXPECT_TRUE(build_ignore_patterns(paths, IgnoreRuleKind::exact_paths).has_value());
    // Paths of 16,382 spaces and two digits give patterns of 32,767 bytes each: 16 of them fit.
    std::vector<std::string> wide;
    // Each space doubles to two bytes, so a pattern has 32,764 bytes for the spaces, two digits
    // and a leading slash. Adding 10 keeps the numbers at two digits and the paths distinct; equal
    // ones would fold into a single pattern. Without line ends, 16 patterns come to 524,272 bytes
    // and 17 to 557,039.
    for (int i = 0; i < 17; ++i) {
        wide.push_back(std::string(max_path_bytes - 2, ' ') + std::to_string(i + 10));
    }
    EXPECT_EQ(build_ignore_patterns(wide, IgnoreRuleKind::exact_paths),
              std::unexpected(invalid("Generated rules exceed the preview limit")));
    wide.resize(16);
    EXPECT_TRUE(build_ignore_patterns(wide, IgnoreRuleKind::exact_paths).has_value());
}

TEST(IgnorePatterns, MergeAppendsOnlyWhatTheFileLacks) {
    struct Row {
        const char* name;
        std::string content;
        std::vector<std::string> patterns;
        std::string expected;
    };
    // A rule already in the file is not repeated unless a later negation undoes it: after /a then
    // !a the rule is added again, after !a then /a it stands. New lines use CRLF if the file has
    // one. A last line without an end is closed first; if it ends in CR, only LF is added, so y\r
    // becomes y\r\n. That repair does not change the style, which is why /a then gets a plain LF.
    const std::vector<Row> rows{
        {"new file", "", {"/a", "/b"}, "/a\n/b\n"},
        {"present", "/a\n", {"/a"}, "/a\n"},
        {"present then negated", "/a\n!a\n", {"/a"}, "/a\n!a\n/a\n"},
        {"negated then present", "!a\n/a\n", {"/a"}, "!a\n/a\n"},
        {"no final newline", "x", {"/a"}, "x\n/a\n"},
        {"CRLF", "x\r\ny", {"/a"}, "x\r\ny\r\n/a\r\n"},
        {"CRLF line counts", "/a\r\n", {"/a"}, "/a\r\n"},
        {"CR ending the last line", "x\r\ny\r", {"/a"}, "x\r\ny\r\n/a\r\n"},
        {"lone CR without CRLF", "y\r", {"/a"}, "y\r\n/a\n"},
        {"some present", "/b\n", {"/a", "/b", "/c"}, "/b\n/a\n/c\n"},
        {"escaped negation is no negation", "/a\n\\!a\n", {"/a"}, "/a\n\\!a\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GitignoreSnapshot snapshot;
        snapshot.exists = !row.content.empty();
        snapshot.content = row.content;
        EXPECT_EQ(merge_ignore_rules(snapshot, row.patterns), row.expected);
    }
}

TEST(IgnorePatterns, MergeRefusesAResultOverOneMebibyte) {
    // Closing the last line and adding the rule takes four bytes, \n/a\n, on top of
    // max_gitignore_bytes - 3, which is one byte too many. The mode 0x81A4 is octal 0100644, a
    // regular file with 0644.
    GitignoreSnapshot snapshot{true, 1, 1, 0x81A4, std::string(max_gitignore_bytes - 3, 'x')};
    EXPECT_EQ(merge_ignore_rules(snapshot, {"/a"}),
              std::unexpected(invalid("The resulting .gitignore exceeds 1 MiB")));
    // Nothing to append leaves even a full file as it is.
    snapshot.content = std::string(max_gitignore_bytes - 3, 'x') + "\n/a";
    // The file is exactly at the limit and its last line, without a newline, already counts as the
    // rule, so not even a line end is added.
    EXPECT_EQ(merge_ignore_rules(snapshot, {"/a"}), snapshot.content);
}

TEST(IgnorePatterns, PreparationExpiresAfterExactlyItsLifetime) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(preparation_expired(start, start + preparation_lifetime));
    EXPECT_TRUE(
        preparation_expired(start, start + preparation_lifetime + std::chrono::nanoseconds(1)));
}

TEST(RootGitignore, ReadsTheFileItsIdentityAndModeBits) {
    TempDir root;
    const Result<GitignoreSnapshot> absent = read_root_gitignore(root.path());
    // An absent file is a normal result with default values, not an error.
    EXPECT_EQ(absent, GitignoreSnapshot{});
    test::write_file(root / ".gitignore", "a\r\nb");
    ASSERT_EQ(::chmod((root / ".gitignore").c_str(), 0640), 0);
    const Result<GitignoreSnapshot> present = read_root_gitignore(root.path());
    ASSERT_TRUE(present.has_value()) << present.error();
    struct stat status {};
    ASSERT_EQ(::stat((root / ".gitignore").c_str(), &status), 0);
    // The mode includes the file type: 0x8000 marks a regular file, and 0640 is what chmod set,
    // whatever the umask. The content keeps its CR LF.
    EXPECT_EQ(*present,
              (GitignoreSnapshot{true, status.st_dev, status.st_ino, 0x8000 | 0640, "a\r\nb"}));
}

TEST(RootGitignore, RefusesLinksFoldersNulAndSize) {
    const std::string not_regular = ".gitignore must be a regular file no larger than 1 MiB";
    {
        TempDir root;
        // The link leads to an ordinary text file, so the refusal is for the link itself and not
        // for what it points to.
        test::write_file(root / "elsewhere", "a\n");
        std::filesystem::create_symlink("elsewhere", root / ".gitignore");
        EXPECT_EQ(read_root_gitignore(root.path()), std::unexpected(invalid(not_regular)));
    }
    {
        TempDir root;
        std::filesystem::create_directory(root / ".gitignore");
        EXPECT_EQ(read_root_gitignore(root.path()), std::unexpected(invalid(not_regular)));
    }
    {
        TempDir root;
        test::write_file(root / ".gitignore", std::string(max_gitignore_bytes + 1, 'x'));
        EXPECT_EQ(read_root_gitignore(root.path()), std::unexpected(invalid(not_regular)));
    }
    {
        TempDir root;
        test::write_file(root / ".gitignore", std::string(max_gitignore_bytes, 'x'));
        EXPECT_TRUE(read_root_gitignore(root.path()).has_value());
    }
    {
        TempDir root;
        test::write_file(root / ".gitignore", "a\0b"s);
        EXPECT_EQ(read_root_gitignore(root.path()),
                  std::unexpected(invalid(".gitignore must be text no larger than 1 MiB")));
    }
}

TEST(RootGitignore, ReplacementKeepsModeAndLeavesNoTemporaryFile) {
    TempDir root;
    test::write_file(root / ".gitignore", "old\n");
    // 0600 differs from the 0644 that a new file gets, so a lost mode would show.
    ASSERT_EQ(::chmod((root / ".gitignore").c_str(), 0600), 0);
    const Result<GitignoreSnapshot> before = read_root_gitignore(root.path());
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(replace_root_gitignore(root.path(), *before, "old\nnew\n").has_value());
    const Result<GitignoreSnapshot> after = read_root_gitignore(root.path());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->content, "old\nnew\n");
    EXPECT_EQ(after->mode, 0x8000u | 0600);
    // A different inode shows that a new file took the old one's place and that the old one was
    // not written in place.
    EXPECT_NE(after->inode, before->inode);
    // The file changed since `before`: nothing more is written.
    EXPECT_EQ(replace_root_gitignore(root.path(), *before, "other\n"),
              std::unexpected(GitCoreError::StaleIgnorePreview{}));
    EXPECT_EQ(test::read_file(root / ".gitignore"), "old\nnew\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
        names.push_back(entry.path().filename().string());
    }
    // The list covers both calls: the successful one and the refused one leave nothing else
    // behind.
    EXPECT_EQ(names, std::vector<std::string>{".gitignore"});
}

TEST(RootGitignore, NewFileGets0644AndNeverOverwritesOneThatAppeared) {
    TempDir root;
    // With this mask a mode given only at creation would shrink from 0644 to 0600, so the mode has
    // to be set explicitly. The mask belongs to the whole process and is put back before the first
    // ASSERT, which could leave the test early.
    const mode_t old_mask = ::umask(077);
    const Result<void> created = replace_root_gitignore(root.path(), GitignoreSnapshot{}, "/a\n");
    ::umask(old_mask);
    ASSERT_TRUE(created.has_value()) << created.error();
    const Result<GitignoreSnapshot> after = read_root_gitignore(root.path());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->mode, 0x8000u | 0644);
    // Absent is what the caller saw; the file that exists now is never replaced.
    EXPECT_EQ(replace_root_gitignore(root.path(), GitignoreSnapshot{}, "/b\n"),
              std::unexpected(GitCoreError::StaleIgnorePreview{}));
    EXPECT_EQ(test::read_file(root / ".gitignore"), "/a\n");
}

}  // namespace
}  // namespace corvane::core::ignore
