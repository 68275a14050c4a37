/*
 * Exercises the ignore support of a repository session against real git in temporary repositories.
 * A selection of paths goes in together with a preparation object, a preview comes back holding
 * patterns and a token, and committing that token puts the rules into the root .gitignore. A
 * commit is expected to go through only while the token is unused, is the newest one, and the
 * selection and .gitignore still match what was previewed. Outcomes are read back from git itself
 * through ls-files and check-ignore, as well as from the bytes, mode and inode of .gitignore. The
 * closing test swaps fixed cases for random trees and compares git's answer with a separate model
 * of each rule kind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "changes/ignore.h"
#include "repository/repository.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

using corvane::test::TempRepo;
using ignore::IgnorePreview;
using ignore::IgnoreRuleKind;
using namespace std::string_literals;

// Expected in two situations: a selection that git does not list as untracked and unignored, and a
// commit whose token or previewed state no longer holds.
const GitCoreError stale = GitCoreError::StaleIgnorePreview{};

GitCoreError invalid(std::string detail) {
    return GitCoreError::InvalidIgnore{std::move(detail)};
}

// NUL ends a piece rather than separating two, so "a\0b\0" gives "a" and "b" with no empty piece
// after them. An empty listing gives no pieces, and a last piece without its NUL is still kept.
std::vector<std::string> split_nul(const std::string& listing) {
    std::vector<std::string> pieces;
    for (std::size_t start = 0; start < listing.size();) {
        std::size_t end = listing.find('\0', start);
        if (end == std::string::npos) {
            end = listing.size();
        }
        pieces.push_back(listing.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// The NUL is added as a char; a "\0" string literal would count as empty and add nothing. Each
// path, the last included, ends in NUL, which is the form check-ignore -z both reads and prints.
std::string nul_joined(const std::vector<std::string>& paths) {
    std::string joined;
    for (const std::string& path : paths) {
        joined += path + '\0';
    }
    return joined;
}

// Lists untracked files that the standard exclude sources match. With -z git prints names raw,
// where it would otherwise quote names holding backslashes or non-ASCII bytes. The set makes
// comparisons independent of listing order.
std::set<std::string> ignored_files(const TempRepo& repo) {
    const std::vector<std::string> listed =
        split_nul(repo.git({"ls-files", "--others", "--ignored", "--exclude-standard", "-z"}));
    return {listed.begin(), listed.end()};
}

// Tells a file left alone from one replaced by an equal copy, which has another inode. A failed
// lstat is recorded but does not stop the test, and the zeroed struct then yields 0.
std::uint64_t inode_of(const std::filesystem::path& file) {
    struct stat status {};
    EXPECT_EQ(::lstat(file.c_str(), &status), 0);
    return status.st_ino;
}

// The mask keeps the permission, setuid, setgid and sticky bits and drops the file type, so
// results compare directly with values such as 0644.
mode_t mode_of(const std::filesystem::path& file) {
    struct stat status {};
    EXPECT_EQ(::lstat(file.c_str(), &status), 0);
    return status.st_mode & 07777;
}

// Gives each test its own repository with one commit, in which tracked.txt is the only tracked
// file, so whatever a test writes afterwards starts out untracked.
class Ignore : public testing::Test {
  protected:
    void SetUp() override {
        repo.write("tracked.txt", "t\n");
        repo.commit_all("base");
        open_session();
    }

    // ASSERT_TRUE returns from this method only, but since it runs inside SetUp, a fatal failure
    // here makes googletest skip the test body, and no test uses a null session.
    void open_session() {
        Result<std::shared_ptr<Repository>> opened =
            Repository::open_with_default_runner(repo.path());
        ASSERT_TRUE(opened.has_value()) << opened.error().message();
        session = *opened;
    }

    // Takes a new preparation object for each call and hands the result back unchecked, so refusal
    // tests can compare the error. A test that must hold the preparation itself, to cancel it,
    // calls the session directly.
    Result<IgnorePreview> prepare(const std::vector<std::string>& paths,
                                  IgnoreRuleKind kind = IgnoreRuleKind::exact_paths) {
        return session->prepare_ignore(paths, kind, session->ignore_preparation());
    }

    // Prepares and commits; the verification must confirm the rules.
    void add_rules(const std::vector<std::string>& paths, IgnoreRuleKind kind) {
        const Result<IgnorePreview> preview = prepare(paths, kind);
        ASSERT_TRUE(preview.has_value()) << preview.error();
        // Two outcomes are kept apart: an error means the commit was refused, while a value of
        // true means it went through but git still does not ignore some selected path.
        const Result<bool> warning = session->commit_prepared_ignore(preview->token);
        ASSERT_TRUE(warning.has_value()) << warning.error();
        EXPECT_FALSE(*warning);
    }

    // Every path is ignored by git, as check-ignore reads the rules.
    void expect_check_ignore(const std::vector<std::string>& paths) const {
        // check-ignore echoes just the paths that are ignored, in input order, so equality with
        // the input fails as soon as one path is missing.
        const std::string matched = repo.git({"check-ignore", "--stdin", "-z"}, nul_joined(paths));
        EXPECT_EQ(matched, nul_joined(paths));
    }

    // Members are destroyed in reverse order, so the session's pointer is released before the
    // repository it was opened on.
    TempRepo repo;
    std::shared_ptr<Repository> session;
};

// Names containing gitignore syntax must be taken literally: spaces, #, !, *, ?, brackets and
// backslash each get a backslash, while the UTF-8 bytes of the last name pass through unchanged.
// The leading slash ties each rule to the root.
TEST_F(Ignore, ExactRulesIgnoreFilesWithEveryPatternCharacter) {
    const std::vector<std::string> paths{"docs/a b#1.txt", "#hash",        "!bang",
                                         "trail  ",        "s*t?r[x]y\\z", "sub/d/\xC3\xA9.bin"};
    for (const std::string& path : paths) {
        repo.write(path, "x\n");
    }
    repo.write("docs/other.txt", "o\n");
    // Git drops unescaped trailing spaces from a pattern, so a rule for "trail  " without its
    // backslashes would ignore this file instead.
    repo.write("trail", "o\n");
    repo.write("stxrxy", "o\n");
    const Result<IgnorePreview> preview = prepare(paths);
    ASSERT_TRUE(preview.has_value()) << preview.error();
    EXPECT_EQ(preview->patterns, (std::vector<std::string>{
                                     "/docs/a\\ b\\#1.txt", "/\\#hash", "/\\!bang", "/trail\\ \\ ",
                                     "/s\\*t\\?r\\[x\\]y\\\\z", "/sub/d/\xC3\xA9.bin"}));
    const Result<bool> warning = session->commit_prepared_ignore(preview->token);
    ASSERT_TRUE(warning.has_value()) << warning.error();
    EXPECT_FALSE(*warning);
    expect_check_ignore(paths);
    // check-ignore above proves that the chosen files are ignored; this equality proves that the
    // neighbours, such as docs/other.txt, are not.
    EXPECT_EQ(ignored_files(repo), std::set<std::string>(paths.begin(), paths.end()));
    // There was no .gitignore before the commit, so this is the mode given to a newly created one.
    EXPECT_EQ(mode_of(repo / ".gitignore"), 0644u);
}

// Rules here reach beyond the selection. Both .log files share the single pattern *.log, and
// choosing only "c d/x.txt" also ignores "c d/y.md", because the rule names the folder. The second
// commit appends to what the first wrote.
TEST_F(Ignore, ExtensionAndFolderRules) {
    repo.write("a/one.log", "1\n");
    repo.write("b/two.log", "2\n");
    repo.write("keep.txt", "k\n");
    repo.write("c d/x.txt", "x\n");
    repo.write("c d/y.md", "y\n");
    add_rules({"a/one.log", "b/two.log"}, IgnoreRuleKind::extensions);
    add_rules({"c d/x.txt"}, IgnoreRuleKind::containing_directories);
    EXPECT_EQ(repo.read(".gitignore"), "*.log\n/c\\ d/\n");
    EXPECT_EQ(ignored_files(repo),
              (std::set<std::string>{"a/one.log", "b/two.log", "c d/x.txt", "c d/y.md"}));
}

TEST_F(Ignore, ExistingFileKeepsItsLinesEndingsNegationsAndMode) {
    // The last line has no line ending, so one must be added before the new rule, or the two would
    // merge into "last/new.txt". The existing lines end in CRLF, and both added endings follow
    // that style.
    repo.write(".gitignore", "*.tmp\r\n!keep.tmp\r\nlast");
    // Set explicitly because the mode of a freshly written file depends on the umask; 0664 also
    // differs from the 0644 of a new .gitignore, so the later check can tell a kept mode from a
    // default one.
    ASSERT_EQ(::chmod((repo / ".gitignore").c_str(), 0664), 0);
    repo.write("keep.tmp", "k\n");
    repo.write("new.txt", "n\n");
    add_rules({"new.txt"}, IgnoreRuleKind::exact_paths);
    EXPECT_EQ(repo.read(".gitignore"), "*.tmp\r\n!keep.tmp\r\nlast\r\n/new.txt\r\n");
    EXPECT_EQ(mode_of(repo / ".gitignore"), 0664u);
    expect_check_ignore({"new.txt"});
    // The negation still holds.
    EXPECT_EQ(repo.git_result({"check-ignore", "keep.tmp"}).exit_code, 1);
}

// Within one file the last matching pattern wins. The rule /a.txt is already on the first line,
// but !a.txt after it cancels it, so treating the rule as present would leave the file visible; it
// has to be appended again.
TEST_F(Ignore, RuleNegatedLaterInTheFileIsRepeated) {
    repo.write(".gitignore", "/a.txt\n!a.txt\n");
    repo.write("a.txt", "a\n");
    add_rules({"a.txt"}, IgnoreRuleKind::exact_paths);
    EXPECT_EQ(repo.read(".gitignore"), "/a.txt\n!a.txt\n/a.txt\n");
    expect_check_ignore({"a.txt"});
}

TEST_F(Ignore, RuleAlreadyPresentWritesNothingAndStillVerifies) {
    // The root file holds the rule, but a deeper .gitignore takes it back.
    repo.write(".gitignore", "/sub/c.txt\n");
    repo.write("sub/.gitignore", "!c.txt\n");
    repo.write("sub/c.txt", "c\n");
    const std::uint64_t inode = inode_of(repo / ".gitignore");
    // Preparation accepts the file although the root rule names it: the deeper negation takes
    // precedence, so git does not ignore it yet.
    const Result<IgnorePreview> preview = prepare({"sub/c.txt"});
    ASSERT_TRUE(preview.has_value()) << preview.error();
    EXPECT_EQ(preview->patterns, std::vector<std::string>{"/sub/c.txt"});
    const Result<bool> warning = session->commit_prepared_ignore(preview->token);
    ASSERT_TRUE(warning.has_value()) << warning.error();
    // The warning is true because the root file cannot override sub/.gitignore: the commit
    // succeeds and the file stays unignored.
    EXPECT_TRUE(*warning);
    // Equal bytes alone would not show that nothing was written, since a rewrite could produce the
    // same text; the unchanged inode rules out a replacement file.
    EXPECT_EQ(inode_of(repo / ".gitignore"), inode);
    EXPECT_EQ(repo.read(".gitignore"), "/sub/c.txt\n");
}

// Each row must be refused at preparation, before there is a token to commit. One unsuitable path
// refuses the whole selection, as the row pairing folder/a.txt with tracked.txt shows.
TEST_F(Ignore, SelectionRefusals) {
    repo.write("folder/a.txt", "a\n");
    repo.write("real/b.txt", "b\n");
    std::filesystem::create_symlink("real", repo / "link");
    repo.write("nested/x", "x\n");
    repo.git({"-C", "nested", "init", "--quiet"});
    repo.write("ignored.log", "i\n");
    // The exclude file ignores ignored.log without creating a .gitignore, so the final check can
    // expect that file to hold the alias rule alone.
    repo.write(".git/info/exclude", "*.log\n");
    std::filesystem::create_symlink("tracked.txt", repo / "alias");
    struct Row {
        const char* name;
        std::vector<std::string> paths;
        GitCoreError error;
    };
    const std::vector<Row> rows{
        {"folder", {"folder"}, invalid("Select untracked files, not nested repositories")},
        {"nested repository",
         {"nested"},
         invalid("Select untracked files, not nested repositories")},
        {"through a link", {"link/b.txt"}, invalid("Ignore cannot traverse symbolic links")},
        {"through a file", {"tracked.txt/x"}, invalid("Ignore cannot traverse symbolic links")},
        {"missing", {"missing.txt"}, GitCoreError::io_errno(ENOENT)},
        {"tracked", {"tracked.txt"}, stale},
        {"already ignored", {"ignored.log"}, stale},
        {"one bad among good", {"folder/a.txt", "tracked.txt"}, stale},
        {"root .gitignore", {".gitignore"}, invalid("The root .gitignore cannot ignore itself")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(prepare(row.paths), std::unexpected(row.error));
    }
    // An untracked symbolic link is a file to git and can be ignored.
    add_rules({"alias"}, IgnoreRuleKind::exact_paths);
    expect_check_ignore({"alias"});
    // The single line also shows that none of the refused rows left a rule behind.
    EXPECT_EQ(repo.read(".gitignore"), "/alias\n");
}

// A thousand long paths go to git in several runs, and their listing together passes the limit.
TEST_F(Ignore, ListingOverOneMebibyteIsRefused) {
    // The folder part is 4 * 250 + 3 = 1003 bytes, and each path comes to 1109 to 1111 bytes.
    // Single components stay below the usual 255-byte limit for a name.
    const std::string folder = std::string(250, 'a') + "/" + std::string(250, 'b') + "/" +
                               std::string(250, 'c') + "/" + std::string(250, 'd');
    std::vector<std::string> paths;
    for (int i = 0; i < 1000; ++i) {
        paths.push_back(folder + "/" + std::string(100, 'f') + std::to_string(i) + ".txt");
        repo.write(paths.back(), "");
    }
    // A thousand paths add up to 1,110,890 bytes, above the 1,048,576 of 1 MiB. The extension kind
    // would reduce them to one short pattern, so it is the paths that count towards the limit, not
    // the resulting rules.
    EXPECT_EQ(prepare(paths, IgnoreRuleKind::extensions),
              std::unexpected(invalid("Selected paths exceed the 1 MiB preview limit")));
    // Nine hundred paths take 999,790 bytes, or 1,000,690 with a NUL after each, which is under
    // the limit. The files dropped from the selection stay on disk and do not count.
    paths.resize(900);
    const Result<IgnorePreview> preview = prepare(paths, IgnoreRuleKind::extensions);
    ASSERT_TRUE(preview.has_value()) << preview.error();
    EXPECT_EQ(preview->patterns, std::vector<std::string>{"*.txt"});
}

TEST_F(Ignore, SymlinkedGitignoreIsRefused) {
    repo.write("rules", "/x\n");
    std::filesystem::create_symlink("rules", repo / ".gitignore");
    repo.write("a.txt", "a\n");
    EXPECT_EQ(prepare({"a.txt"}),
              std::unexpected(invalid(".gitignore must be a regular file no larger than 1 MiB")));
    // The link's target must keep its content: the refusal may not write through the link.
    EXPECT_EQ(repo.read("rules"), "/x\n");
}

// Uses a repository of its own instead of the fixture's. The selected file does not exist, yet the
// expected error is the one about the working tree, so that check has to come before any look at
// the path.
TEST_F(Ignore, BareRepositoryIsRefused) {
    TempRepo bare(TempRepo::Options{.bare = true});
    Result<std::shared_ptr<Repository>> opened = Repository::open_with_default_runner(bare.path());
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_EQ((*opened)->prepare_ignore({"a.txt"}, IgnoreRuleKind::exact_paths,
                                        (*opened)->ignore_preparation()),
              std::unexpected(invalid("Ignore requires a working tree")));
}

TEST_F(Ignore, CancelledPreparationStoresNothing) {
    repo.write("a.txt", "a\n");
    const std::shared_ptr<status_request::StatusRequest> preparation =
        session->ignore_preparation();
    // Cancelled before the call begins. The selection is otherwise valid, so the cancellation
    // alone accounts for the refusal.
    preparation->cancel();
    EXPECT_EQ(session->prepare_ignore({"a.txt"}, IgnoreRuleKind::exact_paths, preparation),
              std::unexpected(GitCoreError::CommandCancelled{"ignore preview"}));
    EXPECT_FALSE(std::filesystem::exists(repo / ".gitignore"));
}

// A session holds one prepared preview at a time: preparing b.txt displaces the preview for a.txt,
// whose token then fails, and a successful commit uses up its own token.
TEST_F(Ignore, TokensAreSingleUseAndReplacedByANewerPreparation) {
    repo.write("a.txt", "a\n");
    repo.write("b.txt", "b\n");
    const Result<IgnorePreview> first = prepare({"a.txt"});
    ASSERT_TRUE(first.has_value());
    const Result<IgnorePreview> second = prepare({"b.txt"});
    ASSERT_TRUE(second.has_value());
    EXPECT_GT(second->token, first->token);
    EXPECT_EQ(session->commit_prepared_ignore(first->token), std::unexpected(stale));
    // The stale attempt named another token, so the newer entry is still there.
    ASSERT_TRUE(session->commit_prepared_ignore(second->token).has_value());
    EXPECT_EQ(session->commit_prepared_ignore(second->token), std::unexpected(stale));
    EXPECT_EQ(repo.read(".gitignore"), "/b.txt\n");

    const Result<IgnorePreview> cancelled = prepare({"a.txt"});
    ASSERT_TRUE(cancelled.has_value());
    // The first call names a token that was never handed out, the second the stored one. After the
    // second, a commit finds nothing to apply.
    session->cancel_prepared_ignore(cancelled->token + 1);
    session->cancel_prepared_ignore(cancelled->token);
    EXPECT_EQ(session->commit_prepared_ignore(cancelled->token), std::unexpected(stale));
    EXPECT_EQ(repo.read(".gitignore"), "/b.txt\n");
}

TEST_F(Ignore, ChangesSincePreparationMakeTheCommitStale) {
    // existing says whether .gitignore holds "/x" before the preparation, change runs between
    // preparation and commit, and stale is the expected verdict. The lambdas capture nothing,
    // which is what lets them convert to a plain function pointer.
    struct Row {
        const char* name;
        bool existing;
        void (*change)(const TempRepo&);
        bool stale;
    };
    const std::vector<Row> rows{
        {"content edited", true, [](const TempRepo& r) { r.write(".gitignore", "/y\n"); }, true},
        {"replaced with the same bytes", true,
         [](const TempRepo& r) {
             // The rename puts a different inode with identical bytes in place, so comparing
             // content alone would miss this change.
             r.write(".gitignore.new", "/x\n");
             std::filesystem::rename(r / ".gitignore.new", r / ".gitignore");
         },
         true},
        {"mode changed", true, [](const TempRepo& r) { ::chmod((r / ".gitignore").c_str(), 0600); },
         true},
        {"removed", true, [](const TempRepo& r) { r.remove(".gitignore"); }, true},
        {"created", false, [](const TempRepo& r) { r.write(".gitignore", "/x\n"); }, true},
        {"time touched only", true,
         [](const TempRepo& r) {
             // A new modification time with the same file, bytes and mode must not spoil the
             // preview.
             std::filesystem::last_write_time(
                 r / ".gitignore",
                 std::filesystem::file_time_type::clock::now() - std::chrono::hours(5));
         },
         false},
        {"selected file staged", false,
         [](const TempRepo& r) {
             // Staging makes a.txt tracked, and ignore rules have no effect on tracked files.
             r.git({"add", "a.txt"});
         },
         true},
        {"selected file ignored elsewhere", false,
         [](const TempRepo& r) { r.write(".git/info/exclude", "a.txt\n"); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows need separate repositories, since the changes made by one, such as a staged file or
        // an exclude rule, would alter the next.
        TempRepo fresh;
        fresh.write("tracked.txt", "t\n");
        fresh.commit_all("base");
        if (row.existing) {
            fresh.write(".gitignore", "/x\n");
        }
        fresh.write("a.txt", "a\n");
        Result<std::shared_ptr<Repository>> opened =
            Repository::open_with_default_runner(fresh.path());
        ASSERT_TRUE(opened.has_value());
        const Result<IgnorePreview> preview = (*opened)->prepare_ignore(
            {"a.txt"}, IgnoreRuleKind::exact_paths, (*opened)->ignore_preparation());
        ASSERT_TRUE(preview.has_value()) << preview.error();
        const bool existed_before = std::filesystem::exists(fresh / ".gitignore");
        const std::string before = existed_before ? fresh.read(".gitignore") : "";
        // State is captured on both sides of this call: the later snapshot shows that a refused
        // commit leaves the changed file alone, and the earlier one is the base to which a
        // successful commit adds its rule.
        row.change(fresh);
        const bool exists_now = std::filesystem::exists(fresh / ".gitignore");
        const std::string now = exists_now ? fresh.read(".gitignore") : "";
        const Result<bool> committed = (*opened)->commit_prepared_ignore(preview->token);
        if (row.stale) {
            EXPECT_EQ(committed, std::unexpected(stale));
            EXPECT_EQ(std::filesystem::exists(fresh / ".gitignore"), exists_now);
            if (exists_now) {
                EXPECT_EQ(fresh.read(".gitignore"), now);
            }
        } else {
            ASSERT_TRUE(committed.has_value()) << committed.error();
            EXPECT_FALSE(*committed);
            // For the touched file this is "/x\n" followed by "/a.txt\n".
            EXPECT_EQ(fresh.read(".gitignore"), before + "/a.txt\n");
        }
    }
}

TEST_F(Ignore, LockedIndexRefusesTheCommit) {
    repo.write("a.txt", "a\n");
    const Result<IgnorePreview> preview = prepare({"a.txt"});
    ASSERT_TRUE(preview.has_value());
    // Git marks its index as being updated by the presence of this file, whatever its content. It
    // appears after the preparation, so it is the commit that has to notice it.
    repo.write(".git/index.lock", "");
    EXPECT_EQ(session->commit_prepared_ignore(preview->token),
              std::unexpected(GitCoreError::IndexLocked{}));
    EXPECT_FALSE(std::filesystem::exists(repo / ".gitignore"));
}

// Random trees of awkward names: the rule added for the chosen files makes git ignore exactly
// what an independent model of the rule kind says, and nothing else.
TEST(IgnoreModel, RandomNamesAreIgnoredExactlyAsTheRuleSays) {
    // The fixed seed gives the same sequence on each run, so a failing trial number can be
    // reproduced. Adding or removing a draw shifts all the trees that follow.
    std::mt19937 random(20261216);
    // The multi-byte characters are whole pieces, so joining pieces at random still gives valid
    // UTF-8.
    const std::vector<std::string> pieces{"a", "B", " ", "!",        "#",
                                          "*", "?", "[", "]",        "\\",
                                          ".", "-", "x", "\xC3\xA9", "\xE2\x82\xAC",
                                          "~", "$"};
    const auto random_name = [&]() {
        std::string name;
        const int length = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < length; ++i) {
            name += pieces[random() % pieces.size()];
        }
        return name;
    };
    const auto usable = [](const std::string& name) {
        return ignore::validate_ignore_path(name).has_value();
    };
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        TempRepo repo;
        // Nothing but an empty commit exists, so all generated files stay untracked and can be
        // selected.
        repo.commit_empty("base");
        // The empty string stands for the root, so there is always a parent to draw.
        std::vector<std::string> folders{""};
        std::set<std::string> files;
        while (files.size() < 8) {
            const std::string name = random_name();
            if (!usable(name)) {
                continue;
            }
            // This reference points into folders, which may reallocate in the push_back below;
            // path is a separate string, and parent is not read after that point.
            const std::string& parent = folders[random() % folders.size()];
            const std::string path = parent.empty() ? name : parent + "/" + name;
            bool clash = false;
            // One path cannot be both a file and a folder. The added slash limits the prefix tests
            // to whole components: "a" clashes with "a/x" but not with "ab".
            for (const std::string& existing : files) {
                clash = clash || existing == path || existing.starts_with(path + "/") ||
                        path.starts_with(existing + "/");
            }
            for (const std::string& folder : folders) {
                clash = clash || folder == path;
            }
            if (clash) {
                continue;
            }
            if (random() % 3 == 0) {
                // The folder is only remembered here; it appears on disk once a file is written
                // beneath it.
                folders.push_back(path);
            } else {
                files.insert(path);
                repo.write(path, "content\n");
            }
        }
        const std::vector<std::string> all(files.begin(), files.end());
        // The draw gives 0, 1 or 2, one for each case of the switch below. Another rule kind would
        // need a wider draw and a case of its own.
        IgnoreRuleKind kind = static_cast<IgnoreRuleKind>(random() % 3);
        // Only files the kind has a rule for: root files have no folder rule and some names
        // have no extension.
        std::vector<std::string> candidates;
        for (const std::string& path : all) {
            if (ignore::build_ignore_patterns({path}, kind)) {
                candidates.push_back(path);
            }
        }
        // If no file has a rule of the drawn kind, the trial falls back to exact paths, so there
        // is always something to choose from.
        if (candidates.empty()) {
            kind = IgnoreRuleKind::exact_paths;
            candidates = all;
        }
        std::vector<std::string> chosen;
        for (const std::string& path : candidates) {
            if (random() % 3 == 0) {
                chosen.push_back(path);
            }
        }
        if (chosen.empty()) {
            chosen.push_back(candidates[random() % candidates.size()]);
        }
        Result<std::vector<std::string>> patterns = ignore::build_ignore_patterns(chosen, kind);
        ASSERT_TRUE(patterns.has_value()) << patterns.error();
        std::set<std::string> expected;
        // All files are tested against each pick, not just the chosen ones, because folder and
        // extension rules also ignore files nobody selected. The model works on path text and
        // never reads the patterns, so an escaping mistake cannot hide in both.
        for (const std::string& path : all) {
            for (const std::string& pick : chosen) {
                const std::size_t slash = pick.rfind('/');
                const std::string name = slash == std::string::npos ? pick : pick.substr(slash + 1);
                bool hit = false;
                switch (kind) {
                    case IgnoreRuleKind::exact_paths:
                        hit = path == pick;
                        break;
                    case IgnoreRuleKind::containing_directories:
                        // The slash is kept, so picking "a/x" covers "a/y" and "a/B/x" but not
                        // "ab/x". Candidates of this kind lie in a folder; with no slash the
                        // prefix would be empty and match everything.
                        hit = path.starts_with(pick.substr(0, slash + 1));
                        break;
                    case IgnoreRuleKind::extensions: {
                        // "*.ext" matches any file or folder name ending in ".ext".
                        const std::string suffix = name.substr(name.rfind('.'));
                        // Walks the components one by one. For suffix ".x" and path "d.x/B" the
                        // first piece is "d.x", a hit although the file name has no extension,
                        // since ignoring a folder ignores its contents. After the last piece start
                        // becomes path.size() + 1, which ends the loop.
                        std::size_t start = 0;
                        while (!hit && start <= path.size()) {
                            std::size_t end = path.find('/', start);
                            end = end == std::string::npos ? path.size() : end;
                            hit =
                                std::string_view(path).substr(start, end - start).ends_with(suffix);
                            start = end + 1;
                        }
                        break;
                    }
                }
                if (hit) {
                    expected.insert(path);
                }
            }
        }
        Result<std::shared_ptr<Repository>> opened =
            Repository::open_with_default_runner(repo.path());
        ASSERT_TRUE(opened.has_value());
        const Result<IgnorePreview> preview =
            (*opened)->prepare_ignore(chosen, kind, (*opened)->ignore_preparation());
        ASSERT_TRUE(preview.has_value()) << preview.error();
        // The preview must show the same patterns that the builder gives for this selection.
        EXPECT_EQ(preview->patterns, *patterns);
        const Result<bool> warning = (*opened)->commit_prepared_ignore(preview->token);
        ASSERT_TRUE(warning.has_value()) << warning.error();
        EXPECT_FALSE(*warning);
        // Set equality works in both directions: a file missed by the rule and a file ignored by
        // accident both fail the trial.
        EXPECT_EQ(ignored_files(repo), expected);
        const std::string matched = repo.git({"check-ignore", "--stdin", "-z"}, nul_joined(chosen));
        EXPECT_EQ(matched, nul_joined(chosen));
    }
}

}  // namespace
}  // namespace corvane::core::repository
