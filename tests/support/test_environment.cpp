#include "support/test_environment.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace corvane::test {
namespace {

std::unique_ptr<TempDir>& home_dir() {
    static std::unique_ptr<TempDir> dir;
    return dir;
}

// Everything the tests put in the temporary folder goes into a folder of this process's own
// below the build tree, locked while the process lives. A process that CTest kills at its time
// limit cannot clean up: the next test process removes its folder, and nothing of the tests is
// ever left in the system's temporary folder.
void use_own_temporary_folder() {
    const std::filesystem::path root = std::filesystem::path(CORVANE_TEST_BINARY_DIR) / "tmp";
    std::filesystem::create_directories(root);
    std::error_code error;
    for (auto item = std::filesystem::directory_iterator(root, error);
         !error && item != std::filesystem::directory_iterator(); item.increment(error)) {
        const int folder =
            ::open(item->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder >= 0 && ::flock(folder, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(item->path(), ignored);
        }
        if (folder >= 0) {
            ::close(folder);
        }
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string pattern = (root / "XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            break;
        }
        // Kept open, and so locked, until the process ends.
        const int lock = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (lock >= 0 && ::flock(lock, LOCK_EX) == 0 && std::filesystem::is_directory(pattern)) {
            ::setenv("TMPDIR", pattern.c_str(), 1);
            static const std::string own = pattern;
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(own, ignored);
            });
            return;
        }
        if (lock >= 0) {
            ::close(lock);
        }
    }
    throw std::runtime_error("The tests' temporary folder could not be made in " + root.string());
}

}  // namespace

void prepare_test_environment() {
    use_own_temporary_folder();
    home_dir() = std::make_unique<TempDir>("corvane-home");
    const auto& home = home_dir()->path();
    write_file(home / ".gitconfig",
               "[user]\n"
               "\tname = Corvane Test\n"
               "\temail = test@corvane.invalid\n"
               "[init]\n"
               "\tdefaultBranch = main\n"
               "[protocol \"file\"]\n"
               "\tallow = always\n"
               "[core]\n"
               "\tautocrlf = false\n"
               "[commit]\n"
               "\tgpgsign = false\n"
               "[advice]\n"
               "\tdetachedHead = false\n");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("TZ", "UTC", 1);
    for (const char* name :
         {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_COMMON_DIR", "GIT_OBJECT_DIRECTORY",
          "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_CONFIG_GLOBAL", "GIT_AUTHOR_DATE",
          "GIT_COMMITTER_DATE", "XDG_RUNTIME_DIR"}) {
        ::unsetenv(name);
    }
    // A child closing its input early must give the writer an error, never end the tests.
    std::signal(SIGPIPE, SIG_IGN);
    std::atexit([] { home_dir().reset(); });
}

const std::filesystem::path& test_home() {
    return home_dir()->path();
}

}  // namespace corvane::test
