/*
 * Drives `RepositoryBootstrapper` through whole clones and initializations with real git
 * processes, local bare origins and a local HTTP server. A clone takes two calls: `begin_clone`
 * reserves the single slot and hands out an id, and `clone_repository` then works under that id
 * until the clone has ended. Tests that step in midway run the second call on another thread and
 * use the id to read progress, answer prompts or cancel. Results are judged by what plain git
 * makes of the same input, by what is left at the destination, and by the progress state and
 * command log. Where timing matters, a shell script takes the place of git and signals through
 * marker files.
 */
#include "repository/bootstrap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "core/git_stand_in.h"
#include "core/scoped_variable.h"
#include "git/command.h"
#include "repository/write_activity.h"
#include "support/eventually.h"
#include "support/http_git_server.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::bootstrap {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sync::SyncOperationStatus;
using test::TempRepo;

// Removes line endings at the end only. Leading characters must stay, because `git submodule
// status` starts a line with a space, `-` or `+` to show the submodule's state.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// Full path of the git found through PATH. The scripts that stand in for git are called `git`
// themselves, so they name the real program by this path.
std::string real_git() {
    return trimmed(test::run_process({"sh", "-c", "command -v git"}).out);
}

// A new instance has its own ids and an empty log. The first clone it begins has id 1, which some
// tests use directly.
std::shared_ptr<RepositoryBootstrapper> bootstrapper() {
    return std::make_shared<RepositoryBootstrapper>(command::GitCommandRunner::default_runner());
}

// A bare origin with two branches, a tagged history of three commits and a submodule.
struct Origin {
    Origin() {
        // The working repositories are temporaries that go away when the constructor ends. What
        // lasts are the bare copies under `dir`, so the `Origin` must outlive the clones made from
        // it.
        TempRepo library;
        library.commit_file("lib.txt", "lib\n", "library");
        test::git(library.path(), {"clone", "--quiet", "--bare", library.path().string(),
                                   (dir / "library.git").string()});
        TempRepo work;
        work.commit_file("a.txt", "1\n", "one");
        work.commit_file("a.txt", "2\n", "two");
        // The absolute path of `library.git` is recorded as the submodule's URL, so a recursive
        // clone reads from `dir` as well.
        work.git({"submodule", "add", "--quiet", (dir / "library.git").string(), "lib"});
        work.commit_all("three");
        // `topic` points at the second commit, before the submodule was added. Cloning it gives
        // two commits and no submodule, while `main` gives three commits and one submodule.
        work.create_branch("topic", "HEAD~1");
        test::git(work.path(), {"clone", "--quiet", "--bare", "--no-local", work.path().string(),
                                (dir / "origin.git").string()});
    }
    std::string url() const { return "file://" + (dir / "origin.git").string(); }

    test::TempDir dir{"corvane-origin"};
};

// What a clone gave: the branch, its commit, the number of commits and the submodule's state.
struct CloneFacts {
    // The commit count tells a shallow clone from a full one: `main` has 3 commits, or 1 with
    // depth 1. The submodule line starts with `-` as long as the submodule has not been cloned.
    std::string branch;
    std::string head;
    std::string commit_count;
    std::string submodules;
    bool operator==(const CloneFacts&) const = default;
};

// Lets a failed comparison print both sets of facts in readable form.
std::ostream& operator<<(std::ostream& stream, const CloneFacts& facts) {
    return stream << facts.branch << " " << facts.head << " " << facts.commit_count << " ["
                  << facts.submodules << "]";
}

CloneFacts facts_of(const fs::path& repository) {
    return {trimmed(test::git(repository, {"symbolic-ref", "HEAD"})),
            trimmed(test::git(repository, {"rev-parse", "HEAD"})),
            trimmed(test::git(repository, {"rev-list", "--count", "HEAD"})),
            trimmed(test::git(repository, {"submodule", "status"}))};
}

// Fills the fields of `CloneOptions` by position, so the order here must follow the order of its
// members. The defaults describe a plain clone.
CloneOptions clone_options(std::string source, std::string destination,
                           std::optional<std::string> branch = std::nullopt,
                           std::optional<std::uint32_t> depth = std::nullopt,
                           bool recurse = false) {
    return {std::move(source), std::move(destination), std::move(branch), depth, recurse};
}

// Begins and runs a clone in one go, for tests that do not need the id while git is at work.
Result<repository::RepositoryInfo> clone_with(RepositoryBootstrapper& bootstrapper,
                                              const CloneOptions& options) {
    auto id = bootstrapper.begin_clone();
    EXPECT_TRUE(id) << id.error();
    return bootstrapper.clone_repository(*id, options);
}

// `git_options` serves twice: it is passed to plain git, and it is the text looked for in the
// logged command. The options must therefore be spelled and ordered as the bootstrapper passes
// them.
struct OptionsRow {
    const char* name;
    std::optional<std::string> branch;
    std::optional<std::uint32_t> depth;
    bool recurse = false;
    std::vector<std::string> git_options;
};

// GoogleTest calls this to show the parameter, which gives the row's name and not a dump of its
// bytes.
void PrintTo(const OptionsRow& row, std::ostream* stream) {
    *stream << row.name;
}

class CloneOptionsTest : public testing::TestWithParam<OptionsRow> {};

TEST_P(CloneOptionsTest, GivesWhatGitCloneGives) {
    const OptionsRow& row = GetParam();
    Origin origin;
    test::TempDir target;
    auto cloner = bootstrapper();

    const std::string destination = (target / "ours").string();
    auto info = clone_with(
        *cloner, clone_options(origin.url(), destination, row.branch, row.depth, row.recurse));
    ASSERT_TRUE(info) << info.error();
    // The temporary folder may be reached through a symbolic link, so the expected path is
    // resolved before the comparison.
    EXPECT_EQ(info->root_path, fs::canonical(destination).string());
    EXPECT_FALSE(info->is_bare);

    std::vector<std::string> arguments{"clone", "--quiet"};
    arguments.insert(arguments.end(), row.git_options.begin(), row.git_options.end());
    arguments.insert(arguments.end(), {origin.url(), (target / "theirs").string()});
    test::git(target.path(), arguments);
    // The reference is a plain `git clone` with the same options from the same origin, so the
    // expected facts are not written out by hand.
    EXPECT_EQ(facts_of(destination), facts_of(target / "theirs"));

    const auto progress = cloner->clone_progress(1);
    ASSERT_TRUE(progress) << progress.error();
    EXPECT_EQ(progress->status, SyncOperationStatus::succeeded);
    EXPECT_EQ(progress->percent, 100);
    // For the branch row this becomes `clone --progress --branch topic`, followed by ` -- `. As
    // the text must match in one piece, an extra option between them would fail the test.
    std::string expected_arguments = "clone --progress";
    for (const std::string& option : row.git_options) {
        expected_arguments += " " + option;
    }
    EXPECT_NE(progress->command.find(expected_arguments + " -- "), std::string::npos)
        << progress->command;
    // The count of git writes in progress must be back at zero once the call has returned.
    EXPECT_EQ(write_activity::active_git_write_count(), 0u);
}

// The row names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Clone, CloneOptionsTest,
    testing::Values(
        OptionsRow{"Plain", std::nullopt, std::nullopt, false, {}},
        OptionsRow{"Branch", "topic", std::nullopt, false, {"--branch", "topic"}},
        OptionsRow{"Depth", std::nullopt, 1, false, {"--depth", "1"}},
        OptionsRow{"RecurseSubmodules", std::nullopt, std::nullopt, true, {"--recurse-submodules"}},
        OptionsRow{"AllTogether",
                   "main",
                   1,
                   true,
                   {"--branch", "main", "--depth", "1", "--recurse-submodules"}}),
    [](const auto& row) { return std::string(row.param.name); });

struct RefusalRow {
    const char* name;
    std::string source;
    std::string destination;  // relative to the test folder unless it starts with "!"
    std::optional<std::string> branch;
    std::optional<std::uint32_t> depth;
    GitCoreError error;
};

void PrintTo(const RefusalRow& row, std::ostream* stream) {
    *stream << row.name;
}

class CloneRefusalTest : public testing::TestWithParam<RefusalRow> {};

TEST_P(CloneRefusalTest, RefusesBeforeGitRuns) {
    const RefusalRow& row = GetParam();
    Origin origin;
    test::TempDir target;
    test::write_file(target / "file", "x");
    // The folder's single file is hidden, so an emptiness check that skipped dot files would let
    // the clone go ahead.
    test::write_file(target / "full" / ".hidden", "x");
    auto cloner = bootstrapper();
    // `origin` in a row is a placeholder, as the real URL exists only once the test has made its
    // `Origin`.
    const std::string source = row.source == "origin" ? origin.url() : row.source;
    const std::string destination = row.destination.starts_with('!')
                                        ? row.destination.substr(1)
                                        : (target / row.destination).string();

    auto id = cloner->begin_clone();
    ASSERT_TRUE(id);
    auto result =
        cloner->clone_repository(*id, clone_options(source, destination, row.branch, row.depth));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), row.error) << result.error();
    // A refused request still ends its operation. The state must be failed and not running, or the
    // slot would stay taken.
    EXPECT_EQ(cloner->clone_progress(*id)->status, SyncOperationStatus::failed);
    // Without a branch the refusal must come before any git command is logged. A row with a branch
    // is exempt, so its log may hold commands.
    EXPECT_TRUE(cloner->command_log().empty() || row.branch);
    EXPECT_TRUE(fs::exists(target / "full" / ".hidden"));
}

// Each row breaks one rule and keeps the other values valid, so the error can come from that rule
// alone. `new` may be missing because the clone creates it, but in `missing/new` the parent is
// missing too.
INSTANTIATE_TEST_SUITE_P(
    Clone, CloneRefusalTest,
    testing::Values(
        RefusalRow{"BlankSource",
                   "  ",
                   "new",
                   {},
                   {},
                   GitCoreError::InvalidSync{
                       "clone source cannot be empty or contain control characters"}},
        RefusalRow{"SourceWithLineFeed",
                   "a\nb",
                   "new",
                   {},
                   {},
                   GitCoreError::InvalidSync{
                       "clone source cannot be empty or contain control characters"}},
        RefusalRow{"DepthZero",
                   "origin",
                   "new",
                   {},
                   0,
                   GitCoreError::InvalidSync{"clone depth must be greater than zero"}},
        RefusalRow{"RelativeDestination",
                   "origin",
                   "!relative/new",
                   {},
                   {},
                   GitCoreError::InvalidSync{"clone destination must be an absolute path"}},
        RefusalRow{"DestinationIsAFile",
                   "origin",
                   "file",
                   {},
                   {},
                   GitCoreError::InvalidSync{"clone destination must be a directory"}},
        RefusalRow{"DestinationHoldsAHiddenFile",
                   "origin",
                   "full",
                   {},
                   {},
                   GitCoreError::InvalidSync{"clone destination must be empty"}},
        RefusalRow{"MissingParent",
                   "origin",
                   "missing/new",
                   {},
                   {},
                   GitCoreError::InvalidSync{"repository destination parent does not exist"}},
        RefusalRow{"BranchWithBlank",
                   "origin",
                   "new",
                   " main",
                   {},
                   GitCoreError::InvalidRefs{
                       "branch name cannot be empty or contain surrounding whitespace"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Clone, BranchNameGitRefusesFailsWithGitsRefusal) {
    Origin origin;
    test::TempDir target;
    auto cloner = bootstrapper();
    auto result =
        clone_with(*cloner, clone_options(origin.url(), (target / "new").string(), "a..b"));
    ASSERT_FALSE(result.has_value());
    // `a..b` has no blanks and so passes the check that gives `InvalidRefs`. Git does not allow
    // `..` in a branch name, and its refusal arrives as `CommandFailed`.
    EXPECT_TRUE(result.error().is<GitCoreError::CommandFailed>()) << result.error();
    EXPECT_FALSE(fs::exists(target / "new"));
}

// The branch the user picked from the listing was deleted on the remote before the clone ran.
TEST(Clone, AStaleBranchSelectionSaysTheBranchIsGone) {
    Origin origin;
    test::TempDir target;
    auto cloner = bootstrapper();
    auto result =
        clone_with(*cloner, clone_options(origin.url(), (target / "new").string(), "gone"));
    ASSERT_FALSE(result.has_value());
    // Looks for git's own sentence inside the message, so text around it may change.
    EXPECT_NE(result.error().message().find("Remote branch gone not found"), std::string::npos)
        << result.error();
    EXPECT_FALSE(fs::exists(target / "new"));
}

TEST(Clone, AnExistingEmptyFolderIsFilled) {
    Origin origin;
    test::TempDir target;
    fs::create_directory(target / "empty");
    auto cloner = bootstrapper();
    // The added slash also checks that a destination written with a trailing separator is
    // accepted.
    auto info = clone_with(*cloner, clone_options(origin.url(), (target / "empty").string() + "/"));
    ASSERT_TRUE(info) << info.error();
    EXPECT_TRUE(fs::exists(target / "empty" / "a.txt"));
}

// Location variables inherited from whoever started the application point at another
// repository: init and clone still work on their destinations and leave that repository alone.
TEST(Bootstrap, InheritedLocationVariablesDoNotRedirectInitOrClone) {
    Origin origin;
    TempRepo other;
    other.commit_file("other.txt", "other\n", "other");
    // Takes the commit, index and configuration of the other repository beforehand, for a
    // comparison byte by byte at the end.
    const std::string other_head = other.head();
    const std::string other_index = other.read(".git/index");
    const std::string other_config = other.read(".git/config");
    test::TempDir target;
    auto cloner = bootstrapper();
    {
        // These variables last until the end of the block. The git commands that check the results
        // further down must run without them, or they would look at the other repository.
        test::ScopedVariable git_dir("GIT_DIR", (other / ".git").c_str());
        test::ScopedVariable work_tree("GIT_WORK_TREE", other.path().c_str());
        test::ScopedVariable index("GIT_INDEX_FILE", (other / ".git/index").c_str());
        auto initialized = cloner->initialize_repository((target / "new").string(), "trunk");
        ASSERT_TRUE(initialized) << initialized.error();
        // With `GIT_DIR` obeyed, this would be the other repository's `.git` and not the one under
        // `new`.
        EXPECT_EQ(initialized->git_directory, fs::canonical(target / "new/.git").string());
        auto cloned = clone_with(*cloner, clone_options(origin.url(), (target / "clone").string()));
        ASSERT_TRUE(cloned) << cloned.error();
        EXPECT_EQ(cloned->root_path, fs::canonical(target / "clone").string());
    }
    EXPECT_EQ(trimmed(test::git(target / "new", {"symbolic-ref", "HEAD"})), "refs/heads/trunk");
    EXPECT_EQ(test::git(target / "clone", {"status", "--porcelain"}), "");
    EXPECT_EQ(facts_of(target / "clone").head,
              trimmed(test::git(origin.dir / "origin.git", {"rev-parse", "HEAD"})));
    EXPECT_EQ(other.head(), other_head);
    EXPECT_EQ(other.read(".git/index"), other_index);
    EXPECT_EQ(other.read(".git/config"), other_config);
    // Comes after the index bytes have been compared, because `git status` may refresh and rewrite
    // the index.
    EXPECT_EQ(other.git({"status", "--porcelain"}), "");
}

TEST(Clone, OneCloneAtATime) {
    auto cloner = bootstrapper();
    // Id 0 can be asked about before a clone was begun, and it reports idle.
    EXPECT_EQ(cloner->clone_progress(0)->status, SyncOperationStatus::idle);
    const std::uint64_t first = cloner->begin_clone().value();
    // The slot is taken from `begin_clone` on, even though `clone_repository` has not been called
    // for the first id.
    EXPECT_EQ(cloner->begin_clone().error(), GitCoreError::SyncAlreadyRunning{});
    EXPECT_EQ(cloner->clone_progress(first + 1).error(), GitCoreError::StaleSyncOperation{});

    // Cancelled before its git started, the clone ends at once and never runs.
    EXPECT_TRUE(cloner->cancel_clone(first));
    EXPECT_FALSE(cloner->cancel_clone(first));
    EXPECT_EQ(cloner->clone_progress(first)->status, SyncOperationStatus::cancelled);
    test::TempDir target;
    auto late =
        cloner->clone_repository(first, clone_options("/nowhere", (target / "new").string()));
    // The cancel has already ended the operation, so its id is no longer accepted for running it.
    // The state stays cancelled and git is not started.
    EXPECT_EQ(late.error(), GitCoreError::StaleSyncOperation{});
    EXPECT_EQ(cloner->clone_progress(first)->status, SyncOperationStatus::cancelled);
    EXPECT_TRUE(cloner->command_log().empty());

    const std::uint64_t second = cloner->begin_clone().value();
    // Cancelling freed the slot. Ids count up and are not used again, which is how a late call for
    // the first clone is told apart from the second.
    EXPECT_EQ(second, first + 1);
    // For an ended id, asking for prompts gives an empty list, while answering one gives an error.
    EXPECT_TRUE(cloner->askpass_requests(first).empty());
    EXPECT_EQ(cloner->respond_askpass(first, "1", "x").error(), GitCoreError::StaleSyncOperation{});
}

// A git that finished its work is a finished clone, even when the cancel came too late to stop
// it: here git answers the interrupt by exiting successfully.
TEST(Clone, AFinishedCloneSucceedsDespiteALateCancel) {
    Origin origin;
    test::TempDir bin;
    // Commands other than `clone` go straight to the real git. A clone runs to its end first; then
    // the script sets its trap, creates `cloned` and idles. The trap comes before the marker, so
    // an interrupt sent once the marker is seen makes the script exit with 0.
    const fs::path git =
        test::write_script(bin, "git",
                           "dir=$(dirname \"$0\")\n"
                           "for a in \"$@\"; do [ \"$a\" = clone ] && is_clone=1; done\n"
                           "[ -z \"$is_clone\" ] && exec " +
                               real_git() + " \"$@\"\n" + real_git() +
                               " \"$@\" || exit $?\n"
                               "trap 'exit 0' INT TERM\n"
                               "touch \"$dir/cloned\"\n"
                               "while :; do sleep 0.05; done\n");
    auto cloner = std::make_shared<RepositoryBootstrapper>(test::runner_for(git));
    test::TempDir target;
    const std::uint64_t id = cloner->begin_clone().value();
    // `clone_repository` returns only when the clone has ended, so it runs on its own thread while
    // this one waits for the marker and cancels.
    auto running = std::async(std::launch::async, [&] {
        return cloner->clone_repository(id, clone_options(origin.url(), (target / "new").string()));
    });
    ASSERT_TRUE(test::eventually([&] { return fs::exists(bin / "cloned"); }));
    // Reports true because the process is still running, although the repository is already
    // complete.
    EXPECT_TRUE(cloner->cancel_clone(id));
    auto result = running.get();
    ASSERT_TRUE(result) << result.error();
    // The exit status decides here and not the request to cancel: git ended with 0, so the state
    // is succeeded and the files stay.
    EXPECT_EQ(cloner->clone_progress(id)->status, SyncOperationStatus::succeeded);
    EXPECT_TRUE(fs::exists(target / "new" / "a.txt"));
}

// A git that makes its ".git" and then fails only once the user has put a file of their own in
// the destination: the failed clone takes back what git made and nothing of the user's.
TEST(Clone, AFailedCloneKeepsWhatTheUserPutInTheDestination) {
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "existing empty folder" : "new folder");
        test::TempDir bin;
        // `dest` ends up as the last argument, which is the clone's destination. The script makes
        // part of a `.git`, creates `started`, and waits for `mine.txt` before it fails with 128.
        const fs::path git = test::write_script(
            bin, "git",
            "for a in \"$@\"; do [ \"$a\" = clone ] && is_clone=1; dest=$a; done\n"
            "[ -z \"$is_clone\" ] && exec " +
                real_git() +
                " \"$@\"\n"
                "mkdir -p \"$dest/.git/objects\" && touch \"$(dirname \"$0\")/started\"\n"
                "while [ ! -e \"$dest/mine.txt\" ]; do sleep 0.05; done\n"
                "echo 'fatal: the remote end hung up unexpectedly' >&2\nexit 128\n");
        auto cloner = std::make_shared<RepositoryBootstrapper>(test::runner_for(git));
        test::TempDir target;
        const fs::path destination = target / "new";
        if (existed) {
            fs::create_directory(destination);
        }
        const std::uint64_t id = cloner->begin_clone().value();
        auto running = std::async(std::launch::async, [&] {
            // The source need not exist, since the script handles the clone itself and does not
            // contact it.
            return cloner->clone_repository(id, clone_options("/origin", destination.string()));
        });
        ASSERT_TRUE(test::eventually([&] { return fs::exists(bin / "started"); }));
        // Writing this file is also what lets the script go on to fail. The user's file is
        // therefore in place before the clean-up starts, without relying on timing.
        test::write_file(destination / "mine.txt", "my own\n");
        auto result = running.get();
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().is<GitCoreError::CommandFailed>()) << result.error();
        EXPECT_EQ(test::read_file(destination / "mine.txt"), "my own\n");
        EXPECT_FALSE(fs::exists(destination / ".git"));
    }
}

// A clone killed after its checkout is taken back file by file: what the user put in one of
// its folders meanwhile stays, with that folder.
TEST(Clone, AKilledCloneTakesBackOnlyItsOwnFiles) {
    Origin origin;
    test::TempDir bin;
    // The real git finishes the clone with its checkout. The script then waits for the user's file
    // and kills itself with SIGKILL, which cannot be trapped, so no clean-up of its own can run.
    const fs::path git = test::write_script(
        bin, "git",
        "for a in \"$@\"; do [ \"$a\" = clone ] && is_clone=1; dest=$a; done\n"
        "[ -z \"$is_clone\" ] && exec " +
            real_git() + " \"$@\"\n" + real_git() +
            " \"$@\" || exit $?\n"
            "touch \"$(dirname \"$0\")/started\"\n"
            "while [ ! -e \"$dest/lib/mine.txt\" ]; do sleep 0.05; done\nkill -9 $$\n");
    auto cloner = std::make_shared<RepositoryBootstrapper>(test::runner_for(git));
    test::TempDir target;
    const fs::path destination = target / "new";
    const std::uint64_t id = cloner->begin_clone().value();
    auto running = std::async(std::launch::async, [&] {
        return cloner->clone_repository(id, clone_options(origin.url(), destination.string()));
    });
    ASSERT_TRUE(test::eventually([&] { return fs::exists(bin / "started"); }));
    // The marker is created only after the real clone has succeeded, so the checked-out files must
    // already be there.
    ASSERT_TRUE(fs::exists(destination / "a.txt"));
    // `lib` is the submodule's folder. The clone is not recursive, so git has made the folder but
    // put nothing in it.
    test::write_file(destination / "lib" / "mine.txt", "my own\n");
    auto result = running.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(),
              "Git was stopped by signal 9 (SIGKILL) before it finished. Nothing was cloned.");
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(destination)) {
        left.push_back(fs::relative(entry.path(), destination).string());
    }
    // `a.txt`, `.gitmodules` and `.git` are gone, and `lib` stays because it is not empty. The
    // order is fixed, as a folder is visited before its contents and there is one entry on each
    // level.
    EXPECT_EQ(left, (std::vector<std::string>{"lib", "lib/mine.txt"}));
}

// The commands of a bootstrapper's log, oldest first.
std::vector<std::string> logged_commands(const RepositoryBootstrapper& cloner) {
    std::vector<std::string> commands;
    for (const auto& entry : cloner.command_log()) {
        // The log has its newest entry first, so putting each one at the front turns the order
        // round.
        commands.insert(commands.begin(), entry.display_command);
    }
    return commands;
}

// The listing the clean-up reads of what git checked out at `folder`.
std::string clean_up_listing(const fs::path& folder) {
    // Only the end of the logged command, because the text before it depends on how git was
    // started. `ls-tree` reads the commit, so a file that the user added is not among the names it
    // gives.
    return "--git-dir=" + (folder / ".git").string() + " --work-tree=" + folder.string() +
           " ls-tree -r -z --full-tree HEAD";
}

bool ends_with_part(const std::string& command, const std::string& part) {
    // The space in front makes the match begin at a new argument and not in the middle of a longer
    // one.
    return command.ends_with(" " + part);
}

// The git the core runs to clean up after a failed clone is in the clone's log, after the
// clone: where git could not reach its source, the listing of what it made; where git was
// stopped after its checkout, that listing in the clone and in the submodule folder it made.
TEST(Clone, TheCleanUpAfterAFailedCloneIsLogged) {
    {
        SCOPED_TRACE("a source that cannot be reached");
        test::TempDir target;
        auto cloner = bootstrapper();
        const fs::path destination = target / "new";
        auto result = clone_with(
            *cloner,
            clone_options("file://" + (target / "missing.git").string(), destination.string()));
        ASSERT_FALSE(result.has_value());
        EXPECT_FALSE(fs::exists(destination));
        const std::vector<std::string> commands = logged_commands(*cloner);
        // The clone and one listing. The listing is run and logged even though git could not get
        // anything from the source.
        ASSERT_EQ(commands.size(), 2u);
        EXPECT_NE(commands[0].find(" clone --progress -- file://"), std::string::npos)
            << commands[0];
        EXPECT_TRUE(ends_with_part(commands[1], clean_up_listing(destination))) << commands[1];
    }
    {
        SCOPED_TRACE("a clone stopped after its checkout");
        Origin origin;
        test::TempDir bin;
        // The real clone completes and the script then kills itself. Nothing has to happen in
        // between, so this script needs no marker file and the clone can run on the test's own
        // thread.
        const fs::path git = test::write_script(
            bin, "git",
            "for a in \"$@\"; do [ \"$a\" = clone ] && is_clone=1; done\n"
            "[ -z \"$is_clone\" ] && exec " +
                real_git() + " \"$@\"\n" + real_git() + " \"$@\" || exit $?\nkill -9 $$\n");
        auto cloner = std::make_shared<RepositoryBootstrapper>(test::runner_for(git));
        test::TempDir target;
        const fs::path destination = target / "new";
        auto result = clone_with(*cloner, clone_options(origin.url(), destination.string()));
        ASSERT_FALSE(result.has_value());
        EXPECT_FALSE(fs::exists(destination));
        const std::vector<std::string> commands = logged_commands(*cloner);
        // The clone, the listing of the clone, and a listing for `lib`, the folder that git made
        // for the submodule.
        ASSERT_EQ(commands.size(), 3u);
        EXPECT_NE(commands[0].find(" clone --progress -- " + origin.url()), std::string::npos)
            << commands[0];
        EXPECT_TRUE(ends_with_part(commands[1], clean_up_listing(destination))) << commands[1];
        EXPECT_TRUE(ends_with_part(commands[2], clean_up_listing(destination / "lib")))
            << commands[2];
    }
}

// Plain git keeps a clone whose commit is checked out when only a submodule fails; so does the
// core, and it names the submodule.
TEST(Clone, ASubmoduleFailureKeepsTheRepositoryAndNamesTheSubmodule) {
    Origin origin;
    TempRepo other;
    other.commit_file("other.txt", "other\n", "other");
    test::TempDir parts;
    test::git(other.path(), {"clone", "--quiet", "--bare", other.path().string(),
                             (parts / "other.git").string()});
    TempRepo work = TempRepo::clone(origin.url());
    // Adding the submodule clones it from `parts`, so its source must still exist here. It is
    // deleted only after the new commit has been pushed to the origin, which leaves a recorded URL
    // that leads nowhere.
    work.git({"submodule", "add", "--quiet", (parts / "other.git").string(), "other"});
    work.commit_all("another submodule");
    work.git({"push", "--quiet", "origin", "HEAD"});
    fs::remove_all(parts / "other.git");

    test::TempDir target;
    auto cloner = bootstrapper();
    const fs::path ours = target / "ours";
    auto result = clone_with(
        *cloner, clone_options(origin.url(), ours.string(), std::nullopt, std::nullopt, true));
    ASSERT_FALSE(result.has_value());
    const auto* failed = result.error().get_if<GitCoreError::CommandFailed>();
    ASSERT_NE(failed, nullptr) << result.error();
    // Compares the beginning only, which leaves room for further text after it. `CommandFailed` is
    // expected although the repository itself is kept.
    EXPECT_TRUE(failed->message.starts_with("The repository was cloned into " + ours.string() +
                                            ", but its submodule 'other' could not be cloned."))
        << failed->message;
    EXPECT_EQ(cloner->clone_progress(1)->status, SyncOperationStatus::failed);

    // Plain git fails on the same origin too and keeps its clone, which then serves as the
    // reference for the facts.
    EXPECT_NE(test::git_result(target.path(), {"clone", "--quiet", "--recurse-submodules",
                                               origin.url(), (target / "theirs").string()})
                  .exit_code,
              0);
    EXPECT_EQ(facts_of(ours), facts_of(target / "theirs"));
    // Git clones every submodule before it checks any out, so the other one is cloned only.
    EXPECT_TRUE(fs::exists(ours / "lib" / ".git"));
    EXPECT_TRUE(fs::exists(ours / "a.txt"));
    // The check that found the clone's commit checked out is in the clone's log.
    const std::vector<std::string> commands = logged_commands(*cloner);
    // The clone and the check of its commit. There is no `ls-tree` listing, so the clean-up did
    // not start.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_TRUE(ends_with_part(commands[1], "--git-dir=" + (ours / ".git").string() +
                                                " --work-tree=" + ours.string() +
                                                " rev-parse --verify --quiet 'HEAD^{commit}'"))
        << commands[1];
}

// The credentials of an HTTP remote are asked for by operation id through the built helper.
class HttpClone : public testing::Test {
  protected:
    // The server takes its folder from `m_root`, which must be built first. Members are built in
    // the order of their declaration, so `m_root` has to stay above `m_server`.
    HttpClone() : m_server(m_root.path(), "alice", "s3cret") {
        TempRepo seed;
        m_head = seed.commit_file("a.txt", "a\n", "first");
        test::git(seed.path(), {"clone", "--quiet", "--bare", seed.path().string(),
                                (m_root / "repo.git").string()});
        // The helper is the program git starts to ask for a user name or password. It must be set
        // before a clone begins, or the prompts would not reach the bootstrapper.
        EXPECT_TRUE(m_cloner->configure_askpass_helper(CORVANE_ASKPASS_HELPER));
    }

    std::string url() const { return m_server.url() + "/repo.git"; }

    // Waits for the next prompt of the clone and answers it; false when none came.
    bool answer(std::uint64_t id, askpass::AskPassPromptKind kind, std::string_view text,
                std::future<Result<repository::RepositoryInfo>>& running) {
        // Polls until a prompt is pending and answers the first one. A prompt of the wrong kind is
        // recorded as a failure but still answered, so the clone can go on. Tests call this twice
        // in a row, which relies on an answered prompt leaving the list.
        bool answered = false;
        test::eventually([&] {
            const auto pending = m_cloner->askpass_requests(id);
            if (!pending.empty()) {
                EXPECT_EQ(pending.front().prompt_kind, kind) << pending.front().prompt;
                EXPECT_TRUE(m_cloner->respond_askpass(id, pending.front().request_id, text));
                answered = true;
            }
            // Also stops when the clone has ended, so a clone that fails without asking does not
            // use up the whole waiting time.
            return answered || running.wait_for(0s) == std::future_status::ready;
        });
        return answered;
    }

    test::TempDir m_root{"corvane-http-root"};
    test::HttpGitServer m_server;
    std::string m_head;
    std::shared_ptr<RepositoryBootstrapper> m_cloner = bootstrapper();
    test::TempDir m_target;
};

TEST_F(HttpClone, CredentialsArriveThroughTheBroker) {
    const std::uint64_t id = m_cloner->begin_clone().value();
    auto running = std::async(std::launch::async, [&] {
        return m_cloner->clone_repository(id, clone_options(url(), (m_target / "new").string()));
    });
    // Git asks for the user name first and then for the password, so the two answers have to come
    // in this order.
    EXPECT_TRUE(answer(id, askpass::AskPassPromptKind::username, "alice", running));
    EXPECT_TRUE(answer(id, askpass::AskPassPromptKind::secret, "s3cret", running));
    auto result = running.get();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(trimmed(test::git(m_target / "new", {"rev-parse", "HEAD"})), m_head);
    EXPECT_EQ(m_cloner->clone_progress(id)->status, SyncOperationStatus::succeeded);
    // Once the clone has ended, no prompts are left under its id and a late answer is turned down
    // as stale.
    EXPECT_TRUE(m_cloner->askpass_requests(id).empty());
    EXPECT_EQ(m_cloner->respond_askpass(id, "1", "x").error(), GitCoreError::StaleSyncOperation{});
    // The password must not show up in the command log, whichever command was run.
    for (const auto& entry : m_cloner->command_log()) {
        EXPECT_EQ(entry.display_command.find("s3cret"), std::string::npos);
    }
}

TEST_F(HttpClone, AWrongPasswordReportsGitsMessage) {
    const std::uint64_t id = m_cloner->begin_clone().value();
    auto running = std::async(std::launch::async, [&] {
        return m_cloner->clone_repository(id, clone_options(url(), (m_target / "new").string()));
    });
    EXPECT_TRUE(answer(id, askpass::AskPassPromptKind::username, "alice", running));
    // The answer itself is accepted and `answer` returns true. It is the server that rejects the
    // password, and git then reports it.
    EXPECT_TRUE(answer(id, askpass::AskPassPromptKind::secret, "wrong", running));
    auto result = running.get();
    ASSERT_FALSE(result.has_value());
    const auto* failed = result.error().get_if<GitCoreError::CommandFailed>();
    ASSERT_NE(failed, nullptr) << result.error();
    EXPECT_NE(failed->message.find("Authentication failed"), std::string::npos) << failed->message;
    EXPECT_EQ(m_cloner->clone_progress(id)->status, SyncOperationStatus::failed);
    EXPECT_FALSE(fs::exists(m_target / "new"));
}

struct CancelRow {
    const char* name;
    bool destination_existed;
};

void PrintTo(const CancelRow& row, std::ostream* stream) {
    *stream << row.name;
}

// `HttpClone` is already a test fixture, so the parameter comes in through `WithParamInterface`.
// `TestWithParam` would bring in a second `testing::Test` base.
class HttpCloneCancel : public HttpClone, public testing::WithParamInterface<CancelRow> {};

// Cancelling while git waits for the password stops git and its children and leaves the
// destination as the user had it.
TEST_P(HttpCloneCancel, LeavesNoProcessAndNoHalfMadeDestination) {
    const fs::path destination = m_target / "new";
    if (GetParam().destination_existed) {
        fs::create_directory(destination);
    }
    const std::uint64_t id = m_cloner->begin_clone().value();
    auto running = std::async(std::launch::async, [&] {
        return m_cloner->clone_repository(id, clone_options(url(), destination.string()));
    });
    // Waits for a prompt or for the end of the clone. If the clone ended first, the list is empty
    // and the next check fails at once.
    ASSERT_TRUE(test::eventually([&] {
        return !m_cloner->askpass_requests(id).empty() ||
               running.wait_for(0s) == std::future_status::ready;
    }));
    ASSERT_FALSE(m_cloner->askpass_requests(id).empty());
    EXPECT_EQ(m_cloner->clone_progress(id)->status, SyncOperationStatus::running);

    EXPECT_TRUE(m_cloner->cancel_clone(id));
    auto result = running.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(m_cloner->clone_progress(id)->status, SyncOperationStatus::cancelled);
    // The processes must be gone by the time `clone_repository` returns, so there is no further
    // waiting here.
    EXPECT_EQ(command::active_git_process_count(), 0u);
    // A folder that the clone made is removed, while one that was there before stays and must be
    // empty again.
    EXPECT_EQ(fs::exists(destination), GetParam().destination_existed);
    if (GetParam().destination_existed) {
        EXPECT_TRUE(fs::is_empty(destination));
    }
}

INSTANTIATE_TEST_SUITE_P(Clone, HttpCloneCancel,
                         testing::Values(CancelRow{"NewDestination", false},
                                         CancelRow{"ExistingEmptyFolder", true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Initialize, CreatesTheRepositoryWithTheInitialBranch) {
    test::TempDir target;
    auto cloner = bootstrapper();
    // One instance makes both repositories. Initializing needs no id from `begin_clone` and can be
    // repeated. Two different names make sure that the given branch is used and not just git's
    // configured default.
    for (const std::string branch : {"main", "trunk"}) {
        const fs::path path = target / branch;
        auto info = cloner->initialize_repository(path.string(), branch);
        ASSERT_TRUE(info) << info.error();
        EXPECT_EQ(info->root_path, fs::canonical(path).string());
        EXPECT_EQ(trimmed(test::git(path, {"symbolic-ref", "HEAD"})), "refs/heads/" + branch);
    }
    EXPECT_EQ(write_activity::active_git_write_count(), 0u);
}

TEST(Initialize, RefusesBadDestinationsAndNames) {
    test::TempDir target;
    test::write_file(target / "file", "x");
    auto cloner = bootstrapper();
    EXPECT_EQ(cloner->initialize_repository("relative/new", "main").error(),
              GitCoreError::InvalidSync{"repository destination must be an absolute path"});
    EXPECT_EQ(cloner->initialize_repository((target / "file").string(), "main").error(),
              GitCoreError::InvalidSync{"repository destination must be a directory"});
    // One missing level is created, as with `new` elsewhere, but here `a` is missing as well. A
    // clone gives the same text for a missing parent.
    EXPECT_EQ(cloner->initialize_repository((target / "a" / "b").string(), "main").error(),
              GitCoreError::InvalidSync{"repository destination parent does not exist"});
    EXPECT_EQ(cloner->initialize_repository("/", "main").error(), GitCoreError::InvalidPath{});
    EXPECT_EQ(
        cloner->initialize_repository((target / "new").string(), "").error(),
        GitCoreError::InvalidRefs{"branch name cannot be empty or contain surrounding whitespace"});
    // Like the clone, this leaves the `..` rule to git. The refusal comes back as `CommandFailed`,
    // and the destination must not have been created.
    auto refused = cloner->initialize_repository((target / "new").string(), "a..b");
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().is<GitCoreError::CommandFailed>());
    EXPECT_FALSE(fs::exists(target / "new"));
}

// A git older than the initial-branch option gets HEAD pointed by symbolic-ref, and only on a
// new repository.
TEST(Initialize, OldGitPointsHeadItself) {
    test::TempDir bin;
    // Replies to `--version` with 2.27.0 and passes everything else to the real git.
    // `--initial-branch` came with git 2.28, so the reported version has to steer the bootstrapper
    // to the other way.
    const fs::path git = test::write_script(
        bin, "git",
        "for a in \"$@\"; do [ \"$a\" = --version ] && echo 'git version 2.27.0' && exit 0; "
        "done\n"
        "exec " +
            real_git() + " \"$@\"\n");
    auto cloner = std::make_shared<RepositoryBootstrapper>(test::runner_for(git));
    test::TempDir target;
    const fs::path path = target / "new";
    ASSERT_TRUE(cloner->initialize_repository(path.string(), "trunk"));
    EXPECT_EQ(trimmed(test::git(path, {"symbolic-ref", "HEAD"})), "refs/heads/trunk");

    // The log shows which way was taken: no command may contain `--initial-branch`, and at least
    // one must point HEAD at `refs/heads/trunk`. The resulting HEAD alone would not tell the two
    // ways apart.
    bool symbolic_ref = false;
    for (const auto& entry : cloner->command_log()) {
        EXPECT_EQ(entry.display_command.find("--initial-branch"), std::string::npos);
        symbolic_ref = symbolic_ref || entry.display_command.find(
                                           "symbolic-ref HEAD "
                                           "refs/heads/trunk") != std::string::npos;
    }
    EXPECT_TRUE(symbolic_ref);

    // Initializing an existing repository succeeds but must not move its HEAD, so the branch stays
    // `trunk` although `other` was asked for.
    ASSERT_TRUE(cloner->initialize_repository(path.string(), "other"));
    EXPECT_EQ(trimmed(test::git(path, {"symbolic-ref", "HEAD"})), "refs/heads/trunk");
}

}  // namespace
}  // namespace corvane::core::bootstrap
