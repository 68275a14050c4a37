/*
 * Checks text formatting, a sample of the English catalog and the choice of translation, and
 * watches the formatting fault counter across the whole run. The tests share that counter, so a
 * test compares it with the value read at its own start. Faults provoked on purpose are added to a
 * file-local tally, and a global test environment requires counter and tally to agree once the
 * tests have finished. A test that causes a fault without adding it to the tally therefore fails
 * the run at the end, even if its own checks pass.
 */
#include <gtest/gtest.h>

#include <QSettings>

#include <string>

#include "settings/background_synced_settings.h"
#include "text/language.h"
#include "text/localized_text.h"
#include "text/text_format.h"

namespace corvane::text {
namespace {

// The faults this program causes on purpose; any other fault, in any test of the run, means a
// text and the values given to it disagree, and fails the run.
std::uint64_t deliberateFaults = 0;

class NoUnexpectedFormattingFaults : public testing::Environment {
  public:
    void TearDown() override {
        EXPECT_EQ(formattingFaultCount(), deliberateFaults)
            << "a catalog text was formatted with values that do not match its placeholders";
    }
};

// Registering from a namespace-scope initializer needs no custom main. googletest takes ownership
// of the environment and deletes it, so it must not be deleted here.
[[maybe_unused]] testing::Environment* const noUnexpectedFormattingFaults =
    testing::AddGlobalTestEnvironment(new NoUnexpectedFormattingFaults);

TEST(TextFormat, FillsPlainAndPositionalPlaceholders) {
    const std::uint64_t faults = formattingFaultCount();
    struct Row {
        QString format;
        std::vector<TextArgument> arguments;
        QString expected;
    };
    // Positional placeholders number the arguments from 1: "%2$ld of %1$ld" with 10 and 7 gives "7
    // of 10". The negative row is -(2^53 + 1), which a double cannot hold, so a detour through
    // floating point would change its last digit.
    const std::vector<Row> rows{
        {QStringLiteral("Staged %@"),
         {QStringLiteral("a b.txt")},
         QStringLiteral("Staged a b.txt")},
        {QStringLiteral("%1$ld unstaged, %2$ld staged"),
         {std::int64_t{3}, std::int64_t{4}},
         QStringLiteral("3 unstaged, 4 staged")},
        {QStringLiteral("%2$ld of %1$ld"),
         {std::int64_t{10}, std::int64_t{7}},
         QStringLiteral("7 of 10")},
        {QStringLiteral("Step %1$u of %2$u"),
         {std::uint32_t{2}, std::uint32_t{5}},
         QStringLiteral("Step 2 of 5")},
        {QStringLiteral("%llu bytes"),
         {std::uint64_t{18446744073709551615u}},
         QStringLiteral("18446744073709551615 bytes")},
        {QStringLiteral("%d lines"),
         {std::int64_t{-9007199254740993}},
         QStringLiteral("-9007199254740993 lines")},
        {QStringLiteral("100%% done: %@"),
         {QStringLiteral("%@ stays")},
         QStringLiteral("100% done: %@ stays")},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(formatText(row.format, row.arguments), row.expected) << row.format.toStdString();
    }
    EXPECT_EQ(formattingFaultCount(), faults);
}

TEST(TextFormat, AMismatchShowsAMarkerAndCountsAsAFault) {
    const std::uint64_t faults = formattingFaultCount();
    EXPECT_EQ(formatText(QStringLiteral("Staged %@"), {std::int64_t{1}}),
              QStringLiteral("Staged \u27E6?\u27E7"));
    EXPECT_EQ(formatText(QStringLiteral("%ld of %ld"), {std::int64_t{1}}),
              QStringLiteral("1 of \u27E6?\u27E7"));
    EXPECT_EQ(formatText(QStringLiteral("%3$@"), {QStringLiteral("x")}),
              QStringLiteral("\u27E6?\u27E7"));
    EXPECT_EQ(formatText(QStringLiteral("%s"), {QStringLiteral("x")}),
              QStringLiteral("\u27E6?\u27E7s"));
    // The argument type has to match exactly, even where the value would fit: %u refuses a 64-bit
    // 1 and %llu refuses a 32-bit 2, which makes two faults in one text.
    EXPECT_EQ(formatText(QStringLiteral("%u of %llu"), {std::int64_t{1}, std::uint32_t{2}}),
              QStringLiteral("\u27E6?\u27E7 of \u27E6?\u27E7"));
    // One fault for each marker above: 1 + 1 + 1 + 1 + 2 = 6. A case added here must raise both
    // this number and the one below, or the check at the end of the run fails.
    deliberateFaults += 6;
    EXPECT_EQ(formattingFaultCount(), faults + 6);
}

TEST(LocalizedText, EnglishTextsAndChosenForms) {
    EXPECT_EQ(LocalizedText::statusRefreshing(), QStringLiteral("Refreshing..."));
    EXPECT_EQ(LocalizedText::actionStageSelectedFiles(1), QStringLiteral("Stage Selected File"));
    EXPECT_EQ(LocalizedText::actionStageSelectedFiles(0), QStringLiteral("Stage Selected Files"));
    EXPECT_EQ(LocalizedText::actionUnstageSelectedFiles(2),
              QStringLiteral("Unstage 2 Selected Files"));
    EXPECT_EQ(LocalizedText::statusChangeSummary(1, 1), QStringLiteral("1 unstaged, 1 staged"));
    EXPECT_EQ(LocalizedText::operationRequiresAttention(bindings::OperationKind::cherryPick),
              QStringLiteral("Cherry-pick requires attention"));
    // Buttons, menus and tabs show a literal "&" rather than a mnemonic mark.
    EXPECT_EQ(LocalizedText::forAction(LocalizedText::conflictEditorSaveResolved()),
              QStringLiteral("Save && Mark Resolved"));
    EXPECT_EQ(LocalizedText::forAction(LocalizedText::stashPop()),
              QStringLiteral("Apply && Delete"));
    EXPECT_EQ(LocalizedText::forAction(LocalizedText::branchAutoStashAndReapply()),
              QStringLiteral("Auto Stash && Reapply"));
}

TEST(Language, TheSettingAndTheSystemChooseTheTranslation) {
    struct Row {
        const char* stored;
        QStringList system;
        const char* expected;
    };
    // A stored language wins over the system list. With "system", or a stored word that is not
    // known such as "klingon", the system list decides in order: de-DE is passed over and zh-TW
    // gives zh_Hant. Both "zh-TW" and "zh_HK" spellings are accepted.
    const std::vector<Row> rows{
        {"english", {QStringLiteral("zh-CN")}, ""},
        {"simplifiedChinese", {QStringLiteral("en-US")}, "zh_Hans"},
        {"traditionalChinese", {}, "zh_Hant"},
        {"system", {QStringLiteral("de-DE"), QStringLiteral("zh-TW")}, "zh_Hant"},
        {"system", {QStringLiteral("zh-Hans-CN")}, "zh_Hans"},
        {"system", {QStringLiteral("en-GB"), QStringLiteral("zh-CN")}, ""},
        {"klingon", {QStringLiteral("zh_HK")}, "zh_Hant"},
    };
    settings::BackgroundSyncedSettings& settings = settings::BackgroundSyncedSettings::forFile(
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("CorvaneTest"),
                  QStringLiteral("Language"))
            .fileName());
    for (const Row& row : rows) {
        settings.setValue(QStringLiteral("Corvane.appLanguage"), QString::fromUtf8(row.stored));
        EXPECT_EQ(catalogTranslationName(appLanguagePreference(settings), row.system),
                  QString::fromUtf8(row.expected))
            << row.stored;
    }
}

}  // namespace
}  // namespace corvane::text
