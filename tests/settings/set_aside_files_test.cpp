/*
 * Puts fifos, folders, links and unreadable text where a settings file or document belongs, then
 * checks what loading and writing do. What is in the way must be moved to a sibling name with
 * ".unreadable-" in it, reported once through takeSetAsideFiles, and replaced by a regular file at
 * the next write. That report is shared by the whole process, so tests that check it empty it
 * first. Writes are flushed before the disk is looked at, because they may still be waiting.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "settings/background_synced_settings.h"
#include "settings/set_aside_files.h"
#include "store/document_writer.h"
#include "store/repository_library.h"
#include "support/temp_dir.h"

// Settings files and documents whose place holds something other than a file. Nothing here
// touches a device: links point at fifos and folders in the test's own folder.
namespace corvane::settings {
namespace {

namespace fs = std::filesystem;

QString qpath(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Finds set-aside copies by the start of their name, as the part after ".unreadable-" is not known
// here: for settings.ini it takes names such as "settings.ini.unreadable-" with more behind it.
// The entries are matched by name alone, so a copy that is itself a link to a fifo is found
// without being opened. Their order is unspecified, which is why the callers expect exactly one.
std::vector<fs::path> asideCopies(const fs::path& file) {
    std::vector<fs::path> copies;
    for (const fs::directory_entry& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with(file.filename().string() +
                                                         ".unreadable-")) {
            copies.push_back(entry.path());
        }
    }
    return copies;
}

TEST(SetAsideFiles, FileStateLooksThroughLinksWithoutOpening) {
    test::TempDir folder("corvane-set-aside");
    const fs::path fifo = folder / "fifo";
    // Opening a fifo to read normally blocks until something opens it to write, so a check that
    // opened it would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::write_file(folder / "file", "x");
    fs::create_directory(folder / "folder");
    fs::create_symlink(folder / "file", folder / "to-file");
    fs::create_symlink(fifo, folder / "to-fifo");
    fs::create_symlink(folder / "folder", folder / "to-folder");
    fs::create_symlink(folder / "missing", folder / "to-nothing");
    // Only a name with nothing at all in its place is absent. A link to a missing file is unusable
    // instead, since the link itself occupies the name.
    const std::vector<std::pair<const char*, FileState>> cases = {
        {"missing", FileState::absent},     {"file", FileState::usable},
        {"to-file", FileState::usable},     {"fifo", FileState::unusable},
        {"folder", FileState::unusable},    {"to-fifo", FileState::unusable},
        {"to-folder", FileState::unusable}, {"to-nothing", FileState::unusable},
    };
    for (const auto& [name, state] : cases) {
        EXPECT_EQ(fileState(qpath(folder / name)), state) << name;
    }
}

// Loaded over a regular file; then a link to a fifo takes the file's place before a change is
// written: the link is set aside, the fifo stays a fifo, and the whole state lands in a new file.
TEST(SetAsideFiles, SettingsAreNeverWrittenThroughALinkToAFifo) {
    test::TempDir folder("corvane-set-aside");
    const fs::path file = folder / "settings.ini";
    test::write_file(file, "[General]\nkept=1\n");
    // Drops what earlier tests in this process left in the report, so the check at the end sees
    // this file's entry alone.
    takeSetAsideFiles();
    settings::BackgroundSyncedSettings& settings =
        settings::BackgroundSyncedSettings::forFile(qpath(file));
    EXPECT_EQ(settings.value(QStringLiteral("kept")).toInt(), 1);

    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The file has to go first, because create_symlink fails when the name is taken.
    fs::remove(file);
    fs::create_symlink(fifo, file);
    settings.setValue(QStringLiteral("added"), 2);
    settings::BackgroundSyncedSettings::flush();

    EXPECT_TRUE(fs::is_fifo(fifo));
    // symlink_status looks at the name itself, where a plain status would follow a link. It is an
    // ASSERT because the read that follows could block if a link to the fifo were still there.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    const std::string written = test::read_file(file);
    // The old file was deleted, so kept=1 can only have come from memory: the write holds the full
    // state, not just the changed key.
    EXPECT_NE(written.find("kept=1"), std::string::npos) << written;
    EXPECT_NE(written.find("added=2"), std::string::npos) << written;
    const std::vector<fs::path> copies = asideCopies(file);
    ASSERT_EQ(copies.size(), 1u);
    // The copy is still a link and still points at the fifo, so the link was moved aside as it was
    // and not what it leads to.
    EXPECT_EQ(fs::read_symlink(copies.front()), fifo);
    EXPECT_EQ(takeSetAsideFiles(), QList<SetAsideFile>({{qpath(file), qpath(copies.front())}}));
}

// A file QSettings reports as malformed is kept for the user under a new name, never
// rewritten in place; the settings start empty and land in a new file.
TEST(SetAsideFiles, SettingsThatCannotBeParsedAreSetAsideNotRewritten) {
    test::TempDir folder("corvane-set-aside");
    const fs::path file = folder / "settings.ini";
    // The section header lacks its closing bracket, which QSettings reports as a format error.
    const std::string malformed = "[General\nkept=1\n";
    test::write_file(file, malformed);
    takeSetAsideFiles();
    settings::BackgroundSyncedSettings& settings =
        settings::BackgroundSyncedSettings::forFile(qpath(file));
    EXPECT_FALSE(settings.contains(QStringLiteral("kept")));
    settings.setValue(QStringLiteral("added"), 2);
    settings::BackgroundSyncedSettings::flush();

    const std::vector<fs::path> copies = asideCopies(file);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(test::read_file(copies.front()), malformed);
    const std::string written = test::read_file(file);
    EXPECT_NE(written.find("added=2"), std::string::npos) << written;
    // None of the malformed text may leak into the new file; it lives on only in the copy, byte
    // for byte.
    EXPECT_EQ(written.find("kept"), std::string::npos) << written;
    EXPECT_EQ(takeSetAsideFiles(), QList<SetAsideFile>({{qpath(file), qpath(copies.front())}}));
}

// Text that QSettings reads without an error but would drop when it saves: the file is set
// aside before anything is written, and a file of real settings is read as it is.
TEST(SetAsideFiles, SettingsThatWouldLoseTextAreSetAside) {
    // The fixed seed gives the same noise and words on each run, so the outcome of these cases
    // doesn't vary.
    std::mt19937 random(77);
    std::string noise(600, '\0');
    for (char& byte : noise) {
        byte = static_cast<char>(random() & 0xFF);
    }
    std::string words;
    for (int index = 0; index < 400; ++index) {
        // Of 30 picks, 0 to 25 give a letter, 26 and 27 a space, 28 and 29 a line feed: 0 is 'a',
        // 25 is 'z'. Neither '=' nor '[' can occur, so no line can pass for a setting or a
        // section.
        const int pick = static_cast<int>(random() % 30);
        words.push_back(pick < 26 ? static_cast<char>('a' + pick) : pick < 28 ? ' ' : '\n');
    }
    struct Case {
        const char* name;
        std::string text;
        bool setAside;
        // A key the settings read when the file is kept.
        const char* key;
    };
    // The NUL case needs its length: 10 bytes for the section line, 7 for kept=1, the NUL and 5
    // for the junk line make 23. Without it the string would end at the NUL and be a file worth
    // keeping. The cases with false guard the other side: comments, carriage returns, a byte order
    // mark or no text at all are no reason to move a file.
    const std::vector<Case> cases = {
        {"random bytes", noise, true, nullptr},
        {"random words without a setting", words, true, nullptr},
        {"notes without a setting", "my notes\nfor later\n", true, nullptr},
        {"a NUL after real settings", std::string("[General]\nkept=1\n\0junk\n", 23), true,
         nullptr},
        {"a line that is no setting", "[General]\nkept=1\nthis is no setting\n", true, nullptr},
        {"sections, comments and blank lines", "[General]\nkept=1\n; note\n\n[Other]\nx=2\n", false,
         "kept"},
        {"line feeds with carriage returns", "[General]\r\nkept=1\r\n", false, "kept"},
        {"a byte order mark", "\xEF\xBB\xBF[General]\nkept=1\n", false, "kept"},
        {"an empty file", "", false, nullptr},
    };
    int index = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        test::TempDir folder("corvane-set-aside");
        // One settings object per file for the whole process: every case has a file of its own.
        const fs::path file = folder / ("settings-" + std::to_string(index++) + ".ini");
        test::write_file(file, row.text);
        takeSetAsideFiles();
        settings::BackgroundSyncedSettings& settings =
            settings::BackgroundSyncedSettings::forFile(qpath(file));
        // Looked up right after forFile, before a key is read or written, so loading alone must
        // have moved the file.
        const std::vector<fs::path> copies = asideCopies(file);
        if (!row.setAside) {
            EXPECT_TRUE(copies.empty());
            EXPECT_TRUE(takeSetAsideFiles().isEmpty());
            // The empty file has no key to read; for it the absence of a copy and of a report is
            // the whole check.
            if (row.key) {
                EXPECT_EQ(settings.value(QString::fromLatin1(row.key)).toInt(), 1);
            }
            continue;
        }
        // Told and moved before the first write.
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(test::read_file(copies.front()), row.text);
        // Nothing takes the old place until there is something to write; the new file appears with
        // the flush below.
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(takeSetAsideFiles(), QList<SetAsideFile>({{qpath(file), qpath(copies.front())}}));
        settings.setValue(QStringLiteral("added"), 2);
        settings::BackgroundSyncedSettings::flush();
        // Read a second time to show that the write went to the new file and left the copy
        // untouched.
        EXPECT_EQ(test::read_file(copies.front()), row.text);
        EXPECT_NE(test::read_file(file).find("added=2"), std::string::npos);
    }
}

TEST(SetAsideFiles, ADocumentIsWrittenThroughALinkOnlyToAFile) {
    test::TempDir folder("corvane-set-aside");
    takeSetAsideFiles();
    const fs::path target = folder / "target.json";
    test::write_file(target, "{}");
    // Two links that differ only in what they lead to: one to a regular file, which must be
    // written through, and one to a fifo, which must be replaced.
    const fs::path throughFile = folder / "through-file.json";
    fs::create_symlink(target, throughFile);
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path throughFifo = folder / "through-fifo.json";
    fs::create_symlink(fifo, throughFifo);

    store::DocumentWriter::shared().write(qpath(throughFile), "{\"a\":1}");
    store::DocumentWriter::shared().write(qpath(throughFifo), "{\"b\":2}");
    // Both writes may still be waiting until this returns, so nothing on disk is checked earlier.
    store::DocumentWriter::shared().flush();

    // The link survives and its target has the new text, so a user's linked document stays linked
    // and is not swapped for a plain file.
    EXPECT_TRUE(fs::is_symlink(throughFile));
    EXPECT_EQ(test::read_file(target), "{\"a\":1}");
    EXPECT_TRUE(asideCopies(throughFile).empty());
    EXPECT_TRUE(fs::is_fifo(fifo));
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(throughFifo)));
    EXPECT_EQ(test::read_file(throughFifo), "{\"b\":2}");
    ASSERT_EQ(asideCopies(throughFifo).size(), 1u);
    // One entry for two writes: the link to the regular file must not be reported.
    EXPECT_EQ(takeSetAsideFiles().size(), 1);
}

TEST(SetAsideFiles, ALibraryDocumentThatIsNoFileIsReportedAndSetAside) {
    for (const bool isFolder : {true, false}) {
        SCOPED_TRACE(isFolder ? "a folder" : "a link to a fifo");
        test::TempDir folder("corvane-set-aside");
        takeSetAsideFiles();
        store::RepositoryLibraryPersistence persistence(qpath(folder.path()));
        // The path is asked of the persistence object, so the obstacle sits exactly where load
        // will look.
        const fs::path document = persistence.filePath().toStdString();
        const fs::path fifo = folder / "fifo";
        if (isFolder) {
            fs::create_directory(document);
        } else {
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            fs::create_symlink(fifo, document);
        }
        store::RepositoryLibraryReadIssues issues;
        // An obstacle gives an empty library and not a failure; what happened is told through the
        // issues.
        EXPECT_EQ(persistence.load(&issues), store::RepositoryLibrary());
        ASSERT_TRUE(issues.setAsidePath);
        EXPECT_EQ(asideCopies(document), std::vector<fs::path>{issues.setAsidePath->toStdString()});
        // The same path must appear in the issues and in the shared report, so a caller may learn
        // of it from either one.
        EXPECT_EQ(takeSetAsideFiles(),
                  QList<SetAsideFile>({{qpath(document), *issues.setAsidePath}}));

        // The next save takes the document's place with a file.
        store::RepositoryLibrary library;
        library.entries.append(QJsonObject{{"path", "/r/one"}, {"isPinned", false}});
        // A save after the obstacle was moved must work as usual: the folder or link no longer
        // holds the name, and the entry lands in a new regular file.
        EXPECT_TRUE(persistence.save(library));
        store::DocumentWriter::shared().flush();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(document)));
        EXPECT_NE(test::read_file(document).find("/r/one"), std::string::npos);
        if (!isFolder) {
            // The save must not have gone through the old link, so the fifo is still a fifo. The
            // folder case made none.
            EXPECT_TRUE(fs::is_fifo(fifo));
        }
    }
}

}  // namespace
}  // namespace corvane::settings
