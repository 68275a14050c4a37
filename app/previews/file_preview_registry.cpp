#include "previews/file_preview_registry.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMimeType>

#include <algorithm>
#include <array>

#include "previews/preview_text.h"

namespace corvane::previews {

namespace {

// The extension of the last path component; empty without a dot or for a name that only
// starts with one.
QString extensionOf(const QString& path) {
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : name.mid(dot + 1);
}

// The desktop's type for files with this extension; absent when it knows none.
std::optional<QMimeType> typeOfExtension(const QString& extension) {
    if (extension.isEmpty()) {
        return std::nullopt;
    }
    static const QMimeDatabase database;
    const QList<QMimeType> types =
        database.mimeTypesForFileName(QStringLiteral("file.") + extension);
    if (types.isEmpty() || !types.front().isValid() || types.front().isDefault()) {
        return std::nullopt;
    }
    return types.front();
}

bool conformsTo(const QMimeType& type, QLatin1String family) {
    if (type.name().startsWith(family)) {
        return true;
    }
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [family](const QString& name) { return name.startsWith(family); });
}

bool isOneOf(const QString& extension, std::initializer_list<const char*> names) {
    const QString lowered = extension.toLower();
    return std::any_of(names.begin(), names.end(),
                       [&](const char* name) { return lowered == QLatin1String(name); });
}

bool imageMatchesPath(const QString& path) {
    const QString extension = extensionOf(path);
    if (isOneOf(extension, {"png", "jpg", "jpeg", "gif", "tiff", "tif", "bmp", "heic", "webp"})) {
        return true;
    }
    const std::optional<QMimeType> type = typeOfExtension(extension);
    return type && conformsTo(*type, QLatin1String("image/"));
}

bool systemMatchesPath(const QString& path) {
    const QString extension = extensionOf(path);
    const std::optional<QMimeType> type = typeOfExtension(extension);
    if (!type) {
        return false;
    }
    if (conformsTo(*type, QLatin1String("video/")) || conformsTo(*type, QLatin1String("audio/"))) {
        return true;
    }
    return isOneOf(extension, {"rtf", "rtfd", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "pages",
                               "numbers", "key"});
}

bool imageMatchesHeader(std::string_view header) {
    QByteArray bytes(header.data(), static_cast<qsizetype>(header.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return !QImageReader::imageFormat(&buffer).isEmpty();
}

bool startsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool isGitLFSPointer(std::string_view bytes) {
    static constexpr std::string_view line = "version https://git-lfs.github.com/spec/v1";
    if (!startsWith(bytes, line)) {
        return false;
    }
    const std::string_view rest = bytes.substr(line.size());
    return startsWith(rest, "\n") || startsWith(rest, "\r\n");
}

bool isPDFData(std::string_view bytes) {
    return startsWith(bytes, "%PDF-");
}

bool FilePreviewProvider::matchesPath(const QString& path) const {
    switch (kind) {
        case Kind::pdf:
            return extensionOf(path).toLower() == QLatin1String("pdf");
        case Kind::image:
            return imageMatchesPath(path);
        case Kind::zip:
            return extensionOf(path).toLower() == QLatin1String("zip");
        case Kind::system:
            return systemMatchesPath(path);
        case Kind::text:
            return false;
    }
    return false;
}

bool FilePreviewProvider::matchesHeader(std::string_view header) const {
    switch (kind) {
        case Kind::pdf:
            return isPDFData(header);
        case Kind::image:
            return imageMatchesHeader(header);
        case Kind::zip:
            return startsWith(header, std::string_view("PK\x03\x04", 4)) ||
                   startsWith(header, std::string_view("PK\x05\x06", 4));
        case Kind::system:
        case Kind::text:
            return false;
    }
    return false;
}

FilePreviewRegistry FilePreviewRegistry::standard() {
    using Kind = FilePreviewProvider::Kind;
    const FilePreviewProvider system{Kind::system, QStringLiteral("system"),
                                     PreviewLoadPolicy::manual(), false};
    FilePreviewRegistry registry;
    registry.providers = {
        {Kind::pdf, QStringLiteral("pdf"), PreviewLoadPolicy::automatic(automaticPDFLimit), false},
        {Kind::image, QStringLiteral("image"), PreviewLoadPolicy::automatic(automaticImageLimit),
         true},
        {Kind::zip, QStringLiteral("zip"), PreviewLoadPolicy::manual(), false},
        system,
    };
    registry.fallback = system;
    registry.textFallback = {Kind::text, QStringLiteral("text"), PreviewLoadPolicy::manual(), false};
    return registry;
}

const FilePreviewProvider& FilePreviewRegistry::provider(
    const QString& path, const std::optional<std::string_view>& header) const {
    // A pointer file stands in for content that is not here; it is only text, whatever its name.
    if (header && isGitLFSPointer(*header)) {
        return textFallback;
    }
    for (const FilePreviewProvider& candidate : providers) {
        if (candidate.matchesPath(path)) {
            return candidate;
        }
    }
    if (!header) {
        return fallback;
    }
    for (const FilePreviewProvider& candidate : providers) {
        if (candidate.matchesHeader(*header)) {
            return candidate;
        }
    }
    return decodePreviewText(*header, true) ? textFallback : fallback;
}

bool FilePreviewRegistry::matchesPath(const QString& path) const {
    return std::any_of(providers.begin(), providers.end(),
                       [&](const FilePreviewProvider& candidate) {
                           return candidate.matchesPath(path);
                       });
}

bool FilePreviewRegistry::prefersRichPreview(std::string_view header) const {
    if (isGitLFSPointer(header)) {
        return false;
    }
    const std::string_view prefix = header.substr(0, 1024);
    for (const FilePreviewProvider& candidate : providers) {
        if (candidate.matchesHeader(prefix)) {
            return true;
        }
    }
    return !decodePreviewText(header, true).has_value();
}

}  // namespace corvane::previews
