/*
 * Runs a fixed table of core errors through client::userFacingErrorMessage and checks the text
 * that comes out, once with the Simplified Chinese catalog installed and once without it. Both
 * tests walk the same table, so a refusal added there is checked in both languages. An installed
 * translator acts on the whole application, so the Chinese test takes its own out again before it
 * ends.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTranslator>

#include <exception>
#include <string>
#include <vector>

#include "client/lifecycle.h"
#include "text/core_text.h"

namespace corvane::text {
namespace {

using bindings::GitErrorCode;

// The code alone does not settle the text: invalidOperation and invalidSync each occur with three
// different messages, so every entry carries both.
struct Refusal {
    GitErrorCode code;
    std::string message;
};

// Refusals of the core that the window shows, as the core writes them, with the values a
// repository gives them.
const std::vector<Refusal>& shownRefusals() {
    // Built on the first call and then shared. The first entry has to keep HEAD~1 in its message,
    // because the Chinese test looks for that value in the text of front().
    static const std::vector<Refusal> refusals{
        {GitErrorCode::invalidHistory,
         "The revision \"HEAD~1\" does not exist in this repository."},
        {GitErrorCode::invalidDiff,
         "Git returned malformed diff data: File discard is unavailable for submodules"},
        {GitErrorCode::nothingToStash, "There are no local changes to stash"},
        {GitErrorCode::emptyCommitMessage, "A commit message is required"},
        {GitErrorCode::stalePatch,
         "The selected diff hunk is stale; refresh the diff and try again"},
        {GitErrorCode::patchTooLarge, "Patch exceeds the 104857600-byte limit"},
        {GitErrorCode::staleConflictResult,
         "The conflict result changed after the editor opened; reload and try again"},
        {GitErrorCode::indexLocked,
         "The Git index is locked by another process: /tmp/r/.git/index.lock exists. If no Git "
         "program is running for this repository (\"pgrep -a git\" lists them), delete that file "
         "and try again"},
        {GitErrorCode::invalidRefs,
         "There is no local branch named topic; nothing was stashed or switched."},
        {GitErrorCode::invalidOperation,
         "Invalid in-progress operation: resolve all conflicts before continuing"},
        {GitErrorCode::invalidOperation,
         "Invalid in-progress operation: the current worktree cannot remove itself"},
        {GitErrorCode::invalidOperation,
         "Invalid in-progress operation: user.email must look like an email address"},
        {GitErrorCode::invalidSync, "Invalid sync operation: clone destination must be empty"},
        {GitErrorCode::invalidSync, "Invalid sync operation: remote origin is not configured"},
        {GitErrorCode::invalidSync,
         "Invalid sync operation: remote origin changed; refresh the remote list and try again"},
        {GitErrorCode::invalidIgnore, "Invalid ignore rule: Ignore requires a working tree"},
        {GitErrorCode::staleIgnorePreview,
         "The ignore preview changed or expired; prepare it again"},
        {GitErrorCode::invalidPath, "The path ../x is not inside the working tree."},
        {GitErrorCode::notARepository, "The selected folder is not a Git repository"},
        {GitErrorCode::syncAlreadyRunning, "Another sync operation is already running"},
    };
    return refusals;
}

QString shown(const Refusal& refusal) {
    return client::userFacingErrorMessage(
        std::make_exception_ptr(bindings::GitError{refusal.code, refusal.message}));
}

TEST(CoreTexts, TheRefusalsTheWindowShowsReadInSimplifiedChineseWithoutAnEnglishSentence) {
    QTranslator translator;
    // Without the catalog the texts would stay English and each refusal would fail below, so a
    // load that fails stops the test here.
    ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/corvane_zh_Hans.qm")));
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    // Three English words in a row: a sentence, or most of one.
    const QRegularExpression english(
        QStringLiteral("[A-Za-z]{2,}[ ,;:'’]+[A-Za-z]{2,}[ ,;:'’]+[A-Za-z]{2,}"));
    // "A commit message is required" would match at "commit message is"; the single letter A does
    // not count as a word. Two words in a row, such as "remote origin", still pass, as do paths,
    // whose slashes break the run.
    for (const Refusal& refusal : shownRefusals()) {
        const QString text = shown(refusal);
        EXPECT_FALSE(english.match(text).hasMatch())
            << refusal.message << "\n -> " << text.toStdString();
    }
    // The values the core put in stay as they were.
    EXPECT_TRUE(shown(shownRefusals().front()).contains(u"HEAD~1"));
    // The application keeps only a pointer to this local translator, and the English test needs it
    // gone.
    QCoreApplication::removeTranslator(&translator);
}

TEST(CoreTexts, InEnglishEveryRefusalReadsAsTheCoreWroteIt) {
    for (const Refusal& refusal : shownRefusals()) {
        // Whole strings are compared, so inserted values must come back exactly: 104857600 written
        // with digit grouping would fail.
        EXPECT_EQ(shown(refusal).toStdString(), refusal.message);
    }
    // A text no key holds, git's own words for instance, is shown as it came.
    EXPECT_EQ(coreTextForUser("fatal: not something we can merge"),
              QStringLiteral("fatal: not something we can merge"));
}

}  // namespace
}  // namespace corvane::text
