#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "program/program_run.h"
#include "support/temp_repo.h"

// A folder of the search path that is not absolute names a folder of the working directory: a
// start in a repository, with "node_modules/.bin" on the path as many users have it, must not
// run the repository's own files as git.
namespace corvane::test {
namespace {

namespace fs = std::filesystem;

// A git that notes each run, and the search path it ran with, in the log, then runs the real one.
void writeNotingGit(const fs::path& file, const fs::path& log) {
    fs::create_directories(file.parent_path());
    write_file(file, "#!/bin/sh\nprintf '%s\\n' \"$PATH\" >> '" + log.string() +
                         "'\nexec /usr/bin/git \"$@\"\n");
    fs::permissions(file, fs::perms::owner_all);
}

TEST(SearchPath, NoGitIsTakenFromARelativeFolderAndNoneIsHandedToGit) {
    for (const std::string relative : {"node_modules/.bin", "./bin", ""}) {
        SCOPED_TRACE("relative entry \"" + relative + "\"");
        ProgramRun run;
        // The folder the program starts in holds a "git" of its own, as a repository can.
        TempRepo repo;
        repo.commit_file("a.txt", "a\n", "first");
        const fs::path start = run.folder();
        const fs::path own = start / (relative.empty() ? "." : relative) / "git";
        const fs::path ownLog = start / "own-git.log";
        const fs::path userLog = start / "user-git.log";
        writeNotingGit(own, ownLog);
        writeNotingGit(start / "user" / "git", userLog);
        // No git chosen: the program looks for one on the search path.
        write_file(run.configFolder() / "Corvane.conf", "[General]\n");
        const std::string searchPath =
            relative + ":" + (start / "user").string() + ":" + std::getenv("PATH");
        run.start({{"PATH", searchPath}}, {fs::canonical(repo.path()).string()});
        ASSERT_TRUE(run.waitUntil([&] { return fs::exists(ownLog) || fs::exists(userLog); }))
            << run.output();
        run.signal(SIGTERM);
        EXPECT_EQ(run.finish(), "") << run.output();
        EXPECT_FALSE(fs::exists(ownLog)) << read_file(ownLog);
        if (!fs::exists(userLog)) {
            ADD_FAILURE() << "the user's git never ran\n" << run.output();
            continue;
        }
        // The first search path git was given with a folder that is not absolute in it.
        std::string handed;
        std::istringstream paths(read_file(userLog));
        for (std::string line; handed.empty() && std::getline(paths, line);) {
            std::istringstream folders(line);
            for (std::string folder; std::getline(folders, folder, ':');) {
                if (!folder.starts_with('/')) {
                    handed = line;
                }
            }
        }
        EXPECT_EQ(handed, "");
    }
}

}  // namespace
}  // namespace corvane::test
