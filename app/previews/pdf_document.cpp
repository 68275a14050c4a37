/*
 * Opens and draws a PDF by talking to a helper process over two pipes. openPdfDocument() starts
 * the helper, reads a status, a page count and the page sizes, then hands the process and both
 * pipe ends to a PdfDocument. render() sends seven integers and reads back a size and raw pixels,
 * one exchange at a time. A failed exchange ends the helper for good, since leftover bytes would
 * be taken for the next page's reply.
 */
#include "previews/pdf_document.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <utility>

#include "platform/helper_path.h"

extern char** environ;

namespace corvane::previews {

namespace {

using Clock = std::chrono::steady_clock;

// The helper bounds its own processor time; one that waits without using the processor (it
// never should) is stopped after this, at its opening and at each page.
constexpr std::chrono::seconds replyBound(60);

std::mutex programMutex;
std::optional<QString> chosenProgram;
// Kept apart from chosenProgram because an empty choice counts too: it means no helper, and
// opening a document then reports unreadable.
bool programChosen = false;

std::optional<QString> probeProgram() {
    const std::lock_guard lock(programMutex);
    if (programChosen) {
        return chosenProgram;
    }
    return platform::helperProgramPath(QCoreApplication::applicationDirPath(),
                                       QStringLiteral("corvane-pdf-probe"));
}

// Sole owner of a file descriptor, with -1 for none; the declared moves rule out copies, which
// would close it twice.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(Descriptor&& other) noexcept : m_fd(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        Descriptor(std::move(other)).swap(*this);
        return *this;
    }
    void swap(Descriptor& other) noexcept { std::swap(m_fd, other.m_fd); }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

  private:
    int m_fd;
};

// Reads exactly `size` bytes before `deadline`; false at the helper's end, the deadline or an
// error.
bool readBefore(int fd, void* data, std::size_t size, Clock::time_point deadline) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        // Recomputed on each round, so a reply that trickles in cannot extend the deadline. Less
        // than a millisecond left rounds to 0 and counts as late.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            return false;
        }
        // Returns what the pipe holds now, often only part of a large page, so the loop goes on. 0
        // means that the helper's end is closed.
        const ssize_t read = ::read(fd, bytes, size);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            return false;
        }
        bytes += read;
        size -= static_cast<std::size_t>(read);
    }
    return true;
}

// Has no deadline: a request is 28 bytes and is sent once the previous one has been answered, so
// it fits in the pipe.
bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The descriptors close themselves, but the process needs an owner: pid goes either to endHelper()
// or to a PdfDocument.
struct Helper {
    pid_t pid = -1;
    Descriptor requests;
    Descriptor replies;
};

std::optional<Helper> startHelper(const QString& program, const QString& file) {
    std::array<int, 2> input{};
    std::array<int, 2> output{};
    // Close-on-exec keeps these ends out of other programs started meanwhile; a stray copy of a
    // write end would hide the helper's exit from readBefore().
    if (::pipe2(input.data(), O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    Descriptor inputRead(input[0]);
    Helper helper;
    helper.requests = Descriptor(input[1]);
    if (::pipe2(output.data(), O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    helper.replies = Descriptor(output[0]);
    // Closed here on return, like inputRead, so that the helper holds the only write end and its
    // exit reads as end of file.
    Descriptor outputWrite(output[1]);

    // The actions run in the order they are added: the pipe ends must be on 0 and 1 before
    // everything from 3 up is closed.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, inputRead.get(), STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, outputWrite.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    // The application ignores SIGPIPE; the helper ends when the application goes.
    sigset_t all;
    sigfillset(&all);
    ::posix_spawnattr_setsigdefault(&attributes, &all);

    // Both arrays must live until posix_spawn() returns, since the argument list points into them.
    const QByteArray executable = QFile::encodeName(program);
    const QByteArray path = QFile::encodeName(file);
    std::array<char*, 3> arguments = {const_cast<char*>(executable.constData()),
                                      const_cast<char*>(path.constData()), nullptr};
    const int failure = ::posix_spawn(&helper.pid, executable.constData(), &actions, &attributes,
                                      arguments.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (failure != 0) {
        return std::nullopt;
    }
    return helper;
}

// For a helper that no PdfDocument owns yet. The wait after the kill keeps it from staying behind
// as a zombie.
void endHelper(pid_t pid) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

PdfDocument::PdfDocument(pid_t helper, int requests, int replies, std::vector<QSizeF> pageSizes)
    : m_helper(helper),
      m_requests(requests),
      m_replies(replies),
      m_pageSizes(std::move(pageSizes)) {}

PdfDocument::~PdfDocument() {
    stop();
    while (::waitpid(m_helper, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::close(m_requests);
    ::close(m_replies);
}

void PdfDocument::stop() {
    // Until the document ends nobody waits for the helper, so its process id names it still.
    const std::lock_guard lock(m_stopping);
    if (!std::exchange(m_stopped, true)) {
        ::kill(m_helper, SIGKILL);
    }
}

std::optional<QImage> PdfDocument::render(int page, QSize scaledSize, QRect clip) {
    // m_drawing is held for the whole exchange but m_stopping just for the check, so another
    // thread can get through stop() while a reply is awaited.
    const std::lock_guard lock(m_drawing);
    {
        const std::lock_guard stopping(m_stopping);
        if (m_stopped) {
            return std::nullopt;
        }
    }
    const std::array<std::int32_t, 7> request = {
        page,       scaledSize.width(), scaledSize.height(), clip.left(),
        clip.top(), clip.width(),       clip.height()};
    const Clock::time_point deadline = Clock::now() + replyBound;
    std::array<std::int32_t, 2> size{};
    // The size comes before the pixels and must match: a 200 by 100 clip is answered with 200 and
    // 100, then 80,000 bytes at 4 bytes a pixel.
    if (writeAll(m_requests, request.data(), sizeof request) &&
        readBefore(m_replies, size.data(), sizeof size, deadline) && size[0] == clip.width() &&
        size[1] == clip.height()) {
        QImage drawn(clip.size(), QImage::Format_ARGB32_Premultiplied);
        if (!drawn.isNull() &&
            readBefore(m_replies, drawn.bits(), static_cast<std::size_t>(drawn.sizeInBytes()),
                       deadline)) {
            return drawn;
        }
    }
    // Refused, out of its bounds, or ended: no page is asked of it again.
    stop();
    return std::nullopt;
}

std::expected<std::unique_ptr<PdfDocument>, PdfOpenFailure> openPdfDocument(const QString& path) {
    const std::optional<QString> program = probeProgram();
    if (!program) {
        return std::unexpected(PdfOpenFailure::unreadable);
    }
    std::optional<Helper> helper = startHelper(*program, path);
    if (!helper) {
        return std::unexpected(PdfOpenFailure::unreadable);
    }
    const Clock::time_point deadline = Clock::now() + replyBound;
    // Status and page count, zeroed so that a helper that ends without a reply counts as
    // unreadable and not as locked, which is status 1.
    std::array<std::int32_t, 2> opened{};
    if (!readBefore(helper->replies.get(), opened.data(), sizeof opened, deadline) ||
        opened[0] != 0 || opened[1] <= 0) {
        endHelper(helper->pid);
        return std::unexpected(opened[0] == 1 ? PdfOpenFailure::locked
                                              : PdfOpenFailure::unreadable);
    }
    // Width and height of each page: 3 pages give 6 doubles, 48 bytes.
    std::vector<double> points(static_cast<std::size_t>(opened[1]) * 2);
    if (!readBefore(helper->replies.get(), points.data(), points.size() * sizeof(double),
                    deadline)) {
        endHelper(helper->pid);
        return std::unexpected(PdfOpenFailure::unreadable);
    }
    std::vector<QSizeF> sizes;
    sizes.reserve(static_cast<std::size_t>(opened[1]));
    for (std::size_t page = 0; page < points.size(); page += 2) {
        sizes.emplace_back(points[page], points[page + 1]);
    }
    // From here the document alone closes the descriptors and reaps the process.
    return std::make_unique<PdfDocument>(helper->pid, helper->requests.release(),
                                         helper->replies.release(), std::move(sizes));
}

// Applies to documents opened later; those already open keep their helper. After the first call
// the lookup beside the application is no longer used.
void setPdfProbeProgram(std::optional<QString> program) {
    const std::lock_guard lock(programMutex);
    chosenProgram = std::move(program);
    programChosen = true;
}

}  // namespace corvane::previews
