/*
 * Checks the conversions between the core's own types and the interface records that cross to the
 * application. from_core is tried on a real repository's status and on hand-made values, to_core
 * on argument records, and patch_source on accepted and refused combinations of options. Submodule
 * details also make the whole round trip through both codecs. The last test walks the enumerations
 * by position, because their numbering differs by one between the two sides.
 */
#include "interface/records_from_core.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bindings/app_generated.h"
#include "core/session_support.h"
#include "support/temp_repo.h"

namespace corvane::core::interface {
namespace {

using corvane::test::TempRepo;
using test::open_session;

// A status run of a real repository crosses with its path bytes untouched, one-character status
// texts and the merge in progress.
TEST(RecordsFromCore, RealStatusKeepsPathBytes) {
    TempRepo repo;
    // The conflict leaves a merge unfinished, which supplies both the unmerged file and the
    // operation state checked below.
    repo.make_conflict("c.txt");
    // The byte E9 followed by a dot is not valid UTF-8, so a conversion that treated the path as
    // text would damage it.
    const std::string latin1_name = "caf\xE9.txt";
    repo.write(latin1_name, "x\n");
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const auto state = session->status_and_operation_state();
    ASSERT_TRUE(state.has_value()) << state.error().message();

    const RepositoryState lowered = from_core(*state);
    // This stops the test on a wrong count, since the lines below index into the list. The
    // conflicted file is expected first and the untracked one second.
    ASSERT_EQ(lowered.snapshot.files.size(), 2u);
    const FileChange& conflicted = lowered.snapshot.files[0];
    EXPECT_EQ(conflicted.path, "c.txt");
    EXPECT_EQ(conflicted.kind, FileChangeKind::Unmerged);
    EXPECT_EQ(conflicted.index_status, "U");
    EXPECT_EQ(conflicted.worktree_status, "U");
    EXPECT_TRUE(conflicted.is_conflicted);
    const FileChange& untracked = lowered.snapshot.files[1];
    EXPECT_EQ(untracked.path, latin1_name);
    // The display text spells the stray byte as the four characters \xE9, whereas the path above
    // keeps the single byte.
    EXPECT_EQ(untracked.display_path, "caf\\xE9.txt");
    EXPECT_EQ(untracked.kind, FileChangeKind::Untracked);
    EXPECT_EQ(lowered.snapshot.branch_name, "main");
    EXPECT_EQ(lowered.snapshot.head_oid, std::optional<std::string>(repo.head()));

    // The optional must hold a value before it is dereferenced below, so a missing operation ends
    // the test here.
    ASSERT_TRUE(lowered.operation_state.has_value());
    EXPECT_EQ(lowered.operation_state->kind, OperationKind::Merge);
    ASSERT_EQ(lowered.operation_state->conflicts.size(), 1u);
    EXPECT_EQ(lowered.operation_state->conflicts[0].path, "c.txt");
    EXPECT_EQ(lowered.operation_state->conflicts[0].kind, ConflictKind::BothModified);
    EXPECT_TRUE(lowered.operation_state->supports_abort);
}

TEST(RecordsFromCore, StatusLettersBecomeOneCharacterTexts) {
    // A letter above 7F is taken as the character with that number and written in UTF-8: E9
    // becomes C3 A9 and FF becomes C3 BF. Where char is signed these letters are negative, so a
    // conversion that widened them with their sign would give another character.
    const std::vector<std::pair<char, std::string>> rows = {
        {'.', "."}, {'M', "M"}, {'?', "?"}, {'\xE9', "\xC3\xA9"}, {'\xFF', "\xC3\xBF"}};
    for (const auto& [letter, text] : rows) {
        status::FileChange change;
        change.index_status = letter;
        change.worktree_status = letter;
        const FileChange lowered = from_core(change);
        // The letter is printed as a number, because a lone high byte would be unreadable in the
        // failure message.
        EXPECT_EQ(lowered.index_status, text) << static_cast<int>(letter);
        EXPECT_EQ(lowered.worktree_status, text) << static_cast<int>(letter);
    }
}

TEST(RecordsFromCore, PatchSourceChecksTheOptionsAgainstTheKind) {
    // One combination of options and its outcome. An empty refusal means the source must be
    // accepted; otherwise it holds the exact error text.
    struct Row {
        const char* name;
        PatchSourceKind kind;
        bool include_untracked;
        std::optional<std::string> commit;
        std::optional<std::string> base;
        std::optional<std::string> head;
        std::optional<std::string> refusal;
    };
    const std::string inconsistent = "Patch source options are inconsistent";
    // Each kind accepts only its own fields: untracked files go with the working tree, a commit id
    // with a commit, and base and head with a range. A range with neither end reports the missing
    // base, so the base is checked before the head.
    const std::vector<Row> rows = {
        {"working tree with untracked", PatchSourceKind::WorkingTree, true, {}, {}, {}, {}},
        {"working tree with a commit",
         PatchSourceKind::WorkingTree,
         false,
         "c",
         {},
         {},
         inconsistent},
        {"index", PatchSourceKind::Index, false, {}, {}, {}, {}},
        {"index with untracked", PatchSourceKind::Index, true, {}, {}, {}, inconsistent},
        {"index with a head", PatchSourceKind::Index, false, {}, {}, "h", inconsistent},
        {"commit", PatchSourceKind::Commit, false, "c", {}, {}, {}},
        {"commit without one",
         PatchSourceKind::Commit,
         false,
         {},
         {},
         {},
         "Commit Patch requires a commit"},
        {"commit with a base", PatchSourceKind::Commit, false, "c", "b", {}, inconsistent},
        {"commit with untracked", PatchSourceKind::Commit, true, "c", {}, {}, inconsistent},
        {"range", PatchSourceKind::CommitRange, false, {}, "b", "h", {}},
        {"range without ends",
         PatchSourceKind::CommitRange,
         false,
         {},
         {},
         {},
         "Commit-range Patch requires a base commit"},
        {"range without head",
         PatchSourceKind::CommitRange,
         false,
         {},
         "b",
         {},
         "Commit-range Patch requires a head commit"},
        {"range with a commit", PatchSourceKind::CommitRange, false, "c", "b", "h", inconsistent},
        {"range with untracked", PatchSourceKind::CommitRange, true, {}, "b", "h", inconsistent},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PatchGenerationOptions options{};
        options.source = row.kind;
        options.include_untracked = row.include_untracked;
        options.commit_oid = row.commit;
        options.base_oid = row.base;
        options.head_oid = row.head;
        // Paths are filled in for every row, accepted or refused, which shows that they don't
        // count as an inconsistent option.
        options.paths = {"ignored"};
        const Result<patch::PatchSource> source = patch_source(options);
        if (row.refusal) {
            ASSERT_FALSE(source.has_value());
            // The whole error is compared, so both its case and its message have to match the row.
            EXPECT_EQ(source.error(), GitCoreError::InvalidPatch{*row.refusal});
            continue;
        }
        // The error is read only when there is no value; the message is evaluated just on failure.
        ASSERT_TRUE(source.has_value()) << source.error().message();
        // The core's cases count from 0 and the interface's from 1, so core case 0 belongs to
        // interface case 1.
        EXPECT_EQ(static_cast<int>(source->kind) + 1, static_cast<int>(row.kind));
        EXPECT_EQ(source->include_untracked, row.include_untracked);
        // An absent id becomes an empty text in the core's type, which has no separate state for
        // it here.
        EXPECT_EQ(source->commit_oid, row.commit.value_or(""));
        EXPECT_EQ(source->base_oid, row.base.value_or(""));
        EXPECT_EQ(source->head_oid, row.head.value_or(""));
    }
}

// The expected state a removal receives is exactly the value the details query produced.
TEST(RecordsFromCore, SubmoduleDetailsComeBackUnchanged) {
    repository::submodule_management::SubmoduleDetails details;
    // The FF byte makes the path invalid as UTF-8, so the comparisons below also prove that raw
    // bytes survive each crossing.
    details.path = "libs/\xFFsub";
    details.url = "https://example.com/sub.git";
    details.repository_path = "/repo/libs/sub";
    // The head and index ids use different letters, so a conversion that exchanged the two would
    // break the final comparison.
    details.head_gitlink_oid = std::string(40, 'a');
    details.index_oid = std::string(40, 'b');
    details.old_oid = details.head_gitlink_oid;
    details.new_oid = details.index_oid;
    details.scope = repository::submodule_management::SubmoduleComparisonScope::head_to_index;
    details.has_local_changes = true;
    // The two commits differ in id, subject and flag, so a changed order or a flag stuck at one
    // value would be noticed.
    details.commits = {{std::string(40, 'c'), "gained", true},
                       {std::string(40, 'd'), "lost", false}};
    details.commits_truncated = true;
    details.remote_status =
        repository::submodule_management::SubmoduleRemoteStatus::not_at_known_remote;
    details.unpublished_count = 7;

    const SubmoduleDetails lowered = from_core(details);
    EXPECT_EQ(lowered.path, details.path);
    // The count is asserted first because the next line reads the second element.
    ASSERT_EQ(lowered.commits.size(), 2u);
    EXPECT_EQ(lowered.commits[1].subject, "lost");
    EXPECT_EQ(lowered.remote_status, SubmoduleRemoteStatus::NotAtKnownRemote);
    // Comparing the whole value also covers the fields that have no check of their own above, such
    // as the scope and the unpublished count.
    EXPECT_EQ(to_core(lowered), details);

    // The same through both codecs: the application reads the record and hands it back as it is.
    Writer writer;
    // The path is core writer, application reader, application writer, core reader. A field that
    // either codec dropped or moved would make the last comparison fail.
    write_TypeSubmoduleDetails(writer, lowered);
    const bindings::SubmoduleDetails received =
        bindings::FfiConverterTypeSubmoduleDetails::lift(writer.finish());
    std::vector<std::uint8_t> returned;
    bindings::FfiConverterTypeSubmoduleDetails::write(received, returned);
    Reader reader(returned.data(), returned.size());
    EXPECT_EQ(to_core(read_TypeSubmoduleDetails(reader)), details);
    // Nothing may be left over: extra bytes at the end would mean the application wrote more than
    // the core reads.
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(RecordsFromCore, ArgumentRecordsReachTheCoreWhole) {
    // The braces zero the fields that aren't assigned, so set_upstream below is false by rule and
    // not by chance.
    PushOptions push{};
    push.remote = "origin";
    push.source_branch = "main";
    push.destination_branch = "release";
    push.force_with_lease = true;
    push.expected_remote_oid = std::string(40, 'e');
    const sync::PushOptions core_push = to_core(push);
    // The lease and its expected id must arrive together, because the id is the remote state that
    // the lease is compared with.
    EXPECT_EQ(core_push.expected_remote_oid, push.expected_remote_oid);
    EXPECT_TRUE(core_push.force_with_lease);
    EXPECT_FALSE(core_push.set_upstream);
    EXPECT_EQ(core_push.destination_branch, "release");

    HistoryQuery query{};
    query.text = "fix";
    query.field = HistorySearchField::Hash;
    // The byte FE never occurs in UTF-8, so this path also has to pass as raw bytes.
    query.path = "dir/\xFE.txt";
    query.path_filter = HistoryPathFilter{"*.c", HistoryPathMatch::Glob, true, false};
    // A negative time is a real value here. A conversion that took -1 for "not set" would fail the
    // check below.
    query.until_timestamp = -1;
    query.collapsed_merge_oids = {"m1", "m2"};
    const history::HistoryQuery core_query = to_core(query);
    EXPECT_EQ(core_query.field, history::HistorySearchField::hash);
    EXPECT_EQ(core_query.path, std::optional<std::string>("dir/\xFE.txt"));
    // The filter is an optional record inside the query, so its presence is asserted before its
    // fields are read.
    ASSERT_TRUE(core_query.path_filter.has_value());
    EXPECT_EQ(core_query.path_filter->mode, history_path::HistoryPathMatch::glob);
    EXPECT_TRUE(core_query.path_filter->ignore_case);
    EXPECT_EQ(core_query.until_timestamp, std::optional<std::int64_t>(-1));
    EXPECT_EQ(core_query.collapsed_merge_oids, query.collapsed_merge_oids);

    InteractiveRebaseOptions rebase{};
    rebase.base_oid = "base";
    // One item carries a message and the other none, and the list order matters because a rebase
    // applies its items in sequence.
    rebase.items = {{"one", InteractiveRebaseAction::Reword, "new"},
                    {"two", InteractiveRebaseAction::Drop, std::nullopt}};
    const repository::InteractiveRebaseOptions core_rebase = to_core(rebase);
    ASSERT_EQ(core_rebase.items.size(), 2u);
    EXPECT_EQ(core_rebase.items[0].action, repository::InteractiveRebaseAction::reword);
    EXPECT_EQ(core_rebase.items[0].message, std::optional<std::string>("new"));
    EXPECT_EQ(core_rebase.items[1].oid, "two");

    ExternalToolOptions tool{};
    tool.executable = "/usr/bin/meld";
    tool.arguments = {"{file}"};
    // The space checks that the path stays one text and isn't split into arguments.
    tool.path = "a b.txt";
    const repository::ExternalToolOptions core_tool = to_core(tool);
    EXPECT_EQ(core_tool.path, "a b.txt");
    // The flag was left false by the braces above, and that selects the merge tool.
    EXPECT_EQ(core_tool.kind, repository::ExternalToolKind::merge_tool);
    // A diff tool crosses as one, so that its git runs under the guard of the session's reads.
    tool.diff_tool = true;
    EXPECT_EQ(to_core(tool).kind, repository::ExternalToolKind::diff_tool);
}

// Each core enumeration lists its cases in the interface's order: the n-th core case crosses as
// case n + 1, both ways where the enumeration crosses both ways.
template <class Core, class Interface>
void expect_case_order(const char* name, int count) {
    SCOPED_TRACE(name);
    // Cases are built from their position, so a count of 5 pairs core cases 0 to 4 with interface
    // cases 1 to 5. The count comes from the caller: a case added at the end is checked only once
    // that number is raised.
    for (int position = 0; position < count; ++position) {
        const auto core_case = static_cast<Core>(position);
        const auto interface_case = static_cast<Interface>(position + 1);
        // The test for the overload happens at compile time, inside a template, so an enumeration
        // that crosses in one direction only still compiles and the absent direction is left out.
        if constexpr (requires { from_core(core_case); }) {
            EXPECT_EQ(from_core(core_case), interface_case) << position;
        }
        if constexpr (requires { to_core(interface_case); }) {
            EXPECT_EQ(to_core(interface_case), core_case) << position;
        }
    }
}

TEST(RecordsFromCore, EnumerationCasesKeepTheirOrder) {
    namespace submodules = repository::submodule_management;
    // The name is passed as text only for the trace; the types alone decide what is compared. Each
    // number is the count of cases to walk.
    expect_case_order<status::FileChangeKind, FileChangeKind>("FileChangeKind", 5);
    expect_case_order<diff::DiffLineKind, DiffLineKind>("DiffLineKind", 4);
    expect_case_order<patch::PatchApplyTarget, PatchApplyTarget>("PatchApplyTarget", 2);
    expect_case_order<history::HistoryCollapseState, HistoryCollapseState>("HistoryCollapseState",
                                                                           5);
    expect_case_order<history::HistorySearchField, HistorySearchField>("HistorySearchField", 4);
    expect_case_order<history_path::HistoryPathMatch, HistoryPathMatch>("HistoryPathMatch", 4);
    expect_case_order<commit_tree::CommitTreeEntryKind, CommitTreeEntryKind>("CommitTreeEntryKind",
                                                                             4);
    expect_case_order<history::TagKind, TagKind>("TagKind", 2);
    expect_case_order<repository::StashCreateMode, StashCreateMode>("StashCreateMode", 3);
    expect_case_order<sync::PullStrategy, PullStrategy>("PullStrategy", 3);
    expect_case_order<sync::SyncOperationKind, SyncOperationKind>("SyncOperationKind", 3);
    expect_case_order<sync::SyncOperationStatus, SyncOperationStatus>("SyncOperationStatus", 5);
    expect_case_order<askpass::AskPassPromptKind, AskPassPromptKind>("AskPassPromptKind", 3);
    expect_case_order<command_log::GitCommandOutcome, GitCommandOutcome>("GitCommandOutcome", 5);
    expect_case_order<repository::OperationKind, OperationKind>("OperationKind", 6);
    expect_case_order<repository::ConflictKind, ConflictKind>("ConflictKind", 7);
    expect_case_order<repository::ConflictResolution, ConflictResolution>("ConflictResolution", 4);
    expect_case_order<repository::InteractiveRebaseAction, InteractiveRebaseAction>(
        "InteractiveRebaseAction", 5);
    expect_case_order<repository::ResetMode, ResetMode>("ResetMode", 3);
    // The submodule enumerations live in a nested core namespace, reached through the short alias
    // declared at the top of this test.
    expect_case_order<submodules::SubmoduleState, SubmoduleState>("SubmoduleState", 4);
    expect_case_order<submodules::SubmoduleComparisonScope, SubmoduleComparisonScope>(
        "SubmoduleComparisonScope", 2);
    expect_case_order<submodules::SubmoduleRemoteStatus, SubmoduleRemoteStatus>(
        "SubmoduleRemoteStatus", 4);
    expect_case_order<repository::LfsAction, LfsAction>("LfsAction", 3);
}

}  // namespace
}  // namespace corvane::core::interface
