#include "repository/archive_preview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/unique_fd.h"
#include "repository/zip_library.h"

namespace corvane::core::archive_preview {

namespace {

using zip_library::ZipLibrary;

constexpr std::size_t copy_chunk = 65536;
constexpr std::uint32_t dos_directory_attribute = 0x10;
// An archive's own end record, and one of an archive stored uncompressed at its end.
constexpr std::size_t max_end_records = 8;

std::unexpected<GitCoreError> invalid(std::string detail) {
    return std::unexpected<GitCoreError>(GitCoreError::InvalidOperation{std::move(detail)});
}

struct ArchiveCloser {
    const ZipLibrary* zip;
    void operator()(zip_t* archive) const { zip->discard(archive); }
};
using OpenArchive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
    const ZipLibrary* zip;
    void operator()(zip_file_t* file) const { zip->fclose(file); }
};
using OpenEntry = std::unique_ptr<zip_file_t, EntryCloser>;

std::string archive_error_text(const ZipLibrary& zip, zip_t* archive) {
    return zip.error_strerror(zip.get_error(archive));
}

// Little-endian fields of the archive's own records.
std::uint64_t little_endian(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t index = size; index-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + index]);
    }
    return value;
}

Result<std::string> read_at(int fd, std::uint64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count =
            ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return std::unexpected(GitCoreError::io_errno(errno));
        }
        if (count == 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    bytes.resize(done);
    return bytes;
}

// What the archive's reader cannot be trusted with: it reads the whole central directory before
// it says how many entries there are, it ends names at a NUL byte, so that "evil\0.txt" would
// be listed as "evil", and it weighs every end record in the archive's tail against the others,
// reading the whole directory again for each, so that an archive ending in a few thousand
// copies of its end record takes minutes to open. All are checked on the records themselves
// first. An archive whose records cannot be found is left to the reader, which refuses it.
Result<void> check_central_directory(int fd) {
    constexpr std::uint32_t end_signature = 0x06054b50;
    constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
    constexpr std::uint32_t zip64_end_signature = 0x06064b50;
    constexpr std::uint32_t entry_signature = 0x02014b50;
    constexpr std::size_t end_size = 22;
    constexpr std::size_t locator_size = 20;
    constexpr std::size_t zip64_end_size = 56;
    constexpr std::size_t entry_size = 46;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    const auto file_size = static_cast<std::uint64_t>(status.st_size);
    // The record ends the file, followed only by a comment of at most 65,535 bytes.
    const std::uint64_t tail_start =
        file_size > end_size + 65535 ? file_size - end_size - 65535 : 0;
    auto tail = read_at(fd, tail_start, static_cast<std::size_t>(file_size - tail_start));
    if (!tail) {
        return std::unexpected(std::move(tail.error()));
    }
    std::size_t end = tail->size() < end_size ? std::string::npos : tail->size() - end_size;
    while (end != std::string::npos && little_endian(*tail, end, 4) != end_signature) {
        end = end == 0 ? std::string::npos : end - 1;
    }
    if (end == std::string::npos) {
        return {};
    }
    const std::string_view end_marker("PK\x05\x06", 4);
    std::size_t end_records = 0;
    for (std::size_t at = tail->find(end_marker); at != std::string::npos;
         at = tail->find(end_marker, at + 1)) {
        if (++end_records > max_end_records) {
            return invalid("ZIP repeats its end record");
        }
    }
    std::uint64_t entries = little_endian(*tail, end + 10, 2);
    std::uint64_t directory_offset = little_endian(*tail, end + 16, 4);
    const std::uint64_t end_offset = tail_start + end;
    if (end_offset >= locator_size) {
        auto locator = read_at(fd, end_offset - locator_size, locator_size);
        if (!locator) {
            return std::unexpected(std::move(locator.error()));
        }
        if (locator->size() == locator_size &&
            little_endian(*locator, 0, 4) == zip64_locator_signature) {
            auto zip64_end = read_at(fd, little_endian(*locator, 8, 8), zip64_end_size);
            if (!zip64_end) {
                return std::unexpected(std::move(zip64_end.error()));
            }
            if (zip64_end->size() == zip64_end_size &&
                little_endian(*zip64_end, 0, 4) == zip64_end_signature) {
                entries = little_endian(*zip64_end, 32, 8);
                directory_offset = little_endian(*zip64_end, 48, 8);
            }
        }
    }
    if (entries > max_entries) {
        return invalid("ZIP exceeds 20,000 entries");
    }
    std::uint64_t offset = directory_offset;
    for (std::uint64_t index = 0; index < entries; ++index) {
        auto header = read_at(fd, offset, entry_size);
        if (!header) {
            return std::unexpected(std::move(header.error()));
        }
        if (header->size() < entry_size || little_endian(*header, 0, 4) != entry_signature) {
            return {};
        }
        const std::size_t name_size = little_endian(*header, 28, 2);
        auto name = read_at(fd, offset + entry_size, name_size);
        if (!name) {
            return std::unexpected(std::move(name.error()));
        }
        if (name->find('\0') != std::string::npos) {
            return invalid("ZIP contains an unsafe path");
        }
        offset +=
            entry_size + name_size + little_endian(*header, 30, 2) + little_endian(*header, 32, 2);
    }
    return {};
}

Result<OpenArchive> open_archive(const std::filesystem::path& path,
                                 const status_request::StatusRequest& request) {
    if (auto checked = request.check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    unique_fd::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    if (auto checked = check_central_directory(file.get()); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    const auto library = zip_library::zip_library();
    if (!library) {
        return std::unexpected(library.error());
    }
    const ZipLibrary& zip = **library;
    int code = 0;
    zip_t* archive = zip.fdopen(file.get(), 0, &code);
    if (archive == nullptr) {
        zip_error_t error;
        zip.error_init_with_code(&error, code);
        const std::string text = zip.error_strerror(&error);
        zip.error_fini(&error);
        return std::unexpected(map_zip_error(text));
    }
    // The archive owns the descriptor now.
    file.release();
    return OpenArchive(archive, ArchiveCloser{&zip});
}

// Where an entry lands inside the extraction folder: its name's parts with "." and empty parts
// dropped and ".." taking the part before it away. None when it would land outside the folder.
std::optional<std::vector<std::string_view>> landing_parts(std::string_view name) {
    if (name.starts_with('/')) {
        return std::nullopt;
    }
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) {
                return std::nullopt;
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}

std::string landing_path_text(const std::vector<std::string_view>& parts) {
    std::string path;
    for (const std::string_view part : parts) {
        if (!path.empty()) {
            path.push_back('/');
        }
        path.append(part);
    }
    return path;
}

struct EntryMode {
    // The file type bits, or 0 when the archive gives none.
    std::uint32_t type = 0;
    // The read and write bits an extracted file gets before the umask: the entry's own, so that
    // a private entry stays private, or 0644 when it has no mode. Never an execute bit: a
    // program of the archive runs only when the user makes it runnable.
    mode_t permissions = 0644;
};

Result<EntryMode> entry_mode(const ZipLibrary& zip, zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip.file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return std::unexpected(map_zip_error(archive_error_text(zip, archive)));
    }
    const std::uint32_t mode = attributes >> 16;
    if (mode != 0) {
        return EntryMode{mode & S_IFMT, static_cast<mode_t>(mode & 0666)};
    }
    if (system == ZIP_OPSYS_DOS) {
        return EntryMode{(attributes & dos_directory_attribute) != 0 ? S_IFDIR : S_IFREG};
    }
    return EntryMode{};
}

// The extended timestamp extra field's tag, and its flag for a modification time.
constexpr zip_uint16_t extended_timestamp = 0x5455;
constexpr std::uint8_t has_modification_time = 1;

// When the entry was last changed, as unzip sets it: the extended timestamp's modification
// time, in seconds since the epoch, where the archive has one; else the DOS time, which is local
// time with two seconds' precision.
std::optional<std::time_t> modification_time(const ZipLibrary& zip, zip_t* archive,
                                             zip_uint64_t index, const zip_stat_t& status) {
    for (const zip_flags_t records : {ZIP_FL_CENTRAL, ZIP_FL_LOCAL}) {
        zip_uint16_t length = 0;
        const zip_uint8_t* field =
            zip.file_extra_field_get_by_id(archive, index, extended_timestamp, 0, &length, records);
        if (field != nullptr && length >= 5 && (field[0] & has_modification_time) != 0) {
            return static_cast<std::time_t>(little_endian(
                std::string_view(reinterpret_cast<const char*>(field), length), 1, 4));
        }
    }
    if ((status.valid & ZIP_STAT_MTIME) != 0) {
        return status.mtime;
    }
    return std::nullopt;
}

// One entry as the archive names it (its bytes, trailing slashes dropped) and as it is listed.
struct ArchiveMember {
    std::string name;
    ArchiveEntry entry;
    mode_t permissions = 0644;
    std::optional<std::time_t> modified;
};

// The entries, refusing only what no extraction could take: links and special files,
// encryption, and more than the limits. Names are listed as they are, in their visible form;
// which of them fit the folder they are extracted into is decided there.
Result<std::vector<ArchiveMember>> checked_entries(const OpenArchive& open,
                                                   const status_request::StatusRequest& request) {
    const ZipLibrary& zip = *open.get_deleter().zip;
    zip_t* archive = open.get();
    const zip_int64_t count = zip.get_num_entries(archive, 0);
    if (count < 0) {
        return std::unexpected(map_zip_error(archive_error_text(zip, archive)));
    }
    if (static_cast<std::uint64_t>(count) > max_entries) {
        return invalid("ZIP exceeds 20,000 entries");
    }
    std::vector<ArchiveMember> members;
    members.reserve(static_cast<std::size_t>(count));
    std::uint64_t total = 0;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        if (auto checked = request.check(); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
        zip_stat_t status;
        zip.stat_init(&status);
        if (zip.stat_index(archive, index, ZIP_FL_ENC_RAW, &status) != 0) {
            return std::unexpected(map_zip_error(archive_error_text(zip, archive)));
        }
        std::string_view name = status.name == nullptr ? "" : status.name;
        auto mode = entry_mode(zip, archive, index);
        if (!mode) {
            return std::unexpected(std::move(mode.error()));
        }
        if (mode->type != 0 && mode->type != S_IFDIR && mode->type != S_IFREG) {
            return invalid("ZIP contains a symlink or special file");
        }
        const bool directory = name.ends_with('/') || mode->type == S_IFDIR;
        while (name.ends_with('/')) {
            name.remove_suffix(1);
        }
        if ((status.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 &&
            status.encryption_method != ZIP_EM_NONE) {
            return invalid("Encrypted ZIP files are not supported");
        }
        if ((status.valid & ZIP_STAT_SIZE) == 0) {
            return std::unexpected(map_zip_error("entry size unknown"));
        }
        if (status.size > std::numeric_limits<std::uint64_t>::max() - total) {
            return invalid("ZIP size overflow");
        }
        total += status.size;
        if (total > max_expanded_bytes) {
            return invalid("ZIP expands beyond 2 GiB");
        }
        members.push_back({std::string(name),
                           {text::display_name(name), status.size, directory},
                           mode->permissions,
                           modification_time(zip, archive, index, status)});
    }
    if (auto checked = request.check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return members;
}

std::unexpected<GitCoreError> collision_error(const ArchiveMember& earlier,
                                              const ArchiveMember& later) {
    return invalid("ZIP entries \"" + earlier.entry.path + "\" and \"" + later.entry.path +
                   "\" would be the same file in the chosen folder");
}

// Where each entry lands in the extraction folder, refusing an entry that would land outside
// it and two entries that would be the same file there, or a file where a folder must be.
// Names that differ only in case are two files here; a folder on a file system that folds case
// makes them meet at extraction, which refuses the second one.
Result<std::vector<std::string>> landing_paths(const std::vector<ArchiveMember>& members) {
    std::vector<std::string> paths;
    paths.reserve(members.size());
    std::unordered_map<std::string, std::size_t> files;
    std::unordered_set<std::string> folders;
    for (std::size_t index = 0; index < members.size(); ++index) {
        const ArchiveMember& member = members[index];
        const auto parts = landing_parts(member.name);
        if (!parts) {
            return invalid("ZIP entry \"" + member.entry.path +
                           "\" would land outside the chosen folder");
        }
        std::string path = landing_path_text(*parts);
        if (member.entry.directory) {
            if (files.contains(path)) {
                return collision_error(members[files.at(path)], member);
            }
            folders.insert(path);
        } else if (path.empty()) {
            return invalid("ZIP entry \"" + member.entry.path +
                           "\" would replace the chosen folder itself");
        } else if (const auto [earlier, added] = files.emplace(path, index); !added) {
            return collision_error(members[earlier->second], member);
        } else if (folders.contains(path)) {
            const auto folder =
                std::find_if(members.begin(), members.end(), [&](const ArchiveMember& other) {
                    return other.entry.directory &&
                           landing_path_text(*landing_parts(other.name)) == path;
                });
            return collision_error(*folder, member);
        }
        paths.push_back(std::move(path));
    }
    for (std::size_t index = 0; index < members.size(); ++index) {
        std::string_view ancestor = paths[index];
        for (std::size_t slash = ancestor.rfind('/'); slash != std::string_view::npos;
             slash = ancestor.rfind('/')) {
            ancestor = ancestor.substr(0, slash);
            if (const auto file = files.find(std::string(ancestor)); file != files.end()) {
                return collision_error(members[file->second], members[index]);
            }
        }
    }
    return paths;
}

// The file system refused to make what the archive holds because something of the archive
// stands there already: a name that this folder's file system folds onto an earlier one.
GitCoreError placement_error(int error, std::string_view name) {
    if (error == EEXIST || error == ENOTDIR || error == EISDIR) {
        return GitCoreError::InvalidOperation{
            "ZIP entry \"" + std::string(name) +
            "\" would be the same file as an earlier one in the chosen folder"};
    }
    return GitCoreError::io_errno(error);
}

Result<std::uint64_t> extract_entry(const OpenArchive& archive, zip_uint64_t index,
                                    const ArchiveMember& member,
                                    const std::filesystem::path& target,
                                    std::uint64_t written_before,
                                    const status_request::StatusRequest& request) {
    const ArchiveEntry& entry = member.entry;
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) {
        return std::unexpected(placement_error(error.value(), entry.path));
    }
    // Under the umask, as for any file a program writes.
    unique_fd::UniqueFd output(::open(
        target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, member.permissions));
    if (!output) {
        return std::unexpected(placement_error(errno, entry.path));
    }
    const ZipLibrary& zip = *archive.get_deleter().zip;
    OpenEntry data(zip.fopen_index(archive.get(), index, 0), EntryCloser{&zip});
    if (!data) {
        return std::unexpected(map_zip_error(archive_error_text(zip, archive.get())));
    }
    std::string buffer(copy_chunk, '\0');
    std::uint64_t written = 0;
    while (true) {
        if (auto checked = request.check(); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
        const zip_int64_t read = zip.fread(data.get(), buffer.data(), buffer.size());
        if (read < 0) {
            return std::unexpected(
                GitCoreError::io(std::string(zip.error_strerror(zip.file_get_error(data.get())))));
        }
        if (read == 0) {
            break;
        }
        const auto size = static_cast<std::uint64_t>(read);
        if (written + size > entry.size || written_before + written + size > max_expanded_bytes) {
            return invalid("ZIP expanded size does not match its directory");
        }
        std::string_view chunk(buffer.data(), static_cast<std::size_t>(read));
        while (!chunk.empty()) {
            const ssize_t done = ::write(output.get(), chunk.data(), chunk.size());
            if (done < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return std::unexpected(GitCoreError::io_errno(errno));
            }
            chunk.remove_prefix(static_cast<std::size_t>(done));
        }
        written += size;
    }
    if (written != entry.size) {
        return invalid("ZIP entry is incomplete");
    }
    if (member.modified) {
        const timespec times[2] = {{0, UTIME_OMIT}, {*member.modified, 0}};
        if (::futimens(output.get(), times) != 0) {
            return std::unexpected(GitCoreError::io_errno(errno));
        }
    }
    if (::close(output.release()) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    return written;
}

}  // namespace

GitCoreError map_zip_error(std::string_view reader_text) {
    return GitCoreError::InvalidOperation{"ZIP: " + std::string(reader_text)};
}

ArchivePreviewQuery::ArchivePreviewQuery(std::filesystem::path archive)
    : m_archive(std::move(archive)),
      m_request(std::make_shared<status_request::StatusRequest>(std::chrono::seconds(120),
                                                                "ZIP preview")) {}

Result<std::vector<ArchiveEntry>> ArchivePreviewQuery::list() {
    auto archive = open_archive(m_archive, *m_request);
    if (!archive) {
        return std::unexpected(std::move(archive.error()));
    }
    auto members = checked_entries(*archive, *m_request);
    if (!members) {
        return std::unexpected(std::move(members.error()));
    }
    std::vector<ArchiveEntry> entries;
    entries.reserve(members->size());
    for (ArchiveMember& member : *members) {
        entries.push_back(std::move(member.entry));
    }
    return entries;
}

Result<std::uint64_t> ArchivePreviewQuery::extract(const std::filesystem::path& destination) {
    auto archive = open_archive(m_archive, *m_request);
    if (!archive) {
        return std::unexpected(std::move(archive.error()));
    }
    auto members = checked_entries(*archive, *m_request);
    if (!members) {
        return std::unexpected(std::move(members.error()));
    }
    auto paths = landing_paths(*members);
    if (!paths) {
        return std::unexpected(std::move(paths.error()));
    }
    if (::mkdir(destination.c_str(), 0777) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    Result<std::uint64_t> total = [&]() -> Result<std::uint64_t> {
        std::uint64_t written = 0;
        for (std::size_t index = 0; index < members->size(); ++index) {
            if (auto checked = m_request->check(); !checked) {
                return std::unexpected(std::move(checked.error()));
            }
            const ArchiveMember& member = (*members)[index];
            const ArchiveEntry& entry = member.entry;
            const std::filesystem::path target = destination / (*paths)[index];
            if (entry.directory) {
                std::error_code error;
                std::filesystem::create_directories(target, error);
                if (error) {
                    return std::unexpected(placement_error(error.value(), entry.path));
                }
                continue;
            }
            auto copied = extract_entry(*archive, index, member, target, written, *m_request);
            if (!copied) {
                return std::unexpected(std::move(copied.error()));
            }
            written += *copied;
        }
        if (auto checked = m_request->check(); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
        return written;
    }();
    if (!total) {
        std::error_code ignored;
        std::filesystem::remove_all(destination, ignored);
    }
    return total;
}

}  // namespace corvane::core::archive_preview
