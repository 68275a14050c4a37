/*
 * Checks that settings kept in memory and written to an ini file later agree with that file. Each
 * test gets its settings object from forFile, changes or reads it, and compares it with a fresh
 * QSettings that onDisk opens after a flush. The flush is what makes the comparison valid, since a
 * write shows in memory at once but on disk only when it is done. The objects belong to the
 * process and outlive the tests, so each test uses a file in a temporary folder of its own.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QThread>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "settings/background_synced_settings.h"
#include "support/temp_dir.h"

namespace corvane::settings {
namespace {

// A temporary folder whose destructor flushes first. The destructor's body runs before the folder
// member is destroyed, so writes still waiting land while their folder exists.
struct SettingsFolder {
    test::TempDir folder{"corvane-synced-settings"};
    ~SettingsFolder() { BackgroundSyncedSettings::flush(); }

    QString path(const std::string& name) const {
        return QString::fromStdString((folder.path() / name).string());
    }
    // The file as a fresh QSettings reads it once every write is done.
    std::unique_ptr<QSettings> onDisk(const std::string& name) const {
        // Without the flush the new QSettings could read the file as it was before the last
        // writes.
        BackgroundSyncedSettings::flush();
        return std::make_unique<QSettings>(path(name), QSettings::IniFormat);
    }
};

// A follower hears of a key only when its value changed: a write of the same value, or a
// removal of what is not there, says nothing.
TEST(BackgroundSyncedSettings, ChangesAreToldOncePerChangedKey) {
    SettingsFolder folder;
    BackgroundSyncedSettings& settings = BackgroundSyncedSettings::forFile(folder.path("c.ini"));
    QStringList told;
    // With no receiver object the lambda is called directly within setValue and remove, so the
    // list is complete without an event loop. It holds a reference to a local list, which is why
    // the connection is cut before the test ends: the settings object lives on.
    const QMetaObject::Connection connection =
        QObject::connect(&settings.changes(), &SettingsChanges::valueChanged,
                         [&](const QString& key) { told.append(key); });
    settings.setValue(QStringLiteral("a"), 1);
    settings.setValue(QStringLiteral("a"), 1);
    settings.setValue(QStringLiteral("a"), 2);
    settings.setValue(QStringLiteral("g/b"), true);
    settings.remove(QStringLiteral("missing"));
    settings.remove(QStringLiteral("g"));
    QObject::disconnect(connection);
    // Traced: a=1 is told, the second a=1 is not, a=2 is told, g/b is told, the missing key is
    // not. Removing g tells the name that was passed, "g", and not the key g/b that went with it.
    EXPECT_EQ(told, (QStringList{u"a"_qs, u"a"_qs, u"g/b"_qs, u"g"_qs}));
    EXPECT_EQ(settings.changes().thread(), QThread::currentThread());
}

TEST(BackgroundSyncedSettings, AWriteIsReadAtOnceAndIsOnDiskAfterAFlush) {
    SettingsFolder folder;
    BackgroundSyncedSettings& settings = BackgroundSyncedSettings::forFile(folder.path("p.ini"));
    // Another spelling of the same path must give the same object; two objects for one file would
    // each hold their own values and overwrite the other's.
    EXPECT_EQ(&settings, &BackgroundSyncedSettings::forFile(folder.path("./p.ini")))
        << "one file has one set of values in the process";
    EXPECT_EQ(settings.fileName(), folder.path("p.ini"));
    EXPECT_FALSE(settings.contains(QStringLiteral("Corvane.a")));
    EXPECT_EQ(settings.value(QStringLiteral("Corvane.a"), 7).toInt(), 7);

    // The second entry holds a comma, which also separates list entries in an ini file, so it must
    // come back as one entry and not as two.
    const QStringList list{QStringLiteral("one"), QStringLiteral("two, three")};
    // The length is given because the bytes hold a NUL: 15 of JSON, a line feed, the NUL and the x
    // make 18. Without it the array would end before the NUL.
    const QByteArray bytes("[{\"path\":\"/r\"}]\n\0x", 18);
    settings.setValue(QStringLiteral("Corvane.flag"), true);
    settings.setValue(QStringLiteral("Corvane.list"), list);
    settings.setValue(QStringLiteral("Corvane.bytes"), bytes);
    settings.setValue(QStringLiteral("group/inner"), QStringLiteral("x"));
    settings.setValue(QStringLiteral("group/deeper/key"), 3);
    // Begins with the letters of "group" but has no slash after them, so the removal of the group
    // below must leave it alone.
    settings.setValue(QStringLiteral("groupie"), QStringLiteral("kept"));
    EXPECT_EQ(settings.value(QStringLiteral("Corvane.flag")), QVariant(true));
    EXPECT_EQ(settings.value(QStringLiteral("Corvane.list")).toStringList(), list);
    EXPECT_EQ(settings.value(QStringLiteral("Corvane.bytes")).toByteArray(), bytes);

    std::unique_ptr<QSettings> disk = folder.onDisk("p.ini");
    // An ini file holds text, so the flag comes back from disk as the string "true", while memory
    // still gives a bool.
    EXPECT_EQ(disk->value(QStringLiteral("Corvane.flag")).toString(), QStringLiteral("true"));
    EXPECT_EQ(disk->value(QStringLiteral("Corvane.list")).toStringList(), list);
    EXPECT_EQ(disk->value(QStringLiteral("Corvane.bytes")).toByteArray(), bytes);
    EXPECT_EQ(disk->value(QStringLiteral("group/deeper/key")).toInt(), 3);

    // Removing a key removes the keys under it, not those that merely begin alike.
    settings.remove(QStringLiteral("group"));
    EXPECT_FALSE(settings.contains(QStringLiteral("group/inner")));
    EXPECT_FALSE(settings.contains(QStringLiteral("group/deeper/key")));
    EXPECT_TRUE(settings.contains(QStringLiteral("groupie")));
    disk = folder.onDisk("p.ini");
    EXPECT_FALSE(disk->contains(QStringLiteral("group/inner")));
    EXPECT_FALSE(disk->contains(QStringLiteral("group/deeper/key")));
    EXPECT_EQ(disk->value(QStringLiteral("groupie")).toString(), QStringLiteral("kept"));
}

TEST(BackgroundSyncedSettings, ValuesAreReadOnceAndThenServedFromMemory) {
    SettingsFolder folder;
    {
        // The inner scope matters: QSettings writes its file at the latest when it is destroyed,
        // so the file is complete before forFile loads it.
        QSettings before(folder.path("q.ini"), QSettings::IniFormat);
        before.setValue(QStringLiteral("Corvane.appLanguage"), QStringLiteral("english"));
        before.setValue(QStringLiteral("Corvane.openWindows"),
                        QStringList{QStringLiteral("a"), QStringLiteral("b")});
    }
    const BackgroundSyncedSettings& settings =
        BackgroundSyncedSettings::forFile(folder.path("q.ini"));
    EXPECT_EQ(settings.value(QStringLiteral("Corvane.appLanguage")).toString(),
              QStringLiteral("english"));

    // Neither a missing file nor one changed behind the application's back is read again.
    std::filesystem::remove(folder.folder.path() / "q.ini");
    EXPECT_EQ(settings.value(QStringLiteral("Corvane.appLanguage")).toString(),
              QStringLiteral("english"));
    // This key is asked for the first time after the file is gone, so it can only come from a load
    // that took in the whole file, not just the keys asked for.
    EXPECT_EQ(settings.value(QStringLiteral("Corvane.openWindows")).toStringList(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// Writes in any order, from the main thread and others, end with the last value of each key in
// memory and on disk, as an independent model of the operations says.
TEST(BackgroundSyncedSettings, RandomWritesEndAsTheModelSaysInMemoryAndOnDisk) {
    // Fixed seeds make the same steps on each run, so a failure can be repeated from the seed in
    // the trace.
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        SettingsFolder folder;
        const std::string name = "r" + std::to_string(seed) + ".ini";
        BackgroundSyncedSettings& settings = BackgroundSyncedSettings::forFile(folder.path(name));
        std::mt19937 random(seed);
        // Two plain keys and three below g, one of them a level deeper, so that removing g has to
        // clear all three at once.
        const QStringList keys{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("g/x"),
                               QStringLiteral("g/y"), QStringLiteral("g/z/w")};
        QMap<QString, QString> model;
        for (int step = 0; step < 400; ++step) {
            const QString key = keys.at(static_cast<int>(random() % keys.size()));
            // Of six values, 0 removes the key, 1 removes the whole group g, and 2 to 5 write, so
            // writes outnumber removals two to one.
            const unsigned action = random() % 6;
            if (action == 0) {
                settings.remove(key);
                model.removeIf([&](const auto& entry) {
                    return entry.key() == key || entry.key().startsWith(key + u'/');
                });
            } else if (action == 1) {
                settings.remove(QStringLiteral("g"));
                model.removeIf([](const auto& entry) { return entry.key().startsWith(u"g/"); });
            } else {
                // The step number makes each written value unique, so a stale value can't pass for
                // the latest one.
                const QString value = QString::number(step);
                settings.setValue(key, value);
                model.insert(key, value);
            }
            // Flushes at steps 0, 97, 194, 291 and 388, so that some changes meet a file just
            // written and others follow writes still waiting.
            if (step % 97 == 0) {
                BackgroundSyncedSettings::flush();
            }
            // Checked after each step, flushed or not: memory must be right without waiting for
            // the disk. A removed key gives an empty string on both sides.
            for (const QString& each : keys) {
                ASSERT_EQ(settings.value(each).toString(), model.value(each))
                    << each.toStdString() << " after step " << step;
            }
        }
        // A burst from another thread joins the same order.
        QThread* writer = QThread::create([&] {
            for (int index = 0; index < 50; ++index) {
                settings.setValue(QStringLiteral("b"), QString::number(1000 + index));
            }
        });
        writer->start();
        // The main thread waits before it goes on, so the burst's last value, 1000 + 49, is known
        // to be the final one and the model can simply take 1049.
        writer->wait();
        delete writer;
        model.insert(QStringLiteral("b"), QStringLiteral("1049"));

        const std::unique_ptr<QSettings> disk = folder.onDisk(name);
        for (const QString& each : keys) {
            EXPECT_EQ(settings.value(each).toString(), model.value(each)) << each.toStdString();
            EXPECT_EQ(disk->value(each).toString(), model.value(each)) << each.toStdString();
            // An absent key and an empty value both read as an empty string; only contains tells
            // them apart.
            EXPECT_EQ(disk->contains(each), model.contains(each)) << each.toStdString();
        }
    }
}

}  // namespace
}  // namespace corvane::settings
