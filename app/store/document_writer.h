#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace corvane::store {

// Writes documents atomically on a thread of its own, so that no window waits for the disk.
// Writes of one file keep their order and coalesce: of the states queued while an earlier one is
// written, only the latest is written next. Until a state is on disk, `latest` answers it, so a
// read never sees an older state than the last one queued. Everything queued is written before
// the application quits or the process exits.
class DocumentWriter {
  public:
    static DocumentWriter& shared();

    DocumentWriter(const DocumentWriter&) = delete;
    DocumentWriter& operator=(const DocumentWriter&) = delete;
    ~DocumentWriter();

    // Queues the bytes as the file's content; the folder is made when it is missing.
    void write(const QString& path, QByteArray bytes);
    // The last bytes queued for the file that are not on disk yet.
    std::optional<QByteArray> latest(const QString& path) const;
    // Waits until everything queued is written.
    void flush();

  private:
    DocumentWriter() = default;
    void run(std::stop_token stop);

    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::map<QString, QByteArray> m_pending;
    std::optional<std::pair<QString, QByteArray>> m_writing;
    std::jthread m_thread;
};

}  // namespace corvane::store
