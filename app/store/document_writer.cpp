/*
 * Queues file contents under one mutex and hands them to a single background thread that saves
 * them. Bytes go from write into m_pending, from there one entry at a time into m_writing, and to
 * disk with the lock released. A read looks in both places, and flush waits until both are empty.
 */
#include "store/document_writer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QSaveFile>

#include <utility>

#include "settings/configuration_folder.h"
#include "settings/set_aside_files.h"

namespace corvane::store {

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    settings::makePrivateFolder(QFileInfo(path).absolutePath());
    // The save replaces a symbolic link's target: only a regular file is written through.
    const settings::FileState state = settings::fileState(path);
    if (state == settings::FileState::unusable && !settings::setAside(path)) {
        return false;
    }
    QSaveFile file(path);
    // A short write counts as a failure. Leaving without commit makes QSaveFile discard its
    // temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return false;
    }
    // A save keeps the mode of the file it replaces; a new document is the user's alone.
    if (state != settings::FileState::usable) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return file.commit();
}

}  // namespace

DocumentWriter& DocumentWriter::shared() {
    static DocumentWriter writer;
    return writer;
}

DocumentWriter::~DocumentWriter() {
    flush();
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

void DocumentWriter::write(const QString& path, QByteArray bytes) {
    std::lock_guard lock(m_mutex);
    // Tested under the lock, so two first writers cannot start two threads.
    if (!m_thread.joinable()) {
        m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
        if (QCoreApplication::instance()) {
            // Nothing is lost at quit: the application waits for the last writes.
            qAddPostRoutine([] { DocumentWriter::shared().flush(); });
        }
    }
    m_pending.insert_or_assign(path, std::move(bytes));
    m_changed.notify_all();
}

std::optional<QByteArray> DocumentWriter::latest(const QString& path) const {
    std::lock_guard lock(m_mutex);
    // The queue is searched first: an entry there is newer than one of the same path being
    // written.
    if (const auto found = m_pending.find(path); found != m_pending.end()) {
        return found->second;
    }
    if (m_writing && m_writing->first == path) {
        return m_writing->second;
    }
    return std::nullopt;
}

void DocumentWriter::flush() {
    std::unique_lock lock(m_mutex);
    // An entry leaves m_pending before it is on disk, so an empty queue alone is not enough.
    m_changed.wait(lock, [this] { return m_pending.empty() && !m_writing; });
}

void DocumentWriter::run(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    // A stop request also ends the wait, which then returns false if nothing is pending.
    while (m_changed.wait(lock, stop, [this] { return !m_pending.empty(); })) {
        auto next = m_pending.begin();
        m_writing.emplace(next->first, std::move(next->second));
        m_pending.erase(next);
        const QString path = m_writing->first;
        const QByteArray bytes = m_writing->second;
        lock.unlock();
        if (!writeFile(path, bytes)) {
            qWarning().noquote() << "Could not write" << path;
        }
        lock.lock();
        // Reset only after the attempt, so latest can answer these bytes while the lock is
        // released.
        m_writing.reset();
        m_changed.notify_all();
    }
}

}  // namespace corvane::store
