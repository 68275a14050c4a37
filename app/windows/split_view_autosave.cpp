/*
 * Turns a dragged divider into an entry of one shared JSON document and turns that entry back into
 * pane sizes. SplitViewAutosave holds the splitter, the document and the current name, and both
 * restoring and saving go through SplitLayoutDocument. That class caches nothing: it rereads the
 * document at each call, asking the shared DocumentWriter for pending bytes before the disk. A
 * read therefore sees a save that is still queued, and splitters with different names keep each
 * other's entries.
 */
#include "windows/split_view_autosave.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSplitter>

#include "settings/background_synced_settings.h"
#include "settings/set_aside_files.h"
#include "store/document_writer.h"

namespace corvane::windows {

namespace {

constexpr auto splitDocumentName = "Corvane.splitLayouts.v1.json";
// Applied on both sides: a larger file reads as no layouts, and a larger result is not written.
constexpr qint64 maximumDocumentBytes = 4 * 1024 * 1024;

}  // namespace

// A SHA-256 digest is 64 hexadecimal digits, so the base name "main" with a repository gives 4 + 1
// + 64 = 69 characters.
QString splitViewAutosaveName(const QString& baseName,
                              const std::optional<store::RepositoryPath>& repositoryPath) {
    if (!repositoryPath) {
        return baseName;
    }
    const QByteArray digest =
        QCryptographicHash::hash(repositoryPath->text().toUtf8(), QCryptographicHash::Sha256);
    return baseName + u'.' + QString::fromLatin1(digest.toHex());
}

SplitLayoutDocument::SplitLayoutDocument(QString folder) : m_folder(std::move(folder)) {}

SplitLayoutDocument SplitLayoutDocument::standard() {
    return SplitLayoutDocument(
        QFileInfo(settings::BackgroundSyncedSettings::standard().fileName()).absolutePath());
}

QString SplitLayoutDocument::filePath() const {
    return QDir(m_folder).filePath(QLatin1String(splitDocumentName));
}

namespace {

// Any failure gives an empty object, so callers cannot tell a missing document from an unreadable
// one.
QJsonObject readLayouts(const QString& path) {
    // A state still on its way to the disk is the stored one.
    std::optional<QByteArray> bytes = store::DocumentWriter::shared().latest(path);
    if (!bytes) {
        // A folder, fifo or device is never opened: a fifo would block, a device never end.
        const settings::FileState state = settings::fileState(path);
        if (state == settings::FileState::unusable) {
            settings::setAside(path);
        }
        QFile file(path);
        if (state != settings::FileState::usable || !file.open(QIODevice::ReadOnly) ||
            file.size() > maximumDocumentBytes) {
            return {};
        }
        bytes = file.readAll();
    }
    const QJsonObject document = QJsonDocument::fromJson(*bytes).object();
    // Bytes that do not parse give an empty object, whose missing version reads as 0 and is
    // refused here too.
    if (document.value(QStringLiteral("version")).toDouble() != 1) {
        return {};
    }
    return document.value(QStringLiteral("layouts")).toObject();
}

}  // namespace

std::optional<QList<int>> SplitLayoutDocument::sizes(const QString& name) const {
    const QJsonValue stored = readLayouts(filePath()).value(name);
    if (!stored.isArray() || stored.toArray().isEmpty()) {
        return std::nullopt;
    }
    QList<int> sizes;
    for (const QJsonValue& size : stored.toArray()) {
        // One bad entry rejects the whole list: [200, "x"] restores nothing rather than a single
        // pane.
        if (!size.isDouble() || size.toDouble() < 0) {
            return std::nullopt;
        }
        sizes.append(size.toInt());
    }
    return sizes;
}

void SplitLayoutDocument::setSizes(const QString& name, const QList<int>& sizes) const {
    // The whole document is rewritten, so the other names' layouts have to be read first to
    // survive.
    QJsonObject layouts = readLayouts(filePath());
    QJsonArray stored;
    for (const int size : sizes) {
        stored.append(size);
    }
    // A drag that ends where it was saved costs no write.
    if (layouts.value(name) == stored) {
        return;
    }
    layouts.insert(name, stored);
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("version"), 1},
                                                       {QStringLiteral("layouts"), layouts}})
                                 .toJson(QJsonDocument::Compact);
    if (bytes.size() > maximumDocumentBytes) {
        return;
    }
    // Written off the main thread: a divider dragged across the window saves at every step.
    store::DocumentWriter::shared().write(filePath(), bytes);
}

// The splitter is the parent and deletes this object with itself.
SplitViewAutosave::SplitViewAutosave(QSplitter& splitter, SplitLayoutDocument document)
    : QObject(&splitter), m_splitter(&splitter), m_document(std::move(document)) {
    connect(&splitter, &QSplitter::splitterMoved, this, [this] {
        // Until a name is set there is no entry to save under, so moves are ignored.
        if (m_splitter && !m_name.isEmpty()) {
            m_document.setSizes(m_name, m_splitter->sizes());
        }
    });
}

SplitViewAutosave& SplitViewAutosave::install(QSplitter& splitter, const QString& name,
                                              SplitLayoutDocument document) {
    // Direct children only, or the autosave of a splitter nested in a pane could be taken for this
    // one's. When one is found, `document` goes unused.
    auto* autosave = splitter.findChild<SplitViewAutosave*>(QString(), Qt::FindDirectChildrenOnly);
    if (!autosave) {
        autosave = new SplitViewAutosave(splitter, std::move(document));
    }
    autosave->setName(name);
    return *autosave;
}

void SplitViewAutosave::setName(const QString& name) {
    if (name == m_name) {
        return;
    }
    m_name = name;
    if (!m_splitter) {
        return;
    }
    // Sizes saved for another number of panes are ignored: [200, 600] leaves a splitter of three
    // as it stands.
    if (const std::optional<QList<int>> sizes = m_document.sizes(name);
        sizes && sizes->size() == m_splitter->count()) {
        m_splitter->setSizes(*sizes);
    }
}

}  // namespace corvane::windows
