// Preloaded into git by tests: kills git's whole process group just before its N-th call that
// changes the file system (N in CORVANE_KILL_AT), counted across every process of the group in
// the file CORVANE_KILL_COUNTER. A write that is the N-th call writes half its bytes first, so
// that files are caught half written. Without CORVANE_KILL_AT it only counts, which tells a
// test how many moments a command has. The moment depends only on git's sequence of calls,
// never on timing.
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static long next_call(void) {
    const char* counter = getenv("CORVANE_KILL_COUNTER");
    if (counter == NULL) {
        return -1;
    }
    int fd = (int)syscall(SYS_openat, AT_FDCWD, counter, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                          0600);
    if (fd < 0) {
        return -1;
    }
    struct stat status;
    long number = -1;
    if (syscall(SYS_write, fd, "x", 1) == 1 && fstat(fd, &status) == 0) {
        number = (long)status.st_size;
    }
    syscall(SYS_close, fd);
    return number;
}

static int is_the_moment(void) {
    const char* at = getenv("CORVANE_KILL_AT");
    long number = next_call();
    return at != NULL && number > 0 && number == atol(at);
}

static void die(void) {
    kill(0, SIGKILL);
    for (;;) {
        pause();
    }
}

static void die_at_the_moment(void) {
    if (is_the_moment()) {
        die();
    }
}

// Only some writes of a large file are moments, so that the moments between files stay many
// among all of them.
enum { tracked_descriptors = 1024, writes_per_moment = 32 };
static unsigned writes_since_open[tracked_descriptors];

static int is_a_moment_write(int fd) {
    if (fd < 0 || fd >= tracked_descriptors) {
        return 1;
    }
    return writes_since_open[fd]++ % writes_per_moment == 0;
}

ssize_t write(int fd, const void* buffer, size_t size) {
    if (is_a_moment_write(fd) && is_the_moment()) {
        if (size > 1) {
            syscall(SYS_write, fd, buffer, size / 2);
        }
        die();
    }
    return syscall(SYS_write, fd, buffer, size);
}

static int writes_file(int flags) {
    return (flags & (O_CREAT | O_TRUNC | O_WRONLY | O_RDWR)) != 0;
}

static int open_at(int dir, const char* path, int flags, mode_t mode) {
    if (writes_file(flags) && is_the_moment()) {
        die();
    }
    int fd = (int)syscall(SYS_openat, dir, path, flags, mode);
    if (fd >= 0 && fd < tracked_descriptors) {
        writes_since_open[fd] = 0;
    }
    return fd;
}

#define MODE_ARGUMENT(flags, mode)         \
    mode_t mode = 0;                       \
    if ((flags) & (O_CREAT | O_TMPFILE)) { \
        va_list arguments;                 \
        va_start(arguments, flags);        \
        mode = va_arg(arguments, mode_t);  \
        va_end(arguments);                 \
    }

int open(const char* path, int flags, ...) {
    MODE_ARGUMENT(flags, mode)
    return open_at(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    MODE_ARGUMENT(flags, mode)
    return open_at(AT_FDCWD, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    MODE_ARGUMENT(flags, mode)
    return open_at(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    MODE_ARGUMENT(flags, mode)
    return open_at(dir, path, flags, mode);
}

int rename(const char* from, const char* to) {
    die_at_the_moment();
    return (int)syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to);
}

int unlink(const char* path) {
    die_at_the_moment();
    return (int)syscall(SYS_unlinkat, AT_FDCWD, path, 0);
}

int rmdir(const char* path) {
    die_at_the_moment();
    return (int)syscall(SYS_unlinkat, AT_FDCWD, path, AT_REMOVEDIR);
}

int mkdir(const char* path, mode_t mode) {
    die_at_the_moment();
    return (int)syscall(SYS_mkdirat, AT_FDCWD, path, mode);
}

int symlink(const char* target, const char* path) {
    die_at_the_moment();
    return (int)syscall(SYS_symlinkat, target, AT_FDCWD, path);
}
