#include "changes/status.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "base/huge_pages.h"
#include "base/text.h"

namespace corvane::core::status {
namespace {

std::unexpected<GitCoreError> invalid(std::string detail) {
    return std::unexpected<GitCoreError>(GitCoreError::InvalidStatus{std::move(detail)});
}

// Splits at single spaces into at most `limit` fields; the last field keeps the rest.
std::vector<std::string_view> split_fields(std::string_view record, std::size_t limit) {
    std::vector<std::string_view> fields;
    while (fields.size() + 1 < limit) {
        const std::size_t space = record.find(' ');
        if (space == std::string_view::npos) {
            break;
        }
        fields.push_back(record.substr(0, space));
        record.remove_prefix(space + 1);
    }
    fields.push_back(record);
    return fields;
}

std::vector<std::string_view> split_records(std::string_view output) {
    std::vector<std::string_view> records;
    while (!output.empty()) {
        const std::size_t end = std::min(output.find('\0'), output.size());
        if (end > 0) {
            records.push_back(output.substr(0, end));
        }
        output.remove_prefix(std::min(end + 1, output.size()));
    }
    return records;
}

// Fills the change git's record describes in place: moved into the list afterwards, each of a
// hundred thousand changes was copied once more.
Result<void> make_change(std::string_view xy, std::string_view path, FileChangeKind kind,
                         std::optional<std::string_view> original_path, FileChange& change) {
    if (xy.size() != 2 || path.empty()) {
        return invalid("change record is missing status or path");
    }
    change.path = std::string(path);
    change.display_path = text::display_name(path);
    if (original_path) {
        change.original_path = std::string(*original_path);
        change.original_display_path = text::display_name(*original_path);
    }
    change.index_status = xy[0];
    change.worktree_status = xy[1];
    change.kind = kind;
    change.is_staged = xy[0] != '?' && xy[0] != '.';
    change.is_unstaged = kind == FileChangeKind::untracked || xy[1] != '.';
    change.is_conflicted = kind == FileChangeKind::unmerged || xy[0] == 'U' || xy[1] == 'U' ||
                           xy == "AA" || xy == "DD";
    return {};
}

// Git writes "+<ahead> -<behind>".
Result<std::uint32_t> parse_distance(std::optional<std::string_view> piece, char sign) {
    if (!piece) {
        return invalid("branch distance is missing a value");
    }
    if (piece->size() < 2 || piece->front() != sign) {
        return invalid("invalid branch distance value " + std::string(*piece));
    }
    const std::optional<std::uint32_t> value = text::parse_u32(piece->substr(1));
    if (!value) {
        return invalid("invalid branch distance value " + std::string(*piece));
    }
    return *value;
}

Result<void> apply_header(std::string_view record, StatusSnapshot& snapshot) {
    const std::string header = text::decode_escaped(record);
    const std::string_view view = header;
    if (view.starts_with("# branch.head ")) {
        snapshot.branch_name = std::string(view.substr(14));
    } else if (view.starts_with("# branch.oid ")) {
        const std::string_view rest = view.substr(13);
        if (rest != "(initial)") {
            snapshot.head_oid = std::string(rest);
        }
    } else if (view.starts_with("# branch.upstream ")) {
        snapshot.upstream = std::string(view.substr(18));
    } else if (view.starts_with("# branch.ab ")) {
        const std::vector<std::string_view> pieces = text::split_whitespace(view.substr(12));
        const auto piece = [&](std::size_t i) -> std::optional<std::string_view> {
            if (i < pieces.size()) {
                return pieces[i];
            }
            return std::nullopt;
        };
        const Result<std::uint32_t> ahead = parse_distance(piece(0), '+');
        if (!ahead) {
            return std::unexpected(ahead.error());
        }
        const Result<std::uint32_t> behind = parse_distance(piece(1), '-');
        if (!behind) {
            return std::unexpected(behind.error());
        }
        snapshot.ahead = *ahead;
        snapshot.behind = *behind;
    }
    return {};
}

std::string latin1_character(char byte) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x80) {
        return std::string(1, byte);
    }
    return {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
}

// The record's submodule field: "S" and three state letters for a submodule, "N..." otherwise.
Result<void> submodule_state(Result<void> made, std::string_view field, FileChange& change) {
    if (made) {
        change.is_submodule = field.starts_with('S');
    }
    return made;
}

// Parses the change record at `i` into `change`; a rename or copy also consumes the record after
// it.
Result<void> parse_change(const std::vector<std::string_view>& records, std::size_t& i,
                          FileChange& change) {
    const std::string_view record = records[i];
    switch (record.front()) {
        case '1': {
            const auto fields = split_fields(record, 9);
            if (fields.size() < 9) {
                return invalid("ordinary record has an unexpected field count");
            }
            return submodule_state(
                make_change(fields[1], fields[8], FileChangeKind::ordinary, std::nullopt, change),
                fields[2], change);
        }
        case '2': {
            if (i + 1 == records.size()) {
                return invalid("rename record does not contain an original path");
            }
            const auto fields = split_fields(record, 10);
            if (fields.size() < 10) {
                return invalid("rename record has an unexpected field count");
            }
            const FileChangeKind kind =
                fields[8].starts_with('C') ? FileChangeKind::copied : FileChangeKind::renamed;
            ++i;
            return submodule_state(make_change(fields[1], fields[9], kind, records[i], change),
                                   fields[2], change);
        }
        case 'u': {
            const auto fields = split_fields(record, 11);
            if (fields.size() < 11) {
                return invalid("unmerged record has an unexpected field count");
            }
            return submodule_state(
                make_change(fields[1], fields[10], FileChangeKind::unmerged, std::nullopt, change),
                fields[2], change);
        }
        case '?':
            if (record.size() < 2 || record[1] != ' ') {
                return invalid("invalid untracked record");
            }
            return make_change("??", record.substr(2), FileChangeKind::untracked, std::nullopt,
                               change);
        default:
            return invalid("unsupported record type " + latin1_character(record.front()));
    }
}

// Whether `left` comes before `right` in the order of their lowered names, the keys the changes
// are sorted by. ASCII bytes are lowered one by one as they are compared, without the keys: the
// lowered form of an ASCII byte does not depend on the bytes around it, and the lowered rest of a
// longer name is never empty. Only names that hold other bytes before they differ are lowered
// whole. Checking each name for such bytes first, twice over for every pair, was a fifth of
// the parse of a hundred thousand names.
bool lowered_before(std::string_view left, std::string_view right) {
    const auto lowered = [](unsigned char byte) {
        return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
    };
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t index = 0; index < common; ++index) {
        const auto a = static_cast<unsigned char>(left[index]);
        const auto b = static_cast<unsigned char>(right[index]);
        if ((a | b) >= 0x80) {
            return text::to_lower(left) < text::to_lower(right);
        }
        if (lowered(a) != lowered(b)) {
            return lowered(a) < lowered(b);
        }
    }
    return left.size() < right.size();
}

}  // namespace

Result<StatusSnapshot> parse_status(std::string_view output) {
    const std::vector<std::string_view> records = split_records(output);
    StatusSnapshot snapshot;
    // At most one change a record: the list grows without moving its changes. A tree of a
    // hundred thousand new files fills megabytes of it, faulted in page by page otherwise.
    snapshot.files.reserve(records.size());
    huge_pages::advise(snapshot.files.data(), snapshot.files.capacity() * sizeof(FileChange));
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].front() == '#') {
            if (Result<void> applied = apply_header(records[i], snapshot); !applied) {
                return std::unexpected(applied.error());
            }
        } else if (records[i].front() != '!') {
            if (Result<void> parsed = parse_change(records, i, snapshot.files.emplace_back());
                !parsed) {
                return std::unexpected(parsed.error());
            }
        }
    }

    // Git lists each kind of change in the order of its paths, which is already this order for
    // most lists of a single kind, such as a tree of new files in lower case: nothing moves.
    if (std::ranges::is_sorted(snapshot.files, lowered_before, &FileChange::display_path)) {
        return snapshot;
    }
    // The keys are sorted with the place of their change, which keeps the order of equal keys as
    // git listed them; each change then moves once. Sorting the changes themselves moved every
    // one of them many times, tens of milliseconds of a tree of 100,000 new files.
    std::vector<std::pair<std::string, std::size_t>> keyed;
    keyed.reserve(snapshot.files.size());
    for (std::size_t place = 0; place < snapshot.files.size(); ++place) {
        keyed.emplace_back(text::to_lower(snapshot.files[place].display_path), place);
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<FileChange> sorted;
    sorted.reserve(keyed.size());
    for (const auto& entry : keyed) {
        sorted.push_back(std::move(snapshot.files[entry.second]));
    }
    snapshot.files = std::move(sorted);
    return snapshot;
}

}  // namespace corvane::core::status
