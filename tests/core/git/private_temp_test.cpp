#include "git/private_temp.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "core/scoped_variable.h"
#include "core/session_support.h"
#include "repository/repository.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::private_temp {
namespace {

namespace fs = std::filesystem;

using test::ScopedVariable;

std::string user_folder() {
    return "corvane-" + std::to_string(::geteuid());
}

mode_t mode_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

TEST(PrivateTemp, FoldersFollowTheEnvironment) {
    test::TempDir tmp;
    test::TempDir runtime;
    struct Row {
        const char* name;
        const char* tmpdir;
        const char* runtime_dir;
        fs::path files;
        fs::path sockets;
    };
    const Row rows[] = {
        {"TMPDIR only", tmp.path().c_str(), nullptr, tmp / user_folder(), tmp / user_folder()},
        {"runtime folder for sockets", tmp.path().c_str(), runtime.path().c_str(),
         tmp / user_folder(), runtime / "corvane"},
        {"relative values are ignored", "relative", "relative", fs::path("/tmp") / user_folder(),
         fs::path("/tmp") / user_folder()},
        {"empty values are ignored", "", "", fs::path("/tmp") / user_folder(),
         fs::path("/tmp") / user_folder()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedVariable tmpdir("TMPDIR", row.tmpdir);
        ScopedVariable xdg("XDG_RUNTIME_DIR", row.runtime_dir);
        for (int round = 0; round < 2; ++round) {  // the second round finds them existing
            const Result<fs::path> files = file_directory();
            const Result<fs::path> sockets = socket_directory();
            ASSERT_TRUE(files.has_value()) << files.error().message();
            ASSERT_TRUE(sockets.has_value()) << sockets.error().message();
            EXPECT_EQ(*files, row.files);
            EXPECT_EQ(*sockets, row.sockets);
            EXPECT_EQ(mode_of(*files), 0700u);
            EXPECT_EQ(mode_of(*sockets), 0700u);
        }
    }
}

TEST(PrivateTemp, RefusesUnsafeExistingFolders) {
    test::TempDir elsewhere;
    struct Row {
        const char* name;
        void (*prepare)(const fs::path& folder, const fs::path& elsewhere);
        const char* reason;
    };
    const Row rows[] = {
        {"symbolic link to a private folder",
         [](const fs::path& folder, const fs::path& target) {
             fs::permissions(target, fs::perms::owner_all, fs::perm_options::replace);
             fs::create_directory_symlink(target, folder);
         },
         "is a symbolic link"},
        {"regular file",
         [](const fs::path& folder, const fs::path&) { test::write_file(folder, "x"); },
         "is not a folder"},
        {"folder open to others",
         [](const fs::path& folder, const fs::path&) {
             fs::create_directory(folder);
             fs::permissions(folder,
                             fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                             fs::perm_options::replace);
         },
         "is open to other users"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempDir tmp;
        ScopedVariable tmpdir("TMPDIR", tmp.path().c_str());
        row.prepare(tmp / user_folder(), elsewhere.path());
        const Result<fs::path> files = file_directory();
        ASSERT_FALSE(files.has_value());
        EXPECT_NE(files.error().message().find(row.reason), std::string::npos)
            << files.error().message();
    }
}

TEST(PrivateTemp, RefusesFolderOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a folder to another user";
    }
    test::TempDir tmp;
    const fs::path folder = tmp / user_folder();
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    const Result<fs::path> found = user_directory_in(tmp.path());
    ASSERT_FALSE(found.has_value());
    EXPECT_NE(found.error().message().find("belongs to another user"), std::string::npos);
}

TEST(PrivateTemp, MissingRuntimeFolderIsAnError) {
    test::TempDir tmp;
    ScopedVariable xdg("XDG_RUNTIME_DIR", (tmp / "missing").c_str());
    EXPECT_FALSE(socket_directory().has_value());
}

// A process killed while it held scratch folders (as CTest kills a test at its time limit)
// leaves them behind; the next process of the user removes them, and never a live one's.
TEST(PrivateTemp, ScratchFoldersOfDeadProcessesAreRemoved) {
    test::TempDir tmp;
    ScopedVariable tmpdir("TMPDIR", tmp.path().c_str());
    const fs::path parent = tmp / user_folder();
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto folder = ScratchFolder::create(ScratchKind::status_index);
        const std::string made = folder ? folder->path().string() : std::string();
        (void)!::write(pipe_ends[1], made.data(), made.size());
        ::close(pipe_ends[1]);
        ::pause();
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string killed_folder;
    char buffer[512];
    for (ssize_t count; (count = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        killed_folder.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipe_ends[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(fs::is_directory(killed_folder)) << killed_folder;
    test::write_file(fs::path(killed_folder) / "index", "copy");

    // Left by an older process that held no lock.
    fs::create_directories(parent / "corvane-discard-abc123" / "work");
    // Not scratch folders: other kinds, and a link that only looks like one.
    fs::create_directory(parent / "corvane-askpass-1-abc123");
    fs::create_directory(parent / "corvane-test-abc123");
    fs::create_directory_symlink(tmp / "elsewhere", parent / "corvane-preview-link01");
    fs::create_directory(tmp / "elsewhere");

    // The first scratch folder of a process cleans up; a test binary that runs many tests in
    // one process has made one before, so the clean-up is also called as the next process would.
    auto live = ScratchFolder::create(ScratchKind::preview);
    ASSERT_TRUE(live) << live.error().message();
    remove_abandoned_scratch_folders(parent);
    EXPECT_FALSE(fs::exists(killed_folder));
    EXPECT_FALSE(fs::exists(parent / "corvane-discard-abc123"));
    EXPECT_TRUE(fs::is_directory(parent / "corvane-askpass-1-abc123"));
    EXPECT_TRUE(fs::is_directory(parent / "corvane-test-abc123"));
    EXPECT_TRUE(fs::is_symlink(parent / "corvane-preview-link01"));
    EXPECT_TRUE(fs::is_directory(tmp / "elsewhere"));
    EXPECT_EQ(live->path().parent_path(), parent);
    EXPECT_TRUE(live->path().filename().string().starts_with("corvane-preview-"));
    EXPECT_EQ(mode_of(live->path()), 0700u);

    const fs::path made = live->path();
    *live = std::move(*ScratchFolder::create(ScratchKind::discard));
    EXPECT_FALSE(fs::exists(made));
}

// Every file the core leaves in its private folder (the private index copy that git rewrote,
// a preview copy) is the user's alone and not executable; every folder there is the user's alone.
TEST(PrivateTemp, FilesOfTheCoreAreTheUsersAlone) {
    test::TempDir tmp;
    const ScopedVariable tmpdir("TMPDIR", tmp.path().c_str());
    // Without GIT_CONFIG variables, so that status reads go through the private index copy.
    const ScopedVariable no_system("GIT_CONFIG_NOSYSTEM", nullptr);
    test::TempRepo repo;
    repo.write("run.sh", "#!/bin/sh\n");
    fs::permissions(repo / "run.sh", fs::perms::owner_all | fs::perms::group_read);
    repo.write("a.txt", "a\n");
    repo.commit_all("Base");
    // Stale stat data make git refresh, and so rewrite, the private copy of the index.
    for (const char* name : {"a.txt", "run.sh"}) {
        fs::last_write_time(repo / name,
                            fs::last_write_time(repo / name) + std::chrono::seconds(2));
    }
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    for (int read = 0; read < 2; ++read) {
        auto status = session->status();
        ASSERT_TRUE(status) << status.error();
        EXPECT_TRUE(status->files.empty());
    }
    const fs::path folder = tmp / user_folder();
    auto preview = session->file_preview_query();
    ASSERT_TRUE(preview->metadata("HEAD", "run.sh", true));
    ASSERT_TRUE(preview->export_to(folder / "copy"));

    std::size_t files = 0;
    EXPECT_EQ(mode_of(folder), 0700u);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        if (entry.is_directory()) {
            EXPECT_EQ(mode_of(entry.path()) & 077, 0u);
        } else {
            EXPECT_EQ(mode_of(entry.path()), 0600u);
            ++files;
        }
    }
    // The index copy and the preview copy at least.
    EXPECT_GE(files, 2u);
}

}  // namespace
}  // namespace corvane::core::private_temp
