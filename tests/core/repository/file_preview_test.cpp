/*
 * Runs file preview queries against real temporary git repositories and checks the copies they
 * write. The order of calls is fixed: a query comes from an open session, its metadata is read
 * once and settles what may be copied, and the export then writes that file to a new name in the
 * private file folder. The tests cover committed blobs, working files that change between the two
 * calls, paths that give nothing, the rules for the target, time-outs and cancelling. A separate
 * test pins the SHA-256 hash.
 */
#include "repository/file_preview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/git_stand_in.h"
#include "core/session_support.h"
#include "git/private_temp.h"
#include "git/read_permits.h"
#include "repository/repository.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::file_preview {
namespace {

namespace fs = std::filesystem;

GitCoreError operation_error(std::string text) {
    return GitCoreError::InvalidOperation{std::move(text)};
}

// A fresh name in the private file folder, removed afterwards.
class PreviewCopy {
  public:
    // Picks a name but creates no file, because an export accepts only a target that does not
    // exist yet. The process id keeps test programs that run side by side apart, and the counter
    // keeps the copies within one program apart.
    PreviewCopy() {
        static int counter = 0;
        auto folder = private_temp::file_directory();
        EXPECT_TRUE(folder);
        m_path = *folder /
                 ("preview-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    }
    // Many tests expect the export to be refused, so there is often nothing to remove. The
    // overload with an error code keeps the destructor from throwing in that case.
    ~PreviewCopy() {
        std::error_code ignored;
        fs::remove(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

  private:
    fs::path m_path;
};

// Lets the system's own sha256sum judge the copy, independently of ContentHash. Its output is the
// digest, blanks and the file name, so the first 64 characters are the digest. An empty file gives
// an empty string, not the digest of no bytes.
std::string sha256_of(const fs::path& file) {
    const std::string line =
        test::read_file(file).empty() ? "" : test::run_process({"sha256sum", file.string()}).out;
    return line.substr(0, 64);
}

TEST(ContentHash, MatchesKnownDigests) {
    const auto hex = [](std::string_view bytes) {
        ContentHash hash;
        hash.update(bytes);
        std::string text;
        // Each byte becomes two digits, high half first: 0xe3 gives index 14, 'e', and then index
        // 3, '3'.
        for (std::uint8_t byte : hash.finish()) {
            text += "0123456789abcdef"[byte >> 4];
            text += "0123456789abcdef"[byte & 15];
        }
        return text;
    };
    EXPECT_EQ(hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // This message is 56 bytes long. SHA-256 padding needs at least 9 more, which exceeds the
    // 64-byte block, so the padding spills into a second block; the two shorter inputs fit in one.
    EXPECT_EQ(hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(FilePreviewQuery, ExportsCommittedBlobsAsGitHasThem) {
    test::TempRepo repo;
    std::string content;
    // Comes to 208,890 bytes: 20,000 lines of 6 fixed characters plus 88,890 digits. That is more
    // than a default Linux pipe holds at once (64 KiB), so the export has to read git's output in
    // several goes.
    for (int index = 0; index < 20000; ++index) {
        content += "line " + std::to_string(index) + "\n";
    }
    repo.commit_file("data/big.txt", content, "Big");
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    const auto query = session->file_preview_query();
    auto metadata = query->metadata("HEAD", "data/big.txt", false);
    ASSERT_TRUE(metadata) << metadata.error();
    ASSERT_TRUE(*metadata);
    EXPECT_EQ((*metadata)->size, content.size());
    EXPECT_EQ((*metadata)->oid, repo.rev_parse("HEAD:data/big.txt"));
    // A query describes one file for its whole life. Even the same arguments are refused a second
    // time, so the metadata a caller has shown cannot differ from what the export copies.
    EXPECT_EQ(query->metadata("HEAD", "data/big.txt", false).error(),
              operation_error("Preview metadata is already fixed"));

    PreviewCopy copy;
    auto written = query->export_to(copy.path());
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, content.size());
    test::write_file(repo / "blob.out", repo.git({"cat-file", "blob", "HEAD:data/big.txt"}));
    EXPECT_EQ(sha256_of(copy.path()), sha256_of(repo / "blob.out"));
    // Masking with all leaves the nine read, write and execute bits, so the copy must have mode
    // 0600 exactly: nothing for group or others, and not executable.
    EXPECT_EQ(fs::status(copy.path()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // A second export goes to another new file; an existing one is left alone.
    EXPECT_TRUE(query->export_to(copy.path()).error().is<GitCoreError::Io>());
    // The refused export must neither truncate nor delete the file that was already there.
    EXPECT_EQ(sha256_of(copy.path()), sha256_of(repo / "blob.out"));
}

TEST(FilePreviewQuery, GivesNothingForFoldersSubmodulesLinksAndMissingFiles) {
    test::TempRepo repo;
    const std::string first = repo.commit_file("dir/file.txt", "a\n", "First");
    // Mode 160000 is git's entry for a submodule. This one names a commit that does exist in this
    // repository, so finding the object is not enough; it must also be a blob.
    repo.git({"update-index", "--add", "--cacheinfo", "160000," + first + ",sub"});
    // A real submodule's commit lives in the submodule, not in this repository.
    repo.git({"update-index", "--add", "--cacheinfo",
              "160000,1234567890123456789012345678901234567890,real-sub"});
    fs::create_symlink("dir/file.txt", repo / "link");
    repo.git({"add", "link"});
    repo.git({"commit", "-q", "-m", "More"});
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    struct Row {
        const char* path;
        bool working;
    };
    // The last row treats a regular file as if it were a folder. Like the others, it has to count
    // as nothing to preview, that is a successful result holding no metadata, and not as a
    // failure.
    for (const Row& row : {Row{"dir", false}, Row{"sub", false}, Row{"real-sub", false},
                           Row{"missing", false}, Row{"dir", true}, Row{"link", true},
                           Row{"missing", true}, Row{"dir/file.txt/below", true}}) {
        const auto query = session->file_preview_query();
        auto metadata = query->metadata("HEAD", row.path, row.working);
        ASSERT_TRUE(metadata) << row.path << ": " << metadata.error();
        EXPECT_FALSE(*metadata) << row.path;
        // The temporary PreviewCopy lives until the end of the whole expression, so its name is
        // valid throughout the export. Without metadata in hand the export has nothing it may copy
        // and says so.
        EXPECT_EQ(query->export_to(PreviewCopy().path()).error(),
                  operation_error("Read preview metadata first"));
    }
    // One query serves all the calls below: a refused path or revision does not fix the metadata,
    // so the last call can still get its answer.
    const auto query = session->file_preview_query();
    EXPECT_EQ(query->metadata("HEAD", "../x", false).error(), GitCoreError::InvalidPath{});
    EXPECT_EQ(query->metadata("HEAD", "", true).error(), GitCoreError::InvalidPath{});
    EXPECT_EQ(query->metadata(std::string(4097, 'a'), "dir/file.txt", false).error(),
              GitCoreError::InvalidPath{});
    // 4096 bytes is the longest revision accepted, one less than the refused call above. No such
    // revision exists, which gives an empty result and not an error.
    auto longest = query->metadata(std::string(4096, 'a'), "dir/file.txt", false);
    ASSERT_TRUE(longest) << longest.error();
    EXPECT_FALSE(*longest);
}

TEST(FilePreviewQuery, ExportsAWorkingFileOnlyWhileItIsUnchanged) {
    test::TempRepo repo;
    repo.commit_file("file.txt", "original\n", "First");
    repo.write("file.txt", "working text\n");
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);

    const auto unchanged = session->file_preview_query();
    // A working file needs no revision, hence the empty first argument. The size of 13 is that of
    // "working text" and its newline, not the 9 bytes of the committed version, and there is no
    // object id because the bytes come from the folder.
    auto metadata = unchanged->metadata("", "file.txt", true);
    ASSERT_TRUE(metadata) << metadata.error();
    ASSERT_TRUE(*metadata);
    EXPECT_EQ(**metadata, (FilePreviewMetadata{13, std::nullopt}));
    PreviewCopy copy;
    ASSERT_TRUE(unchanged->export_to(copy.path()));
    EXPECT_EQ(test::read_file(copy.path()), "working text\n");

    // Same size, same times: only the content tells.
    const auto rewritten = session->file_preview_query();
    ASSERT_TRUE(rewritten->metadata("", "file.txt", true));
    struct stat before {};
    ASSERT_EQ(::stat((repo / "file.txt").c_str(), &before), 0);
    repo.write("file.txt", "WORKING TEXT\n");
    // Access and modification times go back to the nanosecond, and both texts have 13 bytes. A
    // check of size and modification time alone would let the new content through.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (repo / "file.txt").c_str(), times, 0), 0);
    // One name serves all the refusals below. Each of them must leave no file behind, or the next
    // export would fail because its target exists and not because its source changed.
    PreviewCopy refused;
    EXPECT_EQ(rewritten->export_to(refused.path()).error(),
              operation_error("Preview source changed; retry"));
    EXPECT_FALSE(fs::exists(refused.path()));

    const auto replaced = session->file_preview_query();
    ASSERT_TRUE(replaced->metadata("", "file.txt", true));
    // Here the bytes stay the same as when the metadata was read, but the file is removed and
    // created again. Equal content under the same name is not enough for the export.
    repo.remove("file.txt");
    repo.write("file.txt", "WORKING TEXT\n");
    EXPECT_EQ(replaced->export_to(refused.path()).error(),
              operation_error("Preview source changed; retry"));
    EXPECT_FALSE(fs::exists(refused.path()));

    // Swapped for a symbolic link, to a file inside the working tree or outside it.
    test::TempDir outside;
    test::write_file(outside / "secret.txt", "secret\n");
    repo.write("other.txt", "other\n");
    for (const fs::path& target : {fs::path("other.txt"), outside / "secret.txt"}) {
        SCOPED_TRACE(target.string());
        const auto swapped = session->file_preview_query();
        // Puts a regular file back before the metadata is read, since the round before ended by
        // removing the link.
        repo.write("file.txt", "WORKING TEXT\n");
        ASSERT_TRUE(swapped->metadata("", "file.txt", true));
        repo.remove("file.txt");
        fs::create_symlink(target, repo / "file.txt");
        EXPECT_EQ(swapped->export_to(refused.path()).error(),
                  operation_error("Preview source changed; retry"));
        EXPECT_FALSE(fs::exists(refused.path()));
        // The link has to go before the next round writes file.txt, because writing through it
        // would change the link's target instead.
        repo.remove("file.txt");
    }
}

TEST(FilePreviewQuery, KeepsCopiesInThePrivateFolderAndStaysCancelled) {
    test::TempRepo repo;
    repo.commit_file("file.txt", "a\n", "First");
    test::TempDir elsewhere;
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    const auto query = session->file_preview_query();
    ASSERT_TRUE(query->metadata("HEAD", "file.txt", false));
    const auto outside = query->export_to(elsewhere / "copy");
    ASSERT_FALSE(outside);
    EXPECT_TRUE(outside.error().is<GitCoreError::InvalidPath>());
    // Compares just the start of the message, as the folder named after it differs between
    // machines and users.
    EXPECT_TRUE(outside.error().message().starts_with(
        "A preview copy must be a new file directly in the private folder "))
        << outside.error();
    EXPECT_FALSE(fs::exists(elsewhere / "copy"));
    query->cancel();
    const GitCoreError cancelled = GitCoreError::CommandCancelled{"git file preview"};
    // The metadata was read before the cancel, yet the export is still refused: a cancel sticks to
    // its query and is not limited to work in progress.
    EXPECT_EQ(query->export_to(PreviewCopy().path()).error(), cancelled);
    // Cancelling touches one query and not its session, so a new query reads the 2 bytes of "a"
    // and its newline as usual.
    EXPECT_EQ(session->file_preview_query()->metadata("HEAD", "file.txt", false)->value().size, 2u);
    const auto fresh = session->file_preview_query();
    fresh->cancel();
    EXPECT_EQ(fresh->metadata("HEAD", "file.txt", false).error(), cancelled);
}

// A copy the user asked for may need far longer than a short command while git keeps passing
// its bytes on (a large video on a slow disk): the runner's ordinary time-out here stands for
// the 30 s one, which the export outlasts; only git's silence for the long-read allowance, or a
// cancel, ends it.
TEST(FilePreviewQuery, AnExportOutlastsTheOrdinaryTimeOutWhileGitPassesBytesOn) {
    test::TempRepo repo;
    std::string content;
    // At 256 KiB or slightly more, the content takes at least eight pieces of 32 KiB. Eight pauses
    // of 0.08 s make 0.64 s, well beyond the 150 ms time-out set below, while each single pause
    // stays under it.
    for (int index = 0; content.size() < 256 * 1024; ++index) {
        content += "frame " + std::to_string(index) + "\n";
    }
    repo.commit_file("media/clip.mp4", content, "Clip");
    test::TempDir dir;
    // The script gets the full path of the real git, so it cannot end up calling itself. Commands
    // without a "blob" argument go straight to that git and run at normal speed.
    const std::string git = command::GitCommandRunner::default_runner().executable().string();
    // `cat-file blob` passes git's output on in pieces of 32 KiB, a pause after each.
    const fs::path trickling = test::write_script(
        dir, "git",
        "for argument; do\n  if [ \"$argument\" = blob ]; then\n    '" + git +
            "' \"$@\" | python3 -c 'import sys, time\n"
            "while True:\n"
            "    piece = sys.stdin.buffer.read(32768)\n"
            "    if not piece: break\n"
            "    sys.stdout.buffer.write(piece); sys.stdout.flush(); time.sleep(0.08)'\n"
            "    exit $?\n  fi\ndone\nexec '" +
            git + "' \"$@\"\n");
    // The first value is the ordinary time-out, the second the allowance for long reads. An export
    // held to the first would be cut off at 150 ms.
    const auto runner = test::runner_for(trickling).with_timeouts(std::chrono::milliseconds(150),
                                                                  std::chrono::minutes(10));
    auto session = core::repository::Repository::open_with_runner(repo.path(), runner);
    ASSERT_TRUE(session) << session.error();
    const auto query = (*session)->file_preview_query();
    ASSERT_TRUE(query->metadata("HEAD", "media/clip.mp4", false));
    PreviewCopy copy;
    const auto started = std::chrono::steady_clock::now();
    auto written = query->export_to(copy.path());
    ASSERT_TRUE(written) << written.error();
    // Proves that the export really ran past the ordinary time-out; on a faster run the checks on
    // the content would show nothing about time-outs.
    EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
    EXPECT_EQ(*written, content.size());
    EXPECT_EQ(test::read_file(copy.path()), content);
}

TEST(FilePreviewQuery, ACancelEndsAnExportWaitingForGit) {
    test::TempRepo repo;
    repo.commit_file("file.txt", "a\n", "First");
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    const auto query = session->file_preview_query();
    // Comes before the permits are taken, because an export without metadata would be refused at
    // once and never reach the wait this test is about.
    ASSERT_TRUE(query->metadata("HEAD", "file.txt", false));
    const auto& limiter = session->runner().read_limiter();
    std::vector<command::ReadPermit> held;
    // Takes permits until none is left. The vector keeps them held until the test ends, so the
    // export cannot get one in between.
    while (auto permit = command::ReadConcurrencyLimiter::try_acquire(limiter)) {
        held.push_back(std::move(*permit));
    }
    PreviewCopy copy;
    Result<std::uint64_t> result;
    // The export cannot start git while every read permit is held; the cancel ends its wait.
    std::thread exporting([&] { result = query->export_to(copy.path()); });
    // May run before the export has begun to wait or after. Both lead to the same error, since a
    // cancel stays in force on its query.
    query->cancel();
    // The thread writes to result, so it must have ended before result is read.
    exporting.join();
    EXPECT_EQ(result.error(), GitCoreError::CommandCancelled{"git file preview"});
    EXPECT_FALSE(fs::exists(copy.path()));
}

}  // namespace
}  // namespace corvane::core::file_preview
