/*
 * Checks how a repository session resolves merge conflicts, by building real repositories,
 * stopping a merge in them and comparing the working file and the index afterwards. The helpers
 * set up the conflicted state, and the tests then open a session and pass resolve_conflict a path,
 * a resolution and the hash reported by the conflict document. That hash ties a resolution to the
 * file the user saw, so it has to be read before anything changes the file. Results are read back
 * with plain git commands rather than through the session, so a wrong answer from the session
 * cannot hide a wrong index.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/session_support.h"
#include "repository/repository.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

using test::open_session;
using test::TempRepo;

// The same text is committed once and moved on both branches, so git can pair the old and new
// names as exact renames. Text shared with another fixture file could make that pairing ambiguous.
const char* const renamed = "rename me\nline\nline\nline\nline\n";

// A merge of topic into main that leaves one path of each of the seven conflict kinds.
void stop_with_every_kind(const TempRepo& repo) {
    repo.write("m.txt", "1\n2\n3\n");
    repo.write("h.md", "Title\n-----\nbody\n");
    repo.write("d1.txt", "d1\n");
    repo.write("d2.txt", "d2\n");
    repo.write("r.txt", renamed);
    repo.commit_all("base");
    repo.create_branch("topic");
    repo.write("m.txt", "1\nours\n3\n");
    repo.write("h.md", "Title\n=======\nbody ours\n");
    // Deleting d1.txt here while topic edits it gives deleted_by_us. d2.txt is the mirror image,
    // edited here and removed on topic, which gives deleted_by_them.
    repo.remove("d1.txt");
    repo.write("d2.txt", "d2 ours\n");
    // Main and topic rename r.txt to different names. That one clash leaves three conflicted
    // paths: r.txt as both_deleted, r_ours.txt as added_by_us and r_theirs.txt as added_by_them.
    repo.git({"mv", "r.txt", "r_ours.txt"});
    // n.txt is missing from the base commit, so adding it on both sides with different text gives
    // both_added.
    repo.write("n.txt", "ours new\n");
    repo.commit_all("ours");
    repo.checkout("topic");
    repo.write("m.txt", "1\ntheirs\n3\n");
    repo.write("h.md", "Title\n~~~~~~~\nbody theirs\n");
    repo.write("d1.txt", "d1 theirs\n");
    repo.remove("d2.txt");
    repo.git({"mv", "r.txt", "r_theirs.txt"});
    repo.write("n.txt", "theirs new\n");
    repo.commit_all("theirs");
    repo.checkout("main");
    // The merge has to stop. If it went through, no operation would be in progress and the
    // callers' checks would have nothing to resolve.
    EXPECT_FALSE(repo.merge("topic"));
}

// Keeps a missing file (nullopt) apart from an empty one (an empty string). The exists check
// follows links, so for a link this gives the content of its target.
std::optional<std::string> content(const TempRepo& repo, const char* path) {
    if (!std::filesystem::exists(repo / path)) {
        return std::nullopt;
    }
    return repo.read(path);
}

// The working file's hash as the conflict document the user opened reports it.
std::optional<std::string> seen_hash(Repository& session, const char* path) {
    // Reading the document does not resolve anything. A file that is missing on disk has no hash,
    // so nullopt is a valid result here, and it is also what a failed read returns after the
    // expectation has recorded the error.
    const auto document = session.conflict_document(OperationKind::merge, path);
    EXPECT_TRUE(document) << document.error();
    return document ? document->working_file_hash : std::nullopt;
}

// Runs each row in its own repository, because a resolution changes the index and the working tree
// and would alter the starting point of the next row.
TEST(Conflicts, EveryKindAndResolutionLeavesTheExpectedFile) {
    using enum ConflictResolution;
    using enum ConflictKind;
    struct Row {
        const char* path;
        ConflictKind kind;
        ConflictResolution resolution;
        std::optional<std::string> expected;
    };
    // An empty optional stands for "no file": the path must be absent from both the working tree
    // and the index.
    const std::optional<std::string> gone;
    // Seven kinds times three resolutions give 21 rows. Where just one side still has the file,
    // "both" keeps that side: d1.txt ends as "d1 theirs" and d2.txt as "d2 ours". For both_deleted
    // no side has content, so all three resolutions leave nothing.
    const Row rows[] = {
        {"m.txt", both_modified, ours, "1\nours\n3\n"},
        {"m.txt", both_modified, theirs, "1\ntheirs\n3\n"},
        {"m.txt", both_modified, both, "1\nours\ntheirs\n3\n"},
        {"n.txt", both_added, ours, "ours new\n"},
        {"n.txt", both_added, theirs, "theirs new\n"},
        {"n.txt", both_added, both, "ours new\ntheirs new\n"},
        {"d1.txt", deleted_by_us, ours, gone},
        {"d1.txt", deleted_by_us, theirs, "d1 theirs\n"},
        {"d1.txt", deleted_by_us, both, "d1 theirs\n"},
        {"d2.txt", deleted_by_them, ours, "d2 ours\n"},
        {"d2.txt", deleted_by_them, theirs, gone},
        {"d2.txt", deleted_by_them, both, "d2 ours\n"},
        {"r.txt", both_deleted, ours, gone},
        {"r.txt", both_deleted, theirs, gone},
        {"r.txt", both_deleted, both, gone},
        {"r_ours.txt", added_by_us, ours, renamed},
        {"r_ours.txt", added_by_us, theirs, gone},
        {"r_ours.txt", added_by_us, both, renamed},
        {"r_theirs.txt", added_by_them, ours, gone},
        {"r_theirs.txt", added_by_them, theirs, renamed},
        {"r_theirs.txt", added_by_them, both, renamed},
    };
    TempRepo template_repo;
    stop_with_every_kind(template_repo);
    for (const Row& row : rows) {
        // The trace names the path and the numeric value of the resolution, since a failure inside
        // the loop would otherwise not tell which row it belongs to.
        SCOPED_TRACE(std::string(row.path) + " " +
                     std::to_string(static_cast<int>(row.resolution)));
        TempRepo repo;
        stop_with_every_kind(repo);
        const auto session = open_session(repo.path());
        ASSERT_TRUE(session);
        const auto before = session->operation_state();
        // Two layers are checked: the call itself succeeded, and it found an operation. Both must
        // hold before the double dereference below.
        ASSERT_TRUE(before && *before) << "no merge in progress";
        bool listed = false;
        for (const ConflictFile& file : (*before)->conflicts) {
            // Path and kind must match on the same entry, so a path listed under the wrong kind
            // does not count.
            listed = listed || (file.path == row.path && file.kind == row.kind);
        }
        ASSERT_TRUE(listed);
        const auto state = session->resolve_conflict(OperationKind::merge, row.path, row.resolution,
                                                     seen_hash(*session, row.path));
        ASSERT_TRUE(state) << state.error();
        // "ls-files -u" prints the unmerged stages of a path, so empty output means the conflict
        // entries are gone from the index.
        EXPECT_EQ(repo.git({"ls-files", "-u", "--", row.path}), "");
        EXPECT_EQ(content(repo, row.path), row.expected);
        if (row.expected) {
            // ":path" names the stage 0 blob. Comparing it as well as the working file catches a
            // resolution that writes the file but stages something else.
            EXPECT_EQ(repo.git({"show", std::string(":") + row.path}), *row.expected);
        } else {
            EXPECT_EQ(repo.git({"ls-files", "--", row.path}), "");
        }
        // Resolving one path must leave the other conflicts in place: the merge leaves eight
        // conflicted paths, so seven remain.
        EXPECT_EQ(state->conflicts.size(), (*before)->conflicts.size() - 1);
    }
}

// Covers a file with conflict markers, one that main deleted, one that both sides moved away and
// one that only main has. Marking as resolved accepts what is on disk, including markers or the
// absence of a file.
TEST(Conflicts, MarkResolvedStagesTheFileAsItIs) {
    for (const char* path : {"m.txt", "d1.txt", "r.txt", "r_ours.txt"}) {
        SCOPED_TRACE(path);
        TempRepo repo;
        stop_with_every_kind(repo);
        // Taken before the session is opened, so the later comparison covers everything the
        // session does. For r.txt it is nullopt, and the file must not reappear.
        const auto before = content(repo, path);
        const auto session = open_session(repo.path());
        ASSERT_TRUE(session);
        const auto state =
            session->resolve_conflict(OperationKind::merge, path, ConflictResolution::mark_resolved,
                                      seen_hash(*session, path));
        ASSERT_TRUE(state) << state.error();
        EXPECT_EQ(repo.git({"ls-files", "-u", "--", path}), "");
        EXPECT_EQ(content(repo, path), before);
    }
}

// A heading underlined with "=======" is content, not a marker.
TEST(Conflicts, AcceptBothKeepsAContentSeparatorLine) {
    TempRepo repo;
    stop_with_every_kind(repo);
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    // The mode is recorded before the execute bit is added, so the final check can demand the old
    // bits plus that one. A resolution that replaces the file with a newly created one would lose
    // the bit.
    const std::filesystem::perms mode = std::filesystem::status(repo / "h.md").permissions();
    // This has to come before seen_hash: a mode change made after the document was read counts as
    // a stale file and would be refused.
    std::filesystem::permissions(repo / "h.md", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    const auto state = session->resolve_conflict(
        OperationKind::merge, "h.md", ConflictResolution::both, seen_hash(*session, "h.md"));
    ASSERT_TRUE(state) << state.error();
    const std::string result = repo.read("h.md");
    // Ours contributes the "=======" underline and theirs the "~~~~~~~" one. Dropping every line
    // that looks like a separator would remove the first, so both underlines and both bodies are
    // looked for.
    EXPECT_NE(result.find("\n=======\n"), std::string::npos) << result;
    EXPECT_NE(result.find("~~~~~~~\n"), std::string::npos) << result;
    EXPECT_NE(result.find("body ours\n"), std::string::npos) << result;
    EXPECT_NE(result.find("body theirs\n"), std::string::npos) << result;
    EXPECT_EQ(result.find("<<<<<<<"), std::string::npos) << result;
    EXPECT_EQ(result.find(">>>>>>>"), std::string::npos) << result;
    EXPECT_EQ(std::filesystem::status(repo / "h.md").permissions(),
              mode | std::filesystem::perms::owner_exec);
    // The union must not leave temporary files with this prefix behind in the git directory.
    for (const auto& entry : std::filesystem::directory_iterator(repo / ".git")) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("corvane-union"));
    }
}

TEST(Conflicts, Refusals) {
    TempRepo repo;
    stop_with_every_kind(repo);
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const std::string before = repo.git({"status", "--porcelain"});
    // No hash is given, yet the answer is about the path not being conflicted rather than about a
    // stale file.
    const auto gone = session->resolve_conflict(OperationKind::merge, "nothing.txt",
                                                ConflictResolution::ours, std::nullopt);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(),
              GitCoreError::InvalidOperation{
                  "the selected path is no longer conflicted; refresh and try again"});
    // The path is conflicted, but by a merge. Naming another operation is refused even though the
    // path matches.
    const auto wrong_kind = session->resolve_conflict(OperationKind::rebase, "m.txt",
                                                      ConflictResolution::ours, std::nullopt);
    ASSERT_FALSE(wrong_kind);
    EXPECT_TRUE(wrong_kind.error().is<GitCoreError::InvalidOperation>());
    // A link in place of the conflicted file is never written through.
    const std::string outside = repo.read("m.txt");
    repo.remove("m.txt");
    // The relative target resolves next to the link, so m.txt now leads to d2.txt, which holds "d2
    // ours". Writing through the link would overwrite that file.
    std::filesystem::create_symlink("d2.txt", repo / "m.txt");
    // The hash is read after the swap, so the file is not stale and the refusal comes from the
    // file type alone.
    const auto linked = session->resolve_conflict(
        OperationKind::merge, "m.txt", ConflictResolution::both, seen_hash(*session, "m.txt"));
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error(), GitCoreError::InvalidOperation{
                                  "Accept Both is available only for regular text files"});
    EXPECT_EQ(repo.read("d2.txt"), "d2 ours\n");
    EXPECT_NE(repo.git({"ls-files", "-u", "--", "m.txt"}), "");
}

TEST(Conflicts, AFileChangedSinceItWasShownIsNotResolved) {
    struct Change {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing and get the
        // repository as an argument.
        void (*apply)(const TempRepo&);
    };
    const Change changes[] = {
        {"edited", [](const TempRepo& repo) { repo.write("m.txt", "edited elsewhere\n"); }},
        {"removed", [](const TempRepo& repo) { repo.remove("m.txt"); }},
        {"made executable",
         [](const TempRepo& repo) {
             std::filesystem::permissions(repo / "m.txt", std::filesystem::perms::owner_exec,
                                          std::filesystem::perm_options::add);
         }},
        {"replaced by a link",
         [](const TempRepo& repo) {
             repo.remove("m.txt");
             std::filesystem::create_symlink("d2.txt", repo / "m.txt");
         }},
    };
    for (const Change& change : changes) {
        // Four changes times four resolutions give 16 merges. mark_resolved is included because it
        // would otherwise stage content the user has not seen.
        for (const ConflictResolution resolution :
             {ConflictResolution::ours, ConflictResolution::theirs, ConflictResolution::both,
              ConflictResolution::mark_resolved}) {
            SCOPED_TRACE(std::string(change.name) + " " +
                         std::to_string(static_cast<int>(resolution)));
            TempRepo repo;
            stop_with_every_kind(repo);
            const auto session = open_session(repo.path());
            ASSERT_TRUE(session);
            // Read before the change is applied. Reading it afterwards would describe the new
            // file, and the call would have no reason to report staleness.
            const std::optional<std::string> hash = seen_hash(*session, "m.txt");
            ASSERT_TRUE(hash);
            change.apply(repo);
            // symlink_status looks at the link itself, so the comparison below does not pick up
            // the target's permissions.
            const auto file_after_change = std::filesystem::symlink_status(repo / "m.txt");
            const std::optional<std::string> changed = content(repo, "m.txt");
            const auto resolved =
                session->resolve_conflict(OperationKind::merge, "m.txt", resolution, hash);
            ASSERT_FALSE(resolved);
            EXPECT_EQ(resolved.error(), GitCoreError::StaleConflictResult{});
            // A refusal must leave the outside change as it was: content, permissions and the
            // unmerged index entries. For "made executable" the text never differs, so only the
            // permissions could show a rollback.
            EXPECT_EQ(content(repo, "m.txt"), changed);
            EXPECT_EQ(std::filesystem::symlink_status(repo / "m.txt").permissions(),
                      file_after_change.permissions());
            EXPECT_NE(repo.git({"ls-files", "-u", "--", "m.txt"}), "");
        }
    }
    // A file that is missing in the document must still be missing.
    TempRepo repo;
    stop_with_every_kind(repo);
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    EXPECT_EQ(seen_hash(*session, "r.txt"), std::nullopt);
    // Passing nullopt below states that the file was missing when shown. Accepting ours for r.txt
    // means having no file, so without the check this new text would be deleted.
    repo.write("r.txt", "new work\n");
    const auto resolved = session->resolve_conflict(OperationKind::merge, "r.txt",
                                                    ConflictResolution::ours, std::nullopt);
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error(), GitCoreError::StaleConflictResult{});
    EXPECT_EQ(repo.read("r.txt"), "new work\n");
}

// main and topic move the submodule to two commits that diverge from the one they share.
struct SubmoduleConflict {
    TempRepo sub;
    TempRepo super;
    // Ids of commits in sub, filled in by stop_on_a_submodule: ours is "s3" and theirs is "s2".
    std::string ours;
    std::string theirs;
};

void stop_on_a_submodule(SubmoduleConflict& repos) {
    const std::string base = repos.sub.commit_empty("s1");
    repos.theirs = repos.sub.commit_empty("s2");
    // Going back to base makes s3 a sibling of s2. If s3 were built on s2, one side would contain
    // the other and git could settle the submodule merge by fast-forward.
    repos.sub.git({"checkout", "-q", base});
    repos.ours = repos.sub.commit_empty("s3");
    TempRepo& super = repos.super;
    super.commit_empty("base");
    // Git refuses the file transport for submodule clones by default, so adding a submodule from a
    // local path needs this setting for the one command.
    super.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q",
               repos.sub.path().string(), "sub"});
    super.git({"-C", "sub", "checkout", "-q", base});
    super.commit_all("add sub");
    super.create_branch("topic");
    super.git({"-C", "sub", "checkout", "-q", repos.ours});
    super.commit_all("sub ours");
    super.checkout("topic");
    super.git({"-C", "sub", "checkout", "-q", repos.theirs});
    super.commit_all("sub theirs");
    super.checkout("main");
    // Checking out main in the outer repository does not move the submodule, which is still at
    // theirs. Setting it to ours makes the working tree match main's entry before the merge.
    super.git({"-C", "sub", "checkout", "-q", repos.ours});
    EXPECT_FALSE(super.merge("topic"));
}

TEST(Conflicts, ASubmoduleConflictIsListedAndResolvedWithEitherSide) {
    for (const bool ours : {true, false}) {
        SCOPED_TRACE(ours ? "ours" : "theirs");
        SubmoduleConflict repos;
        stop_on_a_submodule(repos);
        TempRepo& super = repos.super;
        const auto session = open_session(super.path());
        ASSERT_TRUE(session);
        const auto before = session->operation_state();
        ASSERT_TRUE(before && *before) << "no merge in progress";
        ASSERT_EQ((*before)->conflicts.size(), 1u);
        EXPECT_EQ((*before)->conflicts[0].path, "sub");
        EXPECT_EQ((*before)->conflicts[0].kind, ConflictKind::both_modified);
        const auto state =
            session->resolve_conflict(OperationKind::merge, "sub",
                                      ours ? ConflictResolution::ours : ConflictResolution::theirs,
                                      seen_hash(*session, "sub"));
        ASSERT_TRUE(state) << state.error();
        EXPECT_TRUE(state->conflicts.empty());
        // The chosen side's commit is staged; the submodule's own checkout is left alone.
        EXPECT_EQ(super.git({"ls-files", "-s", "--", "sub"}),
                  "160000 " + (ours ? repos.ours : repos.theirs) + " 0\tsub\n");
        // HEAD is expected at ours in both rounds. When theirs is chosen, the index names s2 while
        // the checkout stays at s3.
        EXPECT_EQ(super.git({"-C", "sub", "rev-parse", "HEAD"}), repos.ours + "\n");
    }
}

}  // namespace
}  // namespace corvane::core::repository
