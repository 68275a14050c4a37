#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <filesystem>
#include <fstream>
#include <string>

#include "store/diagnostics_exporter.h"
#include "store_testing.h"
#include "support/temp_dir.h"
#include "text/localized_text.h"

namespace corvane::store {
namespace {

using store::DiagnosticsExporter;
using testing::openAndSettle;
using testing::pathOf;
using testing::StoreFixture;

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

QJsonObject readReport(const std::filesystem::path& bundle) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(readBytes(bundle / "report.json")))
        .object();
}

bool exported(RepositoryStore& store, bool sensitive, const std::filesystem::path& destination) {
    store.diagnosticsDestinationPanel = [destination] {
        return std::optional(pathOf(destination));
    };
    store.assignStatusMessage({});
    store.exportDiagnostics(sensitive);
    return test::waitFor([&] {
               return store.statusMessage() == text::LocalizedText::statusDiagnosticsExported() ||
                      store.statusMessage() == text::LocalizedText::statusDiagnosticsExportFailed();
           }) &&
           store.statusMessage() == text::LocalizedText::statusDiagnosticsExported();
}

// A remote whose URL holds a token, read back by git config calls the log records: neither the
// plain report nor the one with sensitive content carries the token or the user name.
TEST(DiagnosticsExport, NoReportCarriesACredential) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    repo.git({"remote", "add", "origin", "https://alice:tok3nS3cret@example.invalid/r.git"});
    repo.git({"config", "http.https://example.invalid/.extraHeader",
              "Authorization: Bearer b3arerS3cret"});
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    std::shared_ptr<bindings::RepositorySession> session = store->gitClient().openSession();
    QFuture<void> reading = QtConcurrent::run([session] {
        session->remotes();
        session->remoteBranches();
        session->syncConfiguration();
    });
    ASSERT_TRUE(test::waitFor([&] { return reading.isFinished(); }));

    for (const bool sensitive : {false, true}) {
        SCOPED_TRACE(sensitive ? "sensitive" : "plain");
        const std::filesystem::path bundle =
            fixture.folder.path() /
            (sensitive ? "sensitive.corvanediagnostics" : "plain.corvanediagnostics");
        ASSERT_TRUE(exported(*store, sensitive, bundle));
        const std::string text = readBytes(bundle / "report.json");
        EXPECT_EQ(text.find("tok3nS3cret"), std::string::npos);
        EXPECT_EQ(text.find("b3arerS3cret"), std::string::npos);
        EXPECT_EQ(text.find("alice"), std::string::npos);
        // The sensitive report does show the remote, its credentials masked.
        EXPECT_EQ(text.find("example.invalid") != std::string::npos, sensitive);
        EXPECT_EQ(std::filesystem::status(bundle / "report.json").permissions() &
                      std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        const QJsonObject report = readReport(bundle);
        EXPECT_EQ(report.value("includesSensitiveContent").toBool(), sensitive);
        bool sawConfig = false;
        for (const QJsonValue& command : report.value("commands").toArray()) {
            sawConfig = sawConfig || command.toObject().value("source").toString() == u"config";
            EXPECT_EQ(command.toObject().contains("command"), sensitive);
            EXPECT_EQ(command.toObject().contains("stdout"), sensitive);
        }
        EXPECT_TRUE(sawConfig);
        EXPECT_EQ(report.value("repository").toObject().value("anonymousID").toString().size(), 16);
    }
}

// A report names one repository: a session opened meanwhile on another is not read from.
TEST(DiagnosticsExport, TheLogOfAnotherRepositoryIsNeverRead) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    const std::string root = store->repositoryInfo()->rootPath;
    EXPECT_FALSE(test::await(store->gitClient().commandLog(false, root)).second.empty());
    EXPECT_THROW(test::await(store->gitClient().commandLog(false, root + "-other")),
                 client::GitClientStateError);
}

TEST(DiagnosticsExport, ReplacesOnlyAnEarlierBundle) {
    test::TempDir folder("corvane-diagnostics");
    const DiagnosticsExporter::Input input;
    const std::filesystem::path fresh = folder.path() / "fresh.corvanediagnostics";
    DiagnosticsExporter::exportReport(input, pathOf(fresh));
    ASSERT_TRUE(std::filesystem::is_regular_file(fresh / "report.json"));
    // Exporting again over the first bundle replaces it. The two reports differ only in when
    // they were made, which can fall in different seconds.
    const auto withoutTime = [&fresh] {
        std::string text = readBytes(fresh / "report.json");
        const std::size_t start = text.find("\"generatedAt\"");
        const std::size_t end = text.find('\n', start);
        return start == std::string::npos ? text : text.erase(start, end - start);
    };
    const std::string first = withoutTime();
    { std::ofstream(fresh / "report.json", std::ios::app) << " "; }
    DiagnosticsExporter::exportReport(input, pathOf(fresh));
    EXPECT_EQ(withoutTime(), first);
    EXPECT_TRUE(readReport(fresh).value("generatedAt").isString());
    EXPECT_FALSE(DiagnosticsExporter::refusal(pathOf(fresh)).has_value());

    const std::filesystem::path work = folder.path() / "work";
    std::filesystem::create_directory(work);
    { std::ofstream(work / "notes.txt") << "keep me"; }
    const std::filesystem::path file = folder.path() / "file.txt";
    { std::ofstream(file) << "keep me too"; }
    const std::filesystem::path withReportAndMore = folder.path() / "more";
    std::filesystem::create_directory(withReportAndMore);
    { std::ofstream(withReportAndMore / "report.json") << "{}"; }
    { std::ofstream(withReportAndMore / "thesis.tex") << "years of work"; }
    // A folder holding only a report.json that this program did not write.
    const std::filesystem::path foreign = folder.path() / "foreign";
    std::filesystem::create_directory(foreign);
    { std::ofstream(foreign / "report.json") << "someone else's notes"; }
    for (const std::filesystem::path& refused : {work, file, withReportAndMore, foreign}) {
        SCOPED_TRACE(refused.string());
        EXPECT_THROW(DiagnosticsExporter::exportReport(input, pathOf(refused)), std::system_error);
        EXPECT_EQ(DiagnosticsExporter::refusal(pathOf(refused)),
                  text::LocalizedText::diagnosticsExportExists(pathOf(refused)));
    }
    EXPECT_EQ(readBytes(foreign / "report.json"), "someone else's notes");
    EXPECT_EQ(readBytes(work / "notes.txt"), "keep me");
    EXPECT_EQ(readBytes(file), "keep me too");
    EXPECT_EQ(readBytes(withReportAndMore / "thesis.tex"), "years of work");
    EXPECT_THROW(DiagnosticsExporter::exportReport(input, pathOf(folder.path() / "no" / "bundle")),
                 std::system_error);
    // Nothing of the staging is left beside the destinations.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 5);
}

// Refusals are the export's: they stay in its sheet, in the catalog's words, and leave the
// repository's state alone.
TEST(DiagnosticsExport, ExportingOverARegularFolderIsRefusedInTheSheetAndLeavesItAlone) {
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    const std::filesystem::path work = fixture.folder.path() / "Documents";
    std::filesystem::create_directory(work);
    { std::ofstream(work / "notes.txt") << "keep me"; }
    store->assignIsDiagnosticsExportPresented(true);
    store->diagnosticsDestinationPanel = [&] { return std::optional(pathOf(work)); };
    store->assignStatusMessage(QStringLiteral("before"));
    store->exportDiagnostics(false);
    EXPECT_EQ(store->diagnosticsExportRefusal(),
              text::LocalizedText::diagnosticsExportExists(pathOf(work)));
    EXPECT_TRUE(store->isDiagnosticsExportPresented());
    EXPECT_FALSE(store->presentedError().has_value());
    EXPECT_EQ(store->statusMessage(), QStringLiteral("before"));
    EXPECT_EQ(readBytes(work / "notes.txt"), "keep me");
    EXPECT_FALSE(std::filesystem::exists(work / "report.json"));

    // A cancelled panel changes nothing.
    store->diagnosticsDestinationPanel = [] { return std::optional<QString>(); };
    store->exportDiagnostics(false);
    EXPECT_TRUE(store->isDiagnosticsExportPresented());
    EXPECT_EQ(store->statusMessage(), QStringLiteral("before"));
}

// Twice with the default name, then over the first: the second never lands inside the first
// (the save panel of old opened the earlier report's folder and put the new one in it), and
// the first is then replaced.
TEST(DiagnosticsExport, TheDefaultNameTwiceAndThenOverTheFirst) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    const std::filesystem::path bundle =
        fixture.folder.path() / "Corvane-Diagnostics.corvanediagnostics";
    ASSERT_TRUE(exported(*store, false, bundle));
    const std::filesystem::path inside = bundle / "Corvane-Diagnostics.corvanediagnostics";
    store->assignIsDiagnosticsExportPresented(true);
    store->diagnosticsDestinationPanel = [&] { return std::optional(pathOf(inside)); };
    store->exportDiagnostics(false);
    EXPECT_EQ(store->diagnosticsExportRefusal(),
              text::LocalizedText::diagnosticsExportInsideReport(pathOf(bundle)));
    EXPECT_TRUE(store->isDiagnosticsExportPresented());
    EXPECT_FALSE(std::filesystem::exists(inside));
    EXPECT_FALSE(store->presentedError().has_value());

    const QJsonObject earlier = readReport(bundle);
    ASSERT_TRUE(exported(*store, true, bundle));
    EXPECT_FALSE(store->diagnosticsExportRefusal().has_value());
    EXPECT_FALSE(store->isDiagnosticsExportPresented());
    EXPECT_TRUE(readReport(bundle).value("includesSensitiveContent").toBool());
    EXPECT_FALSE(earlier.value("includesSensitiveContent").toBool());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(bundle),
                            std::filesystem::directory_iterator()),
              1);
    // Nothing of the staging is left beside the report.
    for (const auto& entry : std::filesystem::directory_iterator(fixture.folder.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".Corvane-Diagnostics"))
            << entry.path();
    }
}

// The save panel, answered as a user answers it: Export with the default name where an earlier
// report stands asks to replace it, and Replace chooses the report itself, not a name inside it.
TEST(DiagnosticsExport, TheSavePanelOffersToReplaceAnEarlierReportInsteadOfOpeningIt) {
    test::TempDir folder("corvane-diagnostics-panel");
    const std::filesystem::path bundle = folder.path() / "Corvane-Diagnostics.corvanediagnostics";
    DiagnosticsExporter::exportReport(DiagnosticsExporter::Input{}, pathOf(bundle));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(pathOf(folder.path())));
    bool asked = false;
    int ticks = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // A panel that opened the report's folder instead would wait for ever: give up.
        if (++ticks > 200 && modal != nullptr) {
            QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
            return;
        }
        if (auto* question = qobject_cast<QMessageBox*>(modal)) {
            asked = true;
            EXPECT_EQ(question->text(),
                      text::LocalizedText::diagnosticsReplaceReport(
                          QStringLiteral("Corvane-Diagnostics.corvanediagnostics")));
            for (QAbstractButton* button : question->buttons()) {
                if (button->text() ==
                    text::LocalizedText::forAction(text::LocalizedText::actionReplace())) {
                    button->click();
                }
            }
        } else if (auto* panel = qobject_cast<QFileDialog*>(modal)) {
            // Queued: the question the panel asks runs an event loop of its own, and this timer
            // fires again only once its handler has returned.
            QMetaObject::invokeMethod(panel, "accept", Qt::QueuedConnection);
        }
    });
    answer.start(50);
    const std::optional<QString> chosen = RepositoryStore::chooseDiagnosticsDestination();
    answer.stop();
    QDir::setCurrent(before);
    EXPECT_TRUE(asked);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(QFileInfo(*chosen).canonicalFilePath(),
              QFileInfo(pathOf(bundle)).canonicalFilePath());
}

TEST(DiagnosticsExport, TheReportListsWhatItMayAndNoMore) {
    DiagnosticsExporter::Input input;
    for (std::uint64_t id = 0; id < 150; ++id) {
        bindings::GitCommandLogEntry entry;
        entry.id = id;
        entry.source = "status";
        entry.startedAtMilliseconds = id;
        entry.displayCommand = "git status";
        entry.outcome = id == 0 ? bindings::GitCommandOutcome::timedOut
                                : bindings::GitCommandOutcome::succeeded;
        if (id != 0) {
            entry.exitCode = 0;
        }
        input.commandLog.push_back(entry);
    }
    monitor::RepositoryMonitorDiagnostics watch;
    monitor::RepositoryMonitorDiagnostics::EventBatch batch;
    batch.samplePaths = std::vector<std::string>{"/home/alice/secret-project/a.txt"};
    watch.recentBatches.push_back(batch);
    input.monitor = watch;
    input.pendingRefreshScope = 3;
    QJsonObject report = DiagnosticsExporter::report(input);
    EXPECT_EQ(report.value("schemaVersion").toInt(), 3);
    EXPECT_FALSE(report.contains("repository"));
    EXPECT_FALSE(report.contains("status"));
    const QJsonArray commands = report.value("commands").toArray();
    ASSERT_EQ(commands.size(), 100);
    EXPECT_EQ(commands.at(99).toObject().value("startedAtMilliseconds").toInt(), 99);
    EXPECT_EQ(commands.at(0).toObject().value("outcome").toString(), QStringLiteral("timed_out"));
    EXPECT_FALSE(commands.at(0).toObject().contains("exitCode"));
    EXPECT_FALSE(commands.at(1).toObject().contains("command"));
    const QJsonObject refresh = report.value("refresh").toObject();
    EXPECT_EQ(refresh.value("pendingScope").toInt(), 3);
    EXPECT_FALSE(QJsonDocument(report).toJson().contains("secret-project"));

    input.includeSensitiveContent = true;
    report = DiagnosticsExporter::report(input);
    EXPECT_TRUE(report.value("commands").toArray().at(1).toObject().contains("stderr"));
    EXPECT_TRUE(QJsonDocument(report).toJson().contains("/home/alice/secret-project/a.txt"));
}

}  // namespace
}  // namespace corvane::store
