#include "client/history_commit_list.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace corvane::client {

// A block of rows. Each row is one record in `bytes`, at its offset in `rows`:
//   flags (the id form in bits 0-1: text, 20 or 32 bytes; the collapse state in bits 2-4),
//   ids (as bytes: the id, the short id's length, the parent count and the parents; as texts:
//   the id, the short id, the parent count and the parents), the author's name and e-mail as
//   numbers of pooled texts, the author time, the committer time less the author time, the
//   subject, the decorations (a count and texts), the lane, colour, lane count and hidden
//   commit count, and the edges (a count, and per edge its top and bottom lane plus one, zero
//   for none, and its colour).
// Numbers are LEB128, signed ones zig-zag coded; texts a length and their bytes. The names that
// a block's rows share are kept once, in `pooled`, at their offsets in `pool`.
struct HistoryCommitChunk {
    std::string bytes;
    std::vector<std::uint32_t> rows;
    std::string pooled;
    std::vector<std::uint32_t> pool;
};

namespace {

using bindings::CommitSummary;
using bindings::HistoryCollapseState;
using bindings::HistoryGraphEdge;
using Chunk = HistoryCommitChunk;

constexpr std::uint8_t textIds = 0;
constexpr std::uint8_t sha1Ids = 1;
constexpr std::uint8_t sha256Ids = 2;

std::uint8_t idBytesOf(std::uint8_t form) {
    return form == sha1Ids ? 20 : form == sha256Ids ? 32 : 0;
}

void writeNumber(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

std::uint64_t readNumber(const char*& at) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<std::uint8_t>(*at++);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
}

void writeSigned(std::string& out, std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    writeNumber(out, (bits << 1) ^ (value < 0 ? ~std::uint64_t{0} : 0));
}

std::int64_t readSigned(const char*& at) {
    const std::uint64_t coded = readNumber(at);
    return static_cast<std::int64_t>((coded >> 1) ^ (~(coded & 1) + 1));
}

void writePackedText(std::string& out, std::string_view text) {
    writeNumber(out, text.size());
    out.append(text);
}

std::string_view readPackedText(const char*& at) {
    const std::size_t size = readNumber(at);
    const std::string_view text(at, size);
    at += size;
    return text;
}

void skipPackedTexts(const char*& at, std::size_t count) {
    for (std::size_t index = 0; index < count; ++index) {
        readPackedText(at);
    }
}

int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    return -1;
}

// The byte length of a full lower-case hexadecimal id, or zero.
std::uint8_t hexIdBytes(std::string_view text) {
    if ((text.size() != 40 && text.size() != 64) ||
        !std::ranges::all_of(text, [](char digit) { return hexValue(digit) >= 0; })) {
        return 0;
    }
    return static_cast<std::uint8_t>(text.size() / 2);
}

void writeHex(std::string& out, std::string_view text) {
    for (std::size_t index = 0; index < text.size(); index += 2) {
        out.push_back(static_cast<char>(hexValue(text[index]) * 16 + hexValue(text[index + 1])));
    }
}

std::string hexText(const char* bytes, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(size * 2, '0');
    for (std::size_t index = 0; index < size; ++index) {
        const auto byte = static_cast<std::uint8_t>(bytes[index]);
        text[index * 2] = digits[byte >> 4];
        text[index * 2 + 1] = digits[byte & 0x0F];
    }
    return text;
}

bool hexMatches(const char* bytes, std::size_t size, std::string_view text) {
    if (text.size() != size * 2) {
        return false;
    }
    for (std::size_t index = 0; index < size; ++index) {
        const int high = hexValue(text[index * 2]);
        const int low = hexValue(text[index * 2 + 1]);
        if (high < 0 || low < 0 || static_cast<std::uint8_t>(bytes[index]) != high * 16 + low) {
            return false;
        }
    }
    return true;
}

// Hashes of ids: the first eight bytes of an id kept as bytes, which are as random as a hash;
// the same for its text, so that every form of one id hashes alike.
std::uint64_t bytesHash(const char* bytes) {
    std::uint64_t hash = 0;
    std::memcpy(&hash, bytes, sizeof hash);
    return hash;
}

std::uint64_t textHash(std::string_view oid) {
    if (hexIdBytes(oid) == 0) {
        return std::hash<std::string_view>{}(oid);
    }
    std::string bytes;
    writeHex(bytes, oid.substr(0, 16));
    return bytesHash(bytes.data());
}

// The hash of a row's id, read without decoding the rest of its record.
std::uint64_t rowOidHash(const Chunk& chunk, std::size_t index) {
    const char* at = chunk.bytes.data() + chunk.rows[index];
    const std::uint8_t form = static_cast<std::uint8_t>(*at++) & 0x03;
    return form == textIds ? textHash(readPackedText(at)) : bytesHash(at);
}

// How a record keeps its ids: as bytes when all are full ids of one length and the short id is
// a prefix of the id, else as texts.
std::uint8_t idFormOf(const CommitSummary& commit) {
    const std::uint8_t width = hexIdBytes(commit.oid);
    if (width == 0 || commit.shortOid.size() > commit.oid.size() ||
        commit.oid.compare(0, commit.shortOid.size(), commit.shortOid) != 0 ||
        !std::ranges::all_of(commit.parents, [width](const std::string& parent) {
            return hexIdBytes(parent) == width;
        })) {
        return textIds;
    }
    return width == 20 ? sha1Ids : sha256Ids;
}

std::uint64_t laneNumber(const std::optional<std::uint32_t>& lane) {
    return lane ? std::uint64_t{*lane} + 1 : 0;
}

std::optional<std::uint32_t> laneOf(std::uint64_t number) {
    return number == 0 ? std::nullopt : std::optional(static_cast<std::uint32_t>(number - 1));
}

}  // namespace

HistoryCommitRow::HistoryCommitRow(const HistoryCommitChunk& chunk, std::size_t index) {
    const char* at = chunk.bytes.data() + chunk.rows[index];
    m_record = at;
    m_end = chunk.bytes.data() +
            (index + 1 < chunk.rows.size() ? chunk.rows[index + 1] : chunk.bytes.size());
    const auto flags = static_cast<std::uint8_t>(*at++);
    m_idBytes = idBytesOf(flags & 0x03);
    m_collapseState = static_cast<HistoryCollapseState>((flags >> 2) & 0x07);
    m_ids = at;
    if (m_idBytes > 0) {
        at += m_idBytes;
        m_shortOidSize = static_cast<std::uint8_t>(*at++);
        m_parentCount = readNumber(at);
        at += m_parentCount * m_idBytes;
    } else {
        m_oidText = readPackedText(at);
        m_shortOidText = readPackedText(at);
        m_parentCount = readNumber(at);
        skipPackedTexts(at, m_parentCount);
    }
    m_names = at;
    const auto pooled = [&chunk](std::uint64_t number) {
        const char* text = chunk.pooled.data() + chunk.pool[number];
        return readPackedText(text);
    };
    m_authorName = pooled(readNumber(at));
    m_authorEmail = pooled(readNumber(at));
    m_rest = at;
    m_authorTime = readSigned(at);
    m_committerTime = static_cast<std::int64_t>(static_cast<std::uint64_t>(m_authorTime) +
                                                static_cast<std::uint64_t>(readSigned(at)));
    m_subject = readPackedText(at);
    m_decorationCount = readNumber(at);
    m_decorations = at;
    skipPackedTexts(at, m_decorationCount);
    m_graphLane = static_cast<std::uint32_t>(readNumber(at));
    m_graphColor = static_cast<std::uint32_t>(readNumber(at));
    m_graphLaneCount = static_cast<std::uint32_t>(readNumber(at));
    m_hiddenCommitCount = static_cast<std::uint32_t>(readNumber(at));
    m_edgeCount = readNumber(at);
    m_edges = at;
}

std::string HistoryCommitRow::oid() const {
    return m_idBytes > 0 ? hexText(m_ids, m_idBytes) : std::string(m_oidText);
}

std::string HistoryCommitRow::shortOid() const {
    return m_idBytes > 0 ? hexText(m_ids, m_idBytes).substr(0, m_shortOidSize)
                         : std::string(m_shortOidText);
}

std::vector<std::string> HistoryCommitRow::parents() const {
    std::vector<std::string> parents;
    parents.reserve(m_parentCount);
    if (m_idBytes > 0) {
        const char* at = m_ids + m_idBytes + 1;
        readNumber(at);
        for (std::size_t index = 0; index < m_parentCount; ++index, at += m_idBytes) {
            parents.push_back(hexText(at, m_idBytes));
        }
    } else {
        const char* at = m_shortOidText.data() + m_shortOidText.size();
        readNumber(at);
        for (std::size_t index = 0; index < m_parentCount; ++index) {
            parents.emplace_back(readPackedText(at));
        }
    }
    return parents;
}

std::vector<std::string> HistoryCommitRow::decorations() const {
    std::vector<std::string> decorations;
    decorations.reserve(m_decorationCount);
    const char* at = m_decorations;
    for (std::size_t index = 0; index < m_decorationCount; ++index) {
        decorations.emplace_back(readPackedText(at));
    }
    return decorations;
}

std::vector<HistoryGraphEdge> HistoryCommitRow::graphEdges() const {
    std::vector<HistoryGraphEdge> edges;
    edges.reserve(m_edgeCount);
    const char* at = m_edges;
    for (std::size_t index = 0; index < m_edgeCount; ++index) {
        HistoryGraphEdge edge;
        edge.topLane = laneOf(readNumber(at));
        edge.bottomLane = laneOf(readNumber(at));
        edge.color = static_cast<std::uint32_t>(readNumber(at));
        edges.push_back(edge);
    }
    return edges;
}

CommitSummary HistoryCommitRow::summary() const {
    CommitSummary commit;
    commit.oid = oid();
    commit.shortOid = shortOid();
    commit.parents = parents();
    commit.authorName = std::string(m_authorName);
    commit.authorEmail = std::string(m_authorEmail);
    commit.authorTime = m_authorTime;
    commit.committerTime = m_committerTime;
    commit.subject = std::string(m_subject);
    commit.decorations = decorations();
    commit.graphLane = m_graphLane;
    commit.graphColor = m_graphColor;
    commit.graphLaneCount = m_graphLaneCount;
    commit.graphEdges = graphEdges();
    commit.collapseState = m_collapseState;
    commit.hiddenCommitCount = m_hiddenCommitCount;
    return commit;
}

bool HistoryCommitRow::hasOid(std::string_view oid) const {
    return m_idBytes > 0 ? hexMatches(m_ids, m_idBytes, oid) : m_oidText == oid;
}

bool HistoryCommitRow::hasSameOid(const HistoryCommitRow& other) const {
    if (m_idBytes > 0 && other.m_idBytes > 0) {
        return m_idBytes == other.m_idBytes && std::memcmp(m_ids, other.m_ids, m_idBytes) == 0;
    }
    if (m_idBytes == 0) {
        return other.hasOid(m_oidText);
    }
    return hasOid(other.m_oidText);
}

bool HistoryCommitRow::operator==(const HistoryCommitRow& other) const {
    // Ids kept as bytes are equal where their bytes are; the parts after the names are equal
    // where their bytes are, since numbers and texts are written only one way.
    const bool sameIds =
        m_idBytes > 0 && other.m_idBytes > 0
            ? std::string_view(m_ids, m_names) == std::string_view(other.m_ids, other.m_names)
            : hasSameOid(other) && shortOid() == other.shortOid() && parents() == other.parents();
    return sameIds && m_collapseState == other.m_collapseState &&
           m_authorName == other.m_authorName && m_authorEmail == other.m_authorEmail &&
           std::string_view(m_rest, m_end) == std::string_view(other.m_rest, other.m_end);
}

struct HistoryCommitList::Body {
    std::vector<std::shared_ptr<HistoryCommitChunk>> chunks;
    std::size_t size = 0;
};

// Appends rows to a list: to its own last block where no other list holds it, else to a copy.
class HistoryCommitList::Builder {
  public:
    explicit Builder(HistoryCommitList& list) : m_list(list) {
        if (!list.m_body) {
            m_body = std::make_shared<Body>();
        } else if (list.m_body.use_count() == 1) {
            m_body = std::move(list.m_body);
        } else {
            m_body = std::make_shared<Body>(*list.m_body);
        }
        if (m_body->size % rowsPerChunk != 0) {
            std::shared_ptr<Chunk>& last = m_body->chunks.back();
            if (last.use_count() != 1) {
                last = std::make_shared<Chunk>(*last);
            }
            open(*last);
        }
    }
    ~Builder() {
        seal();
        m_list.m_body = std::move(m_body);
    }
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    void add(const CommitSummary& commit) {
        std::string& out = startRow();
        const std::uint8_t form = idFormOf(commit);
        out.push_back(
            static_cast<char>(form | static_cast<std::uint8_t>(commit.collapseState) << 2));
        if (form != textIds) {
            writeHex(out, commit.oid);
            out.push_back(static_cast<char>(commit.shortOid.size()));
            writeNumber(out, commit.parents.size());
            for (const std::string& parent : commit.parents) {
                writeHex(out, parent);
            }
        } else {
            writePackedText(out, commit.oid);
            writePackedText(out, commit.shortOid);
            writeNumber(out, commit.parents.size());
            for (const std::string& parent : commit.parents) {
                writePackedText(out, parent);
            }
        }
        writeNumber(out, pooled(commit.authorName));
        writeNumber(out, pooled(commit.authorEmail));
        writeSigned(out, commit.authorTime);
        writeSigned(out,
                    static_cast<std::int64_t>(static_cast<std::uint64_t>(commit.committerTime) -
                                              static_cast<std::uint64_t>(commit.authorTime)));
        writePackedText(out, commit.subject);
        writeNumber(out, commit.decorations.size());
        for (const std::string& decoration : commit.decorations) {
            writePackedText(out, decoration);
        }
        writeNumber(out, commit.graphLane);
        writeNumber(out, commit.graphColor);
        writeNumber(out, commit.graphLaneCount);
        writeNumber(out, commit.hiddenCommitCount);
        writeNumber(out, commit.graphEdges.size());
        for (const HistoryGraphEdge& edge : commit.graphEdges) {
            writeNumber(out, laneNumber(edge.topLane));
            writeNumber(out, laneNumber(edge.bottomLane));
            writeNumber(out, edge.color);
        }
        endRow();
    }

    // A row of another block: only its names are pooled again.
    void add(const HistoryCommitRow& row) {
        std::string& out = startRow();
        out.append(row.m_record, row.m_names);
        writeNumber(out, pooled(row.m_authorName));
        writeNumber(out, pooled(row.m_authorEmail));
        out.append(row.m_rest, row.m_end);
        endRow();
    }

  private:
    void open(Chunk& chunk) {
        m_chunk = &chunk;
        m_pooled.clear();
        for (std::size_t number = 0; number < chunk.pool.size(); ++number) {
            const char* at = chunk.pooled.data() + chunk.pool[number];
            m_pooled.emplace(std::string(readPackedText(at)), static_cast<std::uint32_t>(number));
        }
    }

    std::string& startRow() {
        if (!m_chunk || m_chunk->rows.size() == rowsPerChunk) {
            seal();
            m_body->chunks.push_back(std::make_shared<Chunk>());
            m_body->chunks.back()->rows.reserve(rowsPerChunk);
            open(*m_body->chunks.back());
        }
        m_chunk->rows.push_back(offset(m_chunk->bytes.size()));
        return m_chunk->bytes;
    }

    void endRow() {
        offset(m_chunk->bytes.size());
        ++m_body->size;
    }

    std::uint32_t pooled(std::string_view text) {
        const auto [found, added] = m_pooled.try_emplace(
            std::string(text), static_cast<std::uint32_t>(m_chunk->pool.size()));
        if (added) {
            m_chunk->pool.push_back(offset(m_chunk->pooled.size()));
            writePackedText(m_chunk->pooled, text);
            offset(m_chunk->pooled.size());
        }
        return found->second;
    }

    // Offsets in a block are 32 bits: a block of 512 rows never comes near.
    static std::uint32_t offset(std::size_t at) {
        if (at > std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("A block of history rows exceeds 4 GiB.");
        }
        return static_cast<std::uint32_t>(at);
    }

    // A block made keeps no room to grow: most are never extended again.
    void seal() {
        if (m_chunk) {
            m_chunk->bytes.shrink_to_fit();
            m_chunk->rows.shrink_to_fit();
            m_chunk->pooled.shrink_to_fit();
            m_chunk->pool.shrink_to_fit();
        }
        m_chunk = nullptr;
    }

    HistoryCommitList& m_list;
    std::shared_ptr<Body> m_body;
    Chunk* m_chunk = nullptr;
    std::unordered_map<std::string, std::uint32_t> m_pooled;
};

HistoryCommitList::HistoryCommitList(std::initializer_list<CommitSummary> commits)
    : HistoryCommitList(std::span<const CommitSummary>(commits.begin(), commits.size())) {}

HistoryCommitList::HistoryCommitList(std::span<const CommitSummary> commits) {
    append(commits);
}

std::size_t HistoryCommitList::size() const {
    return m_body ? m_body->size : 0;
}

HistoryCommitRow HistoryCommitList::row(std::size_t index) const {
    return HistoryCommitRow(*m_body->chunks[index / rowsPerChunk], index % rowsPerChunk);
}

void HistoryCommitList::append(std::span<const CommitSummary> commits) {
    if (commits.empty()) {
        return;
    }
    Builder builder(*this);
    for (const CommitSummary& commit : commits) {
        builder.add(commit);
    }
}

void HistoryCommitList::append(const HistoryCommitList& other, std::size_t from,
                               std::size_t count) {
    if (count == 0) {
        return;
    }
    // Held apart, so that rows appended from this list itself are read from blocks left as
    // they are.
    const HistoryCommitList source = other;
    Builder builder(*this);
    for (std::size_t index = from; index < from + count; ++index) {
        builder.add(source.row(index));
    }
}

HistoryCommitList HistoryCommitList::first(std::size_t count) const {
    HistoryCommitList list;
    list.append(*this, 0, std::min(count, size()));
    return list;
}

bool operator==(const HistoryCommitList& left, const HistoryCommitList& right) {
    if (left.size() != right.size()) {
        return false;
    }
    if (left.m_body == right.m_body) {
        return true;
    }
    for (std::size_t chunk = 0; chunk < left.m_body->chunks.size(); ++chunk) {
        if (left.m_body->chunks[chunk] == right.m_body->chunks[chunk]) {
            continue;
        }
        const std::size_t first = chunk * HistoryCommitList::rowsPerChunk;
        const std::size_t last = std::min(first + HistoryCommitList::rowsPerChunk, left.size());
        for (std::size_t index = first; index < last; ++index) {
            if (!(left.row(index) == right.row(index))) {
                return false;
            }
        }
    }
    return true;
}

namespace {

std::uint64_t slotOf(std::uint32_t hash, std::size_t row) {
    return std::uint64_t{hash} << 32 | static_cast<std::uint32_t>(row + 1);
}

std::uint32_t slotHash(std::uint64_t slot) {
    return static_cast<std::uint32_t>(slot >> 32);
}

std::size_t slotRow(std::uint64_t slot) {
    return static_cast<std::uint32_t>(slot) - std::size_t{1};
}

}  // namespace

namespace {

// Slots of the outgrown table moved for each row taken in: the index is at most half full, so
// the move is done long before the table grows again.
constexpr std::size_t slotsMovedPerRow = 4;

}  // namespace

HistoryCommitIndex::Table::Table(std::size_t size)
    : m_slots(static_cast<std::uint64_t*>(std::calloc(size, sizeof(std::uint64_t)))), m_size(size) {
    if (!m_slots) {
        throw std::bad_alloc();
    }
}

HistoryCommitIndex::Table::Table(const Table& other) : Table() {
    *this = other;
}

HistoryCommitIndex::Table& HistoryCommitIndex::Table::operator=(const Table& other) {
    if (this != &other) {
        Table copy;
        if (other.m_size > 0) {
            copy = Table(other.m_size);
            std::memcpy(copy.m_slots.get(), other.m_slots.get(),
                        other.m_size * sizeof(std::uint64_t));
        }
        *this = std::move(copy);
    }
    return *this;
}

void HistoryCommitIndex::Table::Free::operator()(std::uint64_t* memory) const {
    std::free(memory);
}

void HistoryCommitIndex::extend(const HistoryCommitList& list) {
    const std::size_t total = list.size();
    if (total <= m_covered) {
        return;
    }
    if (total >= std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("A history of more than 4 billion rows cannot be indexed.");
    }
    // At most half full, so that a miss ends soon.
    if (total * 2 > m_slots.size()) {
        moveOlder(m_older.size());
        m_older = std::move(m_slots);
        m_moved = 0;
        m_slots = Table(std::bit_ceil(std::max<std::size_t>(total * 2, 64)));
    }
    moveOlder((total - m_covered) * slotsMovedPerRow);
    for (std::size_t row = m_covered; row < total; ++row) {
        const auto hash = static_cast<std::uint32_t>(
            rowOidHash(*list.m_body->chunks[row / HistoryCommitList::rowsPerChunk],
                       row % HistoryCommitList::rowsPerChunk));
        const HistoryCommitRow added = list.row(row);
        const auto same = [&](std::size_t known) { return list.row(known).hasSameOid(added); };
        if (!probe(m_slots, hash, same) && !probe(m_older, hash, same)) {
            place(m_slots, slotOf(hash, row));
        }
    }
    m_covered = total;
}

void HistoryCommitIndex::moveOlder(std::size_t count) {
    const std::size_t end = std::min(m_older.size(), m_moved + count);
    for (; m_moved < end; ++m_moved) {
        if (m_older[m_moved] != 0) {
            place(m_slots, m_older[m_moved]);
        }
    }
    if (m_moved == m_older.size()) {
        m_older = {};
        m_moved = 0;
    }
}

void HistoryCommitIndex::place(Table& table, std::uint64_t slot) {
    const std::size_t mask = table.size() - 1;
    std::size_t at = slotHash(slot) & mask;
    while (table[at] != 0) {
        at = (at + 1) & mask;
    }
    table[at] = slot;
}

template <typename Matches>
std::optional<std::size_t> HistoryCommitIndex::probe(const Table& table, std::uint32_t hash,
                                                     const Matches& matches) {
    if (table.size() == 0) {
        return std::nullopt;
    }
    const std::size_t mask = table.size() - 1;
    for (std::size_t slot = hash & mask; table[slot] != 0; slot = (slot + 1) & mask) {
        if (slotHash(table[slot]) == hash && matches(slotRow(table[slot]))) {
            return slotRow(table[slot]);
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> HistoryCommitIndex::find(const HistoryCommitList& list,
                                                    std::string_view oid) const {
    const auto hash = static_cast<std::uint32_t>(textHash(oid));
    const auto matches = [&](std::size_t row) {
        return row < list.size() && list.row(row).hasOid(oid);
    };
    if (const std::optional<std::size_t> row = probe(m_slots, hash, matches)) {
        return row;
    }
    return probe(m_older, hash, matches);
}

}  // namespace corvane::client
