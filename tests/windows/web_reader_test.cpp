#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "platform/web_reader.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

// The program reads the web through a library of its own, loaded at the first read.
namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

using Answer = std::expected<QByteArray, WebReader::Failure>;

// Longer than any read of these tests takes.
constexpr std::chrono::minutes unbounded(10);

// The answer of one read, served until it comes.
Answer readToItsEnd(WebReader& reader, const QUrl& url, qint64 limit) {
    std::optional<Answer> answer;
    reader.read(url, limit, unbounded, [&answer](Answer given) { answer = std::move(given); });
    EXPECT_TRUE(test::waitFor([&] { return answer.has_value(); }));
    return answer.value_or(std::unexpected(WebReader::Failure{false, QStringLiteral("no answer")}));
}

QUrl fileUrl(const fs::path& path) {
    return QUrl::fromLocalFile(test::qpath(path));
}

// A document within the limit is read whole, one past it only as far as shows that it is; an
// address that is not there says why.
TEST(WebReader, ReadsADocumentWithinItsLimitAndSaysWhyItCannot) {
    const test::TempDir folder("corvane-web-reader");
    std::expected<std::unique_ptr<WebReader>, QString> reader = openWebReader();
    ASSERT_TRUE(reader.has_value()) << reader.error().toStdString();

    test::write_file(folder / "feed.json", "{\"version\":\"1.0\"}\n");
    const Answer whole = readToItsEnd(**reader, fileUrl(folder / "feed.json"), 64);
    ASSERT_TRUE(whole.has_value()) << whole.error().reason.toStdString();
    EXPECT_EQ(*whole, QByteArray("{\"version\":\"1.0\"}\n"));

    test::write_file(folder / "large.json", std::string(100'000, 'x'));
    const Answer large = readToItsEnd(**reader, fileUrl(folder / "large.json"), 64);
    ASSERT_TRUE(large.has_value()) << large.error().reason.toStdString();
    EXPECT_EQ(*large, QByteArray(65, 'x'));

    const Answer missing = readToItsEnd(**reader, fileUrl(folder / "absent.json"), 64);
    ASSERT_FALSE(missing.has_value());
    EXPECT_FALSE(missing.error().timedOut);
    EXPECT_FALSE(missing.error().reason.isEmpty());
}

// A server that sends more than the limit is read only as far as shows that it does; one that
// never answers gives no answer to a reader that has ended; a reader may end in its answer.
TEST(WebReader, ReadsAServerOnlyAsFarAsItsLimitAndEndsItsReadsWithIt) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    std::vector<QPointer<QTcpSocket>> sockets;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        sockets.emplace_back(socket);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            // Only the large document is answered: a body that goes on past the limit.
            if (socket->peek(socket->bytesAvailable()).startsWith("GET /large ")) {
                socket->readAll();
                const QByteArray body(1'000'000, 'x');
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
            }
        });
    });
    // The connection on which the silent document is asked for.
    const auto asking = [&sockets]() -> QTcpSocket* {
        for (const QPointer<QTcpSocket>& socket : sockets) {
            if (socket && socket->peek(socket->bytesAvailable()).contains("GET /silent ")) {
                return socket;
            }
        }
        return nullptr;
    };
    std::expected<std::unique_ptr<WebReader>, QString> reader = openWebReader();
    ASSERT_TRUE(reader.has_value()) << reader.error().toStdString();

    const Answer large = readToItsEnd(**reader, QUrl(address + QStringLiteral("large")), 1000);
    ASSERT_TRUE(large.has_value()) << large.error().reason.toStdString();
    EXPECT_EQ(*large, QByteArray(1001, 'x'));

    bool answered = false;
    (*reader)->read(QUrl(address + QStringLiteral("silent")), 1000, unbounded,
                    [&answered](Answer) { answered = true; });
    ASSERT_TRUE(test::waitFor([&] { return asking() != nullptr; }));
    const QPointer<QTcpSocket> silent = asking();
    reader->reset();
    // The connection closes with the reader; anything it still had to say would come by then.
    ASSERT_TRUE(test::waitFor(
        [&] { return !silent || silent->state() != QAbstractSocket::ConnectedState; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);

    // A reader may end in its own answer, as the update checker's owner may end the checker.
    std::expected<std::unique_ptr<WebReader>, QString> ending = openWebReader();
    ASSERT_TRUE(ending.has_value()) << ending.error().toStdString();
    std::optional<Answer> last;
    (*ending)->read(QUrl(address + QStringLiteral("large")), 1000, unbounded, [&](Answer given) {
        last = std::move(given);
        ending->reset();
    });
    ASSERT_TRUE(test::waitFor([&] { return last.has_value(); }));
    ASSERT_TRUE(last->has_value()) << last->error().reason.toStdString();
    EXPECT_EQ(last->value().size(), 1001);
}

// A host that accepts the connection and never answers, over http and over TLS, fails the read
// once its time is up, and says that it timed out.
TEST(WebReader, AReadThatDoesNotEndInItsTimeFails) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    std::vector<QPointer<QTcpSocket>> accepted;
    QObject::connect(&server, &QTcpServer::newConnection,
                     [&] { accepted.emplace_back(server.nextPendingConnection()); });
    std::expected<std::unique_ptr<WebReader>, QString> reader = openWebReader();
    ASSERT_TRUE(reader.has_value()) << reader.error().toStdString();
    for (const char* scheme : {"http", "https"}) {
        SCOPED_TRACE(scheme);
        const std::size_t before = accepted.size();
        std::optional<Answer> answer;
        (*reader)->read(QUrl(QStringLiteral("%1://127.0.0.1:%2/feed.json")
                                 .arg(QString::fromLatin1(scheme))
                                 .arg(server.serverPort())),
                        1000, std::chrono::milliseconds(300),
                        [&answer](Answer given) { answer = std::move(given); });
        ASSERT_TRUE(test::waitFor([&] { return answer.has_value(); }));
        EXPECT_GT(accepted.size(), before);
        ASSERT_FALSE(answer->has_value());
        EXPECT_TRUE(answer->error().timedOut);
    }
}

// Without its library there is no reader, and the reason is Qt's.
TEST(WebReader, WithoutItsLibraryThereIsNoReader) {
    const test::TempDir folder("corvane-web-library");
    setWebReaderLibrary(test::qpath(folder / "corvane-web.so"));
    const std::expected<std::unique_ptr<WebReader>, QString> reader = openWebReader();
    setWebReaderLibrary(QStringLiteral(CORVANE_WEB_LIBRARY));
    ASSERT_FALSE(reader.has_value());
    EXPECT_TRUE(reader.error().contains(QStringLiteral("corvane-web.so")))
        << reader.error().toStdString();
    EXPECT_TRUE(openWebReader().has_value());
}

}  // namespace
}  // namespace corvane::platform
