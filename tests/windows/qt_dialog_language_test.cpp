#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>

#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "text/language.h"

// Qt's own dialogs speak the interface's language: the folder chooser and the standard buttons
// take Qt's translation, installed with the program's at start.
namespace corvane::windows {
namespace {

// The texts a user reads on Qt's file chooser (its own widgets, as where no desktop portal
// serves one).
struct ChooserTexts {
    QString lookIn;
    QString cancel;
};

// `screenshot` names the picture of the chooser, shown, that the run keeps.
ChooserTexts chooserTexts(const std::string& screenshot = {}) {
    QFileDialog chooser;
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::Directory);
    if (!screenshot.empty()) {
        chooser.show();
        EXPECT_TRUE(test::waitFor([&] { return chooser.isVisible(); }));
        EXPECT_TRUE(
            test::showsContent(QImage(test::qpath(test::saveScreenshot(chooser, screenshot)))));
    }
    const QLabel* lookIn = chooser.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    const QDialogButtonBox* buttons = chooser.findChild<QDialogButtonBox*>();
    EXPECT_NE(lookIn, nullptr);
    EXPECT_NE(buttons, nullptr);
    if (lookIn == nullptr || buttons == nullptr || !buttons->button(QDialogButtonBox::Cancel)) {
        return {};
    }
    return {lookIn->text(), buttons->button(QDialogButtonBox::Cancel)->text()};
}

TEST(QtDialogLanguage, TheFileChooserSpeaksEachChineseInterface) {
    const ChooserTexts english = chooserTexts();
    ASSERT_EQ(english.lookIn, QStringLiteral("Look in:"));
    ASSERT_EQ(english.cancel, QStringLiteral("Cancel"));
    struct Case {
        const char* name;
        QString lookIn;
        QString cancel;
    };
    const std::vector<Case> cases = {
        {"zh_Hans", QString::fromUtf8("查找范围："), QString::fromUtf8("取消")},
        {"zh_Hant", QString::fromUtf8("尋找於："), QString::fromUtf8("取消")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QCoreApplication& application = *QCoreApplication::instance();
        const QList<QTranslator*> before = application.findChildren<QTranslator*>();
        ASSERT_TRUE(text::installCatalogTranslation(application, QString::fromLatin1(row.name)));
        const ChooserTexts shown =
            chooserTexts(std::string("windows_qt_folder_chooser_") + row.name);
        // The process goes on in English.
        for (QTranslator* translator : application.findChildren<QTranslator*>()) {
            if (!before.contains(translator)) {
                QCoreApplication::removeTranslator(translator);
                delete translator;
            }
        }
        EXPECT_NE(shown.lookIn, english.lookIn);
        EXPECT_EQ(shown.lookIn, row.lookIn);
        EXPECT_EQ(shown.cancel, row.cancel);
    }
    EXPECT_EQ(chooserTexts().lookIn, english.lookIn);
}

}  // namespace
}  // namespace corvane::windows
