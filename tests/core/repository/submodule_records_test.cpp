/*
 * Feeds handwritten git output to the submodule parsers and checks their exact results and errors;
 * only the worktree path test touches the disk. Gitlink entries and status lines run as
 * parameterized tables, in which each row carries its input, the form or ID length to assume, and
 * the expected value or error. The other parsers are checked call by call. The shared IDs and
 * errors at the top feed both tables and several single tests, so changing one shifts many
 * expectations.
 */
#include "repository/submodule_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "repository/submodule_management.h"
#include "support/temp_dir.h"

namespace corvane::core::repository {
namespace {

namespace fs = std::filesystem;
using submodule_management::parse_status_line;
using submodule_management::SubmoduleState;
using submodule_management::SubmoduleStatusRecord;

// This ID has 40 hex digits in mixed case, so the tests also show that upper case is accepted and
// kept as given. OID64 appends 24 digits to reach 64 and must stay below OID, since these
// constants are initialized in the order they are defined.
const std::string OID = "0123456789abcdef0123456789ABCDEF01234567";
const std::string OID64 = OID + "0123456789abcdef01234567";
const GitCoreError NOT_A_GITLINK =
    GitCoreError::InvalidOperation{"The selected entry is not a submodule gitlink"};
const GitCoreError CONFLICTED =
    GitCoreError::InvalidOperation{"The submodule gitlink is conflicted"};
const GitCoreError MALFORMED = GitCoreError::InvalidHistory{"commit object ID is malformed"};

std::string nul(std::string text) {
    // The NUL is added as a string of length one; appending the literal "\0" would add nothing,
    // because a C string ends at its first NUL.
    return text + std::string(1, '\0');
}

struct GitlinkRow {
    const char* name;
    std::string output;
    // Tells the two layouts apart. A tree entry reads mode, type, ID, tab, path; an index entry
    // reads mode, ID, stage, tab, path. The parser is told which one to expect.
    bool index_form;
    // Three outcomes are possible: an ID, an empty optional when there is no entry at the path,
    // and an error. Empty output is thus a normal answer and not a failure.
    Result<std::optional<std::string>> expected;
};

// GoogleTest finds this function through the row's namespace and prints the name in messages;
// without it a row would be shown as raw bytes.
void PrintTo(const GitlinkRow& row, std::ostream* stream) {
    *stream << row.name;
}

class GitlinkEntry : public testing::TestWithParam<GitlinkRow> {};

TEST_P(GitlinkEntry, ReadsOneRecord) {
    EXPECT_EQ(parse_gitlink_entry(GetParam().output, GetParam().index_form), GetParam().expected);
}

// The mode decides first: 100644 is simply not a gitlink, while 160000 with type "blob" is an
// invalid entry. A lone record at stage 2 is already a conflict, so the stage number counts and
// not the number of records. "ShortId" drops one digit and leaves 39. The names become parts of
// test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    SubmoduleRecords, GitlinkEntry,
    testing::Values(GitlinkRow{"NoRecord", "", false, std::optional<std::string>()},
                    GitlinkRow{"Tree", nul("160000 commit " + OID + "\tsub"), false, OID},
                    GitlinkRow{"Index", nul("160000 " + OID64 + " 0\tsub"), true, OID64},
                    GitlinkRow{"TreeFile", nul("100644 blob " + OID + "\tsub"), false,
                               std::unexpected(NOT_A_GITLINK)},
                    GitlinkRow{"TreeNotACommit", nul("160000 blob " + OID + "\tsub"), false,
                               std::unexpected(GitCoreError::InvalidOperation{
                                   "Invalid submodule tree entry"})},
                    GitlinkRow{"IndexStages",
                               nul("160000 " + OID + " 1\tsub") + nul("160000 " + OID + " 2\tsub") +
                                   nul("160000 " + OID + " 3\tsub"),
                               true, std::unexpected(CONFLICTED)},
                    GitlinkRow{"IndexOneLaterStage", nul("160000 " + OID + " 2\tsub"), true,
                               std::unexpected(CONFLICTED)},
                    GitlinkRow{"ShortId", nul("160000 commit " + OID.substr(1) + "\tsub"), false,
                               std::unexpected(MALFORMED)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SubmoduleRecords, ObjectIds) {
    EXPECT_EQ(parse_submodule_oid(OID + "\r\n"), OID);
    EXPECT_EQ(parse_submodule_oid(OID.substr(1)).error(), MALFORMED);
    EXPECT_EQ(parse_submodule_oid(OID.substr(1) + "g").error(), MALFORMED);
    // The input has the right length of 40 bytes but is not UTF-8, and it gets a different error
    // from text that merely is not hex.
    EXPECT_EQ(parse_submodule_oid("\xff" + OID.substr(1)).error(),
              GitCoreError::InvalidOperation{"Invalid submodule object ID"});
}

TEST(SubmoduleRecords, CommitLists) {
    const std::string other(40, 'b');
    auto commits =
        parse_submodule_commits(nul(">" + OID) + nul("added one") + nul("<" + other) + "gone \xff");
    ASSERT_TRUE(commits) << commits.error();
    // The mark before the ID sets the added flag: ">" gives true and "<" gives false. The byte
    // 0xFF in the subject is replaced by U+FFFD, so a bad subject does not fail the list; an ID
    // without a mark counts as added.
    EXPECT_EQ(*commits, (std::vector<SubmoduleCommit>{{OID, "added one", true},
                                                      {other, "gone \xEF\xBF\xBD", false}}));
    EXPECT_EQ(parse_submodule_commits(nul(OID) + nul("unmarked")).value(),
              (std::vector<SubmoduleCommit>{{OID, "unmarked", true}}));
    EXPECT_TRUE(parse_submodule_commits("").value().empty());
    // Git's own record terminator: a line feed after each record.
    EXPECT_EQ(parse_submodule_commits(nul(">" + OID) + nul("a") + "\n" + nul("<" + other) +
                                      nul("b") + "\n")
                  .value(),
              (std::vector<SubmoduleCommit>{{OID, "a", true}, {other, "b", false}}));
    // The second record has an ID but no subject. The whole list is refused, and the complete
    // first record is not returned either.
    EXPECT_EQ(parse_submodule_commits(nul(">" + OID) + nul("s") + ">" + other).error(),
              GitCoreError::InvalidOperation{"Incomplete submodule commit record"});
}

TEST(SubmoduleRecords, PathRecords) {
    EXPECT_EQ(parse_submodule_path_record("submodule.a.path\nlib/a").value(),
              (SubmodulePathRecord{"a", "lib/a"}));
    EXPECT_EQ(parse_submodule_path_record("submodule..path\nx").error(),
              GitCoreError::InvalidRefs{"submodule configuration contains an invalid name"});
    EXPECT_EQ(parse_submodule_path_record("submodule.a.url\nx").error(),
              GitCoreError::InvalidRefs{"submodule configuration contains an invalid name"});
    // A record is the key, a line feed and the value. Without the line feed the value is missing;
    // with nothing after it the value is an empty path, which is a different error.
    EXPECT_EQ(parse_submodule_path_record("submodule.a.path").error(),
              GitCoreError::InvalidRefs{"submodule configuration record is missing its value"});
    EXPECT_EQ(parse_submodule_path_record("submodule.a.path\n").error(),
              GitCoreError::InvalidPath{});
    // Two names may declare the same path, and both entries are kept: this parser does not look
    // for duplicates.
    EXPECT_EQ(parse_gitmodules_entries(nul("submodule.a.path\nx") + nul("submodule.b.path\nx"))
                  .value()
                  .size(),
              2u);
}

TEST(SubmoduleRecords, CheckedWorktreePaths) {
    test::TempDir root;
    fs::create_directories(root / "real" / "inner");
    fs::create_symlink(root / "real", root / "link");
    EXPECT_EQ(resolve_checked_worktree_path(root.path(), "real/inner").value(),
              root / "real" / "inner");
    // Parts that do not exist yet are accepted, so a path can be checked before its directories
    // are created.
    EXPECT_EQ(resolve_checked_worktree_path(root.path(), "new/deeper/still").value(),
              root / "new" / "deeper" / "still");
    // The link is refused although its target lies inside the root. The next call shows that a
    // link at the start of a path is refused as well, even when the rest does not exist.
    EXPECT_EQ(resolve_checked_worktree_path(root.path(), "link").error(),
              GitCoreError::InvalidPath{});
    EXPECT_EQ(resolve_checked_worktree_path(root.path(), "link/missing/x").error(),
              GitCoreError::InvalidPath{});
    // The name ".git" is refused in other letter cases and below the first level too.
    EXPECT_EQ(resolve_checked_worktree_path(root.path(), "a/.GIT/b").error(),
              GitCoreError::InvalidPath{});
    EXPECT_EQ(resolve_checked_worktree_path(root.path(), "../x").error(),
              GitCoreError::InvalidPath{});
    EXPECT_EQ(resolve_checked_worktree_path(root.path(), "").error(), GitCoreError::InvalidPath{});
}

struct StatusRow {
    const char* name;
    std::string output;
    // The number of hex digits the repository's object format uses, 40 or 64. The parser needs it
    // because a 40-digit ID is well formed but wrong where 64 are expected, as the row
    // "ShortIdForSha256" shows.
    std::size_t oid_length;
    Result<SubmoduleStatusRecord> expected;
};

void PrintTo(const StatusRow& row, std::ostream* stream) {
    *stream << row.name;
}

class StatusLine : public testing::TestWithParam<StatusRow> {};

TEST_P(StatusLine, ReadsTheFirstRecord) {
    EXPECT_EQ(parse_status_line(GetParam().output, GetParam().oid_length), GetParam().expected);
}

const GitCoreError BAD_ID =
    GitCoreError::InvalidStatus{"submodule status contains an invalid object ID"};

// The prefix character gives the state. An empty line before the record is skipped, the closing
// line feed may be absent, and so may the description in parentheses. "NotHex" swaps one digit for
// "z" and keeps the length at 40, so the digits themselves are checked.
INSTANTIATE_TEST_SUITE_P(
    SubmoduleRecords, StatusLine,
    testing::Values(
        StatusRow{"Current", " " + OID + " sub (heads/main)\n", 40,
                  SubmoduleStatusRecord{OID, SubmoduleState::current}},
        StatusRow{"Uninitialized", "\n-" + OID + " sub\n", 40,
                  SubmoduleStatusRecord{OID, SubmoduleState::uninitialized}},
        StatusRow{"Modified", "+" + OID64 + " sub", 64,
                  SubmoduleStatusRecord{OID64, SubmoduleState::modified}},
        StatusRow{"Conflicted", "U" + OID + " sub\n", 40,
                  SubmoduleStatusRecord{OID, SubmoduleState::conflicted}},
        StatusRow{
            "NoRecord", "\n\n", 40,
            std::unexpected(GitCoreError::InvalidStatus{"submodule status returned no record"})},
        StatusRow{"UnknownPrefix", "X" + OID + " sub\n", 40,
                  std::unexpected(GitCoreError::InvalidStatus{
                      "submodule status contains unknown prefix X"})},
        StatusRow{"ShortIdForSha256", " " + OID + " sub\n", 64, std::unexpected(BAD_ID)},
        StatusRow{"NotHex", " " + OID.substr(1) + "z sub\n", 40, std::unexpected(BAD_ID)}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace corvane::core::repository
