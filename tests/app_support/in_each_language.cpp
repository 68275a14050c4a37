/*
 * Starts this test program again once per interface language, running a single child test each
 * time, and turns every child's outcome into expectations of the parent test. The language travels
 * in an environment variable: the parent sets it, and in the child childLanguage and
 * screenshotName read it back.
 */
#include "app_support/in_each_language.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <memory>

#include "app_support/app_testing.h"
#include "text/language.h"

namespace corvane::test {
namespace {

constexpr char languageVariable[] = "CORVANE_TEST_INTERFACE_LANGUAGE";

}  // namespace

void runInEachLanguage(const std::string& childTest) {
    // The languages run side by side: each child has its own repositories and pictures.
    std::vector<std::unique_ptr<QProcess>> children;
    // Children are added in the order of interfaceLanguages, which lets the loop over the results
    // name a child's language by its index.
    for (const QString& language : interfaceLanguages) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(languageVariable), language);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child->setProcessEnvironment(environment);
        // Errors go into the same stream as the output, so the one readAll below has everything
        // for the failure message.
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=") + QString::fromStdString(childTest)});
        children.push_back(std::move(child));
    }
    // The event loop reads every child's output as it comes, so none waits on a full pipe.
    waitFor(
        [&] {
            for (const auto& child : children) {
                if (child->state() != QProcess::NotRunning) {
                    return false;
                }
            }
            return true;
        },
        std::chrono::seconds(280));
    for (std::size_t index = 0; index < children.size(); ++index) {
        SCOPED_TRACE(interfaceLanguages[index].toStdString());
        QProcess& child = *children[index];
        // Still running here means the shared limit of 280 seconds ran out. The child is killed
        // and waited for, so its output up to then can still be read.
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
            ADD_FAILURE() << "the child did not finish";
        }
        const std::string output = child.readAll().toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output;
        // An exit code of 0 is not enough: a skipped test, or a filter that matches nothing, also
        // ends with 0 but reports 0 tests passed.
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    }
}

QString childLanguage() {
    const QString language = qEnvironmentVariable(languageVariable);
    // English is used without a catalogue, so only another language has one installed.
    if (!language.isEmpty() && language != QLatin1String("en")) {
        EXPECT_TRUE(text::installCatalogTranslation(*QCoreApplication::instance(), language));
    }
    return language;
}

std::string screenshotName(const std::string& name, int width) {
    std::string shown = name;
    if (width > 0) {
        shown += "_" + std::to_string(width);
    }
    const QString language = qEnvironmentVariable(languageVariable);
    // Outside a child there is no language and the name gets no suffix for it.
    if (!language.isEmpty()) {
        shown += "_" + language.toStdString();
    }
    return shown;
}

std::string faultLines(const std::vector<std::string>& faults) {
    std::string text;
    // Each fault brings its own line break in front, so the text can follow a message directly and
    // no faults give an empty string.
    for (const std::string& fault : faults) {
        text += "\n  " + fault;
    }
    return text;
}

}  // namespace corvane::test
