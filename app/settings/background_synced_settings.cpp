#include "settings/background_synced_settings.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThreadPool>

#include "settings/configuration_folder.h"
#include "settings/set_aside_files.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace corvane::settings {

namespace {

// One thread, so that the writes keep their order.
QThreadPool& writerPool() {
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        made->setExpiryTimeout(-1);
        // Nothing is lost at quit: the application waits for the last writes.
        qAddPostRoutine([] { writerPool().waitForDone(); });
        return made;
    }();
    return *pool;
}

// A write waiting for the writer thread; no value removes the key.
struct Change {
    QString key;
    std::optional<QVariant> value;
};

bool isUnder(const QString& candidate, const QString& key) {
    return key.isEmpty() || candidate == key ||
           (candidate.size() > key.size() && candidate.startsWith(key) &&
            candidate.at(key.size()) == u'/');
}

}  // namespace

struct BackgroundSyncedSettings::State {
    // No path: the application's default settings.
    std::optional<QString> path;
    QString fileName;
    QSettings::Format format = QSettings::IniFormat;

    mutable QMutex mutex;
    QHash<QString, QVariant> values;
    QList<Change> pending;
    bool writeScheduled = false;
    // False when the file could not be read and could not be moved aside: it is left as it is.
    bool writable = true;
    std::unique_ptr<SettingsChanges> changes = std::make_unique<SettingsChanges>();

    std::unique_ptr<QSettings> open() const {
        return path ? std::make_unique<QSettings>(*path, format) : std::make_unique<QSettings>();
    }

    // Writer thread: hands every change asked so far to the file in one sync.
    void write() {
        QList<Change> asked;
        {
            const QMutexLocker locker(&mutex);
            asked = std::exchange(pending, {});
            writeScheduled = false;
        }
        if (!writable) {
            return;
        }
        // A save through a symbolic link replaces its target: only a regular file is written
        // through. Whatever else took the file's place is set aside and the whole state written.
        if (settings::fileState(fileName) == settings::FileState::unusable) {
            if (!settings::setAside(fileName)) {
                return;
            }
            const QMutexLocker locker(&mutex);
            asked.clear();
            for (auto value = values.cbegin(); value != values.cend(); ++value) {
                asked.append({value.key(), value.value()});
            }
        }
        // Made before the save, which keeps the mode of the file it replaces.
        settings::makePrivateFile(fileName);
        const std::unique_ptr<QSettings> settings = open();
        for (const Change& change : asked) {
            if (change.value) {
                settings->setValue(change.key, *change.value);
            } else {
                settings->remove(change.key);
            }
        }
        settings->sync();
    }

    // Called with the mutex held.
    void schedule(Change change) {
        pending.append(std::move(change));
        if (writeScheduled) {
            return;  // the write on its way takes this change too
        }
        writeScheduled = true;
        writerPool().start([this] { write(); });
    }
};

namespace {

struct Registry {
    QMutex mutex;
    std::unique_ptr<BackgroundSyncedSettings> standard;
    std::map<std::pair<QString, QSettings::Format>, std::unique_ptr<BackgroundSyncedSettings>>
        files;
};

// Never destroyed: the writer thread may still be writing through one of them at exit.
Registry& registry() {
    static auto* made = new Registry;
    return *made;
}

// The file a default QSettings reads, found without opening it: even a QSettings of a format
// that reads nothing opens its file, and an open of a fifo blocks.
QString defaultFileName() {
    const QString organization = QCoreApplication::organizationName();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
           (organization.isEmpty() ? QStringLiteral("Unknown Organization") : organization) + u'/' +
           QCoreApplication::applicationName() + QStringLiteral(".conf");
}

// The lines of an INI file that should each give a key: not blank, no section heading, no
// comment; a line that ends in an odd number of backslashes goes on in the next one.
qsizetype assignmentLines(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes = bytes.sliced(3);
    }
    qsizetype count = 0;
    bool continues = false;
    while (!bytes.isEmpty()) {
        qsizetype end = 0;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') {
            ++end;
        }
        const QByteArray line = bytes.first(end).toByteArray().trimmed();
        bytes = bytes.sliced(std::min(end + 1, bytes.size()));
        qsizetype backslashes = 0;
        while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\') {
            ++backslashes;
        }
        const bool continued = std::exchange(continues, backslashes % 2 == 1);
        if (!line.isEmpty() && !continued && !line.startsWith('[') && !line.startsWith(';') &&
            !line.startsWith('#')) {
            ++count;
        }
    }
    return count;
}

// Text a settings file holds that QSettings reads without an error but would not write back:
// random bytes, a NUL, lines that are no "key=value". Saving over it would lose them.
bool losesText(const QString& fileName, QSettings::Format format, qsizetype keys) {
    if (format != QSettings::IniFormat && format != QSettings::NativeFormat) {
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    return bytes.contains('\0') || keys < assignmentLines(bytes);
}

std::unique_ptr<BackgroundSyncedSettings::State> loaded(std::optional<QString> path,
                                                        QSettings::Format format) {
    auto state = std::make_unique<BackgroundSyncedSettings::State>();
    // The settings may first be asked for on a worker; their news belong to the application.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        state->changes->moveToThread(application->thread());
    }
    state->path = std::move(path);
    state->format = format;
    // A folder, fifo or device in the file's place is never read: a fifo blocks the read and
    // a device never ends it. It is set aside, and the settings start empty.
    state->fileName = state->path.value_or(defaultFileName());
    if (!state->path) {
        settings::makeConfigurationFolderPrivate(QFileInfo(state->fileName).absolutePath());
    }
    if (settings::fileState(state->fileName) == settings::FileState::unusable &&
        !settings::setAside(state->fileName)) {
        state->writable = false;
        return state;
    }
    std::unique_ptr<QSettings> file = state->open();
    if (file->status() != QSettings::NoError ||
        losesText(state->fileName, format, file->allKeys().size())) {
        // A file QSettings cannot parse or read, or only in part, is kept as it is for the
        // user, not rewritten.
        file.reset();
        if (!settings::setAside(state->fileName)) {
            state->writable = false;
            return state;
        }
        file = state->open();
    }
    for (const QString& key : file->allKeys()) {
        state->values.insert(key, file->value(key));
    }
    return state;
}

}  // namespace

BackgroundSyncedSettings::BackgroundSyncedSettings(std::unique_ptr<State> state)
    : m_state(std::move(state)) {}

BackgroundSyncedSettings::~BackgroundSyncedSettings() = default;

BackgroundSyncedSettings& BackgroundSyncedSettings::standard() {
    Registry& shared = registry();
    const QMutexLocker locker(&shared.mutex);
    if (!shared.standard) {
        shared.standard.reset(
            new BackgroundSyncedSettings(loaded(std::nullopt, QSettings::NativeFormat)));
    }
    return *shared.standard;
}

BackgroundSyncedSettings& BackgroundSyncedSettings::forFile(const QString& path,
                                                            QSettings::Format format) {
    Registry& shared = registry();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QMutexLocker locker(&shared.mutex);
    std::unique_ptr<BackgroundSyncedSettings>& entry = shared.files[{absolute, format}];
    if (!entry) {
        entry.reset(new BackgroundSyncedSettings(loaded(absolute, format)));
    }
    return *entry;
}

QVariant BackgroundSyncedSettings::value(const QString& key, const QVariant& fallback) const {
    const QMutexLocker locker(&m_state->mutex);
    const auto found = m_state->values.constFind(key);
    return found == m_state->values.cend() ? fallback : *found;
}

bool BackgroundSyncedSettings::contains(const QString& key) const {
    const QMutexLocker locker(&m_state->mutex);
    return m_state->values.contains(key);
}

void BackgroundSyncedSettings::setValue(const QString& key, const QVariant& value) {
    bool changed = false;
    {
        const QMutexLocker locker(&m_state->mutex);
        const auto found = m_state->values.constFind(key);
        changed = found == m_state->values.cend() || *found != value;
        m_state->values.insert(key, value);
        m_state->schedule({key, value});
    }
    // Told outside the lock: a follower reads the settings again.
    if (changed) {
        emit m_state->changes->valueChanged(key);
    }
}

void BackgroundSyncedSettings::remove(const QString& key) {
    qsizetype removed = 0;
    {
        const QMutexLocker locker(&m_state->mutex);
        removed = m_state->values.removeIf([&](const QHash<QString, QVariant>::iterator& entry) {
            return isUnder(entry.key(), key);
        });
        m_state->schedule({key, std::nullopt});
    }
    if (removed > 0) {
        emit m_state->changes->valueChanged(key);
    }
}

QString BackgroundSyncedSettings::fileName() const {
    return m_state->fileName;
}

QSettings::Format BackgroundSyncedSettings::format() const {
    return m_state->format;
}

SettingsChanges& BackgroundSyncedSettings::changes() const {
    return *m_state->changes;
}

void BackgroundSyncedSettings::flush() {
    writerPool().waitForDone();
}

}  // namespace corvane::settings
