#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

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
    // The bytes read, or Qt's reason why they could not be.
    using Done = std::function<void(std::expected<QByteArray, QString>)>;

    virtual ~WebReader() = default;
    // Reads `url`, following no redirect to a less safe address. Of a document past `byteLimit`
    // bytes only its first `byteLimit` + 1 are read and given; `done` is called once, from the
    // event loop.
    virtual void read(const QUrl& url, qint64 byteLimit, Done done) = 0;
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
