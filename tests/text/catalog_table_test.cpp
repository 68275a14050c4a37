#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QTranslator>

#include <algorithm>
#include <utility>
#include <vector>

#include "app_support/app_testing.h"
#include "text/catalog_keys.h"
#include "text/localized_text.h"

// The catalog's table as a whole: every key, its English default and both Chinese translations.
namespace corvane::text {
namespace {

// The values a text takes: each placeholder as (the value it reads, its kind). Positional
// placeholders name their value; plain ones read the values in order.
std::vector<std::pair<int, QString>> placeholders(const QString& text) {
    static const QRegularExpression placeholder(QStringLiteral("%(?:(\\d+)\\$)?(@|d|ld|u|llu)"));
    std::vector<std::pair<int, QString>> found;
    int next = 0;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text)) {
        const int position = match.captured(1).isEmpty() ? ++next : match.captured(1).toInt();
        found.emplace_back(position, match.captured(2));
    }
    std::sort(found.begin(), found.end());
    return found;
}

QString english(const TextKey& key) {
    return QString::fromUtf8(reinterpret_cast<const char*>(key.english));
}

struct Translation {
    const char* name;
    std::unique_ptr<QTranslator> translator;
};

std::vector<Translation> loadTranslations() {
    std::vector<Translation> translations;
    for (const char* name : {"zh_Hans", "zh_Hant"}) {
        auto translator = std::make_unique<QTranslator>();
        EXPECT_TRUE(translator->load(QStringLiteral(":/i18n/corvane_") + QLatin1String(name) +
                                     QStringLiteral(".qm")))
            << name;
        translations.push_back({name, std::move(translator)});
    }
    return translations;
}

TEST(CatalogTable, EveryKeyHasEnglishAndBothChineseTextsWithTheSamePlaceholders) {
    const std::vector<Translation> translations = loadTranslations();
    const std::span<const TextKey> entries = catalogEntries();
    // Every key of the interface, the name git gives its am operation, the question asked when
    // a window would close while git writes, and the word that a restart for a new language
    // failed, the word that a settings file was set aside and the title of that notice, the
    // words of relative dates, and why a repository-filtered file offers no hunk or line
    // actions, the limit a commit's file diff reached, named in the units of the size it shows,
    // the line history's range, the notice that quitting waits for git, the notices that no git
    // run is behind, the missing credential helper and the missing editor, the command line's
    // usage and faults, the version, the texts of the desktop entry and the AppStream metadata,
    // the words of byte counts, of texts for none, and of a diagnostics export that was refused,
    // the state of a submodule git cannot read, the tool git's difftool or mergetool runs, what
    // a failed tool of git's choice found and left, the reason a submodule is not discarded
    // with the files, where a working tree's blame finds a line history, the core's texts for
    // the user (family "core"), and the update check whose server did not answer in time.
    EXPECT_EQ(entries.size(), 1277u);
    QSet<QString> keys;
    QSet<QString> families;
    for (const TextKey& entry : entries) {
        const QString key = QString::fromLatin1(entry.key);
        EXPECT_FALSE(keys.contains(key)) << entry.key;
        keys.insert(key);
        families.insert(key.section(u'.', 0, 0));
        const QString defaultText = english(entry);
        EXPECT_FALSE(defaultText.trimmed().isEmpty()) << entry.key;
        for (const Translation& translation : translations) {
            const QString translated = translation.translator->translate(nullptr, entry.key);
            EXPECT_FALSE(translated.trimmed().isEmpty())
                << entry.key << " has no " << translation.name << " text";
            EXPECT_EQ(placeholders(translated), placeholders(defaultText))
                << entry.key << " in " << translation.name << ": " << translated.toStdString();
        }
    }
    EXPECT_EQ(families.size(), 65);
    EXPECT_EQ(textKey(TextId::statusRefreshing).key, std::string_view("status.refreshing"));
}

TEST(CatalogTable, NoTextNamesAMacThing) {
    // Whole words, and signs that only a Mac keyboard carries.
    static const QRegularExpression macThings(
        QStringLiteral("\\b(Finder|macOS|Mac|OS X|App Store|Xcode|Keychain|Command Line Tools|"
                       "Spotlight|Dock|notarized|security-scoped|App Sandbox|Pinch|pinch|tap|"
                       "Terminal application)\\b|Command-|Cmd-|Option-|[⌘⌥⇧⌃]|"
                       "访达|訪達|钥匙串|鑰匙圈|捏合|雙指|双指"));
    const std::vector<Translation> translations = loadTranslations();
    for (const TextKey& entry : catalogEntries()) {
        const QString defaultText = english(entry);
        EXPECT_FALSE(defaultText.contains(macThings))
            << entry.key << ": " << defaultText.toStdString();
        for (const Translation& translation : translations) {
            const QString translated = translation.translator->translate(nullptr, entry.key);
            EXPECT_FALSE(translated.contains(macThings))
                << entry.key << " in " << translation.name << ": " << translated.toStdString();
        }
    }
}

TEST(CatalogTable, StoredTextsAreReturnedCharacterForCharacter) {
    using L = LocalizedText;
    const std::vector<std::pair<QString, const char*>> rows{
        {L::fileDiscardCommit(), "Commit…"},
        {L::commitWaitingForOutput(), "Waiting for hooks or signing..."},
        {L::commitSaveIdentityFailed(), "Couldn’t save Git identity"},
        {L::commitConfigureIdentityHint(),
         "Saved to this repository's local Git config (user.name / user.email)."},
        {L::commitUserName(), "user.name"},
        {L::discardTitle(), "Discard Changes?"},
        {L::diffStagedBadge(), "STAGED"},
        {L::diffPreviousHunkHelp(), "Previous Hunk (Alt+↑)"},
        {L::diffMaximumReached(), "100 MB limit reached"},
        {L::patchTooLarge(), "Patch exceeds the 100 MiB limit."},
        {L::conflictEditorSaveResolved(), "Save & Mark Resolved"},
        {L::conflictEditorLoading(), "Loading conflict..."},
        {L::repositoryTabBusy(),
         "Wait for the Git operation to finish before closing this repository."},
        {L::repositoryCloneEllipsis(), "Clone Repository..."},
        {L::cloneBranchesLoading(), "Loading remote branches…"},
        {L::sshDirectoryAccessExpired(), "Authorization expired — authorize again"},
        {L::submoduleHeadToIndex(), "HEAD → Index"},
        {L::submoduleStateCurrent(), "Current"},
        {L::commandPaletteDisabledGitUnavailable(), "Git is unavailable"},
        {L::gitRuntimeUnavailable(), "Git is unavailable"},
        {L::remoteLoading(), "Loading remotes..."},
        {L::tagLoadingRemotes(), "Loading remotes..."},
        {L::sidebarUpstreamGone(), "gone"},
        {L::commitTreeNodeLimit(),
         "The browser has reached its 20,000-entry limit. Close and reopen to browse another "
         "folder."},
        {L::imagePreviewSize(), "100% Preview Size"},
        {L::languageSimplifiedChinese(), "简体"},
        {L::languageTraditionalChinese(), "繁體"},
        {L::actionOpenInFinder(), "Show in File Manager"},
        {L::actionOpenInTerminal(), "Open in Terminal"},
        {L::commandLogClear(), "Clean"},
        {L::lineHistoryPatchHint(), "Git’s patch for the selected line range"},
    };
    for (const auto& [actual, expected] : rows) {
        EXPECT_EQ(actual, QString::fromUtf8(expected));
    }
    // Kept once read: the same text object answers every later read.
    EXPECT_EQ(&L::remoteLoading(), &L::remoteLoading());
}

TEST(CatalogTable, TheKeysReadWhereTheyAreShownAreInTheTable) {
    EXPECT_EQ(LocalizedText::lookup(TextId::commandPaletteSwitchBranch),
              QStringLiteral("Switch to Branch: %@"));
    EXPECT_EQ(LocalizedText::lookup(TextId::gitRuntimeSignatureInvalid),
              QStringLiteral("Invalid (%d)"));
    EXPECT_EQ(LocalizedText::lookup(TextId::fastForwardStarting),
              QStringLiteral("Fast-forwarding %@…"));
}

}  // namespace
}  // namespace corvane::text
