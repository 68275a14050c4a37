#include "git/private_temp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/scoped_variable.h"
#include "support/temp_dir.h"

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

}  // namespace
}  // namespace corvane::core::private_temp
