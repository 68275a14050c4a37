/*
 * Checks the decisions made at launch: how the command line is read, where the value of a switch
 * comes from, and which window opens first. The folder from readCommandLine() and the
 * environment's path go into launchRepositoryPath(), and its result goes with the screenshot flag,
 * the saved windows and the recent repositories into launchWindowIDs(). The tests are mostly
 * tables of inputs and expected results. Those that need settings use a file in their own
 * temporary folder, so no row depends on the settings of the user running them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/launch.h"
#include "store/store_environment.h"
#include "support/temp_dir.h"
#include "windows/repository_window_persistence.h"
#include "windows/window_launch.h"

namespace corvane::shell {
namespace {

using windows::RepositoryWindowID;
using windows::RepositoryWindowPersistence;
using windows::RepositoryWindowSnapshot;

// A test's folder goes at its end; the settings written there must be on disk by then.
struct SettingsFlushed {
    // The object has to be declared after the test's TempDir: locals are destroyed in reverse
    // order, so the flush then runs while the folder is still there.
    ~SettingsFlushed() { settings::BackgroundSyncedSettings::flush(); }
};

TEST(Launch, TheFirstWindowsRepositoryFollowsTheLaunchRules) {
    test::TempDir folder("corvane-launch");
    test::write_file(folder / "file.txt", "");
    const QString existing = QString::fromStdString(folder.path().string());
    const QString file = QString::fromStdString((folder / "file.txt").string());
    const QString missing = QString::fromStdString((folder / "missing").string());
    const QString program = QStringLiteral("corvane");
    // The two sources differ in what they accept: the environment's path may name a file, the
    // argument has to be a folder. The environment comes first, and if its path is missing the
    // argument gets its turn, so {missing, {program, existing}} gives existing. Empty strings in
    // both places give no path. The first argument is the program's name and is not read as a
    // folder.
    struct Row {
        std::optional<QString> environment;
        QStringList arguments;
        std::optional<QString> expected;
    };
    // A path that does not exist, and a file given as the argument, are passed over.
    const std::vector<Row> rows{
        {std::nullopt, {program}, std::nullopt},
        {std::nullopt, {program, existing}, existing},
        {existing, {program, missing}, existing},
        {file, {program}, file},
        {missing, {program, existing}, existing},
        {std::nullopt, {program, file}, std::nullopt},
        {std::nullopt, {program, missing}, std::nullopt},
        {missing, {program}, std::nullopt},
        {QString(), {program, QString()}, std::nullopt},
    };
    for (const Row& row : rows) {
        // The expected text goes through the same resolve() as the real path, so the two are
        // compared in one form whatever the temporary folder's path looks like.
        const std::optional<store::RepositoryPath> expected =
            row.expected ? std::optional(store::RepositoryPath::resolve(*row.expected))
                         : std::nullopt;
        EXPECT_EQ(launchRepositoryPath(row.environment, readCommandLine(row.arguments).folder),
                  expected)
            << row.environment.value_or(QStringLiteral("-")).toStdString() << " "
            << row.arguments.join(u' ').toStdString();
    }
}

// An environment value that is not empty wins and is used untouched, spaces included. A stored
// value is trimmed, and one made up of white space counts as not set.
TEST(Launch, TheRepositoryPathSwitchReadsTheEnvironmentThenTheStoredSetting) {
    test::TempDir folder("corvane-switch");
    const SettingsFlushed flushed{};
    settings::BackgroundSyncedSettings& settings = settings::BackgroundSyncedSettings::forFile(
        QString::fromStdString((folder / "settings.conf").string()));
    // With none of the three sources set there is no value, which is different from an empty one.
    EXPECT_EQ(repositoryPathSwitch(std::nullopt, {}, settings), std::nullopt);
    settings.setValue(QStringLiteral("CORVANE_REPOSITORY_PATH"), QStringLiteral("  /srv/repo\n"));
    EXPECT_EQ(repositoryPathSwitch(QString(), {}, settings), QStringLiteral("/srv/repo"))
        << "an empty environment value gives way to the trimmed setting";
    EXPECT_EQ(repositoryPathSwitch(QStringLiteral(" /env/repo "), {}, settings),
              QStringLiteral(" /env/repo "))
        << "the environment's value is taken as it is";
    // Trimming leaves nothing of the space, tab and newline, so the result is no value and not an
    // empty path.
    settings.setValue(QStringLiteral("CORVANE_REPOSITORY_PATH"), QStringLiteral(" \t\n"));
    EXPECT_EQ(repositoryPathSwitch(std::nullopt, {}, settings), std::nullopt);
}

// The order is environment, command line, stored setting. The stored values are in place
// throughout, so each result shows which source won.
TEST(Launch, ACommandLinePairStandsAboveTheStoredSettingAndBelowTheEnvironment) {
    test::TempDir folder("corvane-switch");
    const SettingsFlushed flushed{};
    settings::BackgroundSyncedSettings& settings = settings::BackgroundSyncedSettings::forFile(
        QString::fromStdString((folder / "settings.conf").string()));
    settings.setValue(QStringLiteral("CORVANE_REPOSITORY_PATH"), QStringLiteral("/stored"));
    settings.setValue(QStringLiteral("CORVANE_SCREENSHOT_DISPLAY_ID"), QStringLiteral("3"));
    // A switch is given as a dash with the setting's name, followed by its value. The path is
    // trimmed like a stored one, so " /given\n" becomes "/given".
    const CommandLine given =
        readCommandLine({QStringLiteral("corvane"), QStringLiteral("-CORVANE_REPOSITORY_PATH"),
                         QStringLiteral(" /given\n"),
                         QStringLiteral("-CORVANE_SCREENSHOT_DISPLAY_ID"), QStringLiteral("5")});
    EXPECT_EQ(repositoryPathSwitch(std::nullopt, given, settings), QStringLiteral("/given"));
    EXPECT_EQ(repositoryPathSwitch(QStringLiteral("/env"), given, settings),
              QStringLiteral("/env"));
    // Reading the pair did not write it to the settings: with an empty command line the stored
    // path is back, as is the stored display 3 after the 5 given above.
    EXPECT_EQ(repositoryPathSwitch(std::nullopt, {}, settings), QStringLiteral("/stored"));
    EXPECT_EQ(screenshotDisplaySwitch(std::nullopt, given, settings), 5u);
    EXPECT_EQ(screenshotDisplaySwitch(std::nullopt, {}, settings), 3u);
}

// An option that takes a value uses up the next argument, so the folder is what remains. The
// on/off switch is the special case: it takes a following "1" as its value but leaves a path
// alone, and both rows end with the same folder. With "-platform offscreen" the value is used up
// too, "--style=fusion" carries its own, and "-reverse" has none.
TEST(Launch, TheCommandLineIsReadAsTheUsageSays) {
    using Request = CommandLine::Request;
    using Fault = CommandLine::Fault;
    // A request for help keeps a folder read before it, while a fault leaves none: two folders
    // give no folder at all, not the first of them.
    struct Row {
        const char* name;
        QStringList arguments;
        Request request;
        std::optional<QString> folder;
        // The default lets the rows without a fault leave the last value out.
        Fault fault = Fault::none;
    };
    const QString repo = QStringLiteral("/srv/repo");
    const std::vector<Row> rows{
        {"nothing", {}, Request::start, std::nullopt},
        {"a folder", {repo}, Request::start, repo},
        {"help", {QStringLiteral("--help")}, Request::help, std::nullopt},
        {"short help after a folder", {repo, QStringLiteral("-h")}, Request::help, repo},
        {"version", {QStringLiteral("--version")}, Request::version, std::nullopt},
        {"a switch pair before the folder",
         {QStringLiteral("-CORVANE_SCREENSHOT_DISPLAY_ID"), QStringLiteral("2"), repo},
         Request::start,
         repo},
        {"an on/off switch before the folder",
         {QStringLiteral("-CORVANE_SCREENSHOT_MODE"), repo},
         Request::start,
         repo},
        {"an on/off switch with its value",
         {QStringLiteral("-CORVANE_SCREENSHOT_MODE"), QStringLiteral("1"), repo},
         Request::start,
         repo},
        {"Qt's options with and without values",
         {QStringLiteral("-platform"), QStringLiteral("offscreen"),
          QStringLiteral("--style=fusion"), QStringLiteral("-reverse"), repo},
         Request::start,
         repo},
        {"a folder named like an option after --",
         {QStringLiteral("--"), QStringLiteral("-repo")},
         Request::start,
         QStringLiteral("-repo")},
        {"an unknown option",
         {QStringLiteral("--frobnicate")},
         Request::error,
         std::nullopt,
         Fault::unknownOption},
        {"a switch without its value",
         {QStringLiteral("-CORVANE_REPOSITORY_PATH")},
         Request::error,
         std::nullopt,
         Fault::missingValue},
        {"two folders",
         {repo, QStringLiteral("/other")},
         Request::error,
         std::nullopt,
         Fault::extraArgument},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The program's name is put in front here, so the rows list just what a user would type
        // after it.
        const CommandLine read =
            readCommandLine(QStringList{QStringLiteral("corvane")} + row.arguments);
        EXPECT_EQ(read.request, row.request);
        EXPECT_EQ(read.folder, row.folder);
        EXPECT_EQ(read.fault, row.fault);
        // Ties the message to the fault in both directions: a fault without a text fails, and so
        // does a text without a fault.
        EXPECT_EQ(commandLineFault(read, QStringLiteral("corvane")).isEmpty(),
                  row.fault == Fault::none);
    }
}

// The capture request follows the rules of the repository path: an empty environment value gives
// way, the stored value is trimmed and the environment's is not. The display number has stricter
// rules, which the table below covers.
TEST(Launch, TheScreenshotSwitchesReadTheEnvironmentThenTheStoredSetting) {
    test::TempDir folder("corvane-switch");
    const SettingsFlushed flushed{};
    settings::BackgroundSyncedSettings& settings = settings::BackgroundSyncedSettings::forFile(
        QString::fromStdString((folder / "settings.conf").string()));
    EXPECT_EQ(screenshotCaptureRequestSwitch(std::nullopt, {}, settings), std::nullopt);
    settings.setValue(QStringLiteral("CORVANE_SCREENSHOT_CAPTURE_REQUEST"),
                      QStringLiteral(" /tmp/request.json\n"));
    EXPECT_EQ(screenshotCaptureRequestSwitch(QString(), {}, settings),
              QStringLiteral("/tmp/request.json"));
    EXPECT_EQ(screenshotCaptureRequestSwitch(QStringLiteral(" /env "), {}, settings),
              QStringLiteral(" /env "));

    // The text has to be a whole number of 32 bits without a sign: 4294967295 is the largest
    // accepted, and 4294967296 gives nothing instead of wrapping to 0. A leading plus is allowed,
    // and "-0" is 0, but spaces are not trimmed, even in the stored value. An environment value
    // that is set hides the stored one even when it is empty or cannot be read: "x" above a stored
    // "3" gives nothing, not 3.
    struct Case {
        std::optional<QString> environment;
        std::optional<QString> stored;
        std::optional<std::uint32_t> expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt},
        {QStringLiteral("2"), std::nullopt, 2u},
        {QStringLiteral("+7"), std::nullopt, 7u},
        {QStringLiteral("-0"), std::nullopt, 0u},
        {QStringLiteral("-1"), QStringLiteral("3"), std::nullopt},
        {QStringLiteral("4294967295"), std::nullopt, 4294967295u},
        {QStringLiteral("4294967296"), std::nullopt, std::nullopt},
        {QStringLiteral(" 1"), std::nullopt, std::nullopt},
        {QStringLiteral("+"), std::nullopt, std::nullopt},
        {QStringLiteral("x"), QStringLiteral("3"), std::nullopt},
        {QString(), QStringLiteral("3"), std::nullopt},
        {std::nullopt, QStringLiteral("3"), 3u},
        {std::nullopt, QStringLiteral("3 "), std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.environment.value_or(QStringLiteral("(unset)")).toStdString() + " / " +
                     row.stored.value_or(QStringLiteral("(unset)")).toStdString());
        // The rows share one settings object, so a row without a stored value has to remove what
        // the row before it left.
        if (row.stored) {
            settings.setValue(QStringLiteral("CORVANE_SCREENSHOT_DISPLAY_ID"), *row.stored);
        } else {
            settings.remove(QStringLiteral("CORVANE_SCREENSHOT_DISPLAY_ID"));
        }
        EXPECT_EQ(screenshotDisplaySwitch(row.environment, {}, settings), row.expected);
    }
}

// The whole choice of the first window, from the switches down to the welcome window.
TEST(Launch, TheFirstWindowFollowsTheRulesInTheirOrder) {
    // The states of the saved windows' document: no file, a valid file that lists no window, a
    // file that cannot be parsed, and a file with one window.
    enum class Document { none, empty, unreadable, oneWindow };
    // Names the source the first window must come from. The rows fill in several sources at once,
    // so that the winner shows the order between them.
    enum class Expect { environment, argument, restored, recent, welcome };
    // In each pair the first flag wins: environmentIsFile is looked at before environmentMissing,
    // and argumentFolder before argumentFile. With neither flag of a pair set, that source is
    // absent.
    struct Row {
        const char* name;
        bool environmentIsFile;
        bool environmentMissing;
        bool argumentFolder;
        bool argumentFile;
        bool screenshot;
        Document document;
        bool recent;
        Expect expected;
    };
    // A path from the environment or the argument comes before saved windows, and a saved window
    // before a recent repository. The recent one opens when there is no document at all: a
    // document that is empty or unreadable already leads to the welcome window. Screenshot mode
    // gives the welcome window although a saved window and a recent repository are both there.
    const std::vector<Row> rows{
        {"nothing at all", false, false, false, false, false, Document::none, false,
         Expect::welcome},
        {"environment names a file, the argument is ignored", true, false, true, false, false,
         Document::oneWindow, true, Expect::environment},
        {"a folder argument wins over saved windows", false, false, true, false, false,
         Document::oneWindow, true, Expect::argument},
        {"a missing environment path is passed over", false, true, true, false, false,
         Document::none, false, Expect::argument},
        {"a file argument is not enough", false, false, false, true, false, Document::none, true,
         Expect::recent},
        {"screenshot mode shows an empty window", false, false, false, false, true,
         Document::oneWindow, true, Expect::welcome},
        {"a saved window is restored", false, true, false, false, false, Document::oneWindow, true,
         Expect::restored},
        {"an empty document means no recent", false, false, false, false, false, Document::empty,
         true, Expect::welcome},
        {"an unreadable document means no recent", false, false, false, false, false,
         Document::unreadable, true, Expect::welcome},
        {"without a document the first recent opens", false, false, false, false, false,
         Document::none, true, Expect::recent},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new folder, so no document or recent path of an earlier row can decide a
        // later one.
        test::TempDir folder("corvane-first-window");
        const SettingsFlushed flushed{};
        // Both folders exist in every row, whether it uses them or not. The result therefore
        // depends on what a row names and not on what happens to be on disk.
        std::filesystem::create_directories(folder / "argument");
        std::filesystem::create_directories(folder / "recent");
        test::write_file(folder / "file.txt", "");
        const auto qpath = [](const std::filesystem::path& path) {
            return QString::fromStdString(path.string());
        };
        settings::BackgroundSyncedSettings& settings =
            settings::BackgroundSyncedSettings::forFile(qpath(folder / "settings.conf"));
        const RepositoryWindowPersistence persistence(qpath(folder / "docs"));
        // Filled in the oneWindow case alone. A row that expects a restored window needs that
        // document, because the check below reads the id from here.
        std::optional<RepositoryWindowSnapshot> saved;
        switch (row.document) {
            case Document::none:
                break;
            case Document::empty:
                // The file is written by hand here, without save(), so its folder has to be made
                // first.
                std::filesystem::create_directories(folder / "docs");
                test::write_file(persistence.filePath().toStdString(),
                                 R"({"version": 1, "windows": []})");
                break;
            case Document::unreadable:
                std::filesystem::create_directories(folder / "docs");
                test::write_file(persistence.filePath().toStdString(), "not a document");
                break;
            case Document::oneWindow:
                // The id is new for each run and is kept, since the restored window is recognized
                // by it and by nothing else.
                saved = RepositoryWindowSnapshot{QUuid::createUuid(), {}, std::nullopt};
                persistence.save(*saved, false);
                break;
        }
        if (row.recent) {
            settings.setValue(QStringLiteral("Corvane.recentRepositoryPaths"),
                              QStringList{qpath(folder / "recent")});
        }
        // Stays unset unless a flag asks for it, which stands for a variable that is not in the
        // environment.
        std::optional<QString> environment;
        if (row.environmentIsFile) {
            environment = qpath(folder / "file.txt");
        } else if (row.environmentMissing) {
            environment = qpath(folder / "missing");
        }
        QStringList arguments{QStringLiteral("corvane")};
        if (row.argumentFolder) {
            arguments.append(qpath(folder / "argument"));
        } else if (row.argumentFile) {
            arguments.append(qpath(folder / "file.txt"));
        }

        // Takes the path through the same steps as the first test, so a missing environment path
        // or a file argument arrives here as no path and the later rules apply.
        const std::vector<RepositoryWindowID> windows = windows::launchWindowIDs(
            launchRepositoryPath(environment, readCommandLine(arguments).folder), row.screenshot,
            persistence, settings);
        // Fatal, because front() on an empty list is undefined.
        ASSERT_EQ(windows.size(), 1u);
        const RepositoryWindowID& first = windows.front();
        switch (row.expected) {
            case Expect::environment:
                EXPECT_EQ(first, RepositoryWindowID::forRepository(
                                     store::RepositoryPath::resolve(*environment)));
                break;
            case Expect::argument:
                EXPECT_EQ(first, RepositoryWindowID::forRepository(
                                     store::RepositoryPath::resolve(qpath(folder / "argument"))));
                break;
            case Expect::restored:
                EXPECT_EQ(first, RepositoryWindowID::restoring(saved->id));
                break;
            case Expect::recent:
                EXPECT_EQ(first, RepositoryWindowID::forRepository(
                                     store::RepositoryPath::resolve(qpath(folder / "recent"))));
                break;
            case Expect::welcome:
                // The welcome window is the one that has neither a repository to open nor a saved
                // window to restore.
                EXPECT_FALSE(first.path.has_value());
                EXPECT_FALSE(first.restorationID.has_value());
                break;
        }
    }
}

}  // namespace
}  // namespace corvane::shell
