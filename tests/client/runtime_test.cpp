#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "client/runtime_state.h"
#include "client_fixture.h"

namespace corvane::client {
namespace {

using namespace testing;

TEST(CommandTranscript, JoinsCommandAndOutputOrThePlaceholder) {
    struct Case {
        QString command, output;
        std::optional<QString> placeholder;
        QString expected;
    };
    const std::vector<Case> cases{
        {"git push", "", std::nullopt, "$ git push"},
        {"", "", QStringLiteral("Waiting"), "Waiting"},
        {"", "done", std::nullopt, "done"},
        {"git push", "done", QStringLiteral("Waiting"), "$ git push\n\ndone"},
        {"git push", "", QStringLiteral("Waiting"), "$ git push\n\nWaiting"},
        {"", "", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatCommandTranscript(c.command, c.output, c.placeholder), c.expected);
    }
}

// Git's progress as a terminal shows it: each carriage return rewrites the line, so the line
// shows once, as it ended; a line cleared with blanks keeps none of them.
TEST(CommandTranscript, ShowsOutputAsATerminalWould) {
    struct Case {
        const char* name;
        QString output;
        QString shown;
    };
    const QString blanks(80, u' ');
    const std::vector<Case> cases = {
        {"progress rewritten in place",
         "Receiving objects:  10% (1/10)\rReceiving objects: 100% (10/10), done.\nok\n",
         "Receiving objects: 100% (10/10), done.\nok\n"},
        {"a line cleared with blanks", "Rebasing (1/2)\r" + blanks + "\rSuccessfully rebased\n",
         "Successfully rebased\n"},
        {"a shorter line over a longer one", "abcdef\rXY\n", "XYcdef\n"},
        {"carriage return and line feed", "one\r\ntwo\r\n", "one\ntwo\n"},
        {"no line end at the end", "50%\r75%", "75%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(terminalText(c.output), c.shown);
    }
}

TEST(GitRuntimeState, ComparesCaseAndPayload) {
    bindings::GitRuntimeInfo info{"/usr/bin/git", "2.39.2", "2.36.0", true};
    bindings::GitRuntimeInfo old = info;
    old.isCompatible = false;
    EXPECT_EQ(GitRuntimeState::fromInfo(info).state(), GitRuntimeState::Case::ready);
    EXPECT_EQ(GitRuntimeState::fromInfo(old).state(), GitRuntimeState::Case::incompatible);
    EXPECT_NE(GitRuntimeState::fromInfo(info), GitRuntimeState::fromInfo(old));
    EXPECT_EQ(GitRuntimeState::checking(), GitRuntimeState::checking());
    EXPECT_NE(GitRuntimeState::unavailable("a"), GitRuntimeState::unavailable("b"));
    EXPECT_FALSE(GitRuntimeState::fromFailure(std::make_exception_ptr(TaskCancelled())));
    EXPECT_FALSE(
        GitRuntimeState::fromFailure(std::make_exception_ptr(bindings::CoreCallCancelled())));
    bindings::GitError refused;
    refused.message = "The git executable is not usable.";
    EXPECT_EQ(GitRuntimeState::fromFailure(std::make_exception_ptr(refused)),
              GitRuntimeState::unavailable("The git executable is not usable."));
}

TEST(UserFacingErrorMessage, TurnsExactKeysIntoTextsAndLeavesTheRest) {
    const auto text = [](std::string message) {
        bindings::GitError error;
        error.message = std::move(message);
        return userFacingErrorMessage(std::make_exception_ptr(error));
    };
    EXPECT_EQ(text("history.path_error.glob"),
              "Use ** as a whole directory component, for example **/*.swift.");
    EXPECT_EQ(text("fast_forward.in_progress"),
              "Complete or abort the current Git operation before using Fast Forward.");
    EXPECT_EQ(text("history.path_error.glob."), "history.path_error.glob.");
    EXPECT_EQ(text(" fast_forward.changed"), " fast_forward.changed");
    EXPECT_EQ(text("HISTORY.PATH_ERROR.EMPTY"), "HISTORY.PATH_ERROR.EMPTY");
    EXPECT_EQ(text(""), "");
    EXPECT_EQ(userFacingErrorMessage(std::make_exception_ptr(GitClientStateError())),
              "No repository is open.");
}

// A git reached through a symlink: the core answers the canonical path it ran.
struct LinkedGit {
    test::TempDir folder{"corvane-linked-git"};
    std::string path = (folder / "git").string();
    LinkedGit() {
        std::filesystem::create_symlink(std::filesystem::canonical("/usr/bin/git"), path);
    }
};

TEST(GitClientRuntime, InspectionAnswersEvenWhenACanonicalGitDiffersWhileOpen) {
    LinkedGit linked;
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    GitClient::Options options = helperOptions();
    options.gitExecutable = linked.path;
    auto client = openClient(repo, options);
    const bindings::GitRuntimeInfo info = test::await(client->inspectRuntime());
    EXPECT_TRUE(info.isCompatible);
    EXPECT_NE(info.executable, linked.path);
    // The open repository and the configured git stay.
    EXPECT_TRUE(client->isOpen());
    EXPECT_EQ(client->gitExecutable(), linked.path);

    // Idle, the canonical git is adopted.
    client->closeRepository();
    const std::uint64_t runtime = client->runtimeGeneration();
    test::await(client->inspectRuntime());
    EXPECT_EQ(client->gitExecutable(), info.executable);
    EXPECT_EQ(client->runtimeGeneration(), runtime + 1);
}

TEST(GitClientRuntime, ARefusedGitIsReportedNeverReplaced) {
    test::TempDir folder("corvane-not-git");
    const std::string notExecutable = (folder / "git").string();
    test::write_file(notExecutable, "not a program\n");
    GitClient::Options options = helperOptions();
    options.gitExecutable = notExecutable;
    GitClient client(options);
    std::optional<GitRuntimeState> state;
    try {
        test::await(client.inspectRuntime());
        ADD_FAILURE() << "a file that is no program passed the inspection";
    } catch (...) {
        state = GitRuntimeState::fromFailure(std::current_exception());
    }
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->state(), GitRuntimeState::Case::unavailable);
    EXPECT_FALSE(state->message().isEmpty());
    // An initialization does not fall back to another git either.
    test::TempDir target("corvane-init-target");
    EXPECT_THROW(test::await(client.initializeRepository(target.path().string(), "main")),
                 bindings::GitError);
    EXPECT_FALSE(std::filesystem::exists(target / ".git"));
}

TEST(GitClientRuntime, ChangingGitClosesTheRepositoryOnlyForAUsableOne) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    auto client = openClient(repo);

    test::TempDir folder("corvane-not-git");
    const std::string broken = (folder / "git").string();
    test::write_file(broken, "#!/bin/sh\nexit 3\n");
    std::filesystem::permissions(broken, std::filesystem::perms::owner_all);
    // An overlapping refresh is overtaken by the change, whatever its outcome.
    auto refreshing = start(client->refresh());
    EXPECT_ANY_THROW(test::await(client->changeGitExecutable(broken)));
    ASSERT_TRUE(finishes(refreshing));
    EXPECT_TRUE(refreshing->error != nullptr);
    EXPECT_TRUE(client->isOpen());

    const std::string real = std::filesystem::canonical("/usr/bin/git").string();
    const bindings::GitRuntimeInfo info = test::await(client->changeGitExecutable(real));
    EXPECT_TRUE(info.isCompatible);
    EXPECT_FALSE(client->isOpen());
    EXPECT_EQ(client->gitExecutable(), info.executable);

    // Two overlapping changes: the older one is overtaken.
    auto first = start(client->changeGitExecutable(real));
    const bindings::GitRuntimeInfo second = test::await(client->changeGitExecutable(real));
    ASSERT_TRUE(finishes(first));
    EXPECT_TRUE(first->error && isCancellation(first->error));
    EXPECT_TRUE(second.isCompatible);
}

// A stand-in git that notes each run and answers the version it was written with.
struct CountingGit {
    test::TempDir folder{"corvane-counting-git"};
    std::filesystem::path log = folder / "runs";
    std::filesystem::path path = folder / "git";

    void write(const std::filesystem::path& at, const std::string& version) const {
        // Written beside and moved in, as a package update replaces a file.
        const std::filesystem::path written = at.string() + ".new";
        test::write_file(written, "#!/bin/sh\necho run >> '" + log.string() +
                                      "'\necho 'git version " + version + "'\n");
        std::filesystem::permissions(written, std::filesystem::perms::owner_all);
        // As installed a while ago: a file written just now may change again unseen.
        std::filesystem::last_write_time(
            written, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        std::filesystem::rename(written, at);
    }
    std::size_t runs() const {
        return std::filesystem::exists(log) ? test::read_file(log).size() / 4 : 0;
    }
};

TEST(GitClientRuntime, AGitIsCheckedOnceWhileItsFileStaysTheSame) {
    CountingGit git;
    git.write(git.path, "2.40.0");
    const auto inspect = [](const std::filesystem::path& path) {
        GitClient::Options options = helperOptions();
        options.gitExecutable = path.string();
        GitClient client(options);
        return test::await(client.inspectRuntime());
    };
    EXPECT_EQ(inspect(git.path).version, "2.40.0");
    // Another client of the same git reuses the answer.
    EXPECT_EQ(inspect(git.path).version, "2.40.0");
    EXPECT_EQ(git.runs(), 1u);
    // A git the user chooses is run to check it, even the same one.
    {
        GitClient client(helperOptions());
        EXPECT_EQ(test::await(client.inspectCandidate(git.path.string())).version, "2.40.0");
    }
    EXPECT_EQ(git.runs(), 2u);

    // An upgraded git is checked again, and so is one it refuses.
    git.write(git.path, "2.41.1");
    EXPECT_EQ(inspect(git.path).version, "2.41.1");
    EXPECT_EQ(git.runs(), 3u);
    git.write(git.path, "1.8.0");
    const bindings::GitRuntimeInfo old = inspect(git.path);
    EXPECT_FALSE(old.isCompatible);
    EXPECT_EQ(old.version, "1.8.0");
    EXPECT_EQ(git.runs(), 4u);

    // Another path is another setting, even for the same program.
    const std::filesystem::path other = git.folder / "other-git";
    git.write(other, "1.8.0");
    EXPECT_EQ(inspect(other).version, "1.8.0");
    EXPECT_EQ(git.runs(), 5u);

    // A link moved to another git answers for the new one.
    const std::filesystem::path linked = git.folder / "linked-git";
    std::filesystem::create_symlink(git.path, linked);
    EXPECT_EQ(inspect(linked).version, "1.8.0");
    std::filesystem::remove(linked);
    git.write(other, "2.45.2");
    std::filesystem::create_symlink(other, linked);
    EXPECT_EQ(inspect(linked).version, "2.45.2");
    EXPECT_EQ(git.runs(), 7u);

    // A git written just now is run each time, as it may be written again within the same tick
    // of its time.
    const std::filesystem::path fresh = git.folder / "fresh-git";
    test::write_file(
        fresh, "#!/bin/sh\necho run >> '" + git.log.string() + "'\necho 'git version 2.44.0'\n");
    std::filesystem::permissions(fresh, std::filesystem::perms::owner_all);
    EXPECT_EQ(inspect(fresh).version, "2.44.0");
    test::write_file(
        fresh, "#!/bin/sh\necho run >> '" + git.log.string() + "'\necho 'git version 2.44.1'\n");
    EXPECT_EQ(inspect(fresh).version, "2.44.1");
    EXPECT_EQ(git.runs(), 9u);

    // A git that fails is never kept as it was: it is run again each time.
    const std::filesystem::path broken = git.folder / "broken-git";
    test::write_file(broken, "#!/bin/sh\necho run >> '" + git.log.string() + "'\nexit 3\n");
    std::filesystem::permissions(broken, std::filesystem::perms::owner_all);
    EXPECT_ANY_THROW(inspect(broken));
    EXPECT_ANY_THROW(inspect(broken));
    EXPECT_EQ(git.runs(), 11u);
}

}  // namespace
}  // namespace corvane::client
