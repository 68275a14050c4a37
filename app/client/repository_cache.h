#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "bindings/app_generated.h"
#include "client/history_commit_list.h"

namespace corvane::client {

struct RepositoryCacheUsage {
    std::int64_t entryCount = 0;
    std::int64_t bytes = 0;
    std::int64_t budgetBytes = 0;
    bool operator==(const RepositoryCacheUsage&) const = default;
};

// Commit details and the diffs of one file in one commit, bounded by an estimate of their size
// and evicted least recently used first. It has no lock: only its client's main-thread code
// touches it. Entries are shared and never changed, so that neither keeping nor finding one
// copies it: a commit message can be megabytes, and a copy of it on the main thread is a stall.
class RepositoryCache {
  public:
    static constexpr std::int64_t defaultBudgetBytes = 64 * 1024 * 1024;

    explicit RepositoryCache(std::int64_t budgetBytes = defaultBudgetBytes)
        : m_budgetBytes(budgetBytes) {}

    static std::string commitKey(const std::string& oid);
    static std::string diffKey(const std::string& oid, const std::vector<std::uint8_t>& path,
                               std::uint64_t maxBytes, const bindings::DiffOptions& options);

    using SharedCommitDetail = std::shared_ptr<const bindings::CommitDetail>;
    using SharedDiff = std::shared_ptr<const bindings::DiffDocument>;

    // The entry itself, or null for a miss.
    SharedCommitDetail lookupCommitDetail(const std::string& key);
    SharedDiff lookupDiff(const std::string& key);
    static std::int64_t commitDetailCost(const bindings::CommitDetail& detail);
    static std::int64_t diffCost(const bindings::DiffDocument& document);
    void insert(const std::string& key, std::variant<SharedCommitDetail, SharedDiff> value,
                std::int64_t cost);
    void insert(const std::string& key, bindings::CommitDetail value, std::int64_t cost);
    void insert(const std::string& key, bindings::DiffDocument value, std::int64_t cost);
    void trimToBudget();
    void removeAll();
    RepositoryCacheUsage usage() const;
    std::uint64_t clock() const { return m_clock; }

  private:
    struct Entry {
        std::variant<SharedCommitDetail, SharedDiff> value;
        std::int64_t cost = 0;
        std::uint64_t access = 0;
    };
    const Entry* touch(const std::string& key);

    std::unordered_map<std::string, Entry> m_entries;
    std::int64_t m_totalCost = 0;
    std::uint64_t m_clock = 0;
    std::int64_t m_budgetBytes;
};

// The latest history listings of a tab, by the tip they start at and their query; at most eight,
// least recently used evicted first. Usable from any thread.
class HistoryPageCache {
  public:
    static constexpr std::size_t capacity = 8;

    struct Key {
        std::string tipOID;
        bindings::HistoryQuery query;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        HistoryCommitList commits;
        bool hasMore = false;
        bool operator==(const Entry&) const = default;
    };

    std::optional<Entry> lookup(const Key& key);
    void insert(const Key& key, Entry entry);
    void removeAll();
    std::size_t size() const;

  private:
    struct Stored {
        Key key;
        Entry entry;
        std::uint64_t access = 0;
    };
    mutable std::mutex m_mutex;
    // Never more than nine listings: a scan is cheaper than hashing a whole query.
    std::vector<Stored> m_entries;
    std::uint64_t m_clock = 0;
};

}  // namespace corvane::client
