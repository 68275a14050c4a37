/*
 * Chooses the provider that previews a file, from its path and, when they are at hand, its first
 * bytes. FilePreviewRegistry::provider asks the listed providers by name first, then by signature,
 * and last tries to decode the bytes as text. The order of the list in standard() therefore
 * settles which provider wins when several match. A Git LFS pointer is recognized before all of
 * this and is treated as text.
 */
#include "previews/file_preview_registry.h"

#include <QMimeDatabase>
#include <QMimeType>

#include <algorithm>
#include <cstdint>

#include "previews/preview_text.h"

namespace corvane::previews {

namespace {

// The extension of the last path component; empty without a dot or for a name that only
// starts with one.
QString extensionOf(const QString& path) {
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // The position is within the name, so 0 means a leading dot: ".gitignore" has no extension,
    // "archive.tar.gz" has "gz", and a dot in a folder's name does not count.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : name.mid(dot + 1);
}

// The desktop's type for files with this extension; absent when it knows none.
std::optional<QMimeType> typeOfExtension(const QString& extension) {
    if (extension.isEmpty()) {
        return std::nullopt;
    }
    static const QMimeDatabase database;
    // A made-up base name is used so that only the extension decides, not a rule the database has
    // for a whole file name. The default type stands for "unknown" and is turned into none below.
    const QList<QMimeType> types =
        database.mimeTypesForFileName(QStringLiteral("file.") + extension);
    if (types.isEmpty() || !types.front().isValid() || types.front().isDefault()) {
        return std::nullopt;
    }
    return types.front();
}

// `family` is a prefix with its slash, such as "image/". The ancestors are searched too, so a type
// filed under another family still conforms when it derives from one in this family.
bool conformsTo(const QMimeType& type, QLatin1String family) {
    if (type.name().startsWith(family)) {
        return true;
    }
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [family](const QString& name) { return name.startsWith(family); });
}

// Only the extension is lowered, so the names passed in must be lower case: "PNG" then matches
// "png".
bool isOneOf(const QString& extension, std::initializer_list<const char*> names) {
    const QString lowered = extension.toLower();
    return std::any_of(names.begin(), names.end(),
                       [&](const char* name) { return lowered == QLatin1String(name); });
}

bool imageMatchesPath(const QString& path) {
    const QString extension = extensionOf(path);
    // These extensions are images whatever the desktop's type database knows; the database is
    // asked only about the others.
    if (isOneOf(extension, {"png", "jpg", "jpeg", "gif", "tiff", "tif", "bmp", "heic", "webp"})) {
        return true;
    }
    const std::optional<QMimeType> type = typeOfExtension(extension);
    return type && conformsTo(*type, QLatin1String("image/"));
}

bool systemMatchesPath(const QString& path) {
    const QString extension = extensionOf(path);
    const std::optional<QMimeType> type = typeOfExtension(extension);
    // Without a known type the answer is no, even for an extension in the list below: that list
    // adds to the audio and video types and does not replace the lookup.
    if (!type) {
        return false;
    }
    if (conformsTo(*type, QLatin1String("video/")) || conformsTo(*type, QLatin1String("audio/"))) {
        return true;
    }
    return isOneOf(extension, {"rtf", "rtfd", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "pages",
                               "numbers", "key"});
}

// substr cuts at the end of `bytes`, so input shorter than the prefix compares unequal and empty
// input needs no check of its own.
bool startsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

// Only fixed signatures decide: a reader's format guess accepts text that merely looks like
// some format (an "P1" line, a "BM" word) and would show a text file as a broken image.
bool imageMatchesHeader(std::string_view header) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the zero bytes: "II*\0" is compared as four bytes, where a plain C
    // string would end after three.
    if (startsWith(header, "\x89PNG\r\n\x1a\n"sv) || startsWith(header, "\xff\xd8\xff"sv) ||
        startsWith(header, "GIF87a"sv) || startsWith(header, "GIF89a"sv) ||
        startsWith(header, "II*\0"sv) || startsWith(header, "MM\0*"sv)) {
        return true;
    }
    // RIFF also holds WAV and AVI files, so the form name at bytes 8 to 11 has to decide.
    if (header.size() >= 12 && startsWith(header, "RIFF"sv) && header.substr(8, 4) == "WEBP"sv) {
        return true;
    }
    // BMP: "BM", the file size, four reserved zero bytes, the pixel offset, then the size of a
    // known information header.
    if (startsWith(header, "BM"sv) && header.size() >= 18 && header.substr(6, 4) == "\0\0\0\0"sv) {
        // Through unsigned char, a byte of 0x80 or more does not turn negative and fill the higher
        // bits when combined. The size is little-endian: 28 00 00 00 in hex gives 40.
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(header[at]); };
        const std::uint32_t infoSize =
            byte(14) | byte(15) << 8 | byte(16) << 16 | static_cast<std::uint32_t>(byte(17)) << 24;
        // Returning here skips no possible match: bytes 6 and 7 are zero, so "ftyp" cannot stand
        // at bytes 4 to 7.
        return infoSize == 12 || infoSize == 40 || infoSize == 52 || infoSize == 56 ||
               infoSize == 64 || infoSize == 108 || infoSize == 124;
    }
    // HEIF and AVIF: an ISO media "ftyp" box whose major brand names an image.
    if (header.size() >= 12 && header.substr(4, 4) == "ftyp"sv) {
        // Bytes 0 to 3 are the box size, 4 to 7 its type and 8 to 11 the major brand. A video's
        // brand, such as "isom", is not in the list and falls through to false.
        const std::string_view brand = header.substr(8, 4);
        for (const std::string_view image : {"heic"sv, "heix"sv, "heim"sv, "heis"sv, "hevc"sv,
                                             "hevx"sv, "mif1"sv, "msf1"sv, "avif"sv, "avis"sv}) {
            if (brand == image) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool isGitLFSPointer(std::string_view bytes) {
    static constexpr std::string_view line = "version https://git-lfs.github.com/spec/v1";
    if (!startsWith(bytes, line)) {
        return false;
    }
    // The version line must end right here: a longer version such as "v12" is no pointer, nor are
    // bytes that stop before the line break.
    const std::string_view rest = bytes.substr(line.size());
    return startsWith(rest, "\n") || startsWith(rest, "\r\n");
}

// The marker must be at the very first byte; a PDF with other bytes before it is not recognized.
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
        // Text matches neither by path nor by header; provider() reaches it only through
        // `textFallback`.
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
            // The first signature opens an archive's first entry; the second is the end record,
            // with which an archive without entries begins.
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
    // Listed in order of precedence, as lookups take the first match. The system provider is
    // listed to match names and is also the fallback; the text provider is left out of the list
    // because it matches nothing.
    registry.providers = {
        {Kind::pdf, QStringLiteral("pdf"), PreviewLoadPolicy::automatic(automaticPDFLimit), false},
        {Kind::image, QStringLiteral("image"), PreviewLoadPolicy::automatic(automaticImageLimit),
         true},
        {Kind::zip, QStringLiteral("zip"), PreviewLoadPolicy::manual(), false},
        system,
    };
    registry.fallback = system;
    registry.textFallback = {Kind::text, QStringLiteral("text"), PreviewLoadPolicy::manual(),
                             false};
    return registry;
}

// The reference points into this registry and is valid only while the registry lives and its
// providers are not changed. The name outranks the content: "notes.pdf" gets the PDF provider even
// when its bytes are plain text.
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
    // Without bytes there is nothing more to go by, so an unmatched name gets the system provider.
    if (!header) {
        return fallback;
    }
    // In the standard list only PDF, image and zip can match here, since the system provider knows
    // no signature.
    for (const FilePreviewProvider& candidate : providers) {
        if (candidate.matchesHeader(*header)) {
            return candidate;
        }
    }
    return decodePreviewText(*header, true) ? textFallback : fallback;
}

bool FilePreviewRegistry::matchesPath(const QString& path) const {
    return std::any_of(
        providers.begin(), providers.end(),
        [&](const FilePreviewProvider& candidate) { return candidate.matchesPath(path); });
}

bool FilePreviewRegistry::prefersRichPreview(std::string_view header) const {
    if (isGitLFSPointer(header)) {
        return false;
    }
    // The longest signature check reads 18 bytes, so the cut loses no match; the text decoding
    // below still gets the whole header.
    const std::string_view prefix = header.substr(0, 1024);
    for (const FilePreviewProvider& candidate : providers) {
        if (candidate.matchesHeader(prefix)) {
            return true;
        }
    }
    // With no signature found, bytes that do not decode as text still prefer the rich preview. The
    // path plays no part in this answer.
    return !decodePreviewText(header, true).has_value();
}

}  // namespace corvane::previews
