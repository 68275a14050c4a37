/*
 * Commits staged changes through a repository session in throwaway repositories and reads back the
 * commit settings, then checks both against git itself. A commit takes an id from begin_commit,
 * passes it to a commit call, and is watched or stopped through commit_progress and cancel_commit
 * with the same id, from a second thread while git runs. The id holds the session's one commit
 * slot until the commit succeeds, fails or is cancelled, and beginning the next commit makes the
 * older id stale. Hooks, lock files and environment variables are set up before the call they are
 * meant to affect, since each git process reads them when it runs.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/scoped_variable.h"
#include "core/session_support.h"
#include "git/command.h"
#include "repository/repository.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using commit::CommitOptions;
using repository::Repository;
using sync::SyncOperationStatus;
using test::open_session;

// The body is shell commands without an interpreter line, and its exit status decides whether a
// pre-commit hook lets the commit through.
void write_hook(const test::TempRepo& repo, const std::string& name, const std::string& body) {
    const std::filesystem::path hook = repo.path() / ".git" / "hooks" / name;
    test::write_file(hook, "#!/bin/sh\n" + body);
    // Git passes over a hook that is not executable, so without this the refusal and cancel tests
    // would see ordinary commits succeed.
    std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
}

// A repository whose a.txt has a staged change over the commit "Base"; returns that commit.
std::string stage_change(const test::TempRepo& repo) {
    repo.commit_file("a.txt", "a\n", "Base");
    // Staging leaves HEAD where it is, so this id is also what a refused or cancelled commit must
    // leave behind.
    const std::string base = repo.head();
    repo.write("a.txt", "b\n");
    repo.git({"add", "a.txt"});
    return base;
}

// Polls the progress output until the word appears, which needs the commit to be running on
// another thread and its output to be readable before git ends. A failed progress read counts as
// "not yet". Once true, the hook has passed its echo and is in the sleep that follows it.
bool hook_printed(const Repository& session, std::uint64_t id, std::string_view word) {
    return test::eventually([&] {
        auto progress = session.commit_progress(id);
        return progress && progress->output.find(word) != std::string::npos;
    });
}

// One commit described twice: `options` for the session and `git_arguments` for the git command
// line. The two must ask for the same thing, or the commits compared at the end differ for a
// reason that has nothing to do with the session.
struct OptionsRow {
    std::string name;
    CommitOptions options;
    std::vector<std::string> git_arguments;
};

// The same staged change committed by the session and by git commit, with fixed dates, gives
// the very same commit object.
TEST(RepositoryCommit, EqualsWhatGitCommitMakes) {
    // A commit's id covers its dates, so two commits made in different seconds would differ even
    // with equal content. The two dates are 100 seconds apart, so that swapping author and
    // committer would show.
    const test::ScopedVariable author_date("GIT_AUTHOR_DATE", "1700000000 +0000");
    const test::ScopedVariable committer_date("GIT_COMMITTER_DATE", "1700000100 +0000");
    // The braces fill the options in the order message, amend, sign-off, skip hooks: {"Signed",
    // false, true} signs off without amending, and the fourth value stays at its default.
    const std::vector<OptionsRow> rows = {
        {"plain", {"Subject\n\nBody without a final line feed"}, {}},
        {"message ending in a line feed", {"Subject\n"}, {}},
        {"amend", {"Amended", true}, {"--amend"}},
        {"sign-off", {"Signed", false, true}, {"--signoff"}},
        {"skip hooks", {"Unhooked", false, false, true}, {"--no-verify"}},
        {"all options", {"Everything", true, true, true}, {"--amend", "--signoff", "--no-verify"}},
    };
    for (const OptionsRow& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempRepo repo;
        repo.commit_file("a.txt", "a\n", "Base");
        const std::string base = repo.head();
        repo.write("a.txt", "changed\n");
        repo.git({"add", "a.txt"});
        // This hook refuses whatever it is asked, so both commits of such a row succeed only if
        // the hook is really skipped.
        if (row.options.skip_hooks) {
            write_hook(repo, "pre-commit", "exit 1\n");
        }
        auto session = open_session(repo.path());
        ASSERT_TRUE(session);

        // The id has to be taken before the commit call, which accepts just the id that currently
        // holds the slot.
        auto id = session->begin_commit();
        ASSERT_TRUE(id) << id.error();
        auto short_id = session->commit_with_options_progress(*id, row.options);
        ASSERT_TRUE(short_id) << short_id.error();
        const std::string ours = repo.head();
        // The session reports the first 12 hex digits of the new commit's id.
        EXPECT_EQ(*short_id, ours.substr(0, 12));

        // A soft reset moves the branch back but keeps the index, so git commits the same staged
        // tree from the same starting point. In the amend rows this also puts Base back as the
        // commit to be amended.
        repo.git({"reset", "--quiet", "--soft", base});
        // The message goes in on standard input, which keeps its line feeds exactly as the row has
        // them.
        std::vector<std::string> arguments = {"commit", "--quiet", "--file=-"};
        arguments.insert(arguments.end(), row.git_arguments.begin(), row.git_arguments.end());
        std::string message = row.options.message;
        repo.git(arguments, message);
        // The id is a hash over tree, parents, author, committer, dates and message, so this one
        // comparison covers them all.
        EXPECT_EQ(ours, repo.head());
    }
}

TEST(RepositoryCommit, ReportsProgress) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "Base");
    repo.write("b.txt", "b\n");
    repo.git({"add", "b.txt"});
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);

    // Before a first commit begins, id 0 answers with an idle state instead of an error.
    auto idle = session->commit_progress(0);
    ASSERT_TRUE(idle) << idle.error();
    EXPECT_EQ(idle->status, SyncOperationStatus::idle);
    auto id = session->begin_commit();
    ASSERT_TRUE(id);
    // Ids of a new session start at 1, so the 0 asked about above cannot be confused with a begun
    // commit.
    EXPECT_EQ(*id, 1U);
    // The slot is taken by begin_commit itself, so a second begin is refused even though git has
    // not started yet.
    EXPECT_EQ(session->begin_commit().error(), GitCoreError::SyncAlreadyRunning{});
    auto made = session->commit_with_progress(*id, "Add b");
    ASSERT_TRUE(made) << made.error();

    auto progress = session->commit_progress(*id);
    ASSERT_TRUE(progress) << progress.error();
    EXPECT_EQ(progress->status, SyncOperationStatus::succeeded);
    EXPECT_NE(progress->command.find("--no-pager commit --file=-"), std::string::npos)
        << progress->command;
    // Git prints a summary with the subject after committing, and that text has to reach the
    // progress output.
    EXPECT_NE(progress->output.find("Add b"), std::string::npos) << progress->output;
    EXPECT_GT(progress->output_bytes, 0U);
    // A finished commit has nothing left to stop, so the cancel is turned down and the succeeded
    // status stands.
    EXPECT_FALSE(session->cancel_commit(*id));

    auto next = session->begin_commit();
    ASSERT_TRUE(next);
    // Progress of a finished commit can be read until the next one begins; from then on its id is
    // stale. A caller that wants the final output must fetch it first.
    EXPECT_EQ(session->commit_progress(*id).error(), GitCoreError::StaleSyncOperation{});
}

TEST(RepositoryCommit, HookRefusalReportsTheHookOutput) {
    test::TempRepo repo;
    const std::string base = stage_change(repo);
    // The hook writes a different line to each stream, so the test can follow both: the error
    // message must carry the stderr line, the progress output the stdout line.
    write_hook(repo, "pre-commit", "echo 'hook says no'\necho 'details on stderr' >&2\nexit 1\n");
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);

    auto id = session->begin_commit();
    ASSERT_TRUE(id);
    auto refused = session->commit_with_progress(*id, "Refused");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is<GitCoreError::CommandFailed>()) << refused.error();
    EXPECT_NE(refused.error().message().find("details on stderr"), std::string::npos)
        << refused.error();
    auto progress = session->commit_progress(*id);
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->status, SyncOperationStatus::failed);
    EXPECT_NE(progress->output.find("hook says no"), std::string::npos) << progress->output;
    // A pre-commit hook runs before git creates the commit, so its refusal leaves HEAD on the
    // base.
    EXPECT_EQ(repo.head(), base);
}

TEST(RepositoryCommit, CancelByIdStopsGit) {
    test::TempRepo repo;
    const std::string base = stage_change(repo);
    // The sleep is far longer than the waits below, so a commit that returns within them was
    // stopped and did not finish by itself.
    write_hook(repo, "pre-commit", "echo started\nsleep 60\n");
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);

    auto id = session->begin_commit();
    ASSERT_TRUE(id);
    // The lambda refers to `session` and `id`, which is sound because both are declared earlier:
    // the future is destroyed first, and the destructor of a std::async future waits for its
    // thread.
    auto running =
        std::async(std::launch::async, [&] { return session->commit_with_progress(*id, "Slow"); });
    // Cancelling before this point could hit a commit that has not started git, a case with its
    // own test below.
    ASSERT_TRUE(hook_printed(*session, *id, "started"));
    const auto cancelled_at = std::chrono::steady_clock::now();
    EXPECT_TRUE(session->cancel_commit(*id));
    ASSERT_EQ(running.wait_for(20s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 10s);
    auto result = running.get();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is<GitCoreError::CommandCancelled>()) << result.error();
    EXPECT_EQ(session->commit_progress(*id)->status, SyncOperationStatus::cancelled);
    EXPECT_EQ(repo.head(), base);
    // A cancelled commit gives its slot back, so a new one can begin at once.
    EXPECT_TRUE(session->begin_commit());
}

// A stop that reaches git only after it wrote the commit leaves the commit made.
TEST(RepositoryCommit, LateCancelReportsTheCommitAsMade) {
    test::TempRepo repo;
    const std::string base = stage_change(repo);
    // Git runs post-commit after it has written the commit and moved the branch, so "made" in the
    // output proves that the commit exists before the stop is requested.
    write_hook(repo, "post-commit", "echo made\nsleep 60\n");
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);

    auto id = session->begin_commit();
    ASSERT_TRUE(id);
    auto running =
        std::async(std::launch::async, [&] { return session->commit_with_progress(*id, "Made"); });
    ASSERT_TRUE(hook_printed(*session, *id, "made"));
    // True says that the stop was accepted for a running operation, not that the commit was
    // prevented.
    EXPECT_TRUE(session->cancel_commit(*id));
    ASSERT_EQ(running.wait_for(20s), std::future_status::ready);
    auto result = running.get();
    ASSERT_TRUE(result) << result.error();
    EXPECT_NE(repo.head(), base);
    EXPECT_EQ(*result, repo.head().substr(0, 12));
    // The final status follows what happened to the repository, not the request: a cancelled
    // status here would invite the user to commit the same change again.
    EXPECT_EQ(session->commit_progress(*id)->status, SyncOperationStatus::succeeded);
}

TEST(RepositoryCommit, RefusalsBeforeGitRuns) {
    test::TempRepo repo;
    const std::string base = stage_change(repo);
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);

    auto empty_id = session->begin_commit();
    ASSERT_TRUE(empty_id);
    // A message of nothing but blanks, tabs and line feeds counts as empty.
    EXPECT_EQ(session->commit_with_progress(*empty_id, " \n \t\n").error(),
              GitCoreError::EmptyCommitMessage{});
    // The refusal still uses up the id and ends the operation as failed, which is why the next
    // begin_commit works.
    EXPECT_EQ(session->commit_progress(*empty_id)->status, SyncOperationStatus::failed);

    auto cancelled_id = session->begin_commit();
    ASSERT_TRUE(cancelled_id);
    // An id that was not handed out stops nothing and leaves the begun commit in place for the
    // next line.
    EXPECT_FALSE(session->cancel_commit(*cancelled_id + 1));
    // Cancelling between begin and commit ends the operation on the spot, and the commit call that
    // arrives afterwards finds its id stale.
    EXPECT_TRUE(session->cancel_commit(*cancelled_id));
    EXPECT_EQ(session->commit_progress(*cancelled_id)->status, SyncOperationStatus::cancelled);
    EXPECT_EQ(session->commit_with_progress(*cancelled_id, "Late").error(),
              GitCoreError::StaleSyncOperation{});

    // Git creates this file while it changes the index, so its mere presence, even empty, means
    // that another git is at work.
    test::write_file(repo.path() / ".git" / "index.lock", "");
    auto locked_id = session->begin_commit();
    ASSERT_TRUE(locked_id);
    EXPECT_EQ(session->commit_with_progress(*locked_id, "Locked").error(),
              GitCoreError::IndexLocked{});
    EXPECT_EQ(session->commit_progress(*locked_id)->status, SyncOperationStatus::failed);
    std::filesystem::remove(repo.path() / ".git" / "index.lock");

    EXPECT_EQ(repo.head(), base);
    // "M" in the first column is the staged change and the blank second column says that the
    // working file equals the index, so the refusals left the index alone.
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "M  a.txt\n");
    auto made = session->commit("Finally");
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(*made, repo.head().substr(0, 12));
}

// `global_config` is a path that stands in for the user's global configuration. `local_config` is
// empty or exactly a key and a value, since the test reads elements 0 and 1. An expected
// std::nullopt means the value is not set, which differs from an empty string.
struct IdentityRow {
    std::string name;
    const char* global_config;
    std::vector<std::string> local_config;
    std::optional<std::string> author_name;
    std::optional<std::string> author_email;
};

TEST(CommitConfiguration, IdentityFromLocalAndGlobalValues) {
    test::TempDir configs;
    test::write_file(configs / "empty", "");
    test::write_file(configs / "global", "[user]\n\tname = Global Name\n\temail = g@x.invalid\n");
    const std::string empty = (configs / "empty").string();
    const std::string global = (configs / "global").string();
    // The c_str() pointers stay valid because `empty` and `global` outlive the rows. In "local
    // wins" the local name replaces just the name: the email still comes from the global file, so
    // the values are merged one by one.
    const std::vector<IdentityRow> rows = {
        {"neither", empty.c_str(), {}, std::nullopt, std::nullopt},
        {"global only", global.c_str(), {}, "Global Name", "g@x.invalid"},
        {"local only", empty.c_str(), {"user.email", "l@x.invalid"}, std::nullopt, "l@x.invalid"},
        {"local wins", global.c_str(), {"user.name", "Local Name"}, "Local Name", "g@x.invalid"},
    };
    for (const IdentityRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before the repository and session exist, so every git process of the row reads this
        // file and not the configuration of whoever runs the tests.
        const test::ScopedVariable global_config("GIT_CONFIG_GLOBAL", row.global_config);
        test::TempRepo repo;
        if (!row.local_config.empty()) {
            repo.git({"config", "--local", row.local_config[0], row.local_config[1]});
        }
        auto session = open_session(repo.path());
        ASSERT_TRUE(session);
        auto configuration = session->commit_configuration();
        ASSERT_TRUE(configuration) << configuration.error();
        EXPECT_EQ(configuration->author_name, row.author_name);
        EXPECT_EQ(configuration->author_email, row.author_email);
        // Without a template the text is an empty string, while a repository without commits has
        // no head message at all.
        EXPECT_EQ(configuration->template_text, "");
        EXPECT_EQ(configuration->head_message, std::nullopt);
    }
}

TEST(CommitConfiguration, TemplateAndHeadMessage) {
    test::TempRepo repo;
    // The blank line between subject and body must survive the read, and the line feeds at the end
    // must not.
    repo.commit_file("a.txt", "a\n", "Head subject\n\nHead body\n\n");
    repo.write("msg.txt", "Template line\n\n# hint\n");
    test::TempDir elsewhere;
    // The byte FF cannot occur in UTF-8. The read replaces it with U+FFFD, the bytes EF BF BD,
    // instead of rejecting the template.
    test::write_file(elsewhere / "absolute.txt", "Absolute \xFF template");
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    struct Row {
        std::string name;
        std::string value;
        std::string template_text;
    };
    const std::vector<Row> rows = {
        {"relative to the root", "msg.txt", "Template line\n\n# hint\n"},
        {"absolute", (elsewhere / "absolute.txt").string(), "Absolute \xEF\xBF\xBD template"},
        {"missing file", "missing.txt", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One session serves all rows, so a changed commit.template has to take effect without
        // reopening it.
        repo.git({"config", "commit.template", row.value});
        auto configuration = session->commit_configuration();
        ASSERT_TRUE(configuration) << configuration.error();
        EXPECT_EQ(configuration->template_text, row.template_text);
        EXPECT_EQ(configuration->head_message, "Head subject\n\nHead body");
    }
}

// Named by commit.template, none of these may hang, abort or swamp the session: each gives no
// template, through a read and through the identity write that holds the write lock.
TEST(CommitConfiguration, UnusableTemplatesGiveNoTemplate) {
    test::TempRepo repo;
    repo.commit_empty("Base");
    test::TempDir files;
    std::filesystem::create_directory(files / "folder");
    const std::filesystem::path fifo = files / "fifo";
    // Opening a FIFO for reading normally blocks until a writer appears, and here none does.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Twice the 1 MiB that is still accepted; the last row checks that 1048576 bytes exactly are
    // read in full.
    test::write_file(files / "large.txt", std::string(2 * 1048576, 'x'));
    std::filesystem::create_symlink(files / "missing.txt", files / "dangling");
    test::write_file(files / "unreadable.txt", "secret template\n");
    std::filesystem::permissions(files / "unreadable.txt", std::filesystem::perms::none);
    // Root can read the file despite its permissions, so the row is used only where access really
    // fails.
    const bool can_be_unreadable = ::access((files / "unreadable.txt").c_str(), R_OK) != 0;
    test::write_file(files / "largest.txt", std::string(1048576, 'y'));
    std::filesystem::create_symlink(files / "largest.txt", files / "link");
    struct Row {
        std::string name;
        std::filesystem::path path;
        std::string template_text;
    };
    const std::vector<Row> rows = {
        {"folder", files / "folder", ""},
        {"fifo", fifo, ""},
        {"endless device", "/dev/zero", ""},
        {"larger than 1 MiB", files / "large.txt", ""},
        {"dangling link", files / "dangling", ""},
        {"unreadable", files / "unreadable.txt", ""},
        {"exactly 1 MiB through a link", files / "link", std::string(1048576, 'y')},
    };
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.name == "unreadable" && !can_be_unreadable) {
            continue;  // Nothing is unreadable to root.
        }
        repo.git({"config", "commit.template", row.path.string()});
        const std::vector<std::function<Result<commit::CommitConfiguration>()>> reads = {
            [&] { return session->commit_configuration(); },
            [&] { return session->set_commit_identity("Ada", "ada@x.invalid"); },
        };
        for (const auto& read : reads) {
            // Reading on another thread turns a hang into a failure after 60 seconds instead of
            // blocking the whole test run.
            auto pending = std::async(std::launch::async, read);
            if (pending.wait_for(60s) != std::future_status::ready) {
                ADD_FAILURE() << "reading the template does not return";
                // Lets a read that waits for a writer of the FIFO see its end.
                ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
            }
            auto configuration = pending.get();
            ASSERT_TRUE(configuration) << configuration.error();
            EXPECT_EQ(configuration->template_text, row.template_text);
            // An unusable template costs only the template text; the other values still arrive.
            EXPECT_EQ(configuration->head_message, "Base");
        }
    }
}

TEST(CommitConfiguration, AmendMessageWithoutSignatureText) {
    test::TempRepo repo;
    repo.commit_empty("Base");
    const std::string tree = repo.rev_parse("HEAD^{tree}");
    // A raw commit object: header lines, a signature whose continuation lines start with a space,
    // then the first really empty line, after which the message begins.
    const std::string signed_commit =
        "tree " + tree +
        "\nauthor A <a@x.invalid> 1700000000 +0000\ncommitter A <a@x.invalid> 1700000000 +0000\n"
        "gpgsig -----BEGIN PGP SIGNATURE-----\n \n iQEzBAABCAAdFiEE\n -----END PGP SIGNATURE-----\n"
        "\nSigned subject\n";
    // hash-object stores the object and prints its id with a line feed, which has to go before the
    // id is used as an argument.
    std::string oid = repo.git({"hash-object", "-t", "commit", "-w", "--stdin"}, signed_commit);
    oid.pop_back();
    repo.git({"update-ref", "HEAD", oid});
    // With this setting git log prints signature checks along with the commit, and that text must
    // not end up in the message offered for amending.
    repo.git({"config", "log.showSignature", "true"});
    repo.git({"config", "i18n.logOutputEncoding", "ISO-8859-1"});
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    auto configuration = session->commit_configuration();
    ASSERT_TRUE(configuration) << configuration.error();
    EXPECT_EQ(configuration->head_message, "Signed subject");
}

TEST(CommitConfiguration, EmptyRepositoryRunsNoLog) {
    test::TempRepo repo;
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    auto configuration = session->commit_configuration();
    ASSERT_TRUE(configuration) << configuration.error();
    EXPECT_EQ(configuration->head_message, std::nullopt);
    // The spaces around "log" match the subcommand alone, not a setting such as log.showSignature.
    // With no commit yet, git log would fail, so it must not be run.
    for (const auto& entry : session->command_log()) {
        EXPECT_EQ(entry.display_command.find(" log "), std::string::npos) << entry.display_command;
    }
}

TEST(CommitConfiguration, SetIdentity) {
    test::TempRepo repo;
    repo.commit_empty("Base");
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    // Blanks and tabs around a value are trimmed before it is checked and stored; a tab inside it
    // is refused below.
    auto written = session->set_commit_identity("  Ada Lovelace \t", " ada@x.invalid ");
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->author_name, "Ada Lovelace");
    EXPECT_EQ(written->author_email, "ada@x.invalid");
    EXPECT_EQ(written->head_message, "Base");
    EXPECT_EQ(repo.git({"config", "--local", "user.name"}), "Ada Lovelace\n");
    EXPECT_EQ(repo.git({"config", "--local", "user.email"}), "ada@x.invalid\n");

    struct Row {
        std::string name;
        std::string user_name;
        std::string email;
        std::string error;
    };
    // An empty `error` means accepted. The name limit lies between 256 and 257 characters. C2 85
    // is the control character U+0085 in UTF-8, which a test for ASCII controls alone would miss.
    // Those literals are split because a following B would be read as one more hex digit of the
    // escape.
    const std::vector<Row> rows = {
        {"empty name", "  ", "a@x", "user.name cannot be empty"},
        {"empty email", "A", "", "user.email cannot be empty"},
        {"longest name", std::string(256, 'n'), "a@x", ""},
        {"name too long", std::string(257, 'n'), "a@x", "user.name is too long"},
        {"tab inside", "A\tB", "a@x", "user.name contains invalid characters"},
        {"next line control",
         "A\xC2\x85"
         "B",
         "a@x", "user.name contains invalid characters"},
        {"delete",
         "A\x7F"
         "B",
         "a@x", "user.name contains invalid characters"},
        {"no at sign", "A", "ax.invalid", "user.email must look like an email address"},
        {"at sign at the end", "A", "a@", ""},
        {"non-ASCII letters", "\u00C5sa \u00D8sterg\u00E5rd", "\u00E5sa@x", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto result = session->set_commit_identity(row.user_name, row.email);
        if (row.error.empty()) {
            EXPECT_TRUE(result) << result.error();
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), GitCoreError::InvalidOperation{row.error});
        }
    }

    // git's refusal says what is wrong, without the text git prints after it.
    test::write_file(repo.path() / ".git" / "config.lock", "");
    // Git needs config.lock for itself before it rewrites the configuration, so the existing file
    // makes it refuse. The error names user.name, so the name is tried before the email.
    auto locked = session->set_commit_identity("Ada", "ada@x.invalid");
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error(),
              GitCoreError::InvalidOperation{
                  "Could not save user.name in the repository's configuration: could not lock "
                  "config file .git/config: File exists"});
}

}  // namespace
}  // namespace corvane::core
