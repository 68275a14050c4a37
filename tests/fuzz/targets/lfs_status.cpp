// `git lfs status --porcelain`, read line by line as the LFS view reads it.
#include "base/text.h"
#include "fuzz/fuzz.h"
#include "repository/lfs.h"
#include "support/lines.h"
#include "support/temp_repo.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace repository = core::repository;

// Commits a large file and a plain one first, then leaves one change of each kind uncommitted,
// since the status lists only what differs from the last commit.
void make_corpus(const CorpusWriter& corpus) {
    test::TempRepo r;
    // With `--local` the LFS filters go into this repository's own configuration, so the user's
    // global one stays untouched.
    r.git({"lfs", "install", "--local"});
    // The pattern has to be in `.gitattributes` before the commit, or `committed.bin` would enter
    // history as an ordinary blob instead of an LFS pointer.
    r.git({"lfs", "track", "*.bin"});
    r.write("committed.bin", "committed large file\n");
    r.write("plain.txt", "plain\n");
    r.commit_all("Base");
    r.write("committed.bin", "changed large file\n");
    r.write("staged.bin", "staged\n");
    // A lone 0xE9 opens a three-byte UTF-8 sequence, and the `.` after it cannot continue one, so
    // the whole name is invalid UTF-8.
    r.write("sp ace \xe9.bin", "name with a space and a byte that is not UTF-8\n");
    r.git({"add", "staged.bin", "sp ace \xe9.bin"});
    r.write("untracked.bin", "untracked\n");
    r.remove("plain.txt");
    corpus.add("status", r.git({"lfs", "status", "--porcelain"}));
}

// A clone of the repository whose newest commits' files LFS takes over: rewritten as LFS files
// (modified, and staged for a part), beside a file added.
void make_real_corpus(const CorpusWriter& corpus, const std::filesystem::path& repository) {
    const test::TempRepo clone =
        test::TempRepo::clone("file://" + repository.string(), {"--quiet", "--no-tags"});
    clone.git({"lfs", "install", "--local"});
    const std::vector<std::string> changed =
        test::lines_of(clone.git({"log", "--max-count=3", "--format=", "--name-only",
                                  "--diff-filter=AM", "--no-renames", "HEAD"}));
    // `--filename` takes the name literally, so a `*` or `[` in it does not become a pattern.
    for (std::size_t index = 0; index < changed.size() && index < 8; ++index) {
        clone.git({"lfs", "track", "--filename", "--", changed[index]});
    }
    clone.git({"add", ".gitattributes"});
    for (std::size_t index = 0; index < changed.size() && index < 8; ++index) {
        // A file added or modified by one of the three commits may have been deleted by a later
        // one, and then there is nothing to rewrite.
        if (!std::filesystem::exists(clone / changed[index])) {
            continue;
        }
        clone.write(changed[index],
                    "rewritten as an LFS file\n" + test::read_file(clone / changed[index]));
        // Even positions are staged and odd ones stay changed in the worktree only, so both status
        // columns get filled.
        if (index % 2 == 0) {
            clone.git({"add", "--", changed[index]});
        }
    }
    clone.write("added large file.bin", "added\n");
    clone.git({"lfs", "track", "*.bin"});
    // `--all` with these paths also stages rewritten `*.bin` files that the loop left unstaged.
    clone.git({"add", "--all", "--", "*.bin", ".gitattributes"});
    corpus.add("status", clone.git({"lfs", "status", "--porcelain"}));
}

// True as soon as one line parses; lines that the parser turns down are passed over and are no
// failure.
bool read(std::string_view bytes) {
    bool any = false;
    for (const std::string_view line : split_at(bytes, '\n')) {
        const std::optional<repository::LfsFileStatus> file =
            repository::parse_lfs_status_line(line);
        if (!file) {
            continue;
        }
        any = true;
        require(!file->path.empty() && file->path.find('\n') == std::string::npos,
                "a file without a path or with a line feed in it");
        // The flag must agree with the path in both directions: `staged.bin` may not be told
        // lossy, while a path holding a lone 0xE9 must be.
        require(core::text::is_valid_utf8(file->display_path) &&
                    file->is_lossy_display == !core::text::is_valid_utf8(file->path),
                "a display path that is not UTF-8 or told lossy wrongly");
        require(core::text::is_valid_utf8(file->index_status) &&
                    core::text::is_valid_utf8(file->worktree_status),
                "a status that is not UTF-8");
    }
    return any;
}

const TargetRegistration registration({
    .name = "lfs_status",
    .make_corpus = make_corpus,
    .make_real_corpus = make_real_corpus,
    .read = read,
    .separators = " MADRCU?"sv,
});

}  // namespace
}  // namespace corvane::fuzz
