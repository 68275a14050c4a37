#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class QWidget;

namespace corvane::views {

// In screenshot mode, takes PNG shots of the application's windows for an outside automation:
// the automation writes the shot's name into the request file, the service shoots the window
// the request asks for into "Mac-<name>.png" in the exchange folder and removes the request
// file, which tells the automation that the shot is there. A request file outside the exchange
// folder is served but never removed. Nothing is shown or logged; a failed attempt leaves the
// request for the next tick.
class ScreenshotCaptureService : public QObject {
    Q_OBJECT

  public:
    struct Request {
        QString name;
        bool prefersSettings = false;

        bool operator==(const Request&) const = default;
    };

    static ScreenshotCaptureService& shared();

    // Arms the poll timer once, and only in screenshot mode with a request file named.
    void start(bool screenshotMode, const std::optional<QString>& requestPath);
    void stop();
    bool isRunning() const { return m_timer.isActive(); }
    // One pass of request handling.
    void poll();

    // The request a request file's text makes, absent when it names no usable shot.
    static std::optional<Request> parseRequest(const QString& text);
    // The exchange folder, made when missing: a folder of its own inside the user's private
    // temporary folder (0700, ours, not a symlink). Absent when it cannot be had safely.
    static std::optional<QString> exchangeDirectory();
    // Whether the path names a regular file (no link) directly inside the folder.
    static bool holdsRequestFile(const QString& folder, const QString& path);
    // The window the request means: the file inspection window for an inspection shot; else the
    // settings window when preferred; else the key window, a repository window, or the largest.
    static QWidget* targetWindow(bool prefersSettings, bool inspection);
    static bool isSettingsWindow(const QWidget& window);
    // A shot of uniform light background: nothing was drawn yet.
    static bool isBlankImage(const QImage& image);
    // Shoots into the file; true only when a usable PNG was written.
    static bool capture(const QString& outputPath, bool prefersSettings, bool inspection);

  private:
    void removeRequest() const;

    QTimer m_timer;
    QString m_requestPath;
    bool m_isCapturing = false;
};

}  // namespace corvane::views
