#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/app_generated.h"

namespace corvane::client {

struct HistoryCommitChunk;

// One commit of a HistoryCommitList, read where the list keeps it; the list must outlive it.
class HistoryCommitRow {
  public:
    HistoryCommitRow(const HistoryCommitChunk& chunk, std::size_t index);

    std::string oid() const;
    std::string shortOid() const;
    std::size_t parentCount() const { return m_parentCount; }
    std::string_view authorName() const { return m_authorName; }
    std::string_view authorEmail() const { return m_authorEmail; }
    std::int64_t authorTime() const { return m_authorTime; }
    std::int64_t committerTime() const { return m_committerTime; }
    std::string_view subject() const { return m_subject; }
    bool hasDecorations() const { return m_decorationCount > 0; }
    std::vector<std::string> decorations() const;
    std::uint32_t graphLane() const { return m_graphLane; }
    std::uint32_t graphColor() const { return m_graphColor; }
    std::uint32_t graphLaneCount() const { return m_graphLaneCount; }
    std::vector<bindings::HistoryGraphEdge> graphEdges() const;
    bindings::HistoryCollapseState collapseState() const { return m_collapseState; }
    std::uint32_t hiddenCommitCount() const { return m_hiddenCommitCount; }

    // The record the row was made from.
    bindings::CommitSummary summary() const;
    bool hasOid(std::string_view oid) const;
    bool hasSameOid(const HistoryCommitRow& other) const;
    // Equal records.
    bool operator==(const HistoryCommitRow& other) const;

  private:
    friend class HistoryCommitList;

    std::vector<std::string> parents() const;

    // Where the record's parts start in the block: the ids, the pooled names, and the rest,
    // which ends at `m_end`.
    const char* m_record = nullptr;
    const char* m_names = nullptr;
    const char* m_rest = nullptr;
    const char* m_end = nullptr;
    // Ids are kept as bytes when they are full lower-case hexadecimal ids of one length, with
    // the short id a prefix of the id; else as the texts they are. `m_ids` points at the id,
    // the parents follow it.
    const char* m_ids = nullptr;
    std::uint8_t m_idBytes = 0;
    std::string_view m_oidText;
    std::string_view m_shortOidText;
    std::size_t m_shortOidSize = 0;
    std::size_t m_parentCount = 0;
    std::string_view m_authorName;
    std::string_view m_authorEmail;
    std::int64_t m_authorTime = 0;
    std::int64_t m_committerTime = 0;
    std::string_view m_subject;
    const char* m_decorations = nullptr;
    std::size_t m_decorationCount = 0;
    std::uint32_t m_graphLane = 0;
    std::uint32_t m_graphColor = 0;
    std::uint32_t m_graphLaneCount = 0;
    const char* m_edges = nullptr;
    std::size_t m_edgeCount = 0;
    bindings::HistoryCollapseState m_collapseState = bindings::HistoryCollapseState::notCollapsible;
    std::uint32_t m_hiddenCommitCount = 0;
};

// The commits of a history as the application keeps them: a million rows take a tenth of the
// memory of as many records. Rows are packed in blocks that never change once made, so a copy
// of the list costs nothing, any thread can read a copy while another extends its own, and an
// appended page costs only the page and the last block.
class HistoryCommitList {
  public:
    static constexpr std::size_t rowsPerChunk = 512;

    // Reads the list's rows as records.
    class Iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = bindings::CommitSummary;
        using difference_type = std::ptrdiff_t;
        using reference = bindings::CommitSummary;

        Iterator() = default;
        Iterator(const HistoryCommitList* list, std::size_t row) : m_list(list), m_row(row) {}

        bindings::CommitSummary operator*() const { return (*m_list)[m_row]; }
        bindings::CommitSummary operator[](difference_type offset) const {
            return (*m_list)[m_row + static_cast<std::size_t>(offset)];
        }
        Iterator& operator++() { return *this += 1; }
        Iterator operator++(int) {
            Iterator previous = *this;
            ++*this;
            return previous;
        }
        Iterator& operator--() { return *this -= 1; }
        Iterator operator--(int) {
            Iterator previous = *this;
            --*this;
            return previous;
        }
        Iterator& operator+=(difference_type offset) {
            m_row = static_cast<std::size_t>(static_cast<difference_type>(m_row) + offset);
            return *this;
        }
        Iterator& operator-=(difference_type offset) { return *this += -offset; }
        friend Iterator operator+(Iterator at, difference_type offset) { return at += offset; }
        friend Iterator operator+(difference_type offset, Iterator at) { return at += offset; }
        friend Iterator operator-(Iterator at, difference_type offset) { return at -= offset; }
        friend difference_type operator-(const Iterator& left, const Iterator& right) {
            return static_cast<difference_type>(left.m_row) -
                   static_cast<difference_type>(right.m_row);
        }
        friend bool operator==(const Iterator& left, const Iterator& right) {
            return left.m_row == right.m_row;
        }
        friend auto operator<=>(const Iterator& left, const Iterator& right) {
            return left.m_row <=> right.m_row;
        }

      private:
        const HistoryCommitList* m_list = nullptr;
        std::size_t m_row = 0;
    };

    HistoryCommitList() = default;
    HistoryCommitList(std::initializer_list<bindings::CommitSummary> commits);
    explicit HistoryCommitList(std::span<const bindings::CommitSummary> commits);

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    HistoryCommitRow row(std::size_t index) const;
    bindings::CommitSummary operator[](std::size_t index) const { return row(index).summary(); }
    bindings::CommitSummary front() const { return (*this)[0]; }
    bindings::CommitSummary back() const { return (*this)[size() - 1]; }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size()); }
    std::reverse_iterator<Iterator> rbegin() const { return std::reverse_iterator(end()); }
    std::reverse_iterator<Iterator> rend() const { return std::reverse_iterator(begin()); }

    void append(std::span<const bindings::CommitSummary> commits);
    // Appends `count` rows of `other` from its row `from` on.
    void append(const HistoryCommitList& other, std::size_t from, std::size_t count);
    // A list of the first `count` rows that holds no more than they need.
    HistoryCommitList first(std::size_t count) const;

    friend bool operator==(const HistoryCommitList& left, const HistoryCommitList& right);

  private:
    friend class HistoryCommitIndex;
    struct Body;
    class Builder;

    // Shared bodies and blocks are never changed: a list extends its own only while no other
    // list holds them.
    std::shared_ptr<Body> m_body;
};

// Finds the rows of a list by commit id (the first of equal ids) without a copy of the ids. It
// covers the rows of the list it was last extended over; a list that extends that one is
// covered by extending the index again.
class HistoryCommitIndex {
  public:
    // Takes in the rows of `list` past those covered; `list` begins with the rows covered.
    void extend(const HistoryCommitList& list);
    std::optional<std::size_t> find(const HistoryCommitList& list, std::string_view oid) const;
    std::size_t size() const { return m_covered; }

  private:
    // Slots the system gives zeroed: the pages of a large table are cleared as they are first
    // written, not all at once when the index grows.
    class Table {
      public:
        Table() = default;
        explicit Table(std::size_t size);
        Table(const Table& other);
        Table& operator=(const Table& other);
        Table(Table&& other) noexcept = default;
        Table& operator=(Table&& other) noexcept = default;

        std::size_t size() const { return m_size; }
        std::uint64_t& operator[](std::size_t at) { return m_slots.get()[at]; }
        std::uint64_t operator[](std::size_t at) const { return m_slots.get()[at]; }

      private:
        struct Free {
            void operator()(std::uint64_t* memory) const;
        };
        std::unique_ptr<std::uint64_t[], Free> m_slots;
        std::size_t m_size = 0;
    };

    static void place(Table& table, std::uint64_t slot);
    // The row in `table` whose slot has `hash` and for which `matches` holds.
    template <typename Matches>
    static std::optional<std::size_t> probe(const Table& table, std::uint32_t hash,
                                            const Matches& matches);
    // Moves up to `count` more slots of the table outgrown into the current one.
    void moveOlder(std::size_t count);

    // A row's number plus one in the low half where the slot holds one, zero where empty; the
    // low half of its id's hash in the high half, so that growing and most probes read no rows.
    Table m_slots;
    // The table outgrown, while its slots are moved into `m_slots` a few for each row taken
    // in, so that no extension costs the whole history; rows are found in either until then.
    Table m_older;
    std::size_t m_moved = 0;
    std::size_t m_covered = 0;
};

// One page of the history as the client reads it.
struct HistoryCommitPage {
    HistoryCommitList commits;
    bool hasMore = false;
};

}  // namespace corvane::client
