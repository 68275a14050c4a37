#include "git/private_temp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace corvane::core::private_temp {
namespace {

// An environment variable that names an absolute path; relative or empty values are ignored.
const char* absolute_path_variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

GitCoreError refused(const std::filesystem::path& path, std::string_view reason) {
    return GitCoreError::io("The private temporary folder " + path.string() + " " +
                            std::string(reason) + ".");
}

Result<std::filesystem::path> ensure_private_directory(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(
            refused(path, std::string("cannot be created: ") + std::strerror(errno)));
    }
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::unexpected(
            refused(path, std::string("cannot be read: ") + std::strerror(errno)));
    }
    if (S_ISLNK(status.st_mode)) {
        return std::unexpected(refused(path, "is a symbolic link and was not used"));
    }
    if (!S_ISDIR(status.st_mode)) {
        return std::unexpected(refused(path, "is not a folder and was not used"));
    }
    if (status.st_uid != ::geteuid()) {
        return std::unexpected(refused(path, "belongs to another user and was not used"));
    }
    if ((status.st_mode & 077) != 0) {
        return std::unexpected(refused(path, "is open to other users and was not used"));
    }
    return path;
}

}  // namespace

Result<std::filesystem::path> socket_directory() {
    if (const char* runtime = absolute_path_variable("XDG_RUNTIME_DIR")) {
        return ensure_private_directory(std::filesystem::path(runtime) / "corvane");
    }
    return file_directory();
}

Result<std::filesystem::path> file_directory() {
    const char* temporary = absolute_path_variable("TMPDIR");
    return user_directory_in(temporary != nullptr ? temporary : "/tmp");
}

Result<std::filesystem::path> user_directory_in(const std::filesystem::path& parent) {
    return ensure_private_directory(parent / ("corvane-" + std::to_string(::geteuid())));
}

}  // namespace corvane::core::private_temp
