#include "support/test_environment.h"

#include <csignal>
#include <cstdlib>
#include <memory>

#include "support/temp_dir.h"

namespace corvane::test {
namespace {

std::unique_ptr<TempDir>& home_dir() {
    static std::unique_ptr<TempDir> dir;
    return dir;
}

}  // namespace

void prepare_test_environment() {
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
