// `git lfs status --porcelain`, read line by line as the LFS view reads it.
#include "base/text.h"
#include "fuzz/fuzz.h"
#include "repository/lfs.h"
#include "support/temp_repo.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace repository = core::repository;

void make_corpus(const CorpusWriter& corpus) {
    test::TempRepo r;
    r.git({"lfs", "install", "--local"});
    r.git({"lfs", "track", "*.bin"});
    r.write("committed.bin", "committed large file\n");
    r.write("plain.txt", "plain\n");
    r.commit_all("Base");
    r.write("committed.bin", "changed large file\n");
    r.write("staged.bin", "staged\n");
    r.write("sp ace \xe9.bin", "name with a space and a byte that is not UTF-8\n");
    r.git({"add", "staged.bin", "sp ace \xe9.bin"});
    r.write("untracked.bin", "untracked\n");
    r.remove("plain.txt");
    corpus.add("status", r.git({"lfs", "status", "--porcelain"}));
}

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
    .read = read,
    .separators = " MADRCU?"sv,
});

}  // namespace
}  // namespace corvane::fuzz
