/*
 * Reads a descriptor from its current position in chunks of up to 64 KiB, dropping what it
 * gathered if a read fails.
 */
#include "base/bounded_read.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace corvane::core::bounded_read {

Result<std::string> read_up_to(int fd, std::uint64_t limit) {
    std::string content;
    char chunk[65536];
    while (content.size() <= limit) {
        // With a limit of 10 and 8 bytes held, this asks for 3, the last being the one past the
        // limit that ends the loop.
        const std::size_t wanted =
            std::min<std::uint64_t>(sizeof chunk, limit + 1 - content.size());
        const ssize_t count = ::read(fd, chunk, wanted);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return std::unexpected(GitCoreError::io_errno(errno));
        }
        if (count == 0) {
            break;
        }
        content.append(chunk, static_cast<std::size_t>(count));
    }
    return content;
}

}  // namespace corvane::core::bounded_read
