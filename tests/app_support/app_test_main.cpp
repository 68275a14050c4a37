#include <gtest/gtest.h>

#include <QApplication>
#include <QString>

#include <cstdlib>

#include "support/test_environment.h"

#ifdef CORVANE_PDF_PROBE
#include "previews/pdf_document.h"
#endif
#ifdef CORVANE_WEB_LIBRARY
#include "platform/web_reader.h"
#endif

namespace {

QtMessageHandler previousHandler = nullptr;

// Qt drops a key that two actions claim and only says so in a warning; every window test fails
// on it, whichever test pressed the key.
void failOnAmbiguousShortcut(QtMsgType type, const QMessageLogContext& context,
                             const QString& message) {
    if (message.contains(QLatin1String("Ambiguous shortcut"))) {
        ADD_FAILURE() << message.toStdString();
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

}  // namespace

// The application's tests run the real widgets headless; CTest's discovery runs this program
// without the test environment, so the offscreen platform is the default here.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    corvane::test::prepare_test_environment();
    previousHandler = qInstallMessageHandler(failOnAmbiguousShortcut);
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    QApplication::setApplicationName(QStringLiteral("Corvane"));
#ifdef CORVANE_PDF_PROBE
    // The helper is built beside the application, not beside the tests.
    corvane::previews::setPdfProbeProgram(QStringLiteral(CORVANE_PDF_PROBE));
#endif
#ifdef CORVANE_WEB_LIBRARY
    corvane::platform::setWebReaderLibrary(QStringLiteral(CORVANE_WEB_LIBRARY));
#endif
    return RUN_ALL_TESTS();
}
