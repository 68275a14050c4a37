#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "client/git_client.h"
#include "client/preview_source.h"
#include "store/store_testing.h"
#include "support/temp_dir.h"

namespace corvane::client {
namespace {

namespace fs = std::filesystem;

// The private folder lives under TMPDIR; the test gets one of its own.
class OwnTemporaryFolder {
  public:
    OwnTemporaryFolder() : m_previous(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", QByteArray::fromStdString(m_folder.path().string()));
    }
    ~OwnTemporaryFolder() {
        if (m_previous.isEmpty()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", m_previous);
        }
    }
    const fs::path& path() const { return m_folder.path(); }

  private:
    test::TempDir m_folder{"corvane-sweep"};
    QByteArray m_previous;
};

// A process that marks a preview folder as its own as the program does, writes a copy into it
// and is then killed in the middle: only system calls after the fork.
void leaveFoldersOfAKilledProcess(const fs::path& privateFolder, const std::string& token) {
    const std::string pending = (privateFolder / (".Corvane-previews-owner-" + token)).string();
    const std::string owner = (privateFolder / ("Corvane-previews-owner-" + token)).string();
    const std::string lease = (privateFolder / ("Corvane-preview-" + token + "-AbC123")).string();
    const std::string copy = lease + "/photo.png";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int descriptor = ::open(pending.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (descriptor < 0 || ::flock(descriptor, LOCK_EX) != 0 ||
            ::rename(pending.c_str(), owner.c_str()) != 0 || ::mkdir(lease.c_str(), 0700) != 0) {
            ::_exit(1);
        }
        const int file = ::open(copy.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (file < 0 || ::write(file, "bytes", 5) != 5 || ::write(ready[1], "r", 1) != 1) {
            ::_exit(1);
        }
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(fs::exists(copy));
}

TEST(PreviewFolderSweep, RemovesWhatEndedProcessesLeftAndKeepsTheLiveOnes) {
    const OwnTemporaryFolder temporary;
    test::TempRepo repo;
    const std::string head = repo.commit_file("photo.png", "png bytes", "photo");
    store::testing::StoreFixture fixture;
    const std::unique_ptr<store::RepositoryStore> tab = fixture.makeStore();
    ASSERT_TRUE(store::testing::openAndSettle(*tab, repo.path()));
    const fs::path folder = privateTemporaryFolder();

    // Ours, while it is shown.
    const std::shared_ptr<GitFilePreviewSource> source =
        test::await(tab->gitClient().filePreviewSource(
            {{'p', 'h', 'o', 't', 'o', '.', 'p', 'n', 'g'}, "photo.png", head, false, false}));
    ASSERT_TRUE(test::await(source->metadata()).has_value());
    const std::shared_ptr<PreviewFileLease> shown = test::await(source->materialize());

    // Two killed processes, one of which ended before naming its owner mark.
    leaveFoldersOfAKilledProcess(folder, "0123456789abcdef0123456789abcdef");
    leaveFoldersOfAKilledProcess(folder, "fedcba9876543210fedcba9876543210");
    fs::rename(folder / "Corvane-previews-owner-fedcba9876543210fedcba9876543210",
               folder / ".Corvane-previews-owner-fedcba9876543210fedcba9876543210");
    // Another running process: its mark is locked.
    test::write_file(folder / "Corvane-previews-owner-11112222333344445555666677778888", "");
    fs::permissions(folder / "Corvane-previews-owner-11112222333344445555666677778888",
                    fs::perms::owner_read | fs::perms::owner_write);
    const int live = ::open(
        (folder / "Corvane-previews-owner-11112222333344445555666677778888").c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    const fs::path liveLease = folder / "Corvane-preview-11112222333344445555666677778888-Zz9Yy8";
    fs::create_directory(liveLease);
    // A folder of an older run without any mark, and a link planted to lead the sweep elsewhere.
    fs::create_directory(folder / "Corvane-preview-Q1w2E3");
    const test::TempDir outside("corvane-sweep-outside");
    test::write_file(outside / "keep.txt", "keep");
    fs::create_directory_symlink(outside.path(), folder / "Corvane-preview-link-ABCDEF");

    sweepAbandonedPreviewFolders();

    std::set<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        left.insert(entry.path().filename().string());
    }
    const fs::path shownFolder = QFile::encodeName(*shown->directory()).toStdString();
    std::set<std::string> expected = {
        shownFolder.filename().string(),
        "Corvane-previews-owner-11112222333344445555666677778888",
        liveLease.filename().string(),
    };
    for (const std::string& name : left) {
        if (name.starts_with("Corvane-previews-owner-") && !expected.contains(name)) {
            // This process's own mark.
            expected.insert(name);
        }
    }
    EXPECT_EQ(left, expected);
    EXPECT_EQ(test::read_file(outside / "keep.txt"), "keep");
    EXPECT_EQ(test::read_file(shown->filePath().toStdString()), "png bytes");
    ::close(live);

    // Once that process has ended too, a later start removes its folder.
    sweepAbandonedPreviewFolders();
    EXPECT_FALSE(fs::exists(liveLease));
    EXPECT_TRUE(fs::exists(shown->filePath().toStdString()));
}

}  // namespace
}  // namespace corvane::client
