#include "support/test_environment.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/temp_dir.h"

namespace corvane::test {
namespace {

constexpr std::string_view process_folder_prefix = "corvane-test-";

std::unique_ptr<TempDir>& home_dir() {
    static std::unique_ptr<TempDir> dir;
    return dir;
}

// The folder opened without following a link, for its lock.
int open_folder(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool names_same_folder(const std::filesystem::path& path, int descriptor) {
    struct stat named {};
    struct stat opened {};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(descriptor, &opened) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// Everything in the folder, also what a test left without write or search permission.
void remove_folder(const std::filesystem::path& path) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(
             path, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
        }
    }
    std::filesystem::remove_all(path, error);
}

// The process's own temporary folder, locked for as long as the process lives: the lock goes
// with the process however it ends. The descriptor stays open on purpose.
std::filesystem::path make_process_folder(const std::filesystem::path& parent) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string pattern = (parent / (std::string(process_folder_prefix) + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        const int lock = open_folder(pattern);
        // A process that cleans up may hold the new folder's lock for a moment and remove it.
        if (lock >= 0 && ::flock(lock, LOCK_EX) == 0 && names_same_folder(pattern, lock)) {
            return std::filesystem::canonical(pattern);
        }
        if (lock >= 0) {
            ::close(lock);
        }
    }
    throw std::runtime_error("no temporary folder of its own for the test process");
}

std::filesystem::path& process_folder() {
    static std::filesystem::path folder;
    return folder;
}

}  // namespace

void remove_abandoned_test_folders(const std::filesystem::path& parent) {
    std::error_code error;
    std::vector<std::filesystem::path> abandoned;
    for (auto item = std::filesystem::directory_iterator(parent, error);
         !error && item != std::filesystem::directory_iterator(); item.increment(error)) {
        if (item->path().filename().string().starts_with(process_folder_prefix)) {
            abandoned.push_back(item->path());
        }
    }
    for (const std::filesystem::path& path : abandoned) {
        const int folder = open_folder(path);
        if (folder < 0) {
            continue;
        }
        // Held while the folder goes, so that a process that has just made a folder of this
        // name and waits for its lock finds it gone and makes another.
        if (::flock(folder, LOCK_EX | LOCK_NB) == 0 && names_same_folder(path, folder)) {
            remove_folder(path);
        }
        ::close(folder);
    }
}

std::vector<LeftProcess> left_test_processes(const std::filesystem::path& parent) {
    const std::string folder_start = (parent / process_folder_prefix).string();
    std::vector<LeftProcess> left;
    std::error_code error;
    for (auto item = std::filesystem::directory_iterator("/proc", error);
         !error && item != std::filesystem::directory_iterator(); item.increment(error)) {
        const std::string name = item->path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name.front()))) {
            continue;
        }
        const pid_t pid = std::stoi(name);
        if (pid == ::getpid()) {
            continue;
        }
        std::ifstream environ_file(item->path() / "environ", std::ios::binary);
        const std::string environ((std::istreambuf_iterator<char>(environ_file)),
                                  std::istreambuf_iterator<char>());
        std::string tmpdir;
        for (std::size_t start = 0; start < environ.size();) {
            std::size_t end = environ.find('\0', start);
            if (end == std::string::npos) {
                end = environ.size();
            }
            const std::string_view entry(environ.data() + start, end - start);
            if (entry.starts_with("TMPDIR=")) {
                tmpdir = entry.substr(7);
            }
            start = end + 1;
        }
        if (!tmpdir.starts_with(folder_start)) {
            continue;
        }
        // The test process's folder is the first component below the parent.
        const std::size_t slash = tmpdir.find('/', folder_start.size());
        const std::filesystem::path folder = tmpdir.substr(0, slash);
        const int descriptor = open_folder(folder);
        if (descriptor >= 0) {
            const bool owner_lives = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0;
            ::close(descriptor);
            if (owner_lives) {
                continue;
            }
        }
        std::ifstream cmdline_file(item->path() / "cmdline", std::ios::binary);
        std::string command((std::istreambuf_iterator<char>(cmdline_file)),
                            std::istreambuf_iterator<char>());
        for (char& c : command) {
            if (c == '\0') {
                c = ' ';
            }
        }
        left.push_back({pid, command});
    }
    return left;
}

void prepare_test_environment() {
    const std::filesystem::path parent = std::filesystem::temp_directory_path();
    remove_abandoned_test_folders(parent);
    process_folder() = make_process_folder(parent);
    ::setenv("TMPDIR", process_folder().c_str(), 1);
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
    // A forked child that calls exit() runs these too; only the process that made the folders
    // removes them.
    static const pid_t owner = ::getpid();
    std::atexit([] {
        if (::getpid() != owner) {
            return;
        }
        home_dir().reset();
        remove_folder(process_folder());
    });
}

const std::filesystem::path& test_home() {
    return home_dir()->path();
}

}  // namespace corvane::test
