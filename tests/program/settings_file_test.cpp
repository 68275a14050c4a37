#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "program/program_run.h"

// The program's settings file when something other than a file took its place. Nothing here
// touches a device: the links point into the test's own folder.
namespace corvane::test {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> asideCopies(const fs::path& folder) {
    std::vector<fs::path> copies;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("Corvane.conf.unreadable-")) {
            copies.push_back(entry.path());
        }
    }
    return copies;
}

TEST(SettingsFile, WhatIsNoFileIsSetAsideAndNeverWrittenThrough) {
    enum class Kind { linkToFifo, linkToFolder, danglingLink, folder, fifo, linkToFile };
    struct Case {
        const char* name;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"a link to a fifo", Kind::linkToFifo},   {"a link to a folder", Kind::linkToFolder},
        {"a link to nothing", Kind::danglingLink}, {"a folder", Kind::folder},
        {"a fifo", Kind::fifo},                    {"a link to a file", Kind::linkToFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        const fs::path settings = run.configFolder() / "Corvane.conf";
        const fs::path target = run.folder() / "target";
        fs::remove(settings);
        switch (c.kind) {
            case Kind::linkToFifo:
                ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
                fs::create_symlink(target, settings);
                break;
            case Kind::linkToFolder:
                fs::create_directory(target);
                fs::create_symlink(target, settings);
                break;
            case Kind::danglingLink:
                fs::create_symlink(target, settings);
                break;
            case Kind::folder:
                fs::create_directory(settings);
                break;
            case Kind::fifo:
                ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
                break;
            case Kind::linkToFile:
                write_file(target, "[General]\nCorvane.kept=1\n");
                fs::create_symlink(target, settings);
                break;
        }
        run.start({});
        // The empty window notes itself among the open windows in the settings.
        const fs::path written = c.kind == Kind::linkToFile ? target : settings;
        ASSERT_TRUE(run.waitUntil([&] {
            return fs::is_regular_file(written) &&
                   read_file(written).find("openWindows") != std::string::npos;
        })) << run.output();
        run.signal(SIGTERM);
        EXPECT_EQ(run.finish(), "") << run.output();

        const std::vector<fs::path> copies = asideCopies(run.configFolder());
        if (c.kind == Kind::linkToFile) {
            // Written through the link: it stays a link, and its file has both settings.
            EXPECT_TRUE(fs::is_symlink(settings));
            EXPECT_NE(read_file(target).find("Corvane.kept=1"), std::string::npos);
            EXPECT_TRUE(copies.empty());
            continue;
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(settings)));
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_NE(run.output().find(copies.front().string()), std::string::npos) << run.output();
        switch (c.kind) {
            case Kind::linkToFifo:
            case Kind::linkToFolder:
            case Kind::danglingLink:
                // The link itself moved; what it points to is as it was.
                EXPECT_TRUE(fs::is_symlink(copies.front()));
                EXPECT_EQ(fs::read_symlink(copies.front()), target);
                EXPECT_EQ(fs::exists(target), c.kind != Kind::danglingLink);
                EXPECT_EQ(fs::is_fifo(target), c.kind == Kind::linkToFifo);
                EXPECT_EQ(fs::is_directory(target), c.kind == Kind::linkToFolder);
                break;
            case Kind::folder:
                EXPECT_TRUE(fs::is_directory(fs::symlink_status(copies.front())));
                break;
            case Kind::fifo:
                EXPECT_TRUE(fs::is_fifo(fs::symlink_status(copies.front())));
                break;
            case Kind::linkToFile:
                break;
        }
    }
}

}  // namespace
}  // namespace corvane::test
