/*
 * Checks how the list of recent repositories is read from settings, cleaned, extended and
 * shortened, using real folders and a settings file in a temporary directory. normalized works on
 * entries handed to it, while load, save, record and remove go through the settings.
 * RecentsFixture serves both: make creates folders to record, and stored reads back the raw JSON,
 * so a test can tell what was written from what load makes of it. The list runs from the newest
 * entry to the oldest, and the checks on front and back rely on that.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/recent_repositories.h"
#include "store/repository_library.h"
#include "support/temp_dir.h"

namespace corvane::store {
namespace {

namespace Recents = RecentRepositories;

// Folders that exist, and preferences of the test's own.
struct RecentsFixture {
    test::TempDir folder{"corvane-recents"};
    settings::BackgroundSyncedSettings& settings = settings::BackgroundSyncedSettings::forFile(
        QString::fromStdString((folder.path() / "settings.ini").string()));
    // The destructor body runs before the members are destroyed, so the flush happens while the
    // folder that holds settings.ini still exists.
    ~RecentsFixture() { settings::BackgroundSyncedSettings::flush(); }

    // Returns the canonical path, because the list keeps canonical paths: if the temporary
    // directory itself lies behind a symbolic link, the path as built would not equal the stored
    // one.
    QString make(const std::string& name) {
        std::filesystem::create_directories(folder.path() / name);
        return QString::fromStdString(std::filesystem::canonical(folder.path() / name).string());
    }
    // Fills in the path alone, so grants and access dependencies come out empty here even when
    // they are stored; a test about those has to use load. An absent key gives an empty list.
    std::vector<RecentRepositoryEntry> stored() {
        std::vector<RecentRepositoryEntry> entries;
        for (const QJsonValue& value :
             QJsonDocument::fromJson(settings.value("Corvane.recentRepositories").toByteArray())
                 .array()) {
            entries.push_back(
                {value.toObject().value("path").toString(), std::nullopt, std::nullopt});
        }
        return entries;
    }
};

RecentRepositoryEntry plain(const QString& path) {
    return {path, std::nullopt, std::nullopt};
}

TEST(RecentRepositories, TheLegacyPathIsMovedIntoTheList) {
    RecentsFixture fixture;
    const QString repo = fixture.make("repo");
    fixture.settings.setValue("Corvane.lastRepositoryPath", repo);
    const std::vector<RecentRepositoryEntry> loaded = Recents::load(fixture.settings, false, {});
    ASSERT_EQ(loaded, std::vector{plain(repo)});
    // load hands the legacy path back as an entry; after save the same path stands in the JSON
    // list and in the plain path list, and the schema version reads 3.
    Recents::save(loaded, fixture.settings);
    EXPECT_EQ(Recents::paths(fixture.stored()), QStringList({repo}));
    EXPECT_EQ(fixture.settings.value("Corvane.recentRepositoryPaths").toStringList(),
              QStringList({repo}));
    EXPECT_EQ(fixture.settings.value("Corvane.settingsSchemaVersion").toInt(), 3);
}

TEST(RecentRepositories, ReadingKeepsExistingCanonicalFoldersOnce) {
    RecentsFixture fixture;
    const QString repo = fixture.make("repo");
    std::filesystem::create_directory_symlink(repo.toStdString(), fixture.folder.path() / "link");
    const QString gone = QString::fromStdString((fixture.folder.path() / "gone").string());
    std::filesystem::create_directories(fixture.folder.path() / "file-parent");
    const QString file = fixture.make("file-parent") + "/file";
    { std::ofstream(file.toStdString()) << "x"; }
    const std::vector<RecentRepositoryEntry> entries = {
        plain(QString::fromStdString((fixture.folder.path() / "link").string())),
        plain(repo),
        {gone, QByteArray("grant"), std::nullopt},
        plain(file),
    };
    // Outside a sandbox a vanished folder goes, grant or not; inside one its grant keeps it.
    EXPECT_EQ(Recents::normalized(entries, false, {}), std::vector{plain(repo)});
    // Of the four entries, link and repo resolve to one folder and merge, the vanished folder is
    // kept for its grant and the plain file is dropped, which leaves two in their given order.
    const std::vector<RecentRepositoryEntry> sandboxed = Recents::normalized(entries, true, {});
    ASSERT_EQ(sandboxed.size(), 2u);
    EXPECT_EQ(sandboxed[1].path, gone);
    // A library path is kept even when its folder is gone.
    EXPECT_EQ(Recents::normalized({plain(gone)}, false, {gone}), std::vector{plain(gone)});
}

TEST(RecentRepositories, RecordingKeepsTenAndWhatTheLibraryHolds) {
    RecentsFixture fixture;
    std::vector<QString> folders;
    for (int number = 0; number < 12; ++number) {
        folders.push_back(fixture.make("r" + std::to_string(number)));
    }
    // Records r0 to r10 with r0 in the library. Newest first this gives r10 down to r1 as the ten
    // listed, and r0 as an eleventh entry behind them.
    for (int number = 0; number < 11; ++number) {
        Recents::record(folders[static_cast<std::size_t>(number)], std::nullopt, std::nullopt,
                        fixture.settings, false, {folders[0]});
    }
    // r0 is no longer among the ten listed, but stays behind them while the library holds it.
    ASSERT_EQ(fixture.stored().size(), 11u);
    EXPECT_EQ(fixture.stored().front().path, folders[10]);
    EXPECT_EQ(fixture.stored().back().path, folders[0]);
    EXPECT_FALSE(Recents::paths(fixture.stored()).contains(folders[0]));
    // Without the library the oldest go.
    Recents::record(folders[11], std::nullopt, std::nullopt, fixture.settings, false, {});
    // r11 comes first and r10 down to r2 fill the other nine places; r1 falls off the end, and r0
    // goes too since the library passed in is now empty.
    ASSERT_EQ(fixture.stored().size(), 10u);
    EXPECT_EQ(fixture.stored().front().path, folders[11]);
    EXPECT_EQ(fixture.stored().back().path, folders[2]);

    // Recording a listed path without a grant moves it first and keeps its grant.
    Recents::record(folders[11], QByteArray("grant"),
                    std::vector<RepositoryAccessBookmark>{{"/x", "g"}}, fixture.settings, false,
                    {});
    const QStringList listed =
        Recents::record(folders[5], std::nullopt, std::nullopt, fixture.settings, false, {});
    EXPECT_EQ(listed.front(), folders[5]);
    Recents::record(folders[11], std::nullopt, std::nullopt, fixture.settings, false, {});
    const std::vector<RecentRepositoryEntry> loaded = Recents::load(fixture.settings, false, {});
    ASSERT_EQ(loaded.front().path, folders[11]);
    EXPECT_EQ(loaded.front().bookmarkData, QByteArray("grant"));
    ASSERT_TRUE(loaded.front().accessDependencies);
    EXPECT_EQ(loaded.front().accessDependencies->front().path, "/x");
}

TEST(RecentRepositories, RemovingTheOnlyEntryEmptiesTheList) {
    RecentsFixture fixture;
    const QString repo = fixture.make("repo");
    Recents::record(repo, std::nullopt, std::nullopt, fixture.settings, false, {});
    EXPECT_TRUE(fixture.settings.contains("Corvane.lastRepositoryPath"));
    // The path is given in the canonical form it entered the program in, as the list keeps it.
    EXPECT_TRUE(Recents::remove(repo, fixture.settings, false, {}).isEmpty());
    // The list key stays, holding an empty array, whereas the legacy key is taken out; a leftover
    // legacy path could be moved into the list again on the next load.
    EXPECT_EQ(fixture.settings.value("Corvane.recentRepositories").toByteArray(), "[]");
    EXPECT_TRUE(fixture.settings.value("Corvane.recentRepositoryPaths").toStringList().isEmpty());
    EXPECT_FALSE(fixture.settings.contains("Corvane.lastRepositoryPath"));
}

}  // namespace
}  // namespace corvane::store
