/*
 * Opens real repositories of many shapes and checks what the session reports, or how it refuses.
 * The local open helper goes through Repository::open_with_runner with the default runner, while
 * info_from_git asks plain git about the same folder, so the expected layout comes from git
 * itself. Other tests plant inherited variables, hooks or a monitor program, let the session read,
 * stage or commit, and then inspect files and refs from outside; a marker file touched by a script
 * tells whether that script ran. The remaining tests cover executables that cannot be used, the
 * logged probes, the removal of a leftover rebase helper during open, and path validation.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/git_stand_in.h"
#include "core/scoped_variable.h"
#include "git/command.h"
#include "git/private_temp.h"
#include "repository/repository.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core {
namespace {

namespace fs = std::filesystem;
using repository::Repository;
using repository::RepositoryInfo;

std::string trim_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::string rev_parse(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "rev-parse");
    return trim_line(test::git(dir, args));
}

// Resolves symbolic links, and throws if the path does not exist, so a wrong answer from git ends
// the test.
std::string canonical_text(const std::string& path) {
    return fs::canonical(path).string();
}

// What git itself says about the repository at `dir`.
RepositoryInfo info_from_git(const fs::path& dir) {
    RepositoryInfo info;
    info.requested_path = fs::canonical(dir).string();
    info.is_bare = rev_parse(dir, {"--is-bare-repository"}) == "true";
    info.git_directory = canonical_text(rev_parse(dir, {"--absolute-git-dir"}));
    // Without the absolute path format git may answer with a relative path such as ".git", which
    // canonical would resolve against the test's own working directory.
    info.common_directory =
        canonical_text(rev_parse(dir, {"--path-format=absolute", "--git-common-dir"}));
    // A bare repository has no top level to ask for, so its git directory doubles as the root and
    // worktree_root keeps its default value.
    if (info.is_bare) {
        info.git_directory = rev_parse(dir, {"--absolute-git-dir"});
        info.root_path = info.git_directory;
    } else {
        info.root_path = rev_parse(dir, {"--show-toplevel"});
        info.worktree_root = info.root_path;
    }
    // A linked worktree has its own directory under the main repository's .git/worktrees, so its
    // two directories differ. In a normal repository or a submodule they are the same.
    info.is_linked_worktree = !info.is_bare && info.git_directory != info.common_directory;
    // Cuts off the 12 characters of "git version ", so that "git version 2.40.1" becomes "2.40.1".
    info.git_version = trim_line(test::git(dir, {"--version"})).substr(12);
    return info;
}

Result<std::shared_ptr<Repository>> open(const fs::path& path) {
    return Repository::open_with_runner(path, command::GitCommandRunner::default_runner());
}

TEST(RepositoryOpen, LayoutsMatchWhatGitSays) {
    test::TempRepo main_repo;
    // The commits come first because the linked worktree's new branch needs a commit to start
    // from.
    main_repo.commit_file("a.txt", "a\n", "first");
    main_repo.write("src/deep/b.txt", "b\n");
    main_repo.commit_all("second");
    test::TempDir scratch;

    test::TempRepo bare({.bare = true});
    main_repo.git({"worktree", "add", (scratch / "linked").string(), "-b", "linked"});
    // Leaves a .git file in the "separate" folder that points to separate.git, which gives the
    // "gitdir file" row its layout.
    test::git(scratch.path(),
              {"init", "-q", "--separate-git-dir", (scratch / "separate.git").string(),
               (scratch / "separate").string()});
    test::TempRepo library;
    library.commit_file("lib.txt", "lib\n", "library");
    main_repo.git({"submodule", "add", "-q", library.path().string(), "modules/lib"});
    main_repo.commit_all("submodule");
    fs::create_directory_symlink(main_repo.path(), scratch / "link-to-main");

    struct Row {
        const char* name;
        fs::path path;
        bool linked;
        bool bare;
    };
    const std::vector<Row> rows = {
        {"normal repository", main_repo.path(), false, false},
        {"subfolder", main_repo / "src/deep", false, false},
        {"bare repository", bare.path(), false, true},
        {"linked worktree", scratch / "linked", true, false},
        {"gitdir file", scratch / "separate", false, false},
        {"submodule", main_repo / "modules/lib", false, false},
        {"symlinked root", scratch / "link-to-main", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto opened = open(row.path);
        ASSERT_TRUE(opened) << opened.error();
        const RepositoryInfo expected = info_from_git(row.path);
        EXPECT_EQ((*opened)->info(), expected);
        // The flags are also pinned by hand: if a setup step failed to build the layout its row
        // names, the comparison with git's answer alone would still pass.
        EXPECT_EQ((*opened)->info().is_linked_worktree, row.linked);
        EXPECT_EQ((*opened)->info().is_bare, row.bare);
    }
}

TEST(RepositoryOpen, SymlinkedPathReportsTheResolvedFolder) {
    test::TempRepo repo;
    test::TempDir scratch;
    fs::create_directory_symlink(repo.path(), scratch / "link");
    auto opened = open(scratch / "link");
    ASSERT_TRUE(opened) << opened.error();
    // The session keeps the link's target and not the path it was given, both as a path and as
    // text in its info.
    EXPECT_EQ((*opened)->requested_path(), fs::canonical(repo.path()));
    EXPECT_EQ((*opened)->info().requested_path, fs::canonical(repo.path()).string());
}

TEST(RepositoryOpen, GitdirFileForms) {
    test::TempDir scratch;
    test::TempRepo target;
    const fs::path work = scratch / "work";
    fs::create_directories(work);
    const fs::path git_dir = fs::canonical(target / ".git");
    // Taken relative to the folder that holds the .git file, because git resolves a relative
    // gitdir line from there.
    const std::string relative = fs::relative(git_dir, work).string();

    struct Row {
        const char* name;
        std::string content;
        bool opens;
    };
    // The prefix must be exactly "gitdir: " at the first byte, so a space, other letter case or a
    // byte order mark before it is refused, while a CRLF at the end of the line is accepted.
    const std::vector<Row> rows = {
        {"absolute", "gitdir: " + git_dir.string() + "\n", true},
        {"relative with CRLF", "gitdir: " + relative + "\r\n", true},
        {"leading space", " gitdir: " + git_dir.string() + "\n", false},
        {"upper case", "GITDIR: " + git_dir.string() + "\n", false},
        {"byte order mark", "\xEF\xBB\xBFgitdir: " + git_dir.string() + "\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Replaces the previous row's file, so each form is judged alone in the same folder.
        test::write_file(work / ".git", row.content);
        const auto layout = repository::discover_repository_layout(
            command::GitCommandRunner::default_runner(), work);
        if (row.opens) {
            ASSERT_TRUE(layout) << layout.error();
            EXPECT_EQ(layout->git_dir, git_dir);
            // The target is an ordinary repository and not a linked worktree, so its common
            // directory is the git directory itself.
            EXPECT_EQ(layout->common_dir, git_dir);
            EXPECT_FALSE(layout->is_bare);
        } else if (layout) {
            // Prints the directory that a refused form led to, which a plain assertion would not
            // show.
            ADD_FAILURE() << "opened " << layout->git_dir;
        }
    }
}

TEST(RepositoryOpen, FoldersThatAreNotRepositories) {
    test::TempDir scratch;
    test::write_file(scratch / "file.txt", "x");
    test::TempRepo repo;

    struct Row {
        const char* name;
        fs::path path;
    };
    const std::vector<Row> rows = {
        {"plain folder", scratch.path()},
        {"regular file", scratch / "file.txt"},
        {"missing path", scratch / "missing"},
    };
    // A folder without a repository, a regular file and a path that does not exist all give the
    // same error; the missing path is not reported as an I/O failure.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto opened = open(row.path);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), GitCoreError::NotARepository{});
    }
}

// A Git directory that is not marked bare has no work tree git can find from inside it: the
// refusal says so instead of claiming that there is no repository.
TEST(RepositoryOpen, GitDirectoryWithoutWorkTreeSaysWhatItIs) {
    test::TempRepo repo;
    test::TempRepo unmarked({.bare = true});
    // A bare repository is created with core.bare set to true. Turning it off leaves a git
    // directory that is neither marked bare nor next to a work tree.
    unmarked.git({"config", "core.bare", "false"});
    // In the first case a work tree does exist, as the parent folder, but git started inside .git
    // does not infer it. The refusal must therefore be the same for both.
    for (const fs::path& folder : {repo / ".git", unmarked.path()}) {
        SCOPED_TRACE(folder.string());
        auto opened = open(folder);
        ASSERT_FALSE(opened);
        ASSERT_TRUE(opened.error().is<GitCoreError::NotARepository>()) << opened.error();
        EXPECT_EQ(opened.error().message(),
                  "The selected folder is a Git directory that is not marked bare and has no "
                  "work tree Git can find from it; open the folder of its work tree instead");
    }
}

TEST(RepositoryOpen, LinkedWorktreeOfAMovedRepositoryCarriesGitsReason) {
    test::TempDir scratch;
    {
        test::TempRepo main_repo;
        main_repo.commit_file("a.txt", "a\n", "first");
        main_repo.git({"worktree", "add", (scratch / "linked").string(), "-b", "linked"});
        // The .git file in scratch/linked still names the old location, so git follows it to a
        // directory that is gone.
        fs::rename(main_repo.path(), scratch / "moved");
        fs::create_directory(main_repo.path());
    }
    auto opened = open(scratch / "linked");
    ASSERT_FALSE(opened);
    ASSERT_TRUE(opened.error().is<GitCoreError::NotARepository>()) << opened.error();
    const std::string message = opened.error().message();
    // Git's own reason must come through: the text after the colon is the path it looked for,
    // which ends in the worktree's entry and tells the user what broke.
    EXPECT_NE(message.find("not a git repository: "), std::string::npos) << message;
    EXPECT_NE(message.find("worktrees/linked"), std::string::npos) << message;
}

TEST(RepositoryOpen, PathWithANulByteIsRefused) {
    test::TempRepo repo;
    std::string bytes = repo.path().native();
    // The bytes before the NUL are the path of a real repository. Code that handed them on as a C
    // string would stop at the NUL and open that repository instead of refusing.
    bytes.push_back('\0');
    bytes.append("elsewhere");
    auto opened = open(fs::path(bytes));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), GitCoreError::InvalidPath{});
}

// core.worktree puts the work tree in a folder without a ".git" of its own.
TEST(RepositoryOpen, WorkTreeSetByConfigurationOpensWhereGitFindsIt) {
    test::TempRepo repo;
    repo.write("sub/a.txt", "a\n");
    repo.git({"config", "core.worktree", (repo / "sub").string()});
    for (const fs::path& folder : {repo.path(), repo / "sub"}) {
        SCOPED_TRACE(folder.string());
        auto opened = open(folder);
        ASSERT_TRUE(opened) << opened.error();
        // The root is the configured work tree whichever of the two folders was opened, even
        // though the git directory lies outside it.
        EXPECT_EQ((*opened)->root_path(), repo / "sub");
        EXPECT_EQ((*opened)->git_dir(), fs::canonical(repo / ".git"));
        EXPECT_FALSE((*opened)->is_bare());
        // The path is taken from the configured work tree, so "a.txt" means sub/a.txt on disk and
        // is recorded in the index without the "sub/" prefix.
        ASSERT_TRUE((*opened)->stage("a.txt"));
        EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "a.txt\n");
        // Empties the index again, so that staging has something to do when the second folder is
        // opened.
        repo.git({"reset", "-q"});
    }

    // A work tree from which git does not find the repository cannot run the session's git.
    test::TempDir scratch;
    test::git(scratch.path(), {"init", "-q", "--bare", "detached.git"});
    fs::create_directory(scratch / "tree");
    // Git does not accept core.worktree together with core.bare set to true, so the bare mark has
    // to go before the work tree can be set.
    test::git(scratch / "detached.git", {"config", "core.bare", "false"});
    test::git(scratch / "detached.git", {"config", "core.worktree", (scratch / "tree").string()});
    // From the git directory git can find the tree, but the tree holds no .git that leads back.
    // The refusal names the setting, so that the user knows what to look at.
    auto detached = open(scratch / "detached.git");
    ASSERT_FALSE(detached);
    ASSERT_TRUE(detached.error().is<GitCoreError::NotARepository>()) << detached.error();
    EXPECT_NE(detached.error().message().find("core.worktree"), std::string::npos);
}

// Variables inherited from whoever started the application must not send the session's git
// to another repository.
TEST(RepositoryOpen, InheritedLocationVariablesDoNotRedirectTheSession) {
    test::TempRepo other;
    other.commit_file("other.txt", "other\n", "other");
    // The other repository's head and the bytes of its index are kept, to prove after each row
    // that neither was touched.
    const std::string other_head = other.head();
    const std::string other_index = other.read(".git/index");

    struct Row {
        const char* name;
        std::string value;
    };
    const std::vector<Row> rows = {
        {"GIT_DIR", (other / ".git").string()},
        {"GIT_WORK_TREE", other.path().string()},
        {"GIT_INDEX_FILE", (other / ".git/index").string()},
        {"GIT_COMMON_DIR", (other / ".git").string()},
        {"GIT_OBJECT_DIRECTORY", (other / ".git/objects").string()},
        {"GIT_ALTERNATE_OBJECT_DIRECTORIES", (other / ".git/objects").string()},
        {"GIT_NAMESPACE", "elsewhere"},
        // Empty: the repository's own folder, above the opened subfolder.
        {"GIT_CEILING_DIRECTORIES", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempRepo repo;
        repo.commit_file("a.txt", "a\n", "first");
        repo.write("sub/b.txt", "b\n");
        std::shared_ptr<Repository> session;
        {
            // The ceiling row cannot be filled in the table, because its repository is created
            // only inside the loop. With the ceiling at the repository's folder, plain git started
            // in sub would stop searching before it reached the .git there.
            const std::string value = row.value.empty() ? repo.path().string() : row.value;
            // Set for the opening, the staging and the commit, and gone at the end of this block,
            // so the checks below run git without it.
            test::ScopedVariable variable(row.name, value.c_str());
            auto opened = open(repo / "sub");
            ASSERT_TRUE(opened) << opened.error();
            session = *opened;
            EXPECT_EQ(session->root_path(), repo.path());
            ASSERT_TRUE(session->stage("sub/b.txt"));
            auto committed = session->commit("second");
            ASSERT_TRUE(committed) << committed.error();
        }
        EXPECT_EQ(repo.git({"log", "-1", "--format=%s", "refs/heads/main"}), "second\n");
        // Both files in the commit's tree show that the index and the objects used were this
        // repository's own.
        EXPECT_EQ(repo.git({"ls-tree", "-r", "--name-only", "HEAD"}), "a.txt\nsub/b.txt\n");
        // An empty status means that work tree, index and HEAD agree, so no part of the commit
        // ended up elsewhere.
        EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
        EXPECT_EQ(other.head(), other_head);
        EXPECT_EQ(other.read(".git/index"), other_index);
    }
}

// Settings that whoever started the application handed down through the environment reach
// none of the session's git runs: neither a foreign hook nor another repository's file.
TEST(RepositoryOpen, InheritedConfigurationDoesNotReachTheSession) {
    test::TempDir hooks;
    const fs::path marker = hooks / "ran";
    // The hook leaves a marker file, which is the only trace that shows whether a commit ran it.
    test::write_script(hooks, "pre-commit", "touch '" + marker.string() + "'\n");
    struct Row {
        const char* name;
        // A list for each row, because the numbered form works only with its count, key and value
        // set together.
        std::vector<std::pair<const char*, std::string>> variables;
    };
    const std::vector<Row> rows = {
        {"parameters",
         {{"GIT_CONFIG_PARAMETERS", "'core.hookspath'='" + hooks.path().string() + "'"}}},
        {"numbered pairs",
         {{"GIT_CONFIG_COUNT", "1"},
          {"GIT_CONFIG_KEY_0", "core.hooksPath"},
          {"GIT_CONFIG_VALUE_0", hooks.path().string()}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempRepo repo;
        repo.commit_file("a.txt", "a\n", "first");
        repo.write("b.txt", "b\n");
        // Holds the variables in place until the end of the iteration, so they cover the opening,
        // the staging and the commit.
        std::vector<std::unique_ptr<test::ScopedVariable>> scoped;
        for (const auto& [name, value] : row.variables) {
            scoped.push_back(std::make_unique<test::ScopedVariable>(name, value.c_str()));
        }
        // The variables do reach a git started without the session's policy.
        EXPECT_EQ(trim_line(repo.git({"config", "core.hooksPath"})), hooks.path().string());
        auto session = open(repo.path());
        ASSERT_TRUE(session) << session.error();
        ASSERT_TRUE((*session)->stage("b.txt"));
        auto committed = (*session)->commit("second");
        ASSERT_TRUE(committed) << committed.error();
        // The commit has succeeded by now, so a missing marker means that the foreign hook was not
        // run, not that the commit never got as far as its hooks.
        EXPECT_FALSE(fs::exists(marker));
    }

    test::TempRepo other;
    // Gives the other repository a remote for main that this one lacks, so that reading the wrong
    // file would show up in the result.
    other.git({"config", "branch.main.remote", "elsewhere"});
    const std::string other_config = other.read(".git/config");
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    // GIT_CONFIG redirects the git config command to another file. This part therefore tests one
    // read and one write of settings, with the variable set until the test ends.
    test::ScopedVariable variable("GIT_CONFIG", (other / ".git/config").c_str());
    auto session = open(repo.path());
    ASSERT_TRUE(session) << session.error();
    auto configuration = (*session)->sync_configuration();
    ASSERT_TRUE(configuration) << configuration.error();
    EXPECT_EQ(configuration->upstream_remote, std::nullopt);
    auto identity = (*session)->set_commit_identity("Ann", "ann@example.com");
    ASSERT_TRUE(identity) << identity.error();
    // The write has to miss the other repository's file and land in this one's. Both files are
    // read directly, since a git config run here would follow the variable.
    EXPECT_EQ(other.read(".git/config"), other_config);
    EXPECT_NE(repo.read(".git/config").find("name = Ann\n"), std::string::npos);
}

// A repository names a program as its file-system monitor: the reads the application makes by
// itself never start it.
TEST(RepositoryOpen, ReadsRunNoMonitorTheRepositoryNames) {
    test::TempDir scripts;
    const fs::path marker = scripts / "ran";
    // The exit status 1 tells git that the monitor failed, so git goes on to examine the files
    // itself and the status below stays complete.
    const fs::path monitor =
        test::write_script(scripts, "monitor", "touch '" + marker.string() + "'\nexit 1\n");
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    repo.git({"submodule", "add", "--quiet", repo.path().string(), "sub"});
    repo.commit_all("sub");
    repo.write("a.txt", "b\n");
    repo.git({"config", "core.fsmonitor", monitor.string()});
    // A submodule has its own configuration, and a status of the outer repository also looks into
    // it, so the monitor has to be named in both places.
    test::git(repo / "sub", {"config", "core.fsmonitor", monitor.string()});

    auto session = open(repo.path());
    ASSERT_TRUE(session) << session.error();
    // The reads that follow are the ones the marker check covers. A read added to the session is
    // not covered by this test until it is called here too.
    auto status = (*session)->status();
    ASSERT_TRUE(status) << status.error();
    EXPECT_FALSE(status->files.empty());
    EXPECT_TRUE((*session)->local_branches());
    EXPECT_TRUE((*session)->remote_branches());
    EXPECT_TRUE((*session)->tags());
    EXPECT_TRUE((*session)->stashes());
    EXPECT_TRUE((*session)->worktrees());
    EXPECT_TRUE((*session)->submodules());
    EXPECT_FALSE(fs::exists(marker));

    // Git itself would have run it.
    repo.git({"status", "--porcelain"});
    // The control for the check above: without it, a missing marker might only mean that the
    // script cannot run or that the setting has no effect.
    EXPECT_TRUE(fs::exists(marker));
}

TEST(RepositoryOpen, GitThatCannotStartIsAnIoError) {
    test::TempRepo repo;
    test::TempDir scratch;
    const fs::path git_copy = scratch / "git";
    // A copy of the real git, so that the runner accepts it and it can be deleted without harming
    // the installed one.
    fs::copy_file(trim_line(test::run_process({"sh", "-c", "command -v git"}).out), git_copy);
    fs::permissions(git_copy, fs::perms::owner_all);
    auto runner = command::GitCommandRunner::with_executable(git_copy);
    ASSERT_TRUE(runner) << runner.error();
    // Deleted after the runner was built, so the failure happens when the first command is started
    // and not while the executable is being checked.
    fs::remove(git_copy);

    auto opened = Repository::open_with_runner(repo.path(), std::move(*runner));
    ASSERT_FALSE(opened);
    // The folder is a valid repository, so a git that does not start must not be reported as a
    // missing repository.
    EXPECT_TRUE(opened.error().is<GitCoreError::Io>()) << opened.error();
}

TEST(RepositoryOpen, RefusedExecutableIsReportedBeforeThePathIsExamined) {
    // Both arguments are wrong, a folder that does not exist and an executable path that is not
    // absolute, so the error that comes back shows which one is checked first.
    auto opened = Repository::open_with_runner_at_path("/nonexistent/folder", "git");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(),
              GitCoreError::InvalidOperation{"Git executable path must be absolute"});
}

TEST(RepositoryOpen, RepositoryOfAnotherOwnerGivesGitsOwnMessage) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    // Only root may give files away to another user, so the test skips itself for an ordinary
    // account.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a repository of another owner needs root";
    }
    const std::string folder = repo.path().string();
    const fs::path outside = fs::temp_directory_path();
    // Listed from outside the repository, and compared after the refusal to show that opening
    // added no safe.directory entry to the user's configuration.
    const std::string global = test::git(outside, {"config", "--global", "--list"});
    ASSERT_EQ(test::run_process({"chown", "-R", "54321:54321", folder}).exit_code, 0);

    auto opened = open(repo.path());
    ASSERT_FALSE(opened);
    // The refusal has to stay a failed command that carries git's text, because that text tells
    // the user which setting to change.
    const auto* failed = opened.error().get_if<GitCoreError::CommandFailed>();
    ASSERT_NE(failed, nullptr) << opened.error();
    EXPECT_NE(failed->message.find("dubious ownership"), std::string::npos) << failed->message;
    EXPECT_NE(failed->message.find("safe.directory"), std::string::npos) << failed->message;
    // Only the user marks a repository safe.
    EXPECT_EQ(test::git(outside, {"config", "--global", "--list"}), global);
    ASSERT_EQ(test::run_process({"chown", "-R", "0:0", folder}).exit_code, 0);
}

TEST(RepositoryOpen, BareRepositoryLogsTheProbe) {
    test::TempRepo bare({.bare = true});
    auto opened = open(bare.path());
    ASSERT_TRUE(opened) << opened.error();
    std::vector<std::string> commands;
    for (const auto& entry : (*opened)->command_log()) {
        commands.push_back(entry.display_command);
    }
    // Searches for a part of the command, since the logged text may hold more arguments than the
    // ones asked for.
    const auto has = [&](std::string_view needle) {
        return std::ranges::any_of(commands, [&](const std::string& command) {
            return command.find(needle) != std::string::npos;
        });
    };
    // In a bare repository the question for the top level fails, and a second probe then asks
    // whether it is bare. Both must be in the log, the failed one included.
    EXPECT_TRUE(has("rev-parse --show-toplevel"));
    EXPECT_TRUE(has("rev-parse --is-bare-repository --absolute-git-dir"));
}

TEST(RepositoryOpen, VersionIsQueriedOncePerExecutable) {
    test::TempRepo repo;
    auto first = open(repo.path());
    ASSERT_TRUE(first) << first.error();
    auto second = open(repo.path());
    ASSERT_TRUE(second) << second.error();
    // The first session's opening has already made the version known for this executable, so the
    // second session's log must not show the question again, yet it reports the same version.
    for (const auto& entry : (*second)->command_log()) {
        EXPECT_EQ(entry.display_command.find("--version"), std::string::npos);
    }
    EXPECT_EQ((*second)->git_version(), (*first)->git_version());
    EXPECT_FALSE((*second)->git_version().starts_with("git version"));
}

TEST(RepositoryOpen, OrphanedRebaseHelperIsRemovedOnlyWhenSafe) {
    test::TempRepo repo;
    auto temporary = private_temp::file_directory();
    ASSERT_TRUE(temporary) << temporary.error();
    // Helpers live in the git directory; a look-alike anywhere else is someone else's.
    const fs::path helper = repo / ".git/corvane-rebase-1234-5678";
    const fs::path foreign = *temporary / "other-folder-of-someone";
    const fs::path look_alike = *temporary / "corvane-rebase-1234-5678";
    // The inner folder makes the helper non-empty, so removing it has to be recursive.
    fs::create_directories(helper / "inner");
    fs::create_directories(foreign);
    fs::create_directories(look_alike);
    const fs::path pointer = repo / ".git/corvane-rebase-helper";

    // The pointer file names a folder outside the git directory, once with an unrelated name and
    // once with a helper's name. The folder must survive, while the pointer is removed in both
    // cases.
    for (const fs::path& elsewhere : {foreign, look_alike}) {
        test::write_file(pointer, elsewhere.string() + "\n");
        ASSERT_TRUE(open(repo.path()));
        EXPECT_TRUE(fs::exists(elsewhere));
        EXPECT_FALSE(fs::exists(pointer));
    }
    // A path that reads as one of the git directory's own can lead out of it through a
    // symbolic link in the git directory.
    const fs::path git_dir = fs::canonical(repo / ".git");
    // Two levels deep, so that two ".." steps from the link's target arrive exactly at the
    // temporary directory.
    fs::create_directories(*temporary / "deeper/target");
    fs::create_directory_symlink(*temporary / "deeper/target", git_dir / "link");
    const fs::path through_link = *temporary / git_dir.filename() / "corvane-rebase-99-1";
    fs::create_directories(through_link);
    // Read as text, link/../.. climbs from the git directory to the repository and the rest leads
    // back into .git. On disk the link jumps to deeper/target, the two steps up reach the
    // temporary directory, and the path ends at through_link. A check of the text alone would
    // delete a foreign folder.
    test::write_file(
        pointer, (git_dir / "link/../.." / git_dir.filename() / "corvane-rebase-99-1").string());
    ASSERT_TRUE(open(repo.path()));
    EXPECT_TRUE(fs::exists(through_link));
    EXPECT_FALSE(fs::exists(pointer));
    // Removes only the link and not its target, which is deleted separately on the next line.
    fs::remove(git_dir / "link");
    fs::remove_all(*temporary / "deeper");
    fs::remove_all(*temporary / git_dir.filename());

    // Git keeps this folder while a rebase is in progress. The helper may still be needed then, so
    // both it and the pointer have to stay.
    fs::create_directories(repo / ".git/rebase-merge");
    test::write_file(pointer, helper.string() + "\n");
    ASSERT_TRUE(open(repo.path()));
    EXPECT_TRUE(fs::exists(helper));
    EXPECT_TRUE(fs::exists(pointer));

    // With the rebase gone the same pointer names an orphan, and the next opening removes the
    // helper and then has no use for the pointer.
    fs::remove_all(repo / ".git/rebase-merge");
    ASSERT_TRUE(open(repo.path()));
    EXPECT_FALSE(fs::exists(helper));
    EXPECT_FALSE(fs::exists(pointer));
    // These two lie outside the repository's folder, so the test deletes them itself; left behind,
    // the look-alike's fixed name would meet the next run.
    fs::remove_all(foreign);
    fs::remove_all(look_alike);
}

TEST(RepositoryPaths, RelativePathValidation) {
    struct Row {
        const char* name;
        std::string path;
        bool valid;
    };
    // Refused are the empty path, an absolute path, a "." as the first part and a ".." in any
    // place, even where the result would stay inside, as in "a/../b". A "." further in, doubled
    // separators and a trailing one are accepted.
    const std::vector<Row> rows = {
        {"empty", "", false},
        {"absolute", "/etc/passwd", false},
        {"leading dot", "./a", false},
        {"lone dot", ".", false},
        {"parent", "a/../b", false},
        {"trailing parent", "a/..", false},
        {"plain", "a/b.txt", true},
        {"interior dot", "a/./b", true},
        {"repeated separators", "a//b", true},
        {"trailing separator", "a/b/", true},
        {"invalid utf-8", "caf\xE9.txt", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto validated = repository::validate_relative_path(row.path);
        EXPECT_EQ(validated.has_value(), row.valid);
        if (validated) {
            // The accepted path comes back byte for byte: "a//b" is not shortened to "a/b", and
            // the byte that is not valid UTF-8 is kept.
            EXPECT_EQ(validated->native(), row.path);
        } else {
            EXPECT_EQ(validated.error(), GitCoreError::InvalidPath{});
        }
    }
}

TEST(RepositoryPaths, InfoReplacesInvalidUtf8) {
    test::TempDir scratch;
    const fs::path folder = scratch / "caf\xE9";
    fs::create_directories(folder);
    test::git(folder, {"init", "-q"});
    auto opened = open(folder);
    ASSERT_TRUE(opened) << opened.error();
    const RepositoryInfo info = (*opened)->info();
    // The info holds text for display, so the single invalid byte E9 becomes the three bytes EF BF
    // BD, which encode U+FFFD. That text no longer names the folder on disk, so it must not be
    // used as a path.
    EXPECT_TRUE(info.root_path.ends_with("caf\xEF\xBF\xBD")) << info.root_path;
    EXPECT_EQ(info.worktree_root, info.root_path);
    EXPECT_TRUE(info.git_directory.ends_with("caf\xEF\xBF\xBD/.git")) << info.git_directory;
}

}  // namespace
}  // namespace corvane::core
