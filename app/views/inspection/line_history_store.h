#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "client/core_calls.h"

namespace corvane::client {
class LineHistoryReader;
}

namespace corvane::views {

// The commits that changed a range of lines of one file at one committed revision, newest first,
// each with git's patch for the range, paged in fifty at a time through one reader.
class LineHistoryStore final : public QObject {
    Q_OBJECT

  public:
    enum class Property { oid, entries, selectedOID, loading, error, hasMore };
    using Opener = std::function<QCoro::Task<std::shared_ptr<client::LineHistoryReader>>(
        client::CancellationToken)>;

    LineHistoryStore(QString revision, std::vector<std::uint8_t> path, QString displayPath,
                     std::uint32_t start, std::uint32_t end, Opener opener);
    ~LineHistoryStore() override;

    const QUuid& id() const { return m_id; }
    const QString& revision() const { return m_revision; }
    const std::vector<std::uint8_t>& path() const { return m_path; }
    const QString& displayPath() const { return m_displayPath; }
    std::uint32_t start() const { return m_start; }
    std::uint32_t end() const { return m_end; }
    // The commit the history was opened at; absent until the reader is open.
    const std::optional<std::string>& oid() const { return m_oid; }
    const std::vector<bindings::LineHistoryEntry>& entries() const { return m_entries; }
    const std::optional<std::string>& selectedOID() const { return m_selectedOID; }
    void setSelectedOID(std::optional<std::string> oid);
    const bindings::LineHistoryEntry* selectedEntry() const;
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    bool hasMore() const { return m_hasMore; }
    std::int64_t contentRevision() const { return m_contentRevision; }
    std::int64_t epoch() const { return m_epoch; }
    bool isClosed() const { return m_closed; }

    // The next page, or with `reset` the first one again after dropping what was loaded.
    void load(bool reset);
    // Stops a running load and says so in `error`.
    void cancelLoading();
    // Makes the store inert and lets the reader go.
    void close();

  signals:
    void changed(Property property);

  private:
    QCoro::Task<> run(std::int64_t generation, std::uint32_t offset,
                      client::CancellationToken token);
    void fail(std::exception_ptr failure);
    template <class T>
    void assign(T& field, T value, Property property) {
        if (field != value) {
            field = std::move(value);
            emit changed(property);
        }
    }

    const QUuid m_id = QUuid::createUuid();
    QString m_revision;
    std::vector<std::uint8_t> m_path;
    QString m_displayPath;
    std::uint32_t m_start;
    std::uint32_t m_end;
    std::optional<std::string> m_oid;
    std::vector<bindings::LineHistoryEntry> m_entries;
    std::optional<std::string> m_selectedOID;
    bool m_loading = false;
    std::optional<QString> m_error;
    bool m_hasMore = false;
    std::int64_t m_contentRevision = 0;
    std::int64_t m_epoch = 0;
    std::uint32_t m_offset = 0;
    std::int64_t m_generation = 0;
    bool m_closed = false;
    std::shared_ptr<client::LineHistoryReader> m_reader;
    std::optional<client::CancellationToken> m_task;
    Opener m_opener;
};

}  // namespace corvane::views
