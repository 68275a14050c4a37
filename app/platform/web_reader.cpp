/*
 * Makes web readers through a helper library held in one object per process, which
 * setWebReaderLibrary and openWebReader share.
 */
#include "platform/web_reader.h"

#include <utility>

#include "platform/helper_library.h"

namespace corvane::platform {

namespace {

HelperLibrary& webLibrary() {
    static HelperLibrary library(QStringLiteral("corvane-web.so"), webReaderOpeningName);
    return library;
}

}  // namespace

std::expected<std::unique_ptr<WebReader>, QString> openWebReader() {
    const std::expected<QFunctionPointer, QString> entry = webLibrary().entry();
    if (!entry) {
        return std::unexpected(entry.error());
    }
    // The entry comes untyped; the cast must match the signature the library exports. The caller
    // owns the reader.
    return std::unique_ptr<WebReader>(reinterpret_cast<WebReaderOpening>(*entry)());
}

void setWebReaderLibrary(QString path) {
    webLibrary().setPath(std::move(path));
}

}  // namespace corvane::platform
