#include "previews/default_application.h"

#include <QByteArray>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStringList>

#include <algorithm>

namespace corvane::previews {

namespace {

bool isOrInherits(const QMimeType& type, const QString& name) {
    return type.name() == name || type.allAncestors().contains(name);
}

// Types that run something, show active content or name what a player fetches, whatever else
// they claim to be.
bool isActive(const QMimeType& type) {
    static const QStringList active = {
        QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-pie-executable"),
        QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-executable-script"),
        QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-ms-shortcut"),
        QStringLiteral("application/x-java-archive"),
        QStringLiteral("application/x-mach-binary"),
        QStringLiteral("application/javascript"),
        QStringLiteral("application/xhtml+xml"),
        QStringLiteral("application/x-perl"),
        QStringLiteral("text/x-python"),
        QStringLiteral("text/x-python3"),
        QStringLiteral("application/x-ruby"),
        QStringLiteral("text/html"),
        // An SVG image is a web document with scripts.
        QStringLiteral("image/svg+xml"),
        // Playlists: a player opens the addresses they list.
        QStringLiteral("audio/x-mpegurl"),
        QStringLiteral("video/vnd.mpegurl"),
        QStringLiteral("application/vnd.apple.mpegurl"),
        QStringLiteral("audio/x-scpls"),
        QStringLiteral("audio/x-ms-asx"),
        QStringLiteral("audio/x-iriver-pla"),
        QStringLiteral("application/xspf+xml"),
        QStringLiteral("application/vnd.ms-wpl"),
        QStringLiteral("application/ram"),
    };
    if (std::any_of(active.begin(), active.end(),
                    [&](const QString& name) { return isOrInherits(type, name); })) {
        return true;
    }
    return type.name().contains(QLatin1String("macroenabled"), Qt::CaseInsensitive);
}

// The types whose default applications only show them.
bool isInert(const QMimeType& type) {
    if (!type.isValid() || isActive(type)) {
        return false;
    }
    static const QStringList exact = {
        QStringLiteral("text/plain"), QStringLiteral("text/markdown"), QStringLiteral("text/csv"),
        QStringLiteral("application/pdf"),
        // What the type database makes of a README, LICENSE or ChangeLog by its name alone:
        // plain text with no program of its own.
        QStringLiteral("text/x-readme"), QStringLiteral("text/x-changelog"),
        QStringLiteral("text/x-copying"), QStringLiteral("text/x-authors"),
        QStringLiteral("text/x-credits"), QStringLiteral("text/x-install"),
        QStringLiteral("text/x-log"), QStringLiteral("application/rtf"),
        QStringLiteral("application/msword"), QStringLiteral("application/vnd.ms-excel"),
        QStringLiteral("application/vnd.ms-powerpoint")};
    static const QStringList families = {
        QStringLiteral("image/"), QStringLiteral("audio/"), QStringLiteral("video/"),
        QStringLiteral("application/vnd.oasis.opendocument."),
        QStringLiteral("application/vnd.openxmlformats-officedocument.")};
    const QString name = type.name();
    return exact.contains(name) ||
           std::any_of(families.begin(), families.end(),
                       [&name](const QString& family) { return name.startsWith(family); });
}

// What the content of a document of an inert type may look like to the type database when the
// name alone says more: an office document's archive, or no telling signature at all.
bool isPlainContainer(const QMimeType& type) {
    const QString name = type.name();
    return name == u"application/octet-stream" || name == u"application/zip" ||
           name == u"application/x-ole-storage" || name == u"application/x-zerosize";
}

}  // namespace

bool opensWithDefaultApplication(const QString& displayPath, std::string_view header) {
    static const QMimeDatabase database;
    const QString name = displayPath.mid(displayPath.lastIndexOf(QLatin1Char('/')) + 1);
    // The desktop picks the application by the name; the bytes must not say otherwise.
    const QMimeType byName = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    const QMimeType byContent =
        database.mimeTypeForData(QByteArray(header.data(), static_cast<qsizetype>(header.size())));
    if (byName.isDefault()) {
        // Without a known extension the content decides; an unknown extension may still mean
        // something to a program the type database has not heard of.
        return QFileInfo(name).suffix().isEmpty() && isInert(byContent);
    }
    return isInert(byName) && (isInert(byContent) || isPlainContainer(byContent));
}

}  // namespace corvane::previews
