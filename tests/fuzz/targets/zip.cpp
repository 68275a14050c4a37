// ZIP archives through the archive preview's listing: its own check of the central directory,
// then libzip's reading of it, then the checks of every entry; and what it lists through its
// extraction.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "base/text.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/fuzz.h"
#include "repository/archive_preview.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace archive_preview = core::archive_preview;
namespace fs = std::filesystem;

// Lists an archive through the preview query, checks the listing against its limits, and then
// extracts it and compares the files on disk with the listing. Inputs start from archives made by
// git and zip. For changes that keep most of an archive readable, layout_of finds the records of
// the central directory and mutate_structure edits one of them. An extraction happens only after
// the listing was accepted, on the same query. The regression input is built in memory before the
// table that holds it.
constexpr std::uint32_t end_signature = 0x06054b50;
// The signatures are stored with the low byte first, so this one is "PK", 1, 2 in the archive and
// the end record's is "PK", 5, 6.
constexpr std::uint32_t entry_signature = 0x02014b50;
// The fixed part alone; an archive comment may follow it.
constexpr std::size_t end_size = 22;
// The fixed part alone; name, extra field and comment follow it, with their lengths at offsets 28,
// 30 and 32.
constexpr std::size_t entry_size = 46;

void zip_into(const CorpusWriter& corpus, std::string_view name, const fs::path& folder,
              std::vector<std::string> arguments) {
    const fs::path archive = folder / "out.zip";
    // zip adds to an archive that already exists, so one left from the sample before would leak
    // its entries into this one.
    fs::remove(archive);
    arguments.insert(arguments.begin(), {"zip", "-q"});
    // Position 2 is just behind "-q", which gives for instance: zip -q out.zip -r -y files. The
    // caller's options and names keep their order.
    arguments.insert(arguments.begin() + 2, archive.string());
    test::ProcessOptions options;
    // Running inside the folder keeps the entry names relative, as in "files/a.txt".
    options.cwd = folder;
    const test::ProcessResult made = test::run_process(arguments, options);
    if (made.exit_code != 0) {
        throw std::runtime_error("zip failed: " + made.err);
    }
    corpus.add(name, test::read_file(archive));
}

void make_corpus(const CorpusWriter& corpus) {
    const test::TempRepo& rich = rich_repository();
    corpus.add("git-archive", printed(rich, {"archive", "--format=zip", "HEAD"}));
    // "-0" stores the contents uncompressed, so this sample has another method than the one above.
    corpus.add("git-archive-stored",
               printed(rich, {"archive", "--format=zip", "-0", "--prefix=top/", "HEAD", "dir"}));
    test::TempDir folder("corvane-fuzz-zip");
    test::write_file(folder / "files/a.txt", "a\n");
    test::write_file(folder / "files/sub/b.txt", std::string(5000, 'b'));
    fs::create_symlink("a.txt", folder / "files/link");
    // "-y" stores the link itself; without it zip would follow the link and store a second copy of
    // a.txt.
    zip_into(corpus, "symbolic-link", folder.path(), {"-r", "-y", "files"});
    zip_into(corpus, "encrypted", folder.path(), {"-P", "secret", "files/a.txt"});
    // "-fz" forces the ZIP64 records, which such small files would not need.
    zip_into(corpus, "zip64", folder.path(), {"-fz", "-r", "files"});
}

// A bound of 0 gives 0 instead of a division by zero. That is no valid index into an empty list,
// so callers look for entries first.
std::size_t below(Random& random, std::size_t bound) {
    return bound == 0 ? 0 : static_cast<std::size_t>(random() % bound);
}

// Where the end record and the central directory's entries lie, as far as they can be found.
struct ZipLayout {
    // Empty when no signature was found; entries is then empty too.
    std::optional<std::size_t> end;
    std::vector<std::size_t> entries;
};

ZipLayout layout_of(std::string_view bytes) {
    ZipLayout layout;
    // Searches from the back, so the last signature wins. The test comes before the decrement:
    // with 100 bytes at starts as 79 and the body first sees 78, the last place where 22 bytes
    // fit. Input shorter than 22 bytes skips the loop.
    for (std::size_t at = bytes.size() < end_size ? 0 : bytes.size() - end_size + 1; at-- > 0;) {
        if (read_little_endian(bytes, at, 4) == end_signature) {
            layout.end = at;
            break;
        }
    }
    if (!layout.end) {
        return layout;
    }
    // The field at offset 16 of the end record says where the central directory starts. It comes
    // from the input and may point anywhere, hence the two conditions of the loop.
    std::size_t offset = read_little_endian(bytes, *layout.end + 16, 4);
    while (offset < *layout.end && read_little_endian(bytes, offset, 4) == entry_signature) {
        layout.entries.push_back(offset);
        // A name of 11 bytes, an extra field of 24 and no comment make a step of 46 + 11 + 24 =
        // 81. A step is at least 46, so the walk moves forward and ends at the end record at the
        // latest.
        offset += entry_size + read_little_endian(bytes, offset + 28, 2) +
                  read_little_endian(bytes, offset + 30, 2) +
                  read_little_endian(bytes, offset + 32, 2);
    }
    return layout;
}

// A field of the end record or of an entry set to a boundary, an entry's name given a piece a
// path must not have, or an entry repeated.
void mutate_structure(std::string& bytes, Random& random) {
    const ZipLayout layout = layout_of(bytes);
    // Without an end record no offset is known, and the bytes stay as they are.
    if (!layout.end) {
        return;
    }
    const std::size_t end = *layout.end;
    const std::size_t rest = bytes.size() - end;
    switch (below(random, 5)) {
        case 0: {
            // Entry counts, directory size and offset, comment length.
            static constexpr std::pair<std::size_t, std::size_t> fields[] = {
                {8, 2}, {10, 2}, {12, 4}, {16, 4}, {20, 2}};
            const auto [at, size] = fields[below(random, std::size(fields))];
            // The last argument is the largest value that fits: 65535 for 2 bytes, 4294967295 for
            // 4. The shift needs the 64-bit 1ull, since shifting a 32-bit number by 32 is
            // undefined.
            write_little_endian(bytes, end + at, size,
                                boundary_value(random, bytes.size(), (1ull << (8 * size)) - 1));
            break;
        }
        case 1:
            if (!layout.entries.empty()) {
                // Method, sizes, name, extra and comment lengths, attributes, local offset.
                static constexpr std::pair<std::size_t, std::size_t> fields[] = {
                    {8, 2}, {10, 2}, {20, 4}, {24, 4}, {28, 2}, {30, 2}, {32, 2}, {38, 4}, {42, 4}};
                const std::size_t entry = layout.entries[below(random, layout.entries.size())];
                const auto [at, size] = fields[below(random, std::size(fields))];
                write_little_endian(bytes, entry + at, size,
                                    boundary_value(random, rest, (1ull << (8 * size)) - 1));
            }
            break;
        case 2:
            if (!layout.entries.empty()) {
                // The upper half of the external attributes is the Unix mode.
                static constexpr std::uint32_t modes[] = {0120777, 0040755, 0100644, 0010644,
                                                          0140644, 0020644, 0};
                const std::size_t entry = layout.entries[below(random, layout.entries.size())];
                // The attributes take 4 bytes from offset 38, so their upper half is at 40. The
                // modes are a symbolic link, a folder, a plain file, a named pipe, a socket, a
                // character device and none at all.
                write_little_endian(bytes, entry + 40, 2, modes[below(random, std::size(modes))]);
            }
            break;
        case 3:
            if (!layout.entries.empty()) {
                // The NUL piece carries its length, because a view made from the bare literal
                // would be empty.
                static constexpr std::string_view pieces[] = {
                    "../", "/", "\\", "C:", std::string_view("\0", 1), "./", "A", "\xff"};
                const std::size_t entry = layout.entries[below(random, layout.entries.size())];
                const std::size_t name_size = read_little_endian(bytes, entry + 28, 2);
                const std::string_view piece = pieces[below(random, std::size(pieces))];
                // The place runs from before the first byte of the name to behind its last. The
                // stored name length may reach past the archive, and insert throws beyond the end,
                // so the position is capped.
                bytes.insert(
                    std::min(bytes.size(), entry + entry_size + below(random, name_size + 1)),
                    piece);
                // The length grows with the name, so a walk along the entries still finds the next
                // one. The size in the end record keeps its old value, and the local header its
                // old name.
                write_little_endian(bytes, entry + 28, 2, name_size + piece.size());
            }
            break;
        default:
            if (!layout.entries.empty()) {
                // An entry twice: a duplicate name, and one more entry than the count says.
                const std::size_t entry = layout.entries[below(random, layout.entries.size())];
                const std::size_t size = entry_size + read_little_endian(bytes, entry + 28, 2) +
                                         read_little_endian(bytes, entry + 30, 2) +
                                         read_little_endian(bytes, entry + 32, 2);
                // substr makes a copy first, so inserting into the same string is fine. The copy
                // goes in front of the original.
                bytes.insert(entry, bytes.substr(entry, size));
                // substr cuts the copy short when the lengths claim more than the archive holds.
                // The end record has then not moved by the full size, and the writes below could
                // miss it or run past the end.
                if (end + size + end_size > bytes.size()) {
                    break;
                }
                // Half of the time the end record is brought into line with the extra entry: both
                // counts, at 8 and 10, go up by one and the directory size at 12 by the size of
                // the entry. Otherwise only the duplicate's presence differs.
                if (below(random, 2) == 0) {
                    const std::size_t moved = end + size;
                    for (const std::size_t at : {8, 10}) {
                        write_little_endian(bytes, moved + at, 2,
                                            read_little_endian(bytes, moved + at, 2) + 1);
                    }
                    write_little_endian(bytes, moved + 12, 4,
                                        read_little_endian(bytes, moved + 12, 4) + size);
                }
            }
            break;
    }
}

// Unpacks a listed archive into a new folder of a scratch folder: a success holds only plain
// files and folders, the files the listing counts with the bytes it reports; a failure leaves
// nothing. Either way nothing lands beside the folder.
void check_extraction(archive_preview::ArchivePreviewQuery& query,
                      const std::vector<archive_preview::ArchiveEntry>& entries) {
    // One scratch folder serves all calls, so each has to leave it empty for the check of the
    // next.
    static const test::TempDir scratch("corvane-fuzz-zip");
    const fs::path destination = scratch.path() / "unpacked";
    const auto unpacked = query.extract(destination);
    std::vector<fs::path> beside;
    // The scratch folder is listed right after the extraction, before the cleanup below can remove
    // anything from it.
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path())) {
        beside.push_back(entry.path());
    }
    // Removes the unpacked folder on each return. It only refers to the path, and as it is
    // declared later it is destroyed earlier.
    struct Cleared {
        const fs::path& folder;
        ~Cleared() { fs::remove_all(folder); }
    } cleared{destination};
    if (!unpacked) {
        require_own_error<core::GitCoreError::InvalidOperation, core::GitCoreError::Io>(
            unpacked.error());
        require(beside.empty(), "a failed extraction left files behind");
        return;
    }
    // Equality with a list of one demands both that the folder exists and that nothing else does.
    require(beside == std::vector<fs::path>{destination}, "an extraction wrote beside its folder");
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(destination)) {
        // symlink_status looks at the link itself; following it would let a link to a plain file
        // pass as a file.
        const fs::file_status status = entry.symlink_status();
        require(fs::is_regular_file(status) || fs::is_directory(status),
                "an extraction made something other than a file or a folder");
        if (fs::is_regular_file(status)) {
            ++files;
            bytes += entry.file_size();
        }
    }
    // Folders stay out of the comparison, since an archive can list "a/b.txt" without an entry for
    // "a/" and unpacking still has to make that folder.
    const auto listed_files = static_cast<std::uint64_t>(std::ranges::count_if(
        entries, [](const archive_preview::ArchiveEntry& entry) { return !entry.directory; }));
    require(files == listed_files, "an extraction made another number of files than listed");
    // The bytes are compared with what extract returned, not with the sizes in the listing.
    require(bytes == *unpacked, "an extraction wrote another number of bytes than it reports");
}

bool read(std::string_view bytes) {
    core::unique_fd::UniqueFd file(::memfd_create("archive.zip", MFD_CLOEXEC));
    require(file.get() >= 0 && ::write(file.get(), bytes.data(), bytes.size()) ==
                                   static_cast<ssize_t>(bytes.size()),
            "no file for the archive");
    // The query wants a path, and this one names the in-memory file. It works only while the
    // descriptor is open, so file has to outlive the query. Opening it starts at offset 0, which
    // is why no rewind follows the write.
    archive_preview::ArchivePreviewQuery query("/proc/self/fd/" + std::to_string(file.get()));
    const auto listed = query.list();
    const auto* entries =
        parsed_or_refused<core::GitCoreError::InvalidOperation, core::GitCoreError::Io>(listed);
    if (entries == nullptr) {
        return false;
    }
    require(entries->size() <= archive_preview::max_entries, "more entries than the limit");
    std::uint64_t total = 0;
    for (const archive_preview::ArchiveEntry& entry : *entries) {
        // Folders are told by their flag, so a slash at the end must be gone from the path.
        require(core::text::is_valid_utf8(entry.path) && !entry.path.ends_with('/'),
                "a path that is not in its visible form: " + entry.path);
        total += entry.size;
    }
    // The limit is checked on the sizes the listing states, before anything is unpacked.
    require(total <= archive_preview::max_expanded_bytes, "more bytes than the limit");
    check_extraction(query, *entries);
    return true;
}

// An archive that ends in copies of its end record, more than its tail holds: the reader
// weighed each against the others and took seconds to open it, minutes with a directory of
// more entries.
std::string repeated_end_records() {
    // The literal is split where a hex escape meets a character that is a hex digit too: "\xbe1k"
    // would be read as one escape with the digits be1. The sv suffix covers all pieces and keeps
    // the NULs, at the first of which a plain literal would end.
    std::string bytes(
        "PK\x03\x04\n\x00\x09\x00\x00\x00\x81\x0d\x9c]\x07\xa1\xea\xdd\x0e\x00\x00\x00\x02\x00\x00"
        "\x00\x0b\x00\x1c\x00"
        "files/a.txtUT\x09\x00\x03\xe1\xbe"
        "1k\xe1\xbe"
        "1kux\x0b\x00\x01\x04\x00"
        "\x00\x00\x00\x04\x00\x00\x00\x00/"
        "\xa0|\x1f\xe5\xefn\x88\xf3\xc0\xe1\xcf\xb7\x1bPK\x07\x08\x07"
        "\xa1\xea\xdd\x0e\x00\x00\x00\x02\x00\x00\x00PK\x01\x02\x1e\x03\n\x00\x09\x00\x00\x00\x81"
        "\x0d"
        "\x9c]"
        "\x07\xa1\xea\xdd\x0e\x00\x00\x00\x02\x00\x00\x00\x0c\x00\x18\x00\x00\x00\x00\x00\x01\x00"
        "\x00\x00\xa4\x81\x00\x00\x00\x00"
        "file/s/a.txtUT\x05\x00\x03\xe1\xbe"
        "1kux\x0b\x00\x01\x04\x00"
        "\x00\x00\x00\x04\x00\x00\x00\x00"sv);
    constexpr std::string_view end_record =
        "PK\x05\x06\x00\x00\x00\x00\x01\x00\x01\x00Q\x00\x00\x00"
        "c\x00\x00\x00\x00\x00"sv;
    // 3674 copies of 22 bytes make 80828 bytes. An end record with the longest comment takes 22 +
    // 65535 = 65557, so the stretch a reader has to search holds nothing but copies.
    for (int copy = 0; copy < 3674; ++copy) {
        bytes += end_record;
    }
    return bytes;
}

// Objects in one source file are initialized from top to bottom, so this string must stand above
// the table that refers to it, and the table above the registration.
const std::string slow_to_open = repeated_end_records();

const RegressionRow regressions[] = {
    {"an archive that took seconds to open", slow_to_open},
};

const TargetRegistration registration({
    .name = "zip",
    .make_corpus = make_corpus,
    .read = read,
    .separators = "/\\.PK"sv,
    .mutate_structure = mutate_structure,
    .regressions = regressions,
    .bounded_inputs = 15000,
});

}  // namespace
}  // namespace corvane::fuzz
