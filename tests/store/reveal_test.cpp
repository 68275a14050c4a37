/*
 * Checks which file URIs the store hands to a file manager on a private D-Bus when asked to reveal
 * an item, and how paths are turned into such URIs byte by byte.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <string>
#include <vector>

#include "app_support/file_manager_bus.h"
#include "platform/file_manager.h"
#include "store_testing.h"

namespace corvane::store {
namespace {

std::string nativeBytes(const std::filesystem::path& path) {
    return path.native();
}

TEST(RevealInFileManager, NamesTheItemByItsBytesAndShowsTheNearestItemThatIsStillThere) {
    test::FileManagerOnPrivateBus fileManager;
    ASSERT_TRUE(fileManager.ready()) << "dbus-daemon or the file manager's name did not start";

    test::TempRepo repo;
    const std::string latin1Name = "caf\xe9 #1.txt";  // not UTF-8
    repo.write("dir/" + latin1Name, "1\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "base"});
    testing::StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(testing::openAndSettle(*store, repo.path()));

    const std::string relative = "dir/" + latin1Name;
    // Waits for one more request than before the call and returns the newest. If none arrives it
    // returns an empty list, so the comparison fails instead of reading from an empty vector.
    const auto reveal = [&](const std::string& path) {
        const std::size_t before = fileManager.shown().size();
        // The display text differs from the path on purpose: a correct URI can come only from the
        // path bytes.
        store->openFileInspection(RepositoryFileAction::revealInFinder,
                                  {PathBytes(path.begin(), path.end()),
                                   QStringLiteral("shown text"), std::nullopt, false});
        EXPECT_TRUE(test::waitFor([&] { return fileManager.shown().size() > before; }));
        return fileManager.shown().empty() ? QStringList() : fileManager.shown().back();
    };
    const std::string root = nativeBytes(repo.path());
    EXPECT_EQ(reveal(relative), QStringList{platform::fileUri(root + "/" + relative)});
    // Neither "gone" nor the file exists, so the nearest existing parent, "dir", is shown. A path
    // that leads out of the repository shows the root instead.
    EXPECT_EQ(reveal("dir/gone/away.txt"), QStringList{platform::fileUri(root + "/dir")});
    EXPECT_EQ(reveal("../outside.txt"), QStringList{platform::fileUri(root)});
    store->revealRepositoryInFinder();
    // Three reveals came before, so a count of exactly four also shows that each sent a single
    // request.
    EXPECT_TRUE(test::waitFor([&] { return fileManager.shown().size() == 4; }));
    EXPECT_EQ(fileManager.shown().back(), QStringList{platform::fileUri(root)});
}

TEST(RevealInFileManager, FileUrisKeepEveryByte) {
    // Slashes stay, while the space, the non-UTF-8 byte, the control byte and the percent sign
    // itself become %20, %FF, %01 and %25.
    EXPECT_EQ(platform::fileUri("/tmp/a b/\xff\x01%.txt"), u"file:///tmp/a%20b/%FF%01%25.txt");
    // Strict parsing rejects a badly escaped URI instead of repairing it.
    const QUrl url(platform::fileUri("/tmp/x y/caf\xc3\xa9"), QUrl::StrictMode);
    EXPECT_TRUE(url.isValid());
    EXPECT_EQ(url.toLocalFile(), QString::fromUtf8("/tmp/x y/caf\xc3\xa9"));
}

}  // namespace
}  // namespace corvane::store
