/*
 * Writes timing records through the log, then reads the file back to check its permissions, its
 * JSON lines and their order, and that lines appended by someone else survive. The output path has
 * to be in the environment before the first record.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <sys/stat.h>

#include "app_support/app_testing.h"
#include "client/performance_interval.h"

namespace corvane::client {
namespace {

// Each test case runs in a process of its own, so the output named here is the one the
// process reads at its first record.
TEST(PerformanceLog, AppendsJsonLinesToAFileOnlyItsOwnerReads) {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::TempLocation) +
                         QStringLiteral("/performance-%1.jsonl").arg(::getpid());
    // The log appends, so a file left by an earlier process with the same id would upset the line
    // counts below.
    QFile::remove(path);
    ::setenv("CORVANE_PERFORMANCE_OUTPUT", QFile::encodeName(path).constData(), 1);
    { PerformanceInterval interval("test.interval", 3); }
    performanceEvent("test.event", 7);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask drops the file type and leaves the permission bits.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // Lines another process wrote stay; ours follow them.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Three records each end in a newline, so splitting gives a fourth, empty piece.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.back().isEmpty());
    const QJsonObject begin = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(begin.value(QStringLiteral("event")).toString(), u"test.interval");
    EXPECT_EQ(begin.value(QStringLiteral("phase")).toString(), u"begin");
    EXPECT_EQ(begin.value(QStringLiteral("count")).toInteger(), 3);
    const QJsonObject end = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(end.value(QStringLiteral("phase")).toString(), u"end");
    // The duration varies from run to run, so only its presence is checked.
    EXPECT_TRUE(end.contains(QStringLiteral("duration_ms")));
    const QJsonObject event = QJsonDocument::fromJson(lines[2]).object();
    EXPECT_EQ(event.value(QStringLiteral("event")).toString(), u"test.event");
    EXPECT_EQ(event.value(QStringLiteral("count")).toInteger(), 7);

    QFile other(path);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Append));
    other.write("{\"event\":\"other\"}\n");
    other.close();
    performanceEvent("test.after", 1);
    // The first read left the position at the end.
    ASSERT_TRUE(file.seek(0));
    const QList<QByteArray> after = file.readAll().split('\n');
    // Five lines and the empty piece; the foreign line keeps its place between ours.
    ASSERT_EQ(after.size(), 6);
    EXPECT_EQ(after[3], QByteArray("{\"event\":\"other\"}"));
    EXPECT_EQ(QJsonDocument::fromJson(after[4]).object().value(QStringLiteral("event")).toString(),
              u"test.after");
    QFile::remove(path);
}

}  // namespace
}  // namespace corvane::client
