#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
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

// The file's bytes, or nothing while no file can be read there: the program may be moving the
// file aside at that moment.
std::optional<std::string> readableText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Starts the program, waits until it has written the file (the empty window notes itself among
// the open windows in the settings) and ends it with SIGTERM; answers what went wrong.
std::string runUntilWritten(ProgramRun& run, const fs::path& written) {
    run.start({});
    if (!run.waitUntil([&] {
            const std::optional<std::string> text =
                fs::is_regular_file(written) ? readableText(written) : std::nullopt;
            return text && text->find("openWindows") != std::string::npos;
        })) {
        return "the settings were never written\n" + run.output();
    }
    run.signal(SIGTERM);
    const std::string failure = run.finish();
    return failure.empty() ? failure : failure + "\n" + run.output();
}

TEST(SettingsFile, WhatIsNoFileIsSetAsideAndNeverWrittenThrough) {
    enum class Kind { linkToFifo, linkToFolder, danglingLink, folder, fifo, linkToFile };
    struct Case {
        const char* name;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"a link to a fifo", Kind::linkToFifo},
        {"a link to a folder", Kind::linkToFolder},
        {"a link to nothing", Kind::danglingLink},
        {"a folder", Kind::folder},
        {"a fifo", Kind::fifo},
        {"a link to a file", Kind::linkToFile},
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
        ASSERT_EQ(runUntilWritten(run, c.kind == Kind::linkToFile ? target : settings), "");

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

// Settings files whose bytes QSettings would read in part and then write over: the program
// keeps them for the user, says where, and starts with settings of its own.
TEST(SettingsFile, TextThatIsNoSettingsIsSetAsideBeforeAnythingIsWritten) {
    std::string noise;
    for (int index = 0; index < 512; ++index) {
        noise.push_back(static_cast<char>((index * 167 + 13) % 256));
    }
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"random bytes", noise},
        {"notes without a key=value line", "remember the milk\nand the bread\n"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        ProgramRun run;
        const fs::path settings = run.configFolder() / "Corvane.conf";
        write_file(settings, text);
        ASSERT_EQ(runUntilWritten(run, settings), "");
        const std::vector<fs::path> copies = asideCopies(run.configFolder());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(read_file(copies.front()), text);
        EXPECT_NE(run.output().find(copies.front().string()), std::string::npos) << run.output();
        EXPECT_EQ(read_file(settings).find(text.substr(0, 12)), std::string::npos);
    }
}

// The folder lists the user's repositories: it and its files become the user's alone, from a
// folder the program makes and from one made open to others, while modes stricter than that
// stay, and a link in the folder is not followed.
TEST(SettingsFile, TheConfigurationFolderAndItsFilesAreTheUsersAlone) {
    const auto mode = [](const fs::path& path) {
        struct stat status = {};
        return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 077777u;
    };
    const mode_t umaskBefore = ::umask(022);
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "an existing folder open to others" : "a folder the program makes");
        ProgramRun run;
        const fs::path folder = run.configFolder();
        const fs::path settings = folder / "Corvane.conf";
        const fs::path outside = run.folder() / "outside.txt";
        write_file(outside, "not Corvane's\n");
        ::chmod(outside.c_str(), 0644);
        if (existing) {
            ::chmod(folder.c_str(), 0755);
            ::chmod(settings.c_str(), 0644);
            write_file(folder / "notes.txt", "open to others\n");
            ::chmod((folder / "notes.txt").c_str(), 0664);
            write_file(folder / "stricter.txt", "read only\n");
            ::chmod((folder / "stricter.txt").c_str(), 0400);
            fs::create_symlink(outside, folder / "link.txt");
        } else {
            fs::remove_all(folder);
        }
        ASSERT_EQ(runUntilWritten(run, settings), "");

        EXPECT_EQ(mode(folder), 0700u);
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            SCOPED_TRACE(entry.path().filename().string());
            if (entry.is_symlink()) {
                continue;
            }
            const mode_t expected = entry.path().filename() == "stricter.txt" ? 0400u : 0600u;
            EXPECT_EQ(mode(entry.path()), expected);
        }
        EXPECT_EQ(mode(outside), 0644u);
    }
    ::umask(umaskBefore);
}

}  // namespace
}  // namespace corvane::test
