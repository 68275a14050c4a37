#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_manager.h"
#include "store_testing.h"

namespace corvane::store {
namespace {

// A file manager on a private session bus that only records what it was asked to show.
class RecordingFileManager final : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != u"org.freedesktop.FileManager1" ||
            message.member() != u"ShowItems") {
            return false;
        }
        shown.push_back(message.arguments().value(0).toStringList());
        connection.send(message.createReply());
        return true;
    }
    std::vector<QStringList> shown;
};

// The private bus lives as long as the test; the process's session bus is this one because no
// earlier code of this test process asked for the session bus.
class PrivateSessionBus {
  public:
    PrivateSessionBus() {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead(-1)) {
            address = QString::fromUtf8(m_daemon.readLine()).trimmed();
            qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        }
    }
    ~PrivateSessionBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("corvane-test-file-manager"));
        m_daemon.kill();
        m_daemon.waitForFinished(-1);
    }
    QString address;

  private:
    QProcess m_daemon;
};

std::string nativeBytes(const std::filesystem::path& path) {
    return path.native();
}

TEST(RevealInFileManager, NamesTheItemByItsBytesAndShowsTheNearestItemThatIsStillThere) {
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QDBusConnection service =
        QDBusConnection::connectToBus(bus.address, QStringLiteral("corvane-test-file-manager"));
    ASSERT_TRUE(service.isConnected());
    RecordingFileManager fileManager;
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                              &fileManager));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    test::TempRepo repo;
    const std::string latin1Name = "caf\xe9 #1.txt";  // not UTF-8
    repo.write("dir/" + latin1Name, "1\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "base"});
    testing::StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(testing::openAndSettle(*store, repo.path()));

    const std::string relative = "dir/" + latin1Name;
    const auto reveal = [&](const std::string& path) {
        const std::size_t before = fileManager.shown.size();
        store->openFileInspection(
            RepositoryFileAction::revealInFinder,
            {PathBytes(path.begin(), path.end()), QStringLiteral("shown text"), std::nullopt, false});
        EXPECT_TRUE(test::waitFor([&] { return fileManager.shown.size() > before; }));
        return fileManager.shown.empty() ? QStringList() : fileManager.shown.back();
    };
    const std::string root = nativeBytes(repo.path());
    EXPECT_EQ(reveal(relative), QStringList{platform::fileUri(root + "/" + relative)});
    EXPECT_EQ(reveal("dir/gone/away.txt"), QStringList{platform::fileUri(root + "/dir")});
    EXPECT_EQ(reveal("../outside.txt"), QStringList{platform::fileUri(root)});
    store->revealRepositoryInFinder();
    EXPECT_TRUE(test::waitFor([&] { return fileManager.shown.size() == 4; }));
    EXPECT_EQ(fileManager.shown.back(), QStringList{platform::fileUri(root)});
}

TEST(RevealInFileManager, FileUrisKeepEveryByte) {
    EXPECT_EQ(platform::fileUri("/tmp/a b/\xff\x01%.txt"),
              u"file:///tmp/a%20b/%FF%01%25.txt");
    const QUrl url(platform::fileUri("/tmp/x y/caf\xc3\xa9"), QUrl::StrictMode);
    EXPECT_TRUE(url.isValid());
    EXPECT_EQ(url.toLocalFile(), QString::fromUtf8("/tmp/x y/caf\xc3\xa9"));
}

}  // namespace
}  // namespace corvane::store
