#include "previews/default_application.h"

#include <QByteArray>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStringList>

#include <algorithm>

namespace corvane::previews {

namespace {

bool isOrInherits(const QMimeType& type, const QString& name) {
    return type.name() == name || type.allAncestors().contains(name);
}

// Types that run something or show active content, whatever they also claim to be.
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
        QStringLiteral("image/svg+xml"),
    };
    if (std::any_of(active.begin(), active.end(),
                    [&](const QString& name) { return isOrInherits(type, name); })) {
        return true;
    }
    return type.name().contains(QLatin1String("macroenabled"), Qt::CaseInsensitive);
}

bool isInert(const QMimeType& type) {
    if (!type.isValid() || isActive(type)) {
        return false;
    }
    const QString name = type.name();
    if (name.startsWith(QLatin1String("audio/")) || name.startsWith(QLatin1String("video/")) ||
        name.startsWith(QLatin1String("image/"))) {
        return true;
    }
    static const QStringList documents = {
        QStringLiteral("text/plain"),
        QStringLiteral("application/pdf"),
        QStringLiteral("application/rtf"),
        QStringLiteral("application/msword"),
        QStringLiteral("application/vnd.ms-excel"),
        QStringLiteral("application/vnd.ms-powerpoint"),
    };
    return documents.contains(name) ||
           name.startsWith(
               QLatin1String("application/vnd.openxmlformats-officedocument.")) ||
           name.startsWith(QLatin1String("application/vnd.oasis.opendocument."));
}

}  // namespace

bool opensWithDefaultApplication(const QString& displayPath, std::string_view header) {
    const QMimeDatabase database;
    const QString name = displayPath.mid(displayPath.lastIndexOf(QLatin1Char('/')) + 1);
    // The desktop picks the application by the name; the bytes must not say otherwise.
    const QMimeType byName = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (byName.isDefault() || !isInert(byName)) {
        return false;
    }
    const QMimeType byContent = database.mimeTypeForData(
        QByteArray(header.data(), static_cast<qsizetype>(header.size())));
    if (byContent.isDefault() || byContent.name() == QLatin1String("text/plain")) {
        return !isActive(byContent);
    }
    // Office documents are archives or compound files inside; their bytes often say only that.
    const QString container = byContent.name();
    if (container == QLatin1String("application/zip") ||
        container == QLatin1String("application/x-ole-storage")) {
        const QString document = byName.name();
        return document.startsWith(QLatin1String("application/vnd.")) ||
               document == QLatin1String("application/msword");
    }
    return isInert(byContent);
}

}  // namespace corvane::previews
