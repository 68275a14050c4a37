/*
 * Checks how repository windows are identified, saved, brought back at launch and laid out, along
 * with the preferences and the folder access registry. Folder paths pass through
 * RepositoryPath::resolve before they become a RepositoryWindowID. launchWindowIDs then weighs a
 * requested folder against the snapshots held by RepositoryWindowPersistence, the open windows
 * recorded in the settings by noteWindowOpen and noteWindowClosed, and the recent folders. The
 * tests use real files in temporary folders, while the document writer and the settings flush are
 * shared by the whole process, so a test that saves declares a WritesFlushed after its folder. The
 * preferences test also writes to the standard settings, outside its folder.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "store/document_writer.h"
#include "store/repository_path.h"
#include "store/store_notifications.h"
#include "support/temp_dir.h"
#include "windows/app_preferences.h"
#include "windows/repository_window_id.h"
#include "windows/repository_window_persistence.h"
#include "windows/security_scoped_access_registry.h"
#include "windows/split_view_autosave.h"
#include "windows/window_launch.h"
#include "windows/window_notifications.h"

namespace corvane::windows {
namespace {

// Declared after a test's folder: the documents still queued for it land before it goes.
struct WritesFlushed {
    // Locals are destroyed in reverse order, so this runs before the TempDir declared above it is
    // destroyed. Being a destructor, it also runs when a failed ASSERT returns early from the
    // test. Both flushes are needed because documents and settings are written by separate
    // mechanisms.
    ~WritesFlushed() {
        store::DocumentWriter::shared().flush();
        settings::BackgroundSyncedSettings::flush();
    }
};

using test::qpath;

// Every spelling is resolved to one canonical path before the window ID is built, so comparing IDs
// is enough to tell that a folder already has a window.
TEST(WindowIdentity, OneFolderGivesOneValueHoweverItIsSpelled) {
    test::TempDir root("corvane-identity");
    std::filesystem::create_directories(root / "repo" / "sub");
    std::filesystem::create_directory_symlink(root / "repo", root / "link");
    using store::RepositoryPath;
    const RepositoryWindowID plain =
        RepositoryWindowID::forRepository(RepositoryPath::resolve(qpath(root / "repo")));
    // Covers a trailing slash, a symbolic link, a ".." that leads back and a "." component. The
    // folders and the link must exist by now, since a link can only be followed on disk.
    for (const std::string& spelling :
         {(root / "repo").string() + "/", (root / "link").string(),
          (root / "repo" / "sub" / "..").string(), (root / "repo" / "." / "").string()}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(RepositoryWindowID::forRepository(
                      RepositoryPath::resolve(QString::fromStdString(spelling))),
                  plain);
    }
    // An ID made for a repository carries a null welcomeID. Only the path tells such windows
    // apart, which is why two spellings can compare equal.
    EXPECT_EQ(plain.welcomeID, QUuid());
    // A folder that does not exist is cleaned up lexically.
    EXPECT_EQ(RepositoryPath::resolve(qpath(root / "gone" / ".." / "gone2" / "")),
              RepositoryPath::resolve(qpath(root / "gone2")));
    // Names that differ only in Unicode normalisation are two folders.
    EXPECT_NE(RepositoryPath::resolve(QStringLiteral("/tmp/caf\u00e9")),
              RepositoryPath::resolve(QStringLiteral("/tmp/cafe\u0301")));
    // The root folder holds every other.
    EXPECT_TRUE(RepositoryPath::resolve(QStringLiteral("/")).contains(plain.path.value()));
    EXPECT_TRUE(RepositoryPath::resolve(qpath(root.path())).contains(plain.path.value()));
    // "rep" is a prefix of "repo" as text but not a parent folder, so containment has to be
    // decided on whole path components. A plain startsWith would wrongly give true here.
    EXPECT_FALSE(RepositoryPath::resolve(qpath(root / "rep")).contains(plain.path.value()));
}

TEST(WindowIdentity, EmptyAndRestoringWindowsAreDistinctAndRoundTrip) {
    // Two empty windows have no path to tell them apart, so each call makes a fresh ID.
    EXPECT_NE(RepositoryWindowID::welcome(), RepositoryWindowID::welcome());
    const QUuid snapshot = QUuid::createUuid();
    const RepositoryWindowID restoring = RepositoryWindowID::restoring(snapshot);
    EXPECT_EQ(restoring.path, std::nullopt);
    // A restoring ID reuses the snapshot's ID as its welcomeID, so the same snapshot gives the
    // same window ID each time, unlike welcome().
    EXPECT_EQ(restoring.welcomeID, snapshot);
    EXPECT_NE(restoring, RepositoryWindowID::forRepository(
                             store::RepositoryPath::resolve(QStringLiteral("/"))));

    const RepositoryWindowID welcome = RepositoryWindowID::welcome();
    // An absent restorationID is left out of the JSON rather than written as null, and reading
    // that object back still gives an equal ID.
    EXPECT_FALSE(welcome.toJson().contains(QStringLiteral("restorationID")));
    EXPECT_EQ(RepositoryWindowID::fromJson(welcome.toJson()), welcome);
    EXPECT_EQ(RepositoryWindowID::fromJson(restoring.toJson()), restoring);
    // welcomeID is required: without it fromJson gives no value instead of making up a new ID.
    QJsonObject lacking = restoring.toJson();
    lacking.remove(QStringLiteral("welcomeID"));
    EXPECT_FALSE(RepositoryWindowID::fromJson(lacking));
    QJsonObject mistyped = restoring.toJson();
    // A restorationID may be missing, but one of the wrong type rejects the whole object instead
    // of being treated as absent.
    mistyped.insert(QStringLiteral("restorationID"), 3);
    EXPECT_FALSE(RepositoryWindowID::fromJson(mistyped));
}

// Each call makes a new ID, so two tabs built from the same path still differ and only their paths
// can mark them as repeated.
RepositoryWindowSnapshot::Tab tab(const QString& path) {
    return {QUuid::createUuid(), path};
}

// Seven tabs go in and two come out. A tab must have an absolute path without NUL, within the
// length limit, and neither its cleaned path nor its ID may have been seen earlier in the list.
TEST(WindowSnapshot, NormalizationDropsInvalidAndRepeatedTabs) {
    // Cleans to "/a/c", the path of the next tab. The earlier of the two is kept, with its own ID
    // and the cleaned path.
    const RepositoryWindowSnapshot::Tab first = tab(QStringLiteral("/a/b/../c"));
    const RepositoryWindowSnapshot::Tab same = tab(QStringLiteral("/a/c"));
    const RepositoryWindowSnapshot::Tab relative = tab(QStringLiteral("a/c"));
    const RepositoryWindowSnapshot::Tab withNul = tab(QStringLiteral("/a") + QChar(u'\0'));
    // The slash and 16383 letters make 16384 characters, the longest path kept. The next tab has
    // 16385 and is dropped.
    const RepositoryWindowSnapshot::Tab longest = tab(u'/' + QString(16383, u'x'));
    const RepositoryWindowSnapshot::Tab tooLong = tab(u'/' + QString(16384, u'y'));
    // The path is valid and new, so only the ID shared with the first tab can cause this one to be
    // dropped.
    const RepositoryWindowSnapshot::Tab repeatedID{first.id, QStringLiteral("/other")};
    // The active ID names the relative tab, which normalization removes, so a replacement has to
    // be chosen.
    const RepositoryWindowSnapshot snapshot{
        QUuid::createUuid(),
        {first, same, relative, withNul, longest, tooLong, repeatedID},
        relative.id};
    const RepositoryWindowSnapshot normalized = snapshot.normalized();
    ASSERT_EQ(normalized.tabs.size(), 2);
    EXPECT_EQ(normalized.tabs[0],
              (RepositoryWindowSnapshot::Tab{first.id, QStringLiteral("/a/c")}));
    EXPECT_EQ(normalized.tabs[1].id, longest.id);
    // The active tab was dropped: the first kept one is active.
    EXPECT_EQ(normalized.activeID, first.id);
    // With its only tab dropped there is nothing to fall back on, so the active ID becomes empty
    // rather than naming a tab that is gone.
    EXPECT_EQ(
        (RepositoryWindowSnapshot{snapshot.id, {relative}, relative.id}).normalized().activeID,
        std::nullopt);

    // The 130 paths and IDs are all distinct, so only the limit of 128 tabs can shorten this list.
    RepositoryWindowSnapshot many{QUuid::createUuid(), {}, std::nullopt};
    for (int index = 0; index < 130; ++index) {
        many.tabs.append(tab(QStringLiteral("/r%1").arg(index)));
    }
    EXPECT_EQ(many.normalized().tabs.size(), 128);
}

TEST(WindowSnapshot, DocumentKeepsThirtyTwoWindowsNewestFirstAndWritesOnlyChanges) {
    test::TempDir folder("corvane-windows-doc");
    const WritesFlushed flushed{};
    const RepositoryWindowPersistence persistence(qpath(folder.path()));
    // A folder with no document yet gives nullopt, which is distinct from the empty list that an
    // unreadable document gives.
    EXPECT_EQ(persistence.load(), std::nullopt);
    EXPECT_EQ(persistence.snapshot(QUuid::createUuid()), std::nullopt);

    QList<RepositoryWindowSnapshot> saved;
    // A window not yet in the document is put at the front even when the second argument is false.
    // After 33 saves, "/w32" is first, "/w1" is last and "/w0" has fallen off the end.
    for (int index = 0; index < 33; ++index) {
        const RepositoryWindowSnapshot::Tab only = tab(QStringLiteral("/w%1").arg(index));
        saved.append({QUuid::createUuid(), {only}, only.id});
        persistence.save(saved.last(), false);
    }
    // No flush comes before this load: a save has to be visible to load at once, even if its write
    // is still queued.
    std::optional<QList<RepositoryWindowSnapshot>> windows = persistence.load();
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 32);
    EXPECT_EQ(windows->first(), saved.last());
    EXPECT_EQ(windows->last(), saved.at(1));

    // A known window keeps its place unless it is moved to the front.
    RepositoryWindowSnapshot changed = saved.at(5);
    changed.tabs.append(tab(QStringLiteral("/extra")));
    persistence.save(changed, false);
    // Newest first, the window saved at index i stands at 32 - i, so index 5 is found at 32 - 5 =
    // 27. The changed tabs replace the stored ones without moving the entry.
    EXPECT_EQ(persistence.load()->indexOf(changed.normalized()), 27);
    persistence.save(changed, true);
    EXPECT_EQ(persistence.load()->first(), changed.normalized());
    EXPECT_EQ(persistence.snapshot(changed.id), changed.normalized());

    // Saving what is stored writes nothing.
    store::DocumentWriter::shared().flush();
    // The queue must be empty before the time is read, or a late write from the earlier saves
    // would change it. Setting the time back an hour makes a rewrite visible even where file times
    // are coarse.
    const auto modified = std::filesystem::last_write_time(persistence.filePath().toStdString());
    std::filesystem::last_write_time(persistence.filePath().toStdString(),
                                     modified - std::chrono::hours(1));
    // This window is already at the front with the same content, so neither the order nor the
    // entry changes and the file must keep its altered time.
    persistence.save(changed, true);
    store::DocumentWriter::shared().flush();
    EXPECT_EQ(std::filesystem::last_write_time(persistence.filePath().toStdString()),
              modified - std::chrono::hours(1));
}

TEST(WindowSnapshot, AnUnreadableDocumentIsKeptAsideAndReplaced) {
    // The cases fail at different depths: well-formed JSON with a version other than 1, JSON cut
    // off in the middle, and a version 1 document whose window entry lacks its tabs.
    const std::vector<std::pair<std::string, QByteArray>> cases{
        {"another version", R"({"version":2,"windows":[]})"},
        {"not JSON", "{\"version\":1,"},
        {"a window without tabs",
         R"({"version":1,"windows":[{"id":"8E0E7C38-8D0B-4B61-8F7E-6A4AC2C1A1A1"}]})"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        test::TempDir folder("corvane-windows-bad");
        const WritesFlushed flushed{};
        const RepositoryWindowPersistence persistence(qpath(folder.path()));
        // The bytes are put straight into the document's path, past the document writer, and the
        // file is closed before load so that they are on disk when it reads.
        QFile file(persistence.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // Loading has a side effect here: besides returning an empty list, it sets the bad
        // document aside under another name, so a later save cannot overwrite the only copy.
        EXPECT_EQ(persistence.load(), QList<RepositoryWindowSnapshot>());
        // The unreadable document is kept beside the new one, with its bytes.
        int aside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (entry.path().filename().string().find(".unreadable-") != std::string::npos) {
                QFile kept(QString::fromStdString(entry.path().string()));
                ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
                EXPECT_EQ(kept.readAll(), bytes);
                ++aside;
            }
        }
        // Exactly one copy is expected; zero would mean the bytes were lost or left in place under
        // the old name.
        EXPECT_EQ(aside, 1);
        const RepositoryWindowSnapshot::Tab only = tab(QStringLiteral("/x"));
        const RepositoryWindowSnapshot snapshot{QUuid::createUuid(), {only}, only.id};
        persistence.save(snapshot, false);
        // The document is usable again after the failure, and holds just the window saved since.
        EXPECT_EQ(persistence.load(), QList<RepositoryWindowSnapshot>{snapshot});
    }
}

// The steps build on one another: each adds a source that outranks the one before, or takes one
// away, while the recent folders and snapshots from earlier steps remain in place.
TEST(WindowLaunch, RequestedFolderThenOpenWindowsThenFirstSnapshotThenRecents) {
    test::TempDir folder("corvane-launch");
    const WritesFlushed flushed{};
    std::filesystem::create_directories(folder / "recent");
    settings::BackgroundSyncedSettings& settings =
        settings::BackgroundSyncedSettings::forFile(qpath(folder / "settings.conf"));
    const RepositoryWindowPersistence persistence(qpath(folder / "docs"));

    // With no request, snapshots or recent folders, one window without a path is still launched,
    // so front() has an element to read.
    EXPECT_EQ(launchWindowIDs(std::nullopt, false, persistence, settings).front().path,
              std::nullopt);
    // The first recent folder was never created. It is passed over and the next one that exists is
    // used, so a deleted repository does not block the launch.
    settings.setValue(QStringLiteral("Corvane.recentRepositoryPaths"),
                      QStringList{qpath(folder / "missing"), qpath(folder / "recent")});
    EXPECT_EQ(launchWindowIDs(std::nullopt, false, persistence, settings),
              std::vector{RepositoryWindowID::forRepository(
                  store::RepositoryPath::resolve(qpath(folder / "recent")))});

    // Neither snapshot has tabs, and yet they are restored, since there is no window with tabs to
    // prefer over them.
    const RepositoryWindowSnapshot first{QUuid::createUuid(), {}, std::nullopt};
    const RepositoryWindowSnapshot second{QUuid::createUuid(), {}, std::nullopt};
    persistence.save(first, false);
    persistence.save(second, false);
    // No window is recorded as open, so only the front snapshot comes back. That is the second,
    // being saved last, and it now outranks the recent folder.
    EXPECT_EQ(launchWindowIDs(std::nullopt, false, persistence, settings),
              std::vector{RepositoryWindowID::restoring(second.id)});
    // Once windows are recorded as open, all of those with a snapshot return, in the order they
    // were recorded and not in document order. The random ID has no snapshot and is skipped.
    noteWindowOpen(settings, first.id);
    noteWindowOpen(settings, QUuid::createUuid());
    noteWindowOpen(settings, second.id);
    EXPECT_EQ(launchWindowIDs(std::nullopt, false, persistence, settings),
              (std::vector{RepositoryWindowID::restoring(first.id),
                           RepositoryWindowID::restoring(second.id)}));
    noteWindowClosed(settings, first.id);
    EXPECT_EQ(launchWindowIDs(std::nullopt, false, persistence, settings),
              std::vector{RepositoryWindowID::restoring(second.id)});

    // A folder asked for opens in the window left open, not in one more beside it.
    const store::RepositoryPath somewhere =
        store::RepositoryPath::resolve(QStringLiteral("/somewhere/"));
    // The result carries both the requested path and the snapshot's ID, as welcomeID and
    // restorationID, so one window restores its tabs and opens the folder as well.
    EXPECT_EQ(launchWindowIDs(somewhere, false, persistence, settings),
              (std::vector{RepositoryWindowID{somewhere, second.id, second.id}}));
    noteWindowClosed(settings, second.id);
    // Both snapshots are still in the document here, but a requested folder only joins a window
    // recorded as open, never one that was closed.
    EXPECT_EQ(launchWindowIDs(somewhere, false, persistence, settings),
              std::vector{RepositoryWindowID::forRepository(somewhere)})
        << "with no window left open, in a window of its own";
    // When the second argument is true, the snapshots and the existing recent folder are ignored
    // and the first window is an empty one with nothing to restore.
    EXPECT_EQ(launchWindowIDs(std::nullopt, true, persistence, settings).front().path,
              std::nullopt);
    EXPECT_FALSE(launchWindowIDs(std::nullopt, true, persistence, settings).front().restorationID);
}

// A folder asked for at the start opens in the window left open that has it, else in the one
// of those used last.
TEST(WindowLaunch, ARequestedFolderOpensInTheWindowThatHasItElseInTheOneUsedLast) {
    test::TempDir folder("corvane-launch");
    const WritesFlushed flushed{};
    settings::BackgroundSyncedSettings& settings =
        settings::BackgroundSyncedSettings::forFile(qpath(folder / "settings.conf"));
    const RepositoryWindowPersistence persistence(qpath(folder / "docs"));
    const RepositoryWindowSnapshot older{
        QUuid::createUuid(), {{QUuid::createUuid(), QStringLiteral("/work/a")}}, std::nullopt};
    const RepositoryWindowSnapshot newer{
        QUuid::createUuid(), {{QUuid::createUuid(), QStringLiteral("/work/b")}}, std::nullopt};
    const RepositoryWindowSnapshot closed{
        QUuid::createUuid(), {{QUuid::createUuid(), QStringLiteral("/work/c")}}, std::nullopt};
    // This window is saved but never recorded as open, which is how a window closed before the end
    // looks at the next launch.
    persistence.save(closed, true);
    persistence.save(older, true);
    persistence.save(newer, true);
    // The newer window comes last both in this record and in the saves, so it is the one used
    // last. Asking for "/work/a" must still pick the older one, because a matching tab outranks
    // recent use.
    noteWindowOpen(settings, older.id);
    noteWindowOpen(settings, newer.id);
    const auto path = [](const char* text) {
        return store::RepositoryPath::resolve(QString::fromUtf8(text));
    };
    const auto opened = [&](const char* text) {
        return launchWindowIDs(path(text), false, persistence, settings);
    };
    // Both windows are recorded as open and have tabs, yet a single ID is expected: a request
    // brings back only the window that takes the folder.
    EXPECT_EQ(opened("/work/a"),
              (std::vector{RepositoryWindowID{path("/work/a"), older.id, older.id}}));
    // The trailing slash is gone once the path is resolved, so the request still equals the saved
    // tab's path.
    EXPECT_EQ(opened("/work/b/"),
              (std::vector{RepositoryWindowID{path("/work/b"), newer.id, newer.id}}));
    EXPECT_EQ(opened("/work/c"),
              (std::vector{RepositoryWindowID{path("/work/c"), newer.id, newer.id}}))
        << "a window closed before the end is not brought back for it";
}

// The saved tabs keep the canonical path each tab held; a folder asked for at the start is
// compared with them as it entered, whatever became of its folder since.
TEST(WindowLaunch, AFolderAskedForFindsItsSavedTabByThePathAsItEntered) {
    test::TempDir folder("corvane-launch");
    const WritesFlushed flushed{};
    std::filesystem::create_directories(folder / "real" / "repo");
    std::filesystem::create_directory_symlink(folder / "real" / "repo", folder / "link");
    settings::BackgroundSyncedSettings& settings =
        settings::BackgroundSyncedSettings::forFile(qpath(folder / "settings.conf"));
    const RepositoryWindowPersistence persistence(qpath(folder / "docs"));
    const store::RepositoryPath entered = store::RepositoryPath::resolve(qpath(folder / "link"));
    ASSERT_EQ(entered, store::RepositoryPath::resolve(qpath(folder / "real" / "repo")));
    // The saved tab holds the text of the resolved path, which names the real folder and not the
    // link through which it was entered.
    const RepositoryWindowSnapshot holding{
        QUuid::createUuid(), {{QUuid::createUuid(), entered.text()}}, std::nullopt};
    // This window would take the folder if no tab matched, so getting the other one back shows
    // that the match was made.
    const RepositoryWindowSnapshot usedLast{
        QUuid::createUuid(), {{QUuid::createUuid(), QStringLiteral("/work/a")}}, std::nullopt};
    persistence.save(holding, true);
    persistence.save(usedLast, true);
    noteWindowOpen(settings, holding.id);
    noteWindowOpen(settings, usedLast.id);
    // From here the link leads nowhere and the canonical path names no folder. The path was
    // resolved before this, so a match cannot depend on the folder still being there.
    std::filesystem::rename(folder / "real" / "repo", folder / "real" / "moved");
    EXPECT_EQ(launchWindowIDs(entered, false, persistence, settings),
              (std::vector{RepositoryWindowID{entered, holding.id, holding.id}}));
}

TEST(WindowLaunch, AWindowWithoutTabsIsNotRestoredBesideOneWithTabs) {
    test::TempDir folder("corvane-launch");
    const WritesFlushed flushed{};
    settings::BackgroundSyncedSettings& settings =
        settings::BackgroundSyncedSettings::forFile(qpath(folder / "settings.conf"));
    const RepositoryWindowPersistence persistence(qpath(folder / "docs"));
    const RepositoryWindowSnapshot::Tab only = tab(QStringLiteral("/x"));
    const RepositoryWindowSnapshot empty{QUuid::createUuid(), {}, std::nullopt};
    const RepositoryWindowSnapshot withTabs{QUuid::createUuid(), {only}, only.id};
    const RepositoryWindowSnapshot alsoEmpty{QUuid::createUuid(), {}, std::nullopt};
    // The window with tabs is saved and recorded between the two empty ones, so neither being
    // first nor being last can explain why it alone is chosen.
    for (const RepositoryWindowSnapshot& snapshot : {empty, withTabs, alsoEmpty}) {
        persistence.save(snapshot, false);
        noteWindowOpen(settings, snapshot.id);
    }
    EXPECT_EQ(launchWindowIDs(std::nullopt, false, persistence, settings),
              std::vector{RepositoryWindowID::restoring(withTabs.id)});
    // Without a window with tabs, the empty ones come back.
    noteWindowClosed(settings, withTabs.id);
    // Closing only changes the record of open windows. The snapshot with tabs is still stored but
    // no longer counts, so both empty windows return in the order recorded.
    EXPECT_EQ(launchWindowIDs(std::nullopt, false, persistence, settings),
              (std::vector{RepositoryWindowID::restoring(empty.id),
                           RepositoryWindowID::restoring(alsoEmpty.id)}));
}

TEST(WindowLaunch, LaunchedWindowsNeverShareAPosition) {
    // As many as the saved windows can hold, more than fit down one diagonal of the screen.
    std::vector<std::unique_ptr<QWidget>> owned;
    // Plain pointers to the widgets owned above. The owning vector is declared first and so is
    // destroyed last, which keeps these valid for the whole test.
    QList<QWidget*> windows;
    for (qsizetype index = 0; index < RepositoryWindowPersistence::maximumWindows; ++index) {
        owned.push_back(std::make_unique<QWidget>());
        owned.back()->resize(1220, 760);
        windows.append(owned.back().get());
    }
    // The windows have their size but are not shown yet, so placement cannot rely on positions
    // given by the window system.
    placeLaunchedWindows(windows);
    for (QWidget* window : windows) {
        window->show();
    }
    // Equal positions collapse into one entry, so the set is as large as the list only if no two
    // windows share a corner.
    QSet<std::pair<int, int>> positions;
    for (QWidget* window : windows) {
        positions.insert({window->x(), window->y()});
    }
    EXPECT_EQ(positions.size(), windows.size());
}

TEST(SplitViewAutosave, NamesArePerRepositoryAndPositionsComeBack) {
    test::TempDir folder("corvane-layout");
    const WritesFlushed flushed{};
    std::filesystem::create_directories(folder / "repo");
    std::filesystem::create_directory_symlink(folder / "repo", folder / "link");
    const QString base = QStringLiteral("Corvane.layout.history");
    const auto path = [](const std::filesystem::path& entered) {
        return store::RepositoryPath::resolve(qpath(entered));
    };
    // Without a repository the base name is used unchanged, so windows with no folder share one
    // saved layout.
    EXPECT_EQ(splitViewAutosaveName(base, std::nullopt), base);
    const QString named = splitViewAutosaveName(base, path(folder / "repo"));
    EXPECT_TRUE(named.startsWith(base + u'.'));
    // The base has 22 characters, so the full name has 22 + 1 + 64 = 87. The part after the dot
    // has a fixed length, however long the path is.
    EXPECT_EQ(named.size(), base.size() + 1 + 64);
    // Lowercasing the whole name also changes the capital in the base, so the base is put back
    // before comparing. What remains to be checked is that the 64 characters contain no uppercase
    // letters.
    EXPECT_EQ(named, named.toLower().replace(QStringLiteral("corvane.layout.history"), base));
    EXPECT_EQ(splitViewAutosaveName(base, path(folder / "link")), named);
    EXPECT_EQ(splitViewAutosaveName(base, path(folder / "repo" / ".." / "repo")), named);
    EXPECT_NE(splitViewAutosaveName(base, path(folder.path())), named);

    const SplitLayoutDocument document(qpath(folder / "docs"));
    {
        // The inner scope destroys this splitter before the next one is made, so the positions can
        // only come back through the document.
        QSplitter splitter;
        splitter.addWidget(new QWidget);
        splitter.addWidget(new QWidget);
        splitter.resize(600, 400);
        splitter.show();
        // Installed once the splitter is sized and shown, so the sizes it deals with are real ones
        // and not those from before layout.
        SplitViewAutosave::install(splitter, named, document);
        // A divider moved by the user is saved under the name.
        QSplitterHandle* handle = splitter.handle(1);
        // The drag is sent as press, move and release, because setSizes would not count as a move
        // by the user: QSplitter emits splitterMoved for a dragged handle only.
        const QPoint start = handle->rect().center();
        QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &press);
        // The two panes start at about 300 each, so moving 150 to the left leaves roughly 150 and
        // 450. That is far enough from an even split to be recognised later.
        const QPoint end = start - QPoint(150, 0);
        // A move reports no button of its own but must list the left one as held down, or the
        // handle ignores it.
        QMouseEvent move(QEvent::MouseMove, end, handle->mapToGlobal(end), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, end, handle->mapToGlobal(end),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &release);
        // Asserted first because the next line dereferences the optional.
        ASSERT_TRUE(document.sizes(named));
        EXPECT_EQ(*document.sizes(named), splitter.sizes());
        EXPECT_LT(splitter.sizes().front(), splitter.sizes().back());
    }
    QSplitter again;
    again.addWidget(new QWidget);
    again.addWidget(new QWidget);
    again.resize(600, 400);
    again.show();
    // Starts under the base name, for which nothing was saved, so the splitter keeps its default
    // sizes until setName gives it a name that has some.
    SplitViewAutosave& autosave = SplitViewAutosave::install(again, base, document);
    const QList<int> unnamed = again.sizes();
    autosave.setName(named);
    EXPECT_EQ(again.sizes(), *document.sizes(named));
    // Guards the check above: if the default sizes happened to equal the saved ones, the restore
    // would prove nothing.
    EXPECT_NE(again.sizes(), unnamed);
    // Another repository's name has nothing saved: the positions stay.
    autosave.setName(splitViewAutosaveName(base, path(folder.path())));
    EXPECT_EQ(again.sizes(), *document.sizes(named));
}

TEST(AppPreferences, ReadWithTheirDefaultsAndRoundTrip) {
    test::TempDir folder("corvane-preferences");
    const WritesFlushed flushed{};
    settings::BackgroundSyncedSettings& defaults =
        settings::BackgroundSyncedSettings::forFile(qpath(folder / "p.conf"));
    EXPECT_EQ(AppPreferences::appearanceMode(defaults), AppearanceMode::system);
    EXPECT_TRUE(AppPreferences::automaticRefreshEnabled(defaults));
    EXPECT_EQ(AppPreferences::fileStatusDisplayMode(defaults), store::FileStatusDisplayMode::flat);
    EXPECT_EQ(AppPreferences::diffDisplayMode(defaults), store::DiffDisplayMode::unified);
    EXPECT_FALSE(AppPreferences::diffIgnoresWhitespace(defaults));
    EXPECT_FALSE(AppPreferences::diffWrapsLines(defaults));

    // Stored values are matched by exact case. "Dark" is unknown and reads as the default, system,
    // without an error.
    defaults.setValue(QStringLiteral("Corvane.appearanceMode"), QStringLiteral("Dark"));
    EXPECT_EQ(AppPreferences::appearanceMode(defaults), AppearanceMode::system);
    defaults.setValue(QStringLiteral("Corvane.appearanceMode"), QStringLiteral("dark"));
    EXPECT_EQ(AppPreferences::appearanceMode(defaults), AppearanceMode::dark);
    defaults.setValue(QStringLiteral("Corvane.fileStatusDisplayMode"), QStringLiteral("tree"));
    defaults.setValue(QStringLiteral("Corvane.diffDisplayMode"), QStringLiteral("sideBySide"));
    defaults.setValue(QStringLiteral("Corvane.diffIgnoresWhitespace"), true);
    // QVariant::toBool turns a string such as "maybe" into true, so the false expected below shows
    // that the preference does not accept just any non-empty text.
    defaults.setValue(QStringLiteral("Corvane.diffWrapsLines"), QStringLiteral("maybe"));
    // What the file holds, read afresh from a copy.
    settings::BackgroundSyncedSettings::flush();
    std::filesystem::copy_file(folder / "p.conf", folder / "reread.conf");
    const settings::BackgroundSyncedSettings& reread =
        settings::BackgroundSyncedSettings::forFile(qpath(folder / "reread.conf"));
    EXPECT_EQ(AppPreferences::fileStatusDisplayMode(reread), store::FileStatusDisplayMode::tree);
    EXPECT_EQ(AppPreferences::diffDisplayMode(reread), store::DiffDisplayMode::sideBySide);
    EXPECT_TRUE(AppPreferences::diffIgnoresWhitespace(reread));
    EXPECT_FALSE(AppPreferences::diffWrapsLines(reread));

    // Every call tells the windows, also when nothing changed.
    QSignalSpy told(&store::StoreNotifications::shared(),
                    &store::StoreNotifications::automaticRefreshDidChange);
    // False, true and true again make three signals. The third carries an unchanged value, so
    // listeners must not take a signal as proof of a change.
    AppPreferences::setAutomaticRefreshEnabled(false, defaults);
    EXPECT_FALSE(AppPreferences::automaticRefreshEnabled(defaults));
    AppPreferences::setAutomaticRefreshEnabled(true, defaults);
    AppPreferences::setAutomaticRefreshEnabled(true, defaults);
    ASSERT_EQ(told.size(), 3);
    EXPECT_EQ(told.at(2).at(0).toBool(), true);

    // An unknown raw value gives nullopt here. The choice of a default is left to the reader, as
    // with "Dark" above, which appearanceMode turned into system.
    EXPECT_EQ(appearanceModeFromRawValue(QStringLiteral("light")), AppearanceMode::light);
    EXPECT_EQ(appearanceModeFromRawValue(QStringLiteral("Light")), std::nullopt);
    EXPECT_EQ(appLanguageFromRawValue(QStringLiteral("traditionalChinese")),
              text::AppLanguagePreference::traditionalChinese);
    EXPECT_EQ(appLanguageFromRawValue(QStringLiteral("chinese")), std::nullopt);

    // Writes to two places: the app's own key goes into the settings passed in, and AppleLanguages
    // into the standard settings, whichever settings were passed.
    AppPreferences::setAppLanguage(text::AppLanguagePreference::english, defaults);
    EXPECT_EQ(defaults.value(QStringLiteral("Corvane.appLanguage")).toString(),
              QStringLiteral("english"));
    const settings::BackgroundSyncedSettings& standard =
        settings::BackgroundSyncedSettings::standard();
    // Flushes first and then reads the standard file through a separate QSettings, so the check
    // covers what was written out and not only what the shared object holds in memory.
    const auto onDisk = [&] {
        settings::BackgroundSyncedSettings::flush();
        return std::make_unique<QSettings>(standard.fileName(), standard.format());
    };
    EXPECT_EQ(standard.value(QStringLiteral("AppleLanguages")).toStringList(),
              QStringList{QStringLiteral("en")});
    EXPECT_EQ(onDisk()->value(QStringLiteral("AppleLanguages")).toStringList(),
              QStringList{QStringLiteral("en")});
    // Following the system means having no AppleLanguages entry at all, so the key is removed
    // rather than set. This also clears what the test put into the standard settings.
    AppPreferences::setAppLanguage(text::AppLanguagePreference::system, defaults);
    EXPECT_FALSE(standard.contains(QStringLiteral("AppleLanguages")));
    EXPECT_FALSE(onDisk()->contains(QStringLiteral("AppleLanguages")));

    // A git choice is kept as made; a blank one is replaced by the fallback.
    const std::string git = (folder / "my git").string();
    // The space in the file name matters: only whitespace around the path may be trimmed, never
    // the space inside it.
    test::write_file(folder / "my git", "#!/bin/sh\nexec git \"$@\"\n");
    // Gives the owner the execute permission, without which the script could not be run as a git
    // executable.
    std::filesystem::permissions(folder / "my git", std::filesystem::perms::owner_all);
    // The value is stored with its outer whitespace and trimmed only when read, which is why the
    // getter and the raw setting differ below.
    AppPreferences::setGitExecutable(QStringLiteral(" ") + QString::fromStdString(git) + u'\n',
                                     defaults);
    EXPECT_EQ(AppPreferences::gitExecutable(defaults), QString::fromStdString(git));
    EXPECT_EQ(defaults.value(QStringLiteral("Corvane.gitExecutable")).toString(),
              QStringLiteral(" ") + QString::fromStdString(git) + u'\n');
    // The raw setting is checked, not the getter, so the fallback must be written when the blank
    // choice is set and not merely supplied on reading.
    AppPreferences::setGitExecutable(QStringLiteral("  "), defaults);
    EXPECT_FALSE(
        defaults.value(QStringLiteral("Corvane.gitExecutable")).toString().trimmed().isEmpty());
}

TEST(SecurityScopedAccess, EachFolderStartsOnceAndStopsByItsCanonicalPath) {
    test::TempDir folder("corvane-access");
    std::filesystem::create_directories(folder / "repo" / "sub");
    std::filesystem::create_directory_symlink(folder / "repo", folder / "link");
    const auto path = [](const std::filesystem::path& entered) {
        return store::RepositoryPath::resolve(qpath(entered));
    };
    SecurityScopedAccessRegistry registry;
    EXPECT_TRUE(registry.startAccessing(path(folder / "repo")));
    // The link resolves to the folder already started, so this succeeds without a second start,
    // and startCount stays at 1.
    EXPECT_TRUE(registry.startAccessing(path(folder / "link")));
    EXPECT_EQ(registry.startCount(), 1);
    // Stopping a folder that was never started is ignored and not counted, so starts and stops
    // stay in balance.
    registry.stopAccessing(path(folder / "elsewhere"));
    EXPECT_EQ(registry.stopCount(), 0);
    // Calls are not counted per folder: two starts were asked for, yet this one stop ends the
    // access.
    registry.stopAccessing(path(folder / "repo" / "sub" / ".."));
    EXPECT_EQ(registry.stopCount(), 1);
    EXPECT_FALSE(registry.isAccessing(path(folder / "repo")));
    // A stopped folder is forgotten, so asking again is a real second start and not a repeat of
    // the first.
    EXPECT_TRUE(registry.startAccessing(path(folder / "repo")));
    EXPECT_EQ(registry.startCount(), 2);
}

}  // namespace
}  // namespace corvane::windows
