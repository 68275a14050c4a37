// Reads one PDF for the application in a process of its own: Qt Pdf never finishes on some
// documents (a page tree that lists itself at their opening, forms drawn inside each other at a
// page's drawing), and such a document must cost a stopped helper, not a thread of the
// application that never comes back and holds every later preview and the program's end.
//
// It opens the document its argument names and writes what it found, then draws the parts of
// pages its input asks for, one at a time, until its input ends. Before it reads any of the
// file it bounds itself: the opening may take a second of processor time and one more for every
// 16 MiB of the file, each page ten seconds, and the whole process 2 GiB of memory. At a bound
// the kernel ends it. It also ends at once when the application does, whatever it is drawing.
//
// What it writes, in the machine's own byte order:
//   opened: int32 outcome (0 readable, 1 locked by a password, 2 unreadable), int32 pages, and
//           for each page its width and height in points as two doubles;
//   each drawing: int32 width, int32 height, then the rows of premultiplied ARGB32 pixels,
//           0 by 0 when the part asked for cannot be drawn.
// Each request is seven int32: page, the page's drawn width and height, and the part of it
// drawn: left, top, width, height.

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfDocumentRenderOptions>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr std::uint64_t bytesPerOpeningSecond = 16ULL * 1024 * 1024;
constexpr rlim_t pageSeconds = 10;
constexpr rlim_t memoryBytes = rlim_t{2} << 30;
// A part larger than this is never asked for; the application draws bands of 4 Mi pixels.
constexpr std::int64_t partPixels = std::int64_t{64} << 20;

// Lets the process spend `seconds` more of processor time from now.
void allowProcessorSeconds(rlim_t seconds) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto used = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
    rlimit limit{};
    ::getrlimit(RLIMIT_CPU, &limit);
    limit.rlim_cur = used + seconds;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
    }
    ::setrlimit(RLIMIT_CPU, &limit);
}

void boundMemory() {
    // A process at its processor bound ends with a core dump, which would be as large as it.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves terabytes of address space for itself at its start.
    const rlimit memory{memoryBytes, memoryBytes};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
}

bool writeAll(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes, size);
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

bool readAll(void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t read = ::read(STDIN_FILENO, bytes, size);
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

// The application holds the other end of the input: once it ends, so does the helper, even in
// the middle of a page.
void endWithTheApplication() {
    std::thread([] {
        pollfd input{STDIN_FILENO, 0, 0};
        while (::poll(&input, 1, -1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }).detach();
}

bool writeOpened(QPdfDocument& document, const char* file) {
    struct stat status {};
    const std::uint64_t size =
        ::stat(file, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    allowProcessorSeconds(static_cast<rlim_t>(1 + size / bytesPerOpeningSecond));
    const QPdfDocument::Error failure = document.load(QString::fromLocal8Bit(file));
    std::int32_t outcome = 0;
    std::vector<double> sizes;
    if (failure == QPdfDocument::Error::IncorrectPassword) {
        outcome = 1;
    } else if (failure != QPdfDocument::Error::None || document.pageCount() <= 0) {
        outcome = 2;
    } else {
        for (int page = 0; page < document.pageCount(); ++page) {
            const QSizeF points = document.pagePointSize(page);
            sizes.push_back(points.width());
            sizes.push_back(points.height());
        }
    }
    const std::int32_t pages = static_cast<std::int32_t>(sizes.size() / 2);
    return writeAll(&outcome, sizeof outcome) && writeAll(&pages, sizeof pages) &&
           writeAll(sizes.data(), sizes.size() * sizeof(double)) && outcome == 0;
}

bool drawRequested(QPdfDocument& document) {
    std::array<std::int32_t, 7> request{};
    if (!readAll(request.data(), sizeof request)) {
        return false;
    }
    const auto [page, width, height, left, top, partWidth, partHeight] = request;
    const QRect part(left, top, partWidth, partHeight);
    QImage drawn;
    if (page >= 0 && page < document.pageCount() && width > 0 && height > 0 && !part.isEmpty() &&
        QRect(0, 0, width, height).contains(part) &&
        std::int64_t{partWidth} * partHeight <= partPixels) {
        allowProcessorSeconds(pageSeconds);
        QPdfDocumentRenderOptions options;
        options.setScaledSize(QSize(width, height));
        options.setScaledClipRect(part);
        drawn = document.render(page, part.size(), options)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (drawn.size() != part.size()) {
        drawn = QImage();
    }
    const std::array<std::int32_t, 2> size = {drawn.width(), drawn.height()};
    if (!writeAll(size.data(), sizeof size)) {
        return false;
    }
    for (int row = 0; row < drawn.height(); ++row) {
        if (!writeAll(drawn.constScanLine(row), static_cast<std::size_t>(drawn.width()) * 4)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return 64;
    }
    boundMemory();
    endWithTheApplication();
    QCoreApplication application(argc, argv);
    QPdfDocument document;
    if (writeOpened(document, argv[1])) {
        while (drawRequested(document)) {
        }
    }
    // The document's destructor leaves the PDF library's loader of the file allocated; only
    // close() frees it.
    document.close();
    return 0;
}
