/*
 * Keeps commit details, file diffs and history listings in memory, in two caches that both evict
 * the least recently used entry first. Each cache has a counter that advances on every hit and
 * insert, and the entry with the lowest stamp is the next to go. The first cache weighs entries by
 * a caller-supplied cost and trims after an insert until the total fits its budget; the second
 * counts listings and takes its mutex in each method.
 */
#include "client/repository_cache.h"

#include <QByteArray>

#include <limits>

namespace corvane::client {

std::string RepositoryCache::commitKey(const std::string& oid) {
    return "commit:" + oid;
}

std::string RepositoryCache::diffKey(const std::string& oid, const std::vector<std::uint8_t>& path,
                                     std::uint64_t maxBytes, const bindings::DiffOptions& options) {
    // Path bytes need not be valid text, and Base64 has no colon, so the path cannot blur the
    // separators. Path "a" with a limit of 1000, 3 context lines and whitespace ignored ends the
    // key in ":YQ==:1000:3:1".
    const QByteArray encoded =
        QByteArray(reinterpret_cast<const char*>(path.data()), static_cast<qsizetype>(path.size()))
            .toBase64();
    return "diff:" + oid + ":" + encoded.toStdString() + ":" + std::to_string(maxBytes) + ":" +
           std::to_string(options.contextLines) + ":" + (options.ignoreWhitespace ? "1" : "0");
}

// Marks a found entry as the most recently used. The pointer holds until that entry is erased, so
// the lookups copy the shared pointer out at once.
const RepositoryCache::Entry* RepositoryCache::touch(const std::string& key) {
    const auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        return nullptr;
    }
    found->second.access = ++m_clock;
    return &found->second;
}

RepositoryCache::SharedCommitDetail RepositoryCache::lookupCommitDetail(const std::string& key) {
    const Entry* entry = touch(key);
    // An entry of the other kind under this key counts as a miss, though touch has already renewed
    // its stamp.
    if (entry == nullptr || !std::holds_alternative<SharedCommitDetail>(entry->value)) {
        return nullptr;
    }
    return std::get<SharedCommitDetail>(entry->value);
}

RepositoryCache::SharedDiff RepositoryCache::lookupDiff(const std::string& key) {
    const Entry* entry = touch(key);
    if (entry == nullptr || !std::holds_alternative<SharedDiff>(entry->value)) {
        return nullptr;
    }
    return std::get<SharedDiff>(entry->value);
}

std::int64_t RepositoryCache::commitDetailCost(const bindings::CommitDetail& detail) {
    std::int64_t cost = 256;
    for (const std::string* text : {&detail.message, &detail.authorName, &detail.authorEmail,
                                    &detail.committerName, &detail.committerEmail}) {
        cost += static_cast<std::int64_t>(text->size());
    }
    for (const std::string& parent : detail.parents) {
        cost += static_cast<std::int64_t>(parent.size());
    }
    for (const std::string& decoration : detail.decorations) {
        cost += static_cast<std::int64_t>(decoration.size());
    }
    for (const bindings::CommitFileChange& file : detail.files) {
        cost += static_cast<std::int64_t>(file.path.size() + file.displayPath.size()) + 32;
    }
    return cost;
}

// An estimate: 1000 bytes of text and one hunk with a 400-byte patch and 10 lines cost 1000 + 400
// + 480 + 96 = 1976.
std::int64_t RepositoryCache::diffCost(const bindings::DiffDocument& document) {
    std::int64_t cost = static_cast<std::int64_t>(document.text.size());
    for (const bindings::DiffHunk& hunk : document.hunks) {
        cost += static_cast<std::int64_t>(hunk.patch.size()) +
                48 * static_cast<std::int64_t>(hunk.lines.size()) + 96;
    }
    return cost;
}

void RepositoryCache::insert(const std::string& key, bindings::CommitDetail value,
                             std::int64_t cost) {
    insert(key, std::make_shared<const bindings::CommitDetail>(std::move(value)), cost);
}

void RepositoryCache::insert(const std::string& key, bindings::DiffDocument value,
                             std::int64_t cost) {
    insert(key, std::make_shared<const bindings::DiffDocument>(std::move(value)), cost);
}

void RepositoryCache::insert(const std::string& key,
                             std::variant<SharedCommitDetail, SharedDiff> value,
                             std::int64_t cost) {
    // Once stored, such a value would push out every other entry and then itself, so it is turned
    // away before anything changes.
    if (cost > m_budgetBytes) {
        return;
    }
    // The old cost must leave the total before the new one joins it, or a replaced key would count
    // twice: a total of 100 with 30 replaced by 50 becomes 120.
    if (const auto found = m_entries.find(key); found != m_entries.end()) {
        m_totalCost -= found->second.cost;
        m_entries.erase(found);
    }
    m_entries[key] = Entry{std::move(value), cost, ++m_clock};
    m_totalCost += cost;
    trimToBudget();
}

void RepositoryCache::trimToBudget() {
    // With a budget of 100, costs of 60 and then 50 total 110; the older 60 goes and 50 remains.
    while (m_totalCost > m_budgetBytes && !m_entries.empty()) {
        auto oldest = m_entries.begin();
        for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
            if (entry->second.access < oldest->second.access) {
                oldest = entry;
            }
        }
        m_totalCost -= oldest->second.cost;
        m_entries.erase(oldest);
    }
}

void RepositoryCache::removeAll() {
    m_entries.clear();
    m_totalCost = 0;
}

RepositoryCacheUsage RepositoryCache::usage() const {
    return {static_cast<std::int64_t>(m_entries.size()), m_totalCost, m_budgetBytes};
}

std::optional<HistoryPageCache::Entry> HistoryPageCache::lookup(const Key& key) {
    std::lock_guard lock(m_mutex);
    for (Stored& stored : m_entries) {
        if (stored.key == key) {
            stored.access = ++m_clock;
            // The copy is made while the lock is held, so a later eviction cannot affect it.
            return stored.entry;
        }
    }
    return std::nullopt;
}

void HistoryPageCache::insert(const Key& key, Entry entry) {
    std::lock_guard lock(m_mutex);
    const std::uint64_t access = ++m_clock;
    bool replaced = false;
    for (Stored& stored : m_entries) {
        if (stored.key == key) {
            stored.entry = std::move(entry);
            stored.access = access;
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        m_entries.push_back(Stored{key, std::move(entry), access});
    }
    // A ninth listing is appended first and then the oldest of the nine is erased; the new one has
    // the highest stamp, so it stays.
    while (m_entries.size() > capacity) {
        auto oldest = m_entries.begin();
        for (auto stored = m_entries.begin(); stored != m_entries.end(); ++stored) {
            if (stored->access < oldest->access) {
                oldest = stored;
            }
        }
        m_entries.erase(oldest);
    }
}

void HistoryPageCache::removeAll() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

std::size_t HistoryPageCache::size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

}  // namespace corvane::client
