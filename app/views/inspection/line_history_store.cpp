#include "views/inspection/line_history_store.h"

#include <QPointer>

#include <exception>
#include <utility>

#include "client/lifecycle.h"
#include "client/readers.h"
#include "text/localized_text.h"

namespace corvane::views {

LineHistoryStore::LineHistoryStore(QString revision, std::vector<std::uint8_t> path,
                                   QString displayPath, std::uint32_t start, std::uint32_t end,
                                   Opener opener)
    : m_revision(std::move(revision)),
      m_path(std::move(path)),
      m_displayPath(std::move(displayPath)),
      m_start(start),
      m_end(end),
      m_opener(std::move(opener)) {}

LineHistoryStore::~LineHistoryStore() {
    if (m_task) {
        m_task->cancel();
    }
}

void LineHistoryStore::setSelectedOID(std::optional<std::string> oid) {
    assign(m_selectedOID, std::move(oid), Property::selectedOID);
}

const bindings::LineHistoryEntry* LineHistoryStore::selectedEntry() const {
    if (!m_selectedOID) {
        return nullptr;
    }
    for (const bindings::LineHistoryEntry& entry : m_entries) {
        if (entry.commit.oid == *m_selectedOID) {
            return &entry;
        }
    }
    return nullptr;
}

void LineHistoryStore::load(bool reset) {
    if (m_closed) {
        return;
    }
    if (reset) {
        cancelLoading();
        assign(m_entries, {}, Property::entries);
        assign(m_selectedOID, {}, Property::selectedOID);
        m_offset = 0;
        assign(m_hasMore, false, Property::hasMore);
        ++m_contentRevision;
        ++m_epoch;
        emit changed(Property::entries);
    }
    if (m_loading || (!m_entries.empty() && !m_hasMore)) {
        return;
    }
    assign(m_loading, true, Property::loading);
    assign(m_error, {}, Property::error);
    client::CancellationToken token;
    m_task = token;
    run(m_generation, m_offset, std::move(token));
}

QCoro::Task<> LineHistoryStore::run(std::int64_t generation, std::uint32_t offset,
                                    client::CancellationToken token) {
    QPointer<LineHistoryStore> self(this);
    const auto current = [&] { return self && generation == m_generation && !token.isCancelled(); };
    std::shared_ptr<client::LineHistoryReader> reader = m_reader;
    std::optional<bindings::LineHistoryPage> page;
    try {
        if (!reader) {
            QCoro::Task<std::shared_ptr<client::LineHistoryReader>> opening = m_opener(token);
            reader = co_await std::move(opening);
            if (!current()) {
                co_return;
            }
            m_reader = reader;
            assign(m_oid, std::optional(reader->oid), Property::oid);
        }
        QCoro::Task<bindings::LineHistoryPage> paging = reader->page(offset, token);
        page = co_await std::move(paging);
    } catch (...) {
        if (current()) {
            fail(std::current_exception());
        }
        co_return;
    }
    if (!current()) {
        co_return;
    }
    for (bindings::LineHistoryEntry& entry : page->entries) {
        m_entries.push_back(std::move(entry));
    }
    m_offset = page->nextOffset;
    assign(m_hasMore, page->hasMore, Property::hasMore);
    ++m_contentRevision;
    emit changed(Property::entries);
    if (!m_selectedOID && !m_entries.empty()) {
        setSelectedOID(m_entries.front().commit.oid);
    }
    assign(m_loading, false, Property::loading);
    m_task.reset();
}

void LineHistoryStore::fail(std::exception_ptr failure) {
    assign(m_error, std::optional(client::userFacingErrorMessage(failure)), Property::error);
    assign(m_loading, false, Property::loading);
    m_task.reset();
}

void LineHistoryStore::cancelLoading() {
    if (m_loading) {
        assign(m_error, std::optional(text::LocalizedText::historyLoadingCancelled()),
               Property::error);
    }
    ++m_generation;
    if (m_task) {
        m_task->cancel();
        m_task.reset();
    }
    assign(m_loading, false, Property::loading);
}

void LineHistoryStore::close() {
    m_closed = true;
    cancelLoading();
    m_reader.reset();
}

}  // namespace corvane::views
