#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "client/preview_source.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "views/settings/screenshot_capture_service.h"
#include "windows/repository_window.h"

namespace corvane::views {
namespace {

using Request = ScreenshotCaptureService::Request;

TEST(ScreenshotCaptureService, ReadsRequestsAndTellsBlankShots) {
    struct Case {
        const char* name;
        QString text;
        std::optional<Request> expected;
    };
    const std::vector<Case> cases = {
        {"spaced lines", QStringLiteral("  name=Repo \t\n\n\tpreferSettings=true  \n"),
         Request{QStringLiteral("Repo"), true}},
        {"one", QStringLiteral("name=Repo\npreferSettings=1"),
         Request{QStringLiteral("Repo"), true}},
        {"zero", QStringLiteral("name=Repo\npreferSettings=0"),
         Request{QStringLiteral("Repo"), false}},
        {"yes", QStringLiteral("name=Repo\rpreferSettings=yes"),
         Request{QStringLiteral("Repo"), false}},
        {"later name wins", QStringLiteral("name=A\u2028name=B"),
         Request{QStringLiteral("B"), false}},
        {"empty name", QStringLiteral("name=\n"), std::nullopt},
        {"no name", QStringLiteral("preferSettings=1\n"), std::nullopt},
        {"nothing", QString(), std::nullopt},
        {"a slash", QStringLiteral("name=../../home/x"), std::nullopt},
        {"parent", QStringLiteral("name=.."), std::nullopt},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(ScreenshotCaptureService::parseRequest(row.text), row.expected) << row.name;
    }

    QImage uniform(100, 100, QImage::Format_RGB32);
    uniform.fill(QColor(246, 244, 250));
    EXPECT_TRUE(ScreenshotCaptureService::isBlankImage(uniform));
    QImage marked = uniform;
    marked.setPixelColor(50, 25, QColor(20, 20, 20));
    EXPECT_FALSE(ScreenshotCaptureService::isBlankImage(marked)) << "one sample of content";
    QImage narrow(8, 100, QImage::Format_RGB32);
    narrow.fill(Qt::black);
    EXPECT_TRUE(ScreenshotCaptureService::isBlankImage(narrow));
}

// The exchange folder is a private folder of the user's own: one that someone placed at its
// name beforehand, as a link or with access for others, is never written through.
TEST(ScreenshotCaptureService, ExchangeFolderIsPrivate) {
    const std::filesystem::path privateFolder = client::privateTemporaryFolder();
    const std::filesystem::path exchange = privateFolder / "ScreenshotExchange";
    std::filesystem::remove_all(exchange);
    const std::optional<QString> made = ScreenshotCaptureService::exchangeDirectory();
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->toStdString(), exchange.string());
    struct stat info {};
    ASSERT_EQ(::lstat(exchange.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());

    test::TempDir elsewhere("corvane-exchange-target");
    std::filesystem::remove_all(exchange);
    std::filesystem::create_directory_symlink(elsewhere.path(), exchange);
    EXPECT_EQ(ScreenshotCaptureService::exchangeDirectory(), std::nullopt);
    std::filesystem::remove(exchange);
    std::filesystem::create_directory(exchange);
    std::filesystem::permissions(
        exchange, std::filesystem::perms::owner_all | std::filesystem::perms::others_all);
    EXPECT_EQ(ScreenshotCaptureService::exchangeDirectory(), std::nullopt);
    std::filesystem::remove_all(exchange);
}

bool screenshotWindowOpened(windows::RepositoryWindow& window) {
    window.show();
    return test::waitFor(
        [&] { return window.store().snapshot() != nullptr && !window.store().isOpening(); });
}

// A request file for the real window: the service shoots the repository window into the
// exchange folder, 0600, and removes the request; a request whose name would leave the folder
// is removed with nothing written.
TEST(ScreenshotCaptureService, ShootsTheRepositoryWindowOnRequest) {
    test::TempRepo repo;
    repo.commit_file("README", "hello\n", "Initial commit");
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    ASSERT_TRUE(screenshotWindowOpened(window));
    const std::optional<QString> exchange = ScreenshotCaptureService::exchangeDirectory();
    ASSERT_TRUE(exchange);
    const std::filesystem::path request = exchange->toStdString() + "/request";
    const std::filesystem::path output =
        client::privateTemporaryFolder() + std::string("/ScreenshotExchange/Mac-Repo.png");
    std::filesystem::remove(output);

    ScreenshotCaptureService service;
    service.start(false, QString::fromStdString(request.string()));
    EXPECT_FALSE(service.isRunning()) << "only in screenshot mode";
    service.start(true, QString::fromStdString(request.string()));
    ASSERT_TRUE(service.isRunning());

    std::ofstream(request) << "name=../Repo\n";
    ASSERT_TRUE(test::waitFor([&] { return !std::filesystem::exists(request); }));
    EXPECT_FALSE(std::filesystem::exists(output.parent_path().parent_path() / "Repo.png"));

    std::ofstream(request) << "name=Repo\n";
    ASSERT_TRUE(test::waitFor([&] { return !std::filesystem::exists(request); }));
    ASSERT_TRUE(std::filesystem::exists(output));
    EXPECT_GE(std::filesystem::file_size(output), 12001u);
    EXPECT_EQ(std::filesystem::status(output).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const QImage shot(QString::fromStdString(output.string()));
    EXPECT_EQ(shot.size(), window.grab().size());
    EXPECT_FALSE(ScreenshotCaptureService::isBlankImage(shot));
    service.stop();
    window.closeNow();
}

// The switch may name a file of the user's: whatever it holds, it is never removed, and a link
// in the exchange folder is no request file either.
TEST(ScreenshotCaptureService, NeverRemovesAFileOutsideTheExchangeFolder) {
    test::TempRepo repo;
    repo.commit_file("README", "hello\n", "Initial commit");
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    ASSERT_TRUE(screenshotWindowOpened(window));
    const std::optional<QString> exchange = ScreenshotCaptureService::exchangeDirectory();
    ASSERT_TRUE(exchange);
    const std::filesystem::path exchangeFolder = exchange->toStdString();
    test::TempDir home("corvane-screenshot-user");
    const std::filesystem::path notes = home / "notes.txt";
    const std::filesystem::path link = exchangeFolder / "linked-request";
    struct Case {
        const char* name;
        std::filesystem::path request;
        std::string text;
        // The shot a valid request makes, else none.
        const char* shot;
    };
    const std::vector<Case> cases = {
        {"a user file that is no request", notes, "my notes\n", nullptr},
        {"a user file with an empty name", notes, "name=\n", nullptr},
        {"a user file that is a request", notes, "name=Outside\n", "Mac-Outside.png"},
        {"a link in the exchange folder", link, "garbage \x01\n", nullptr},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        test::write_file(notes, row.text);
        std::filesystem::remove(link);
        if (row.request == link) {
            std::filesystem::create_symlink(notes, link);
        }
        if (row.shot) {
            std::filesystem::remove(exchangeFolder / row.shot);
        }
        EXPECT_FALSE(ScreenshotCaptureService::holdsRequestFile(
            *exchange, QString::fromStdString(row.request.string())));
        ScreenshotCaptureService service;
        service.start(true, QString::fromStdString(row.request.string()));
        if (row.shot) {
            ASSERT_TRUE(
                test::waitFor([&] { return std::filesystem::exists(exchangeFolder / row.shot); }));
        }
        // Passes of its own after the timer's: a removal would have happened by now.
        for (int pass = 0; pass < 3; ++pass) {
            service.poll();
        }
        service.stop();
        EXPECT_EQ(test::read_file(notes), row.text);
        if (row.request == link) {
            EXPECT_TRUE(std::filesystem::is_symlink(link));
        }
    }
    std::filesystem::remove(link);
    // A file in the folder, however its path is spelt, is a request file.
    const std::filesystem::path inside = exchangeFolder / "inside-request";
    test::write_file(inside, "name=\n");
    EXPECT_TRUE(ScreenshotCaptureService::holdsRequestFile(
        *exchange, *exchange + QStringLiteral("/../ScreenshotExchange/inside-request")));
    std::filesystem::remove(inside);
    window.closeNow();
}

}  // namespace
}  // namespace corvane::views
