/*
 * Serves screenshot requests that arrive as a small text file. A timer polls for that file; poll()
 * parses it, picks a window, draws it to a PNG in a private exchange folder and then removes the
 * request, which tells the requester that the shot is ready. A capture that fails leaves the
 * request in place, so the next tick tries again, for instance until the wanted window has opened.
 * start() must supply the request path before polling does anything, and a request outside the
 * exchange folder is read but never deleted.
 */
#include "views/settings/screenshot_capture_service.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QPixmap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QStringDecoder>
#include <QWidget>
#include <QWindow>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <exception>

#include "client/preview_source.h"

namespace corvane::views {
namespace {

constexpr std::chrono::milliseconds pollInterval{150};
// A real window's PNG is never this small; a smaller one is a failed or empty drawing.
constexpr qint64 smallestAcceptedPng = 12001;

// Both limits are exclusive: a window of exactly 200 by 120 is passed over. Null is accepted, so
// the active window can be tested without a check beforehand.
bool isCandidate(const QWidget* window) {
    return window != nullptr && window->isVisible() && window->width() > 200 &&
           window->height() > 120;
}

// Widened before multiplying, so that the product is not computed in int.
qint64 area(const QWidget* window) {
    return static_cast<qint64>(window->width()) * window->height();
}

QWidget* largest(const QList<QWidget*>& windows) {
    QWidget* best = nullptr;
    for (QWidget* window : windows) {
        // Ties go to the earlier window.
        if (best == nullptr || area(window) > area(best)) {
            best = window;
        }
    }
    return best;
}

QList<QWidget*> candidateWindows() {
    QList<QWidget*> candidates;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (isCandidate(window)) {
            candidates.append(window);
        }
    }
    return candidates;
}

QByteArray pngOf(const QPixmap& pixmap) {
    QByteArray bytes;
    if (pixmap.isNull()) {
        return bytes;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!pixmap.save(&buffer, "PNG")) {
        // Empty bytes mean failure to shotOf(), so a partly written image must not remain.
        bytes.clear();
    }
    return bytes;
}

// The window as its widgets draw it; else as the screen shows it.
QByteArray shotOf(QWidget& window, bool prefersScreen) {
    const auto drawn = [&] { return pngOf(window.grab()); };
    const auto shown = [&] {
        QScreen* screen = window.screen();
        return screen != nullptr ? pngOf(screen->grabWindow(window.winId())) : QByteArray();
    };
    // The flag reverses the order. The second way is tried only when the first gives no bytes at
    // all; a blank picture is not retried here but refused later by capture().
    QByteArray bytes = prefersScreen ? shown() : drawn();
    if (bytes.isEmpty()) {
        bytes = prefersScreen ? drawn() : shown();
    }
    return bytes;
}

}  // namespace

ScreenshotCaptureService& ScreenshotCaptureService::shared() {
    // Never deleted, so its timer is not torn down among the static objects after the application
    // has gone.
    static ScreenshotCaptureService* service = new ScreenshotCaptureService();
    return *service;
}

void ScreenshotCaptureService::start(bool screenshotMode,
                                     const std::optional<QString>& requestPath) {
    // While polling runs, a further start is ignored along with its path; another path is taken
    // only after stop().
    if (!screenshotMode || !requestPath || m_timer.isActive()) {
        return;
    }
    m_requestPath = *requestPath;
    connect(&m_timer, &QTimer::timeout, this, &ScreenshotCaptureService::poll,
            Qt::UniqueConnection);
    m_timer.start(pollInterval);
}

void ScreenshotCaptureService::stop() {
    m_timer.stop();
}

// Reads one setting per line, trimmed of spaces and tabs; unknown lines are ignored and the last
// name wins. For example, " name=07_Blame" followed by "preferSettings=1" gives the name 07_Blame
// with settings preferred. Spaces after the equals sign stay in the name.
std::optional<ScreenshotCaptureService::Request> ScreenshotCaptureService::parseRequest(
    const QString& text) {
    static const QRegularExpression lineBreaks(
        QStringLiteral("\\r\\n|[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    Request request;
    bool named = false;
    for (const QString& raw : text.split(lineBreaks, Qt::SkipEmptyParts)) {
        qsizetype start = 0;
        qsizetype end = raw.size();
        while (start < end && (raw[start] == u' ' || raw[start] == u'\t')) {
            ++start;
        }
        while (end > start && (raw[end - 1] == u' ' || raw[end - 1] == u'\t')) {
            --end;
        }
        const QString line = raw.mid(start, end - start);
        if (line.startsWith(QLatin1String("name="))) {
            request.name = line.mid(5);
            named = true;
        } else if (line == QLatin1String("preferSettings=1") ||
                   line == QLatin1String("preferSettings=true")) {
            request.prefersSettings = true;
        }
    }
    // The name becomes a file name in the exchange folder: it never leads out of it.
    if (!named || request.name.isEmpty() || request.name.contains(u'/') ||
        request.name == QLatin1String(".") || request.name == QLatin1String("..")) {
        return std::nullopt;
    }
    return request;
}

std::optional<QString> ScreenshotCaptureService::exchangeDirectory() {
    std::string folder;
    try {
        folder = client::privateTemporaryFolder() + "/ScreenshotExchange";
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // A folder left from an earlier call is fine here; whether it may be used is decided by the
    // checks below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    // Another user could otherwise have placed a link or a folder of theirs here beforehand.
    struct stat info {};
    // lstat() looks at the entry itself, so a link fails the directory test even if it points to a
    // directory. The mode must give group and others nothing: 0700 passes, 0755 leaves 055 and is
    // refused.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        return std::nullopt;
    }
    return QFile::decodeName(QByteArray::fromStdString(folder));
}

bool ScreenshotCaptureService::isSettingsWindow(const QWidget& window) {
    const QString title = window.windowTitle();
    return title == QLatin1String("Settings") || title == QStringLiteral("设置") ||
           title == QStringLiteral("設定") ||
           title.contains(QLatin1String("Settings"), Qt::CaseInsensitive) ||
           title.contains(QStringLiteral("设置")) || title.contains(QStringLiteral("設定"));
}

// Goes from the most specific match to the least. The pointers come from a fresh list of visible
// windows and are meant for immediate use.
QWidget* ScreenshotCaptureService::targetWindow(bool prefersSettings, bool inspection) {
    const QList<QWidget*> candidates = candidateWindows();
    const auto named = [&](const char* name) -> QWidget* {
        for (QWidget* window : candidates) {
            if (window->objectName() == QLatin1String(name)) {
                return window;
            }
        }
        return nullptr;
    };
    // No other window stands in for the inspection window: until it is open the result is null,
    // the capture fails and the request waits.
    if (inspection) {
        return named("Corvane.fileInspection");
    }
    if (prefersSettings) {
        if (QWidget* settings = named("Corvane.settings")) {
            return settings;
        }
        for (QWidget* window : candidates) {
            if (isSettingsWindow(*window)) {
                return window;
            }
        }
        // Without a window known by name or title, the largest one that is not a repository window
        // is taken; if there is none either, the general choice below applies.
        QList<QWidget*> others;
        for (QWidget* window : candidates) {
            if (window->objectName() != QLatin1String("Corvane.main")) {
                others.append(window);
            }
        }
        if (QWidget* other = largest(others)) {
            return other;
        }
    }
    QWidget* key = QApplication::activeWindow();
    // An active settings window is skipped unless it was asked for; then only the last resort, the
    // largest candidate, can still return it.
    if (isCandidate(key) &&
        (key->objectName() != QLatin1String("Corvane.settings") || prefersSettings)) {
        return key;
    }
    // A repository window's sheets are panels inside it, so its shot holds them.
    if (QWidget* repository = named("Corvane.main")) {
        return repository;
    }
    return largest(candidates);
}

// Samples a grid of five by five points and calls the image blank only if all of them are close to
// one light grey. A single differing point ends the search.
bool ScreenshotCaptureService::isBlankImage(const QImage& image) {
    if (image.isNull()) {
        return false;
    }
    const int width = image.width();
    const int height = image.height();
    if (width < 9 || height < 9) {
        return true;
    }
    int counted = 0;
    for (int row = 0; row <= 4; ++row) {
        for (int column = 0; column <= 4; ++column) {
            // The last column and row would fall just outside the image, hence the clamp: a width
            // of 800 gives 0, 200, 400, 600 and 799.
            const int x = std::min(width * column / 4, width - 1);
            const int y = std::min(height * row / 4, height - 1);
            const QColor color = image.pixelColor(x, y);
            ++counted;
            // Red and green may lie from 237 to 253 and blue from 239 to 255, so pure white, with
            // red at 255, does not count as this grey.
            const bool light = std::abs(color.red() - 245) <= 8 &&
                               std::abs(color.green() - 245) <= 8 &&
                               std::abs(color.blue() - 247) <= 8;
            if (!light) {
                return false;
            }
        }
    }
    return counted >= 9;
}

bool ScreenshotCaptureService::capture(const QString& outputPath, bool prefersSettings,
                                       bool inspection) {
    QWidget* window = targetWindow(prefersSettings, inspection);
    if (window == nullptr) {
        return false;
    }
    // Pending style and layout changes are applied first, so that a window just opened is not
    // drawn with its widgets unplaced.
    window->ensurePolished();
    if (window->layout() != nullptr) {
        window->layout()->activate();
    }
    const QByteArray png = shotOf(*window, prefersSettings);
    // The size is tested first, which spares decoding an image that is refused anyway.
    if (png.size() < smallestAcceptedPng || isBlankImage(QImage::fromData(png, "PNG"))) {
        return false;
    }
    // Written whole or not at all, readable by its owner only.
    QSaveFile file(outputPath);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Set before the first byte is written, while the data still goes to a temporary file;
    // commit() then moves that file into place.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(png) != png.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Compares the canonical folders, so a folder reached through a link still matches, but only for
// files directly inside it. The link test is separate because isFile() follows links.
bool ScreenshotCaptureService::holdsRequestFile(const QString& folder, const QString& path) {
    const QFileInfo request(path);
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    return !canonicalFolder.isEmpty() && !request.isSymLink() && request.isFile() &&
           QFileInfo(request.absolutePath()).canonicalFilePath() == canonicalFolder;
}

void ScreenshotCaptureService::removeRequest() const {
    // The switch may name any file, the user's own among them: only a request in the exchange
    // folder is the automation's, to be removed as the sign that its shot is there.
    const std::optional<QString> folder = exchangeDirectory();
    if (folder && holdsRequestFile(*folder, m_requestPath)) {
        QFile::remove(m_requestPath);
    }
}

void ScreenshotCaptureService::poll() {
    if (m_isCapturing || m_requestPath.isEmpty()) {
        return;
    }
    QFile requestFile(m_requestPath);
    // No request is waiting, which is the usual case between shots.
    if (!requestFile.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray bytes = requestFile.readAll();
    requestFile.close();
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The bytes are decoded as the result becomes a QString, so the error flag means something
    // only after this line.
    const QString text = decoder.decode(bytes);
    // A request in another encoding is the automation's to mend; it is left as it is.
    if (decoder.hasError()) {
        return;
    }
    const std::optional<Request> request = parseRequest(text);
    if (!request) {
        // An invalid request would fail the same way on every tick, so it is removed rather than
        // retried.
        removeRequest();
        return;
    }
    const std::optional<QString> folder = exchangeDirectory();
    if (!folder) {
        return;
    }
    const QString output =
        *folder + QStringLiteral("/Mac-") + request->name + QStringLiteral(".png");
    const QFileInfo shot(output);
    const QFileInfo asked(m_requestPath);
    // A shot at least as new as the request already answers it. This also stops repeated captures
    // for a request outside the exchange folder, which stays in place: it is served again only
    // once its file is newer than the shot.
    if (shot.exists() && shot.size() >= smallestAcceptedPng &&
        shot.lastModified() >= asked.lastModified()) {
        removeRequest();
        return;
    }
    m_isCapturing = true;
    // These two names ask for the inspection window, whatever the request says about settings.
    const bool inspection = request->name == QLatin1String("06_FileHistory") ||
                            request->name == QLatin1String("07_Blame");
    if (capture(output, request->prefersSettings, inspection)) {
        removeRequest();
    }
    m_isCapturing = false;
}

}  // namespace corvane::views
