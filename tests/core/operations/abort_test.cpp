#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/session_support.h"
#include "repository/repository.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

namespace fs = std::filesystem;
using test::open_session;
using test::TempRepo;

// HEAD, the index, the bytes of every working file and the operation files of the git
// directory.
std::string repository_state(const TempRepo& repo) {
    std::string out = repo.git({"rev-parse", "HEAD"});
    out += repo.git({"ls-files", "--stage"});
    for (const auto& item : fs::recursive_directory_iterator(repo.path())) {
        const fs::path relative = fs::relative(item.path(), repo.path());
        if (*relative.begin() == ".git" || !item.is_regular_file()) {
            continue;
        }
        out += relative.string() + ":" + repo.read(relative) + "\n";
    }
    for (const char* marker : {"MERGE_HEAD", "MERGE_MSG", "CHERRY_PICK_HEAD", "REVERT_HEAD"}) {
        if (fs::exists(repo / ".git" / marker)) {
            out += std::string("left: ") + marker + "\n";
        }
    }
    return out;
}

// Gives the file another modification time and nothing else, as `touch` does.
void touch(const TempRepo& repo, const fs::path& relative) {
    const fs::path file = repo / relative;
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(2));
}

// main: base (c.txt, u.txt), ours (c.txt). other: theirs (c.txt and n.txt). clean: n.txt.
void build(const TempRepo& repo) {
    repo.write("c.txt", "base\n");
    repo.write("u.txt", "u\n");
    repo.commit_all("base");
    repo.create_branch("clean");
    repo.create_branch("other");
    repo.checkout("other");
    repo.write("c.txt", "theirs\n");
    repo.write("n.txt", "n\n");
    repo.commit_all("theirs");
    repo.checkout("clean");
    repo.commit_file("n.txt", "n\n", "n");
    repo.checkout("main");
    repo.commit_file("c.txt", "ours\n", "ours");
}

struct AbortCase {
    const char* name;
    OperationKind kind;
    // Leaves the operation in progress; n.txt is a file it brought.
    std::function<void(const TempRepo&)> start;
};

const std::vector<AbortCase>& rows() {
    static const std::vector<AbortCase> table = {
        {"conflicted merge", OperationKind::merge,
         [](const TempRepo& repo) { EXPECT_FALSE(repo.merge("other")); }},
        // A merge whose git was stopped after it committed: the merge state is still there.
        {"made merge with its state left", OperationKind::merge,
         [](const TempRepo& repo) {
             ASSERT_TRUE(repo.merge("clean"));
             test::write_file(repo / ".git" / "MERGE_HEAD", repo.rev_parse("clean") + "\n");
             test::write_file(repo / ".git" / "MERGE_MSG", "Merge\n");
             test::write_file(repo / ".git" / "MERGE_MODE", "no-ff");
         }},
        {"conflicted cherry-pick", OperationKind::cherry_pick,
         [](const TempRepo& repo) {
             EXPECT_NE(repo.git_result({"cherry-pick", "other"}).exit_code, 0);
         }},
    };
    return table;
}

// Reads never refresh the index's stat data, so a file that was only touched looks changed to
// git ("not uptodate"); the abort must still return to the state before the operation.
TEST(Abort, TouchedFilesDoNotStopIt) {
    for (const AbortCase& row : rows()) {
        SCOPED_TRACE(row.name);
        TempRepo repo;
        build(repo);
        const std::string before = repository_state(repo);
        row.start(repo);
        ASSERT_TRUE(fs::exists(repo / "n.txt"));
        touch(repo, "n.txt");
        touch(repo, "u.txt");
        const auto session = open_session(repo.path());
        ASSERT_TRUE(session);
        const auto aborted = session->abort_operation(row.kind);
        ASSERT_TRUE(aborted) << aborted.error();
        EXPECT_FALSE(aborted->has_value());
        EXPECT_EQ(repository_state(repo), before);
    }
}

// An abort git refuses (a real edit of a file the merge brought) says that nothing changed.
TEST(Abort, RefusedAbortSaysNothingWasChanged) {
    TempRepo repo;
    build(repo);
    EXPECT_FALSE(repo.merge("other"));
    repo.write("n.txt", "edited\n");
    const std::string before = repository_state(repo);
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const auto aborted = session->abort_operation(OperationKind::merge);
    ASSERT_FALSE(aborted);
    const auto* failed = aborted.error().get_if<GitCoreError::CommandFailed>();
    ASSERT_NE(failed, nullptr) << aborted.error();
    EXPECT_NE(failed->message.find("n.txt"), std::string::npos) << failed->message;
    EXPECT_TRUE(failed->message.ends_with("\nNothing was changed.")) << failed->message;
    EXPECT_EQ(repository_state(repo), before);
}

}  // namespace
}  // namespace corvane::core::repository
