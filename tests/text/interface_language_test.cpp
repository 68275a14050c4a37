#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QTranslator>

#include <memory>
#include <string>

#include "app_support/app_testing.h"
#include "bindings/app_generated.h"
#include "shell/main_window_content.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"
#include "text/catalog_keys.h"
#include "text/language.h"
#include "text/localized_text.h"
#include "windows/repository_window.h"

// The interface language is chosen once, before the first window, and a process keeps the texts
// it has read; so each language is tried in a process of its own: this program runs one of the
// "InterfaceLanguageChild" tests again with the language to try in its environment.
namespace corvane::text {
namespace {

constexpr char childVariable[] = "CORVANE_INTERFACE_LANGUAGE_CHILD";

struct ChildRun {
    bool finished = false;
    int exitCode = -1;
    std::string output;
};

ChildRun runChild(const QString& mode) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(childVariable), mode);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=InterfaceLanguageChild.FirstWindow")});
    ChildRun run;
    run.finished = child.waitForFinished(120'000);
    run.exitCode = child.exitCode();
    run.output = child.readAll().toStdString();
    return run;
}

void expectChildPasses(const QString& mode) {
    const ChildRun run = runChild(mode);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // A child that skipped its test would also end well.
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

TEST(InterfaceLanguage, TheChineseSettingsShowChineseInTheFirstWindow) {
    expectChildPasses(QStringLiteral("simplifiedChinese"));
    expectChildPasses(QStringLiteral("traditionalChinese"));
}

TEST(InterfaceLanguage, AKeyWithoutTranslationShowsItsEnglishText) {
    expectChildPasses(QStringLiteral("partial"));
}

// A translation that lacks a few keys: the Simplified Chinese one without them.
class PartialTranslator : public QTranslator {
  public:
    PartialTranslator(std::unique_ptr<QTranslator> complete, QSet<QString> missing)
        : m_complete(std::move(complete)), m_missing(std::move(missing)) {}

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        if (m_missing.contains(QString::fromLatin1(sourceText))) {
            return {};
        }
        return m_complete->translate(context, sourceText, disambiguation, n);
    }
    bool isEmpty() const override { return false; }

  private:
    std::unique_ptr<QTranslator> m_complete;
    QSet<QString> m_missing;
};

// What the first window must show in one language.
struct Expected {
    const char* repositoryMenu;
    const char* refresh;
    const char* stagedTitle;
    const char* unstagedTitle;
    const char* summary;
    const char* abortingCherryPick;
    const char* deleteWarning;
};

Expected expectedFor(const QString& mode) {
    if (mode == QLatin1String("traditionalChinese")) {
        return {"儲存庫",
                "重新整理",
                "已暫存的變更",
                "未暫存的變更",
                "1 個未暫存，1 個已暫存",
                "正在中止揀選...",
                "main 已合併，且沒有上游分支。刪除未合併或未發布的分支可能會永久遺失提交。"};
    }
    if (mode == QLatin1String("partial")) {
        return {"仓库",
                "Refresh",
                "Staged Changes",
                "未暂存的更改",
                "1 unstaged, 1 staged",
                "正在中止拣选...",
                "main 已合并，且没有上游分支。删除未合并或未发布的分支可能会永久丢失提交。"};
    }
    return {"仓库",
            "刷新",
            "已暂存的更改",
            "未暂存的更改",
            "1 个未暂存，1 个已暂存",
            "正在中止拣选...",
            "main 已合并，且没有上游分支。删除未合并或未发布的分支可能会永久丢失提交。"};
}

// Chooses the language as the program does at start: from the saved setting.
void applySavedLanguage(const QString& setting) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    settings::BackgroundSyncedSettings& settings = settings::BackgroundSyncedSettings::forFile(
        folder.filePath(QStringLiteral("settings.ini")));
    settings.setValue(QStringLiteral("Corvane.appLanguage"), setting);
    // The folder goes at the end; the write must be done by then.
    settings::BackgroundSyncedSettings::flush();
    const QString name =
        catalogTranslationName(appLanguagePreference(settings), QLocale::system().uiLanguages());
    ASSERT_TRUE(installCatalogTranslation(*QCoreApplication::instance(), name))
        << name.toStdString();
}

QStringList labelTexts(const QWidget& window) {
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

TEST(InterfaceLanguageChild, FirstWindow) {
    const QString mode = qEnvironmentVariable(childVariable);
    if (mode.isEmpty()) {
        GTEST_SKIP() << "runs in a process of its own, started by InterfaceLanguage";
    }
    if (mode == QLatin1String("partial")) {
        auto complete = std::make_unique<QTranslator>();
        ASSERT_TRUE(complete->load(QStringLiteral(":/i18n/corvane_zh_Hans.qm")));
        auto* partial = new PartialTranslator(
            std::move(complete),
            {QStringLiteral("changes.staged"), QStringLiteral("action.refresh"),
             QStringLiteral("tag.loading_remotes"), QStringLiteral("status.change_summary")});
        partial->setParent(QCoreApplication::instance());
        ASSERT_TRUE(QCoreApplication::installTranslator(partial));
    } else {
        applySavedLanguage(mode);
    }
    const Expected expected = expectedFor(mode);

    test::TempRepo repo;
    repo.commit_file("tracked.txt", "one\n", "base");
    repo.write("tracked.txt", "two\n");
    repo.write("added.txt", "new\n");
    repo.git({"add", "added.txt"});
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(900, 600);
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] {
        // The pages are built over a few turns after the first frame; the status may come first.
        return store.snapshot() != nullptr && !store.isOpening() && !store.isRefreshInFlight() &&
               window.content().isBuilt();
    }));

    // File, then Repository.
    ASSERT_GE(window.menuBar()->actions().size(), 2);
    EXPECT_EQ(window.menuBar()->actions().at(1)->text(),
              QString::fromUtf8(expected.repositoryMenu));
    EXPECT_EQ(window.refreshAction()->text(), QString::fromUtf8(expected.refresh));
    const QStringList labels = labelTexts(window);
    EXPECT_TRUE(labels.contains(QString::fromUtf8(expected.stagedTitle)))
        << labels.join(u'|').toStdString();
    EXPECT_TRUE(labels.contains(QString::fromUtf8(expected.unstagedTitle)))
        << labels.join(u'|').toStdString();
    EXPECT_EQ(window.content().statusMessageLabel()->text(), QString::fromUtf8(expected.summary));
    EXPECT_EQ(LocalizedText::statusAbortingOperation(bindings::OperationKind::cherryPick),
              QString::fromUtf8(expected.abortingCherryPick));
    EXPECT_EQ(LocalizedText::branchDeleteWarning(QStringLiteral("main"), true, false),
              QString::fromUtf8(expected.deleteWarning));
    EXPECT_TRUE(LocalizedText::conflictEditorReason(bindings::ConflictEditorAvailability::available)
                    .isEmpty());
    if (mode == QLatin1String("partial")) {
        // Two keys with one English text: the translated one and the one without a translation.
        EXPECT_EQ(LocalizedText::remoteLoading(), QStringLiteral("正在加载远程仓库..."));
        EXPECT_EQ(LocalizedText::tagLoadingRemotes(), QStringLiteral("Loading remotes..."));
    }

    const std::filesystem::path picture =
        test::saveScreenshot(window, "interface_language_" + mode.toStdString());
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(picture.string()))));

    // The process keeps its language: a stored text already read stays as it was read, even
    // when the translation goes away; only a fresh lookup sees the change.
    const QString unstagedTitle = LocalizedText::changesUnstaged();
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
    }
    EXPECT_EQ(LocalizedText::changesUnstaged(), unstagedTitle);
    EXPECT_EQ(LocalizedText::lookup(TextId::changesUnstaged), QStringLiteral("Unstaged Changes"));
}

}  // namespace
}  // namespace corvane::text
