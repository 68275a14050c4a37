/*
 * Fixes one file, from a git revision or the working tree, as a preview source and later copies
 * exactly that source to a new private file. `metadata` stores either a blob id with its size or a
 * working path with its stat identity and SHA-256 digest in `m_source`, guarded by
 * `m_state_mutex`. `export_to` needs that stored source, takes a copy of it and streams the bytes.
 * A blob is named by its content, so its id is enough; a working file is compared with the stored
 * identity and digest around the copy. Every failure after the destination was created removes it
 * again.
 */
#include "repository/file_preview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <utility>

#include "base/text.h"
#include "base/unique_fd.h"
#include "changes/path_arguments.h"
#include "git/private_temp.h"
#include "history/history.h"
#include "history/revision_reading.h"

namespace corvane::core::file_preview {

namespace {

constexpr std::size_t copy_chunk = 65536;

// `block` uses one entry per round, by index, so the order matters as much as the values.
constexpr std::array<std::uint32_t, 64> round_constants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Returning the unexpected wrapper instead of a Result lets one helper serve functions with
// different value types.
std::unexpected<GitCoreError> invalid(std::string detail) {
    return std::unexpected<GitCoreError>(GitCoreError::InvalidOperation{std::move(detail)});
}

std::unexpected<GitCoreError> io_failure(int error_number) {
    return std::unexpected<GitCoreError>(GitCoreError::io_errno(error_number));
}

// Compares down to the nanosecond, since two writes within one second differ only there.
bool same_time(const timespec& left, const timespec& right) {
    return left.tv_sec == right.tv_sec && left.tv_nsec == right.tv_nsec;
}

// Turns the error code into an expected, the form that the callback of `copy_to` and
// `export_working` both use.
std::expected<void, std::error_code> write_all(int descriptor, std::string_view bytes) {
    if (const std::error_code failed = unique_fd::write_all(descriptor, bytes)) {
        return std::unexpected(failed);
    }
    return {};
}

// The next chunk of an open file, read into `buffer`; empty at the end. The request is checked
// before every read, so that a cancel stops a large file between chunks.
Result<std::string_view> read_chunk(const status_request::StatusRequest& request, int descriptor,
                                    std::string& buffer) {
    while (true) {
        if (auto checked = request.check(); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
        // A short read is fine, as callers loop until an empty chunk. The buffer must not be
        // empty: a request for zero bytes returns 0, which would look like the end of the file.
        // The returned view points into the buffer and holds only until the next call.
        const ssize_t read = ::read(descriptor, buffer.data(), buffer.size());
        if (read < 0) {
            if (errno == EINTR) {
                continue;
            }
            return io_failure(errno);
        }
        return std::string_view(buffer.data(), static_cast<std::size_t>(read));
    }
}

}  // namespace

GitCoreError source_changed_error() {
    return GitCoreError::InvalidOperation{"Preview source changed; retry"};
}

bool contains_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// The standard SHA-256 starting state; each full block is then mixed into it.
ContentHash::ContentHash()
    : m_state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// Mixes exactly 64 bytes into the state. `update` calls it only with a full pending buffer.
void ContentHash::block(const std::uint8_t* data) {
    std::array<std::uint32_t, 64> words{};
    for (std::size_t index = 0; index < 16; ++index) {
        // Bytes are joined with the most significant first, whatever the machine's own order: 0x61
        // 0x62 0x63 0x80 becomes 0x61626380.
        words[index] = static_cast<std::uint32_t>(data[index * 4]) << 24 |
                       static_cast<std::uint32_t>(data[index * 4 + 1]) << 16 |
                       static_cast<std::uint32_t>(data[index * 4 + 2]) << 8 |
                       static_cast<std::uint32_t>(data[index * 4 + 3]);
    }
    // Each later word depends on four earlier ones, so the loop must run upwards: word 16 is made
    // from words 0, 1, 9 and 14.
    for (std::size_t index = 16; index < 64; ++index) {
        const std::uint32_t w15 = words[index - 15];
        const std::uint32_t w2 = words[index - 2];
        const std::uint32_t s0 = std::rotr(w15, 7) ^ std::rotr(w15, 18) ^ (w15 >> 3);
        const std::uint32_t s1 = std::rotr(w2, 17) ^ std::rotr(w2, 19) ^ (w2 >> 10);
        words[index] = words[index - 16] + s0 + words[index - 7] + s1;
    }
    // The binding copies the state, so the rounds work on their own values and the old state is
    // still there to be added at the end.
    auto [a, b, c, d, e, f, g, h] = m_state;
    for (std::size_t index = 0; index < 64; ++index) {
        const std::uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choice + round_constants[index] + words[index];
        const std::uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        // The values shift from the last to the first, so that each is read before it is
        // overwritten; `e` needs the old `d`, and `a` comes last. Sums wrap modulo 2^32, as the
        // algorithm requires.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    const std::array<std::uint32_t, 8> added = {a, b, c, d, e, f, g, h};
    for (std::size_t index = 0; index < 8; ++index) {
        m_state[index] += added[index];
    }
}

// Pieces may be cut anywhere: bytes collect in `m_pending` until 64 are there. The buffer is
// therefore never left full between calls, which `finish` relies on when it pads.
void ContentHash::update(std::string_view bytes) {
    m_total += bytes.size();
    for (char byte : bytes) {
        m_pending[m_pending_size++] = static_cast<std::uint8_t>(byte);
        if (m_pending_size == m_pending.size()) {
            block(m_pending.data());
            m_pending_size = 0;
        }
    }
}

// Pads the stream and reads out the digest. The padding goes through `update` and changes the
// state, so this may be called once per object and nothing may be fed afterwards.
std::array<std::uint8_t, 32> ContentHash::finish() {
    // Taken before the padding, which `update` counts into `m_total` as well.
    const std::uint64_t bits = m_total * 8;
    const char one = static_cast<char>(0x80);
    update(std::string_view(&one, 1));
    const char zero = 0;
    // Leaves room for the eight length bytes. After a 3-byte input the marker makes 4 pending
    // bytes and 52 zeros follow. After a 60-byte input the marker makes 61, three zeros complete
    // that block, and 56 more start the next one.
    while (m_pending_size != 56) {
        update(std::string_view(&zero, 1));
    }
    // The length goes in with its highest byte first, and its eighth byte fills the block, so the
    // last `block` call happens inside this loop.
    for (int shift = 56; shift >= 0; shift -= 8) {
        const char byte = static_cast<char>((bits >> shift) & 0xff);
        update(std::string_view(&byte, 1));
    }
    std::array<std::uint8_t, 32> digest{};
    for (std::size_t index = 0; index < 8; ++index) {
        for (std::size_t part = 0; part < 4; ++part) {
            // Highest byte first again: a state word 0x01020304 gives the bytes 01 02 03 04.
            digest[index * 4 + part] = static_cast<std::uint8_t>(m_state[index] >> (24 - 8 * part));
        }
    }
    return digest;
}

// The change time counts too. It moves on a rename or a change of permissions and cannot be set
// back as the modification time can, so such a file is treated as changed even when its content is
// the same.
bool FilePreviewQuery::FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           same_time(modified, other.modified) && same_time(changed, other.changed);
}

namespace {

// A template because `FileIdentity` is private to the query: this free function cannot name it,
// but the members that call it can. The values must stay in the order of the struct's fields.
template <class Identity>
Identity identity_of(const struct stat& status) {
    return Identity{status.st_dev, status.st_ino, static_cast<std::uint64_t>(status.st_size),
                    status.st_mtim, status.st_ctim};
}

}  // namespace

FilePreviewQuery::FilePreviewQuery(command::GitCommandRunner runner, std::filesystem::path root)
    : m_runner(std::move(runner)), m_root(std::move(root)) {}

Result<std::string> FilePreviewQuery::read_metadata_output(
    const std::shared_ptr<status_request::StatusRequest>& request,
    std::vector<std::string> arguments, std::vector<std::int32_t> accepted_exit_codes) {
    // The stream lives only inside this lambda, so it is gone before the request is checked and
    // the result judged.
    auto prefix = [&]() -> Result<command::StreamPrefix> {
        auto stream =
            m_runner.stream_with_permit(command::Initiator::automatic, m_root, std::move(arguments),
                                        std::move(accepted_exit_codes), request, true);
        if (!stream) {
            return std::unexpected(std::move(stream.error()));
        }
        return stream->read_prefix(max_metadata_bytes);
    }();
    // Asked before the read's own error is looked at, so that a cancelled request reports the
    // request's error and not the failure the cancel caused in git.
    if (auto checked = request->check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    if (!prefix) {
        return std::unexpected(std::move(prefix.error()));
    }
    // Cut output is refused rather than used, since part of an object id or size could pass for a
    // whole one.
    if (prefix->truncated) {
        return invalid("Preview metadata exceeds the limit");
    }
    if (!text::is_valid_utf8(prefix->bytes)) {
        return invalid("Invalid preview metadata");
    }
    return std::string(text::trim_whitespace(prefix->bytes));
}

// Resolves links in both paths and requires the result to lie below the root. Both must exist,
// otherwise the lookup's error is returned.
Result<std::filesystem::path> FilePreviewQuery::canonical_inside(
    const std::filesystem::path& path) const {
    std::error_code error;
    const std::filesystem::path root = std::filesystem::canonical(m_root, error);
    if (error) {
        return std::unexpected(GitCoreError::io(error));
    }
    std::filesystem::path canonical = std::filesystem::canonical(path, error);
    if (error) {
        return std::unexpected(GitCoreError::io(error));
    }
    // The comparison goes by path component. With the root /a/repo, /a/repo/x passes, while
    // /a/repo2/x differs at the second component and is refused, although its text starts with the
    // root's. The root itself is refused too.
    const auto [root_end, unused] = std::ranges::mismatch(root, canonical);
    if (root_end != root.end() || canonical == root) {
        return std::unexpected(GitCoreError::InvalidPath{});
    }
    return canonical;
}

Result<std::optional<FilePreviewMetadata>> FilePreviewQuery::committed_metadata(
    const std::shared_ptr<status_request::StatusRequest>& request, std::string_view revision,
    std::string_view path) {
    // A process argument ends at its first NUL, so git would see a shorter revision than the one
    // asked for.
    if (revision.size() > max_revision_bytes || contains_nul(revision)) {
        return std::unexpected(GitCoreError::InvalidPath{});
    }
    auto name = repository::revision_path_object(revision, path);
    if (!name) {
        return std::unexpected(std::move(name.error()));
    }
    // Exit codes 1 and 128 are accepted because a name that does not resolve is an ordinary answer
    // here: it leaves the output empty, which is reported below as nothing to preview.
    auto oid = read_metadata_output(
        request, {"rev-parse", "--verify", "--quiet", "--end-of-options", *name}, {0, 1, 128});
    if (!oid) {
        return std::unexpected(std::move(oid.error()));
    }
    if (oid->empty()) {
        return std::optional<FilePreviewMetadata>();
    }
    if (auto valid = history::validate_commit_oid(*oid); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    // A submodule's commit is named by the tree but usually absent from this repository's
    // objects: git then knows no type, and there is nothing to preview either way.
    auto type = read_metadata_output(request, {"cat-file", "-t", *oid}, {0, 128});
    if (!type) {
        return std::unexpected(std::move(type.error()));
    }
    // A folder answers "tree", and an object git does not know leaves this empty; neither has file
    // content.
    if (*type != "blob") {
        return std::optional<FilePreviewMetadata>();
    }
    auto size_text = read_metadata_output(request, {"cat-file", "-s", *oid}, {0});
    if (!size_text) {
        return std::unexpected(std::move(size_text.error()));
    }
    const auto size = text::parse_u64(*size_text);
    // Git prints plain digits, so a leading plus sign is refused whatever the number parser
    // accepts.
    if (!size || size_text->starts_with('+')) {
        return invalid("Invalid preview size");
    }
    if (auto checked = request->check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    // Stored only after every check has passed, so a failed or empty lookup leaves the query free
    // for another `metadata` call. The id is copied here because the next line moves it away.
    m_source = CommittedBlob{*oid, *size};
    return FilePreviewMetadata{*size, std::move(*oid)};
}

Result<std::optional<FilePreviewQuery::WorkingFile>> FilePreviewQuery::working_metadata(
    const std::shared_ptr<status_request::StatusRequest>& request, std::string_view path) {
    WorkingFile file{.path = m_root / std::filesystem::path(std::string(path)),
                     .identity = {},
                     .content_hash = {}};
    struct stat status {};
    // The link itself is examined, not its target, so a symbolic link fails the regular-file test
    // below. ENOTDIR means that a parent in the path is a file, which counts as no such path.
    if (::lstat(file.path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::optional<WorkingFile>();
        }
        return io_failure(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return std::optional<WorkingFile>();
    }
    // The last component is no link at this point, but a parent folder may be one that leads out
    // of the repository.
    if (auto inside = canonical_inside(file.path); !inside) {
        return std::unexpected(std::move(inside.error()));
    }
    file.identity = identity_of<FileIdentity>(status);
    // Stat data alone misses a rewrite within one tick of a coarse clock, so the content is
    // fingerprinted too and compared again when it is exported.
    const unique_fd::UniqueFd source(::open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!source) {
        return io_failure(errno);
    }
    ContentHash hash;
    std::string buffer(copy_chunk, '\0');
    std::uint64_t total = 0;
    while (true) {
        auto chunk = read_chunk(*request, source.get(), buffer);
        if (!chunk) {
            return std::unexpected(std::move(chunk.error()));
        }
        if (chunk->empty()) {
            break;
        }
        total += chunk->size();
        hash.update(*chunk);
    }
    struct stat after {};
    if (::fstat(source.get(), &after) != 0) {
        return io_failure(errno);
    }
    // The identity was taken from the path before the open and is compared with the open file
    // after the read. A file swapped before the open or written to during the read fails here, as
    // does a read that ended at another length.
    if (!(identity_of<FileIdentity>(after) == file.identity) || total != file.identity.size) {
        return std::unexpected(source_changed_error());
    }
    file.content_hash = hash.finish();
    return std::optional<WorkingFile>(std::move(file));
}

Result<std::optional<FilePreviewMetadata>> FilePreviewQuery::metadata(std::string_view revision,
                                                                      std::string_view path,
                                                                      bool working) {
    if (auto valid = revision_reading::validate_revision_path(path); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    auto request = m_requests.begin(m_runner, "git file preview");
    if (!request) {
        return std::unexpected(std::move(request.error()));
    }
    std::lock_guard lock(m_state_mutex);
    // One query describes one source for good, so that an export cannot deliver another file than
    // the one whose metadata was shown. The lock is held through the whole lookup, so two
    // simultaneous calls cannot both find the source unset.
    if (!std::holds_alternative<std::monostate>(m_source)) {
        return invalid("Preview metadata is already fixed");
    }
    if (!working) {
        return committed_metadata(*request, revision, path);
    }
    auto file = working_metadata(*request, path);
    if (!file) {
        return std::unexpected(std::move(file.error()));
    }
    if (auto checked = (*request)->check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    if (!*file) {
        return std::optional<FilePreviewMetadata>();
    }
    // Read before the next line moves the file away.
    const std::uint64_t size = (*file)->identity.size;
    m_source = std::move(**file);
    return FilePreviewMetadata{size, std::nullopt};
}

Result<void> FilePreviewQuery::export_working(const status_request::StatusRequest& request,
                                              const WorkingFile& source, int destination) {
    // A file replaced by a link or anything else since its metadata was read is a changed
    // source, wherever the link leads.
    struct stat current {};
    // A failed lstat is passed over here; the path lookup that follows reports a missing file.
    if (::lstat(source.path.c_str(), &current) == 0 && !S_ISREG(current.st_mode)) {
        return std::unexpected(source_changed_error());
    }
    if (auto inside = canonical_inside(source.path); !inside) {
        return std::unexpected(std::move(inside.error()));
    }
    const unique_fd::UniqueFd file(::open(source.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) {
        // With O_NOFOLLOW, ELOOP means that the file became a link after the check above, which is
        // a changed source and not an I/O failure.
        return errno == ELOOP ? std::unexpected(source_changed_error()) : io_failure(errno);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return io_failure(errno);
    }
    // Compared before the first byte is copied, so that a source already changed is refused
    // without reading it.
    if (!(identity_of<FileIdentity>(status) == source.identity)) {
        return std::unexpected(source_changed_error());
    }
    ContentHash hash;
    std::string buffer(copy_chunk, '\0');
    std::uint64_t total = 0;
    while (true) {
        auto chunk = read_chunk(request, file.get(), buffer);
        if (!chunk) {
            return std::unexpected(std::move(chunk.error()));
        }
        if (chunk->empty()) {
            break;
        }
        total += chunk->size();
        // Stops a file that keeps growing as soon as it passes the recorded size; otherwise the
        // copy could go on as long as something appends.
        if (total > source.identity.size) {
            return std::unexpected(source_changed_error());
        }
        hash.update(*chunk);
        if (auto written = write_all(destination, *chunk); !written) {
            return std::unexpected(GitCoreError::io(written.error()));
        }
    }
    struct stat after_open {};
    struct stat after_path {};
    if (::fstat(file.get(), &after_open) != 0) {
        return io_failure(errno);
    }
    // The open descriptor stays on the old file when another is renamed over the path, so the path
    // is looked up once more.
    const bool path_same = ::lstat(source.path.c_str(), &after_path) == 0 &&
                           identity_of<FileIdentity>(after_path) == source.identity;
    // The digest catches a rewrite that left size and times alike. The bytes are already in the
    // destination by now, so the caller must discard it on an error.
    if (total != source.identity.size ||
        !(identity_of<FileIdentity>(after_open) == source.identity) || !path_same ||
        hash.finish() != source.content_hash) {
        return std::unexpected(source_changed_error());
    }
    return {};
}

// Can be called again for another destination, since the stored source is only copied and never
// cleared.
Result<std::uint64_t> FilePreviewQuery::export_to(const std::filesystem::path& destination) {
    auto request = m_requests.begin(m_runner, "git file preview");
    if (!request) {
        return std::unexpected(std::move(request.error()));
    }
    Source source;
    {
        // The lock covers the copy of the source alone, so a long export does not block other
        // users of the state.
        std::lock_guard lock(m_state_mutex);
        source = m_source;
    }
    if (std::holds_alternative<std::monostate>(source)) {
        return invalid("Read preview metadata first");
    }
    // Preview copies may hold anything of the repository, so they live only in the private
    // folder that no other user can read.
    auto folder = private_temp::file_directory();
    if (!folder) {
        return std::unexpected(std::move(folder.error()));
    }
    std::error_code error;
    // Both folders are compared in resolved form, so a link or a ".." in the given path makes no
    // difference. Only the direct parent counts: a file in a subfolder is refused.
    if (!destination.has_filename() ||
        std::filesystem::weakly_canonical(destination.parent_path(), error) !=
            std::filesystem::canonical(*folder, error)) {
        return std::unexpected(GitCoreError::InvalidPath{
            "A preview copy must be a new file directly in the private folder " + folder->string() +
            ", not " + destination.string()});
    }
    // O_EXCL makes an existing file or link an error. That error returns before the cleanup below,
    // so the cleanup only ever removes a file created here.
    unique_fd::UniqueFd output(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!output) {
        return io_failure(errno);
    }
    Result<std::uint64_t> written = [&]() -> Result<std::uint64_t> {
        if (const auto* blob = std::get_if<CommittedBlob>(&source)) {
            auto stream =
                m_runner.stream_with_permit(command::Initiator::automatic, m_root,
                                            {"cat-file", "blob", blob->oid}, {0}, *request, true);
            if (!stream) {
                return std::unexpected(std::move(stream.error()));
            }
            const int descriptor = output.get();
            return stream->copy_to(
                [descriptor](std::string_view chunk) { return write_all(descriptor, chunk); },
                blob->size);
        }
        const WorkingFile& file = std::get<WorkingFile>(source);
        if (auto exported = export_working(**request, file, output.get()); !exported) {
            return std::unexpected(std::move(exported.error()));
        }
        return file.identity.size;
    }();
    if (written) {
        if (auto checked = (*request)->check(); !checked) {
            // A cancel that arrives after the last chunk still turns the export into a failure.
            written = std::unexpected(std::move(checked.error()));
        } else if (::close(output.release()) != 0) {
            written = io_failure(errno);
        }
    }
    if (!written) {
        // Closes the descriptor if it is still held, then removes the partial copy. The result of
        // the removal is ignored so that the first error is the one returned.
        output.reset();
        std::filesystem::remove(destination, error);
    }
    return written;
}

}  // namespace corvane::core::file_preview
