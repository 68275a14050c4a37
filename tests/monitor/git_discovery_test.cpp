/*
 * Tests how git executables are found and judged, using small scripts in a temporary folder in
 * place of real programs. Most tests start from emptyEnvironment, fill in the sources they need (a
 * configured path, a login shell, a search path, known locations) and compare the ordered result.
 * The scripts leave a marker file when they run, so a test can also prove that no shell was
 * started. Further tests cover a shell that hangs, the macOS profile, the default git and the
 * check of a single executable.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "client/git_discovery.h"
#include "support/proc_scan.h"
#include "support/temp_dir.h"

namespace corvane::client {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Stand-in executables in a temporary folder: gits that are never run, and login shells that
// answer, hang or print what the test wants.
class StandIns {
  public:
    std::string executable(const std::string& relative, const std::string& script = "#!/bin/sh\n") {
        const fs::path path = m_dir / relative;
        test::write_file(path, script);
        // The permissions are replaced, not added to: the owner may read, write and run the file,
        // and nobody else has access.
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }
    // Gives a path that exists but has no execute bit, for candidates that must be passed over.
    std::string file(const std::string& relative) {
        test::write_file(m_dir / relative, "not executable");
        return (m_dir / relative).string();
    }
    std::string folder(const std::string& relative) {
        fs::create_directories(m_dir / relative);
        return (m_dir / relative).string();
    }
    // A login shell that prints `answer` when asked as the given profile asks.
    std::string shell(const std::string& name, const std::string& answer, bool linux = true) {
        // The Linux profile passes three separate arguments, -l, -c and the command, while the
        // other joins the options as -lc and asks for every match.
        const std::string asked = linux
                                      ? "[ \"$1\" = -l ] && [ \"$2\" = -c ] && "
                                        "[ \"$3\" = 'command -v git' ]"
                                      : "[ \"$1\" = -lc ] && [ \"$2\" = '/usr/bin/which -a git' ]";
        // The marker is touched before the arguments are looked at, so ran() reports a start even
        // if the shell was called wrongly. The answer is printed only when the arguments and both
        // environment variables match. It is printed without an added newline, so callers include
        // their own, and it sits in single quotes, so it must not contain one.
        return executable(name, "#!/bin/sh\ntouch '" + (m_dir / (name + ".ran")).string() +
                                    "'\nif " + asked +
                                    " && [ \"$TERM\" = dumb ] && [ \"$GIT_TERMINAL_PROMPT\" = 0 ]; "
                                    "then printf '%s' '" +
                                    answer + "'; fi\n");
    }
    bool ran(const std::string& shellName) const {
        return fs::exists(m_dir / (shellName + ".ran"));
    }
    fs::path operator/(const std::string& relative) const { return m_dir / relative; }

  private:
    test::TempDir m_dir{"corvane-discovery"};
};

// Both shells point at a path that doesn't exist, so the login shell of the machine running the
// tests can't add its own git. Other fields keep their defaults, and tests that depend on them set
// or clear them.
GitDiscoveryEnvironment emptyEnvironment() {
    GitDiscoveryEnvironment environment;
    environment.shell = "/nonexistent/shell";
    environment.accountShell = "/nonexistent/shell";
    return environment;
}

TEST(GitDiscovery, ListsTheChosenGitTheShellsThePathsAndTheSystemsEachOnce) {
    StandIns s;
    const std::string chosen = s.executable("chosen/git");
    const std::string fromShell = s.executable("shell-bin/git");
    const std::string onPath = s.executable("path-a/git");
    s.folder("path-b");
    // The link leads to the shell's git under another name, so duplicates have to be recognised by
    // the resolved file and not by the path text.
    fs::create_symlink(fromShell, s / "path-b/git");
    s.file("path-c/git");
    const std::string known = s.executable("system/git");

    GitDiscoveryEnvironment environment = emptyEnvironment();
    // The blanks and the newline around the configured path must be trimmed, or the file would not
    // be found.
    environment.configuredExecutable = "  " + chosen + "\n";
    environment.shell = s.shell("login-shell", fromShell + "\n");
    // The shell's git comes before the search path's, which finds it again through a link.
    environment.searchPath = (s / "path-c").string() + "::relative:" + (s / "path-a").string() +
                             ":" + (s / "path-b").string() + ":" + (s / "system").string();
    // The first location also lies in the last search folder, so it is met twice; the second
    // doesn't exist.
    environment.knownLocations = {known, (s / "missing/git").string()};

    // Of the search path, path-c holds no executable, the empty and relative entries yield
    // nothing, path-a gives onPath, path-b repeats the shell's git and system gives known. Four
    // distinct files remain, in the order they were first met.
    EXPECT_EQ(GitExecutableDiscovery::discoverNow(environment),
              (std::vector<std::string>{chosen, fromShell, onPath, known}));
    // The same off the caller's thread.
    EXPECT_EQ(test::await(GitExecutableDiscovery::discover(environment)),
              (std::vector<std::string>{chosen, fromShell, onPath, known}));
}

// On Linux /usr/bin/git is the normal git, never the stub the macOS rules skip.
TEST(GitDiscovery, FindsThisMachinesGit) {
    if (!fs::exists("/usr/bin/git")) {
        GTEST_SKIP() << "no /usr/bin/git here";
    }
    StandIns s;
    GitDiscoveryEnvironment environment = GitDiscoveryEnvironment::current();
    EXPECT_EQ(environment.knownLocations,
              (std::vector<std::string>{"/usr/bin/git", "/usr/local/bin/git"}));
    // Results are compared in resolved form, because /usr/bin/git may itself be a link on some
    // machines.
    const std::string systemGit = fs::canonical("/usr/bin/git").string();
    const std::vector<std::string> found = GitExecutableDiscovery::discoverNow(environment);
    EXPECT_NE(std::find(found.begin(), found.end(), systemGit), found.end());

    // With the known locations cleared and no search path set here, the shell's answer is what
    // leads to the system's git.
    environment = emptyEnvironment();
    environment.shell = s.shell("login-shell", "/usr/bin/git\n");
    environment.knownLocations.clear();
    EXPECT_EQ(GitExecutableDiscovery::discoverNow(environment),
              std::vector<std::string>{systemGit});
}

TEST(GitDiscovery, TheLoginShellFallsBackToTheAccountsShell) {
    StandIns s;
    const std::string git = s.executable("bin/git");
    GitDiscoveryEnvironment environment = emptyEnvironment();
    // A shell that exists but can't be executed counts as unusable, so the account's shell is
    // asked instead.
    environment.shell = s.file("not-a-shell");
    environment.accountShell = s.shell("account-shell", git);
    EXPECT_EQ(GitExecutableDiscovery::shellWhichOutput(environment), git);

    // A missing shell setting leads to the same fallback.
    environment.shell.reset();
    EXPECT_EQ(GitExecutableDiscovery::shellWhichOutput(environment), git);

    // Output that is not UTF-8 is no answer.
    environment.shell = s.shell("latin1-shell", git + "\xe9");
    // The account's shell is still set and would answer, yet the result is empty: a shell that ran
    // but printed bad bytes doesn't trigger the fallback.
    EXPECT_EQ(GitExecutableDiscovery::shellWhichOutput(environment), "");
}

// A startup file that never returns and leaves a job holding the output open: the shell's
// whole process group is stopped in time and reaped, and what it printed still counts.
TEST(GitDiscovery, AHangingLoginShellIsStoppedAndReaped) {
    StandIns s;
    const std::string git = s.executable("bin/git");
    // The marker is passed as an argument to the background job, which makes that job recognisable
    // among all running processes.
    const std::string marker = test::unique_marker("corvane-hanging-shell-");
    test::KillMarkedOnExit cleanup(marker);
    GitDiscoveryEnvironment environment = emptyEnvironment();
    // Both the shell and its job ignore TERM, so a polite request to stop has no effect. The path
    // is printed before the hang, and the job inherits the output, so waiting for the end of the
    // output alone would never finish.
    environment.shell =
        s.executable("hanging-shell", "#!/bin/sh\ntrap '' TERM\necho '" + git +
                                          "'\nsh -c 'trap \"\" TERM; while :; do sleep 1; done' " +
                                          marker + " &\nwhile :; do sleep 1; done\n");
    // The limits are short to keep the test quick, about half a second for the two together.
    environment.shellTimeout = 300ms;
    environment.terminationGrace = 200ms;
    environment.knownLocations.clear();

    EXPECT_EQ(GitExecutableDiscovery::discoverNow(environment), std::vector<std::string>{git});
    // The job is a grandchild and not a child of this process, so its end can't be waited for
    // directly and the process list is polled.
    EXPECT_TRUE(test::waitFor([&] { return test::processes_with_argument(marker).empty(); }));
    for (const test::RunningProcess& process : test::running_processes()) {
        if (process.parent == ::getpid()) {
            // State Z is a child that has ended but whose exit status nobody collected.
            EXPECT_NE(process.state, 'Z') << "an unreaped child is left";
        }
    }
}

TEST(GitDiscovery, TheSandboxStartsNoShell) {
    StandIns s;
    const std::string known = s.executable("system/git");
    GitDiscoveryEnvironment environment = emptyEnvironment();
    environment.isSandboxed = true;
    // The shell, the search path and the known location all offer a git that could be run, so an
    // empty result shows that every one of them was turned down.
    environment.shell = s.shell("login-shell", s.executable("bin/git"));
    environment.searchPath = (s / "bin").string();
    environment.knownLocations = {known};
    // Linux's system gits are the only ones allowed there, and the stand-in is none of them.
    EXPECT_TRUE(GitExecutableDiscovery::discoverNow(environment).empty());
    // The missing marker file proves that the shell wasn't started at all, rather than started and
    // ignored.
    EXPECT_FALSE(s.ran("login-shell"));
}

TEST(GitDiscovery, TheMacProfileSkipsTheForwardingStub) {
    StandIns s;
    const std::string developerTools = s.executable("CommandLineTools/git");
    const std::string further = s.executable("homebrew/git");
    GitDiscoveryEnvironment environment = emptyEnvironment();
    environment.profile = PlatformProfile::macOS;
    environment.knownLocations = {developerTools, (s / "Xcode/git").string()};
    // The shell names the stub first, then a git with a carriage return at the end of its line,
    // then the known one again. The stub must go, the return must be trimmed and the repeat
    // dropped.
    environment.shell =
        s.shell("zsh", "/usr/bin/git\n" + further + "\r\n" + developerTools + "\n", false);
    environment.searchPath = (s / "homebrew").string();
    // The developer tools' git comes first although the shell lists it last, so in this profile
    // the known locations go before the shell's answer.
    EXPECT_EQ(GitExecutableDiscovery::discoverNow(environment),
              (std::vector<std::string>{developerTools, further}));
}

TEST(GitDiscovery, DeveloperToolsGitsOfEachProfile) {
    struct Case {
        PlatformProfile profile;
        const char* path;
        bool expected;
    };
    // The rows are judged by path text alone, since the macOS paths needn't exist where the test
    // runs. Blanks around a path are trimmed, and the same /usr/bin/git counts on Linux but not on
    // macOS.
    const std::vector<Case> cases{
        {PlatformProfile::macOS, "/Library/Developer/CommandLineTools/usr/bin/git", true},
        {PlatformProfile::macOS, " /Applications/Xcode.app/Contents/Developer/usr/bin/git\n", true},
        {PlatformProfile::macOS, "/Library/Developer/CommandLineTools/other/git", true},
        {PlatformProfile::macOS, "/usr/bin/git", false},
        {PlatformProfile::macOS, "/opt/homebrew/bin/git", false},
        {PlatformProfile::linuxDesktop, "/usr/bin/git", true},
        {PlatformProfile::linuxDesktop, "\t/usr/local/bin/git ", true},
        {PlatformProfile::linuxDesktop, "/home/user/bin/git", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GitExecutableDiscovery::isDeveloperToolsGit(c.profile, c.path), c.expected)
            << c.path;
    }
}

TEST(GitDiscovery, TheDefaultGit) {
    StandIns s;
    const std::string onPath = s.executable("bin/git");
    const std::string known = s.executable("system/git");
    GitDiscoveryEnvironment environment = emptyEnvironment();
    // The first folder was never created and has to be passed over without ending the search.
    environment.searchPath = (s / "empty").string() + ":" + (s / "bin").string();
    environment.knownLocations = {(s / "missing/git").string(), known};
    EXPECT_EQ(defaultGitExecutablePath(environment), onPath);
    // With no search path, the first known location that exists is taken, so the missing one in
    // front is skipped.
    environment.searchPath.clear();
    EXPECT_EQ(defaultGitExecutablePath(environment), known);
    environment.profile = PlatformProfile::macOS;
    EXPECT_EQ(defaultGitExecutablePath(environment), known);
    // This removes the usable location and keeps the missing one, which leaves nothing to choose.
    environment.knownLocations.pop_back();
    EXPECT_EQ(defaultGitExecutablePath(environment), std::nullopt);
}

// Linux has no signatures: the check says what it verified and never names a signer.
TEST(GitDiscovery, TheExecutableCheckReportsWhatItVerified) {
    StandIns s;
    using Status = ExecutableSignatureInfo::Status;
    const std::string ownGit = s.executable("bin/git");
    const ExecutableSignatureInfo own = ExecutableSignatureInfo::check(ownGit);
    EXPECT_EQ(own.status, Status::valid);
    EXPECT_EQ(own.statusCode, 0);
    // The file belongs to whoever runs the test, so the expected answer is true only when that is
    // root.
    EXPECT_EQ(own.isRootOwnedAndProtected, ::getuid() == 0);
    // Writable by its group: anyone in it could have replaced it.
    fs::permissions(ownGit, fs::perms::group_write, fs::perm_options::add);
    EXPECT_FALSE(ExecutableSignatureInfo::check(ownGit).isRootOwnedAndProtected);
    EXPECT_EQ(own.owningPackage, std::nullopt);
    EXPECT_EQ(own.signingIdentifier, std::nullopt);
    EXPECT_EQ(own.teamIdentifier, std::nullopt);

    // A failed check carries the system's error number: no execute bit gives EACCES, a folder
    // EISDIR and a missing file ENOENT.
    EXPECT_EQ(ExecutableSignatureInfo::check(s.file("plain")).statusCode, EACCES);
    EXPECT_EQ(ExecutableSignatureInfo::check(s.folder("dir")).statusCode, EISDIR);
    const ExecutableSignatureInfo missing = ExecutableSignatureInfo::check((s / "none").string());
    EXPECT_EQ(missing.status, Status::invalid);
    EXPECT_EQ(missing.statusCode, ENOENT);

    // The package name can be checked only where dpkg is installed to tell which package owns the
    // file.
    if (fs::exists("/usr/bin/git") && fs::exists("/usr/bin/dpkg-query")) {
        const ExecutableSignatureInfo system = ExecutableSignatureInfo::check("/usr/bin/git");
        EXPECT_EQ(system.status, Status::valid);
        EXPECT_TRUE(system.isRootOwnedAndProtected);
        EXPECT_EQ(system.owningPackage, "git");
        EXPECT_EQ(system.signingIdentifier, std::nullopt);
    }
}

}  // namespace
}  // namespace corvane::client
