/*
 * Closes an owned descriptor when it is replaced, and writes whole buffers through POSIX write.
 */
#include "base/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace corvane::core::unique_fd {

void UniqueFd::reset(int fd) {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

std::error_code write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in for it and the loop cannot
            // spin.
            return {written < 0 ? errno : EIO, std::generic_category()};
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace corvane::core::unique_fd
