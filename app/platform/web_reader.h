#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>

namespace corvane::platform {

// Reads documents at https and file addresses. Qt Network, with the Kerberos and proxy libraries
// beneath it, is in a library of its own that is loaded when the first reader is made: every
// start of the program paid for loading them, and only the update check reads the web.
// A reader lives on the thread that made it, and its reads end with it, unanswered.
class WebReader {
  public:
    // Why a read gave no bytes.
    struct Failure {
        // The read did not end within its time: a host that accepts the connection and never
        // answers holds it open for as long as it likes.
        bool timedOut = false;
        // Qt's reason, when it did not time out.
        QString reason;
    };
    using Done = std::function<void(std::expected<QByteArray, Failure>)>;

    virtual ~WebReader() = default;
    // Reads `url`, following no redirect to a less safe address. Of a document past `byteLimit`
    // bytes only its first `byteLimit` + 1 are read and given; a read that has not ended after
    // `timeout` fails. `done` is called once, from the event loop.
    virtual void read(const QUrl& url, qint64 byteLimit, std::chrono::milliseconds timeout,
                      Done done) = 0;
};

// A new reader, or Qt's reason why the library could not be loaded.
std::expected<std::unique_ptr<WebReader>, QString> openWebReader();

// The library's file, for a program that does not have it beside it (a test's); by default
// "corvane-web.so" where the application's helpers are.
void setWebReaderLibrary(QString path);

// The library's entry: a new reader.
using WebReaderOpening = WebReader* (*)();
inline constexpr char webReaderOpeningName[] = "corvane_open_web_reader";

}  // namespace corvane::platform
