/*
 * Checks command search, the command catalog and the palette of a RepositoryStore, from the pure
 * functions up to a store opened on a real temporary repository. Search is held to hand-worked
 * scores and to a plain model of the rules, run against it on seeded random catalogs. Catalog
 * tests fill a context by hand and look commands up by id. Store tests begin with a repository
 * that is opened and settled, then drive the palette by query, highlight, run and dismissal. Work
 * that lands later is awaited with waitFor, so a check placed before such a wait describes the
 * state right after the call.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>

#include "store/repository_command_catalog.h"
#include "store/repository_command_search.h"
#include "store/store_text.h"
#include "store_testing.h"

namespace corvane::store {
namespace {

using testing::openAndSettle;
using testing::pathOf;
using testing::settled;
using testing::StoreFixture;
namespace search = store::RepositoryCommandSearch;

// Gives a pointer into the caller's vector, or null when no command has the id. The pointer is
// good only while that vector lives and is not changed; tests that expect a command to be missing
// compare the result with null.
const RepositoryCommand* find(const std::vector<RepositoryCommand>& commands, const QString& id) {
    const auto found =
        std::find_if(commands.begin(), commands.end(),
                     [&](const RepositoryCommand& command) { return command.id == id; });
    return found == commands.end() ? nullptr : &*found;
}

// Builds a command with just the fields that ranking reads. The title doubles as the id, so tests
// that need to tell equal titles apart must set another id or compare other fields.
RepositoryCommand titled(
    QString title, QStringList keywords, bool enabled,
    RepositoryCommandCategory category = RepositoryCommandCategory::repository) {
    RepositoryCommand command;
    // The id is copied before the next line moves the title away; in the other order it would be
    // taken from a moved-from string.
    command.id = title;
    command.title = std::move(title);
    command.keywords = std::move(keywords);
    command.category = category;
    command.availability = enabled ? RepositoryCommandAvailability::enabled()
                                   : RepositoryCommandAvailability::disabled(QStringLiteral("no"));
    return command;
}

// A token earns the score of its best field, and a command the sum over its tokens plus 5 when
// enabled. "create tag" on the title "Create Tag" gives 200 + 800 - 4 = 996 for "create", 1000 for
// "tag" through the equal keyword (the title would give only 850), and 5: 2001 in all. Disabled,
// the same command has 1996, and the order of the words makes no difference. For "ct" in
// "checkout" the first "c" is taken, so the span is 7 and the score 193, though the second "c"
// lies nearer to the "t".
TEST(CommandSearch, ScoresMatchesByTheirKind) {
    struct Case {
        const char* name;
        RepositoryCommand command;
        QString query;
        // Empty means that the command does not match at all, which differs from a low score.
        std::optional<std::int64_t> score;
    };
    const Case cases[] = {
        {"title prefix", titled("Fetch", {"remote"}, true), "fe", 1002},
        {"characters in order", titled("Refresh", {"reload"}, true), "fe", 403},
        {"two words, keyword equal", titled("Create Tag", {"tag", "release"}, true), "create tag",
         2001},
        {"the same disabled", titled("Create Tag", {"tag", "release"}, false), "tag create", 1996},
        {"case, accents and width fold", titled("Create Tag", {"tag"}, true),
         QStringLiteral("\uff23R\u00c9ATE"), 996 + 5},
        {"a word that matches nothing drops it", titled("Create Tag", {"tag"}, true), "create zz",
         std::nullopt},
        {"far into a field",
         titled("x", {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"}, true), "b",
         500 - 61 + 5},
        {"greedy span", titled("x", {"checkout"}, true), "ct", 193 + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<search::FoldedText> tokens;
        // The scorer takes words that are already split and folded, so the test does here what a
        // search does with its query.
        for (const QString& word : c.query.split(u' ', Qt::SkipEmptyParts)) {
            tokens.push_back(search::fold(word));
        }
        EXPECT_EQ(search::score(c.command, tokens), c.score);
    }
}

// Plain ASCII takes a shorter way through folding; it must fold exactly as the full rule does.
// A trailing "é" sends the same text the full way ("é" folds to "e"), so the two are compared
// on seeded random text of every ASCII character.
TEST(CommandSearch, AsciiFoldsAsTheFullRuleDoes) {
    // Every single ASCII character is compared with Qt's own case folding first, control
    // characters included, so a wrong character shows by its code before the random texts mix
    // them.
    for (char16_t code = 0; code < 0x80; ++code) {
        EXPECT_EQ(search::fold(QString(QChar(code))),
                  search::FoldedText{QChar::toCaseFolded(char32_t(code))})
            << int(code);
    }
    // The fixed seed makes a failing text come up again on the next run of the same build.
    std::mt19937 random(60);
    // Length 0 is included, so the empty text is compared as well.
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> character(0, 0x7f);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        // The length is drawn once, in the initializer, and then counted down; the characters come
        // from the same generator.
        for (int index = length(random); index > 0; --index) {
            text.append(QChar(char16_t(character(random))));
        }
        search::FoldedText full = search::fold(text + QString::fromUtf8("\u00e9"));
        // Fatal on purpose: back() and pop_back() on an empty text would be undefined behaviour.
        ASSERT_FALSE(full.empty());
        EXPECT_EQ(full.back(), U'e');
        // Taking off the "e" that came from the added accent leaves the full rule's folding of the
        // text alone, which is what the short way must equal.
        full.pop_back();
        EXPECT_EQ(search::fold(text), full) << text.toStdString();
    }
}

// The ranking rules written out plainly, field by field, as the model the fast ranking (texts
// folded once, fields searched in place) must agree with.
namespace rankingModel {

using search::FoldedText;

// Splits at whitespace only, so "a/b-c" stays one word. Runs of blanks and blanks at the ends
// leave empty pieces that are erased at the end: "a  b" becomes "a", "" and "b", then "a" and "b".
// An empty or blank text gives no words.
std::vector<FoldedText> wordsOf(const FoldedText& text) {
    // Starts with one empty piece so that back() is valid for the first character.
    std::vector<FoldedText> pieces(1);
    for (const char32_t character : text) {
        if (QChar::isSpace(character)) {
            pieces.emplace_back();
        } else {
            pieces.back().push_back(character);
        }
    }
    std::erase_if(pieces, [](const FoldedText& piece) { return piece.empty(); });
    return pieces;
}

bool startsWith(const FoldedText& text, const FoldedText& prefix) {
    // The size is compared first; without that, std::equal would read past the end of a text
    // shorter than the prefix.
    return prefix.size() <= text.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

// Scores one token against one field. The kinds of match are tried in a fixed order, and the first
// that applies decides: equal, beginning of the field, beginning of a later word, anywhere inside,
// letters in order. The order of the tests matters, because a text that satisfies one kind often
// satisfies the later ones too. The bonus is added whatever the kind.
std::optional<std::int64_t> fieldScore(const FoldedText& token, const FoldedText& field,
                                       std::int64_t bonus) {
    if (field.empty()) {
        return std::nullopt;
    }
    if (field == token) {
        return bonus + 1000;
    }
    if (startsWith(field, token)) {
        // Each character left over costs one point, up to 100, so a match at the beginning of a
        // field stays at 700 or more and above the 650 for the beginning of a word. "fe" in
        // "fetch" leaves three over: 797.
        return bonus + 800 - std::min<std::int64_t>(field.size() - token.size(), 100);
    }
    for (const FoldedText& word : wordsOf(field)) {
        if (startsWith(word, token)) {
            return bonus + 650;
        }
    }
    const auto found = std::search(field.begin(), field.end(), token.begin(), token.end());
    if (found != field.end()) {
        // The distance from the start is taken off without a cap, so in a very long field this can
        // fall below what letters in order would earn.
        return bonus + 500 - (found - field.begin());
    }
    // Letters in order, taken greedily: each character is looked for after the one before it, at
    // its first occurrence, and no tighter placement is tried. For "fe" in "refresh" the letters
    // stand at 2 and 4, a span of 2, hence 198.
    auto position = field.begin();
    std::optional<std::int64_t> first;
    std::int64_t last = 0;
    for (const char32_t character : token) {
        position = std::find(position, field.end(), character);
        if (position == field.end()) {
            return std::nullopt;
        }
        last = position - field.begin();
        // Keeps the position of the first character found; later rounds leave it as it is.
        first = first.value_or(last);
        // Steps past the letter just used, so a token with a doubled letter needs two of them in
        // the field.
        ++position;
    }
    // The first position is set by now, since an empty token would have returned at the prefix
    // test. The cap of 150 keeps this kind at 50 or more before the bonus.
    return bonus + 200 - std::min<std::int64_t>(last - *first, 150);
}

// Folds every field anew for each token and compares without any shortcut. That is slow, but easy
// to hold against the rules, which is the point of a model. It returns ids, so the ids in a
// catalog must differ for a comparison to mean anything.
std::vector<QString> ranked(const std::vector<RepositoryCommand>& commands, const QString& query) {
    const std::vector<FoldedText> tokens = wordsOf(search::fold(query));
    struct Entry {
        std::int64_t score;
        int category;
        std::size_t index;
    };
    std::vector<Entry> entries;
    for (std::size_t index = 0; index < commands.size(); ++index) {
        const RepositoryCommand& command = commands[index];
        // The 5 for an enabled command counts once, not per token, so it settles ties and near
        // ties without outweighing a better kind of match.
        std::int64_t total = command.availability.isEnabled() ? 5 : 0;
        bool matches = true;
        for (const FoldedText& token : tokens) {
            std::vector<std::optional<std::int64_t>> candidates{
                fieldScore(token, search::fold(command.title), 200),
                fieldScore(token, search::fold(command.subtitle.value_or(QString())), 0)};
            for (const QString& keyword : command.keywords) {
                candidates.push_back(fieldScore(token, search::fold(keyword), 0));
            }
            // Only the best field counts for a token; matching several fields adds nothing.
            std::optional<std::int64_t> best;
            for (const std::optional<std::int64_t>& candidate : candidates) {
                if (candidate && (!best || *candidate > *best)) {
                    best = candidate;
                }
            }
            // One token without a match in any field drops the whole command, however well the
            // others did.
            if (!best) {
                matches = false;
                break;
            }
            total += *best;
        }
        if (matches) {
            entries.push_back({total, static_cast<int>(command.category), index});
        }
    }
    // Without tokens every command is kept in catalog order. Sorting here would be wrong: the
    // enabled commands, with 5, would move ahead of the disabled ones, with 0.
    if (!tokens.empty()) {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            // The scores are swapped between the two sides so that they fall, while category and
            // index rise. The index makes every pair of entries differ, so std::sort, which is not
            // stable, still has one possible result.
            return std::tie(b.score, a.category, a.index) < std::tie(a.score, b.category, b.index);
        });
    }
    std::vector<QString> ids;
    for (const Entry& entry : entries) {
        ids.push_back(commands[entry.index].id);
    }
    return ids;
}

}  // namespace rankingModel

// Runs the real search and the model side by side on small random catalogs. A difference means
// that one of the two has left the rules, so a deliberate change of a rule has to be made in both.
TEST(CommandSearch, RanksAsTheRulesSayOnRandomCatalogsAndQueries) {
    std::mt19937 random(2060);
    // Few letters, so that every kind of match happens often; a blank and an accent as well.
    const QString alphabet = QString::fromUtf8("abcAB  /-\u00e9\uff43");
    // Gives a text of 0 to the longest length, so empty titles, keywords, subtitles and queries
    // all occur.
    const auto text = [&](int longest) {
        QString made;
        for (int length = std::uniform_int_distribution<int>(0, longest)(random); length > 0;
             --length) {
            made.append(alphabet.at(
                std::uniform_int_distribution<qsizetype>(0, alphabet.size() - 1)(random)));
        }
        return made;
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<RepositoryCommand> catalog;
        const int size = std::uniform_int_distribution<int>(0, 30)(random);
        for (int index = 0; index < size; ++index) {
            QStringList keywords;
            for (int count = std::uniform_int_distribution<int>(0, 4)(random); count > 0; --count) {
                keywords.append(text(8));
            }
            RepositoryCommand command =
                titled(text(12), keywords, random() % 4 != 0,
                       static_cast<RepositoryCommandCategory>(random() % 7));
            // Random titles repeat or come out empty, so the id set from the title is replaced by
            // the position, which is unique in the catalog.
            command.id = QString::number(index);
            // About half the commands keep no subtitle at all, which is another case than an empty
            // one.
            if (random() % 2 == 0) {
                command.subtitle = text(16);
            }
            catalog.push_back(std::move(command));
        }
        // Folded once and used for all five queries, which also shows that a search leaves it fit
        // for the next. It goes with exactly this catalog, which must not change in between.
        const search::FoldedCatalog folded(catalog);
        for (int asked = 0; asked < 5; ++asked) {
            const QString query = text(5);
            SCOPED_TRACE(query.toStdString());
            std::vector<QString> ids;
            for (const RepositoryCommand& command : search::results(catalog, folded, query)) {
                ids.push_back(command.id);
            }
            // Fatal, so the first difference ends the test with its query and round instead of
            // being buried under later ones.
            ASSERT_EQ(ids, rankingModel::ranked(catalog, query)) << "round " << round;
        }
    }
}

// The three "Ab" titles equal the query: 1205 for each enabled one and 1200 for the disabled. The
// maintenance command stands first in the catalog, yet navigation goes ahead of it at the same
// score, and the disabled one comes last although its category is navigation.
TEST(CommandSearch, RanksByScoreThenCategoryThenCatalogOrder) {
    const std::vector<RepositoryCommand> catalog{
        titled("Refresh", {}, true),
        titled("Fetch", {}, true),
        titled("Ab", {}, true, RepositoryCommandCategory::maintenance),
        titled("Ab", {}, true, RepositoryCommandCategory::navigation),
        titled("Ab", {}, false, RepositoryCommandCategory::navigation),
    };
    std::vector<QString> order;
    for (const RepositoryCommand& command : search::results(catalog, QStringLiteral("fe"))) {
        order.push_back(command.title);
    }
    EXPECT_EQ(order, (std::vector<QString>{"Fetch", "Refresh"}));
    const std::vector<RepositoryCommand> ranked = search::results(catalog, QStringLiteral("ab"));
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked[0].category, RepositoryCommandCategory::navigation);
    EXPECT_TRUE(ranked[0].availability.isEnabled());
    EXPECT_EQ(ranked[1].category, RepositoryCommandCategory::maintenance);
    // A query of blanks has no words and gives the catalog back unchanged, disabled commands and
    // order included.
    EXPECT_EQ(search::results(catalog, QStringLiteral("   ")), catalog);
}

// The whole ranking of a few queries over the catalog of an open repository with nothing in
// its lists, each score worked out by hand from the rules.
TEST(CommandSearch, RanksTheCatalogOfAnOpenRepository) {
    store::RepositoryCommandCatalogContext context;
    // Git and a current path are all that is set; no repository is opened for this test.
    context.canUseGit = true;
    context.currentRepositoryPath = RepositoryPath::resolve(QStringLiteral("/w/app"));
    const std::vector<RepositoryCommand> catalog = context.commands();
    struct Case {
        QString query;
        std::vector<std::pair<QString, std::int64_t>> ranking;
    };
    const std::vector<Case> cases = {
        // A keyword equal to the query (1000) and the bonus (5) for both; the navigation
        // command first; then "reflog" contains it at offset 3 (500 - 3), and "large file
        // storage" has its letters in order, 16 apart (200 - 16).
        {"log",
         {{"navigation.history", 1005},
          {"repository.command-log", 1005},
          {"navigation.reflog", 502},
          {"navigation.lfs", 189}}},
        // A title that begins with it (200 + 800 - 3), then titles and keywords with its
        // letters in order; the disabled commit gets no bonus.
        {"fe",
         {{"repository.fetch", 1002},
          {"repository.refresh", 403},
          {"navigation.file-status", 402},
          {"repository.reveal", 402},
          {"repository.find-file", 399},
          {"navigation.lfs", 202},
          {"repository.open", 201},
          {"repository.pin", 198},
          {"context.commit", 197}}},
        // Both words must match: only the tag command has a "tag" as well as a "create".
        {"create tag", {{"repository.create-tag", 2001}}},
        {"TAG  create", {{"repository.create-tag", 2001}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        std::vector<search::FoldedText> tokens;
        for (const QString& word : c.query.split(u' ', Qt::SkipEmptyParts)) {
            tokens.push_back(search::fold(word));
        }
        std::vector<std::pair<QString, std::int64_t>> ranking;
        for (const RepositoryCommand& command : search::results(catalog, c.query)) {
            // A listed command that has no score becomes -1, which no expected ranking contains,
            // so it shows up as a difference.
            ranking.emplace_back(command.id, search::score(command, tokens).value_or(-1));
        }
        // Compares the complete list, so an extra command, a missing one, a changed order and a
        // changed score each fail.
        EXPECT_EQ(ranking, c.ranking);
    }
}

// Without a repository a command may be left out altogether, as the pin is, or listed but disabled
// with a reason, as the history is. The second half gives the context a repository, branches and a
// running mutation, and looks at which reason each command then carries.
TEST(CommandCatalog, FollowsTheRepositoryAndTheMutation) {
    store::RepositoryCommandCatalogContext context;
    context.canUseGit = true;
    std::vector<RepositoryCommand> commands = context.commands();
    EXPECT_EQ(find(commands, QStringLiteral("repository.pin")), nullptr);
    EXPECT_EQ(find(commands, QStringLiteral("navigation.history"))->availability,
              RepositoryCommandAvailability::disabled(
                  text::LocalizedText::commandPaletteDisabledRepositoryRequired()));
    EXPECT_EQ(find(commands, QStringLiteral("maintenance.restart-fsmonitor")), nullptr);

    test::TempDir folder("corvane-catalog");
    // The link lies inside the folder it points to, so both names lead to the same directory and
    // only resolving them shows it.
    const std::filesystem::path link = folder.path() / "link";
    std::filesystem::create_directory_symlink(folder.path(), link);
    // Entered through a link; the recent list holds the canonical form, as it does once read.
    context.currentRepositoryPath = RepositoryPath::resolve(pathOf(link));
    const QString canonical = RepositoryPath::resolve(pathOf(folder.path())).text();
    context.recentRepositoryPaths = {canonical, QStringLiteral("/elsewhere/other")};
    context.isMutating = true;
    bindings::BranchInfo head;
    head.fullName = "refs/heads/main";
    head.name = nameBytesOf(QStringLiteral("main"));
    head.displayName = "main";
    head.isHead = true;
    // Copied from the checked-out branch, so the names and the head flag must all be set again
    // below.
    bindings::BranchInfo topic = head;
    topic.fullName = "refs/heads/topic";
    topic.name = nameBytesOf(QStringLiteral("topic"));
    topic.displayName = "topic";
    topic.isHead = false;
    context.localBranches = {head, topic};
    // The commands have to be asked for again: the earlier list was made before the context
    // changed.
    commands = context.commands();
    const QString busy = text::LocalizedText::commandPaletteDisabledOperationInProgress();
    // The open repository, entered through a link, is the recent entry of its folder.
    EXPECT_EQ(find(commands, "recent." + canonical)->availability.disabledReason,
              text::LocalizedText::commandPaletteDisabledCurrentRepository());
    // A running mutation does not block everything. Another repository, the history and the pin
    // stay enabled, while refreshing and choosing git are held back.
    EXPECT_TRUE(
        find(commands, QStringLiteral("recent./elsewhere/other"))->availability.isEnabled());
    EXPECT_TRUE(find(commands, QStringLiteral("navigation.history"))->availability.isEnabled());
    EXPECT_EQ(find(commands, QStringLiteral("repository.refresh"))->availability.disabledReason,
              busy);
    EXPECT_EQ(find(commands, QStringLiteral("maintenance.choose-git"))->availability.disabledReason,
              busy);
    // The branch already checked out says so even during a mutation; that reason goes before the
    // one for a running operation.
    EXPECT_EQ(find(commands, QStringLiteral("branch.switch.refs/heads/main"))
                  ->availability.disabledReason,
              text::LocalizedText::commandPaletteDisabledCurrentBranch());
    // The id is made with the full reference name, while the action carries the short one.
    EXPECT_EQ(find(commands, QStringLiteral("branch.switch.refs/heads/topic"))->action.name,
              QStringLiteral("topic"));
    EXPECT_TRUE(find(commands, QStringLiteral("repository.pin"))->availability.isEnabled());
}

// The entries are given out of order on purpose. The pinned one leads, though it was never opened;
// then come the opened ones, newest first; then the never opened, with b9 before b10, where a
// plain comparison of characters would put b10 first. Recent paths follow, and "/r/new", which is
// in both lists, appears once, at its place in the library.
TEST(CommandCatalog, ListsLibraryEntriesPinnedFirstThenByLastOpenThenRecentPathsOnce) {
    store::RepositoryCommandCatalogContext context;
    context.canUseGit = true;
    // The pinned entry refers to this workspace by id, and its subtitle shows the name found here
    // in front of the path.
    context.repositoryLibrary.workspaces.append(QJsonObject{{"id", "w1"}, {"name", "Work"}});
    context.repositoryLibrary.entries = {
        QJsonObject{{"path", "/r/b10"}, {"isPinned", false}},
        QJsonObject{
            {"path", "/r/old"}, {"isPinned", false}, {"lastOpenedAt", "2024-01-01T00:00:00Z"}},
        QJsonObject{{"path", "/r/b9"}, {"isPinned", false}},
        QJsonObject{{"path", "/r/pinned"}, {"isPinned", true}, {"workspaceID", "w1"}},
        QJsonObject{
            {"path", "/r/new"}, {"isPinned", false}, {"lastOpenedAt", "2025-01-01T00:00:00Z"}},
    };
    context.recentRepositoryPaths = {"/r/new", "/r/only-recent"};
    std::vector<QString> ids;
    for (const RepositoryCommand& command : context.recentRepositoryCommands()) {
        ids.push_back(command.id);
    }
    EXPECT_EQ(ids,
              (std::vector<QString>{"recent./r/pinned", "recent./r/new", "recent./r/old",
                                    "recent./r/b9", "recent./r/b10", "recent./r/only-recent"}));
    const RepositoryCommand pinned = context.recentRepositoryCommands().front();
    EXPECT_EQ(pinned.systemImage, QStringLiteral("pin.fill"));
    EXPECT_EQ(pinned.subtitle, QStringLiteral("Work \u00b7 /r/pinned"));
    EXPECT_EQ(pinned.keywords.last(), QStringLiteral("pinned"));
    EXPECT_EQ(pinned.action.kind, RepositoryCommandAction::Kind::openRecent);
}

// A store on a repository with one commit, with the palette already shown. The members are
// destroyed in reverse order, so the store goes before the fixture that made it and before the
// repository on disk; keep that order when adding members.
struct OpenPalette {
    test::TempRepo repo;
    StoreFixture fixture;
    std::unique_ptr<RepositoryStore> store;

    OpenPalette() {
        repo.commit_file("f.txt", "1\n", "base");
        store = fixture.makeStore();
        // A fatal assertion cannot be used in a constructor, since it returns from the function,
        // so a failed opening is recorded here and the test goes on.
        EXPECT_TRUE(openAndSettle(*store, repo.path()));
        store->presentCommandPalette();
    }
    // Reads the results of the moment, in the order shown. Call it again after a mutation or a new
    // query, as the enabled rows may differ by then.
    std::vector<QString> enabledIds() const {
        std::vector<QString> ids;
        for (const RepositoryCommand& command : store->commandPaletteResults()) {
            if (command.availability.isEnabled()) {
                ids.push_back(command.id);
            }
        }
        return ids;
    }
};

TEST(CommandPaletteStore, BuildsItsContextFromTheTab) {
    OpenPalette palette;
    RepositoryStore& store = *palette.store;
    ASSERT_TRUE(store.isCommandPalettePresented());
    const std::vector<RepositoryCommand>& commands = store.commandPaletteCommands();
    // With no query typed, the results are the whole catalog.
    EXPECT_EQ(store.commandPaletteResults(), commands);
    const QString root = QString::fromStdString(store.repositoryInfo()->rootPath);
    EXPECT_EQ(find(commands, "recent." + store.recentRepositoryPaths().front())
                  ->availability.disabledReason,
              text::LocalizedText::commandPaletteDisabledCurrentRepository());
    EXPECT_TRUE(find(commands, QStringLiteral("repository.refresh"))->availability.isEnabled());
    EXPECT_NE(find(commands, QStringLiteral("context.commit")), nullptr);
    EXPECT_NE(find(commands, QStringLiteral("maintenance.choose-git")), nullptr);
    EXPECT_EQ(find(commands, QStringLiteral("maintenance.restart-fsmonitor")), nullptr);
    EXPECT_EQ(find(commands, QStringLiteral("repository.pin"))->action.path, root);
    // Opening the palette highlights the first row that can be run, not simply the first row.
    EXPECT_EQ(store.selectedCommandPaletteID(), palette.enabledIds().front());

    // Dismissing drops the catalog, the results and the highlight together.
    store.dismissCommandPalette();
    EXPECT_TRUE(store.commandPaletteCommands().empty());
    EXPECT_TRUE(store.commandPaletteResults().empty());
    EXPECT_FALSE(store.selectedCommandPaletteID().has_value());
    // A hidden palette costs nothing when the tab changes.
    const std::int64_t generation = store.beginMutation(QStringLiteral("Working..."));
    EXPECT_TRUE(store.commandPaletteCommands().empty());
    store.finishMutation(generation);
}

// The history stays enabled during a mutation and keeps the highlight. Refreshing becomes
// disabled, so the highlight moves to the first enabled row.
TEST(CommandPaletteStore, KeepsTheHighlightWhileItStaysEnabled) {
    OpenPalette palette;
    RepositoryStore& store = *palette.store;
    store.selectCommandPaletteEntry(QStringLiteral("navigation.history"));
    EXPECT_EQ(store.selectedCommandPaletteID(), QStringLiteral("navigation.history"));
    std::int64_t generation = store.beginMutation(QStringLiteral("Working..."));
    EXPECT_EQ(store.selectedCommandPaletteID(), QStringLiteral("navigation.history"));
    store.finishMutation(generation);

    store.selectCommandPaletteEntry(QStringLiteral("repository.refresh"));
    EXPECT_EQ(store.selectedCommandPaletteID(), QStringLiteral("repository.refresh"));
    generation = store.beginMutation(QStringLiteral("Working..."));
    EXPECT_EQ(store.selectedCommandPaletteID(), palette.enabledIds().front());
    // A disabled row cannot be highlighted.
    store.selectCommandPaletteEntry(QStringLiteral("repository.refresh"));
    EXPECT_NE(store.selectedCommandPaletteID(), QStringLiteral("repository.refresh"));
    store.finishMutation(generation);

    store.setCommandPaletteQuery(QStringLiteral("fe"));
    EXPECT_EQ(store.commandPaletteResults().front().id, QStringLiteral("repository.fetch"));
    EXPECT_EQ(store.selectedCommandPaletteID(), QStringLiteral("repository.fetch"));
    // Moves off the best match, then narrows and widens the query. The row moved to is not
    // remembered: the highlight ends on the fetch command again.
    store.moveCommandPaletteSelection(1);
    store.setCommandPaletteQuery(QStringLiteral("fet"));
    store.setCommandPaletteQuery(QStringLiteral("fe"));
    EXPECT_EQ(store.selectedCommandPaletteID(), QStringLiteral("repository.fetch"));
    // A query that matches nothing leaves no row to highlight, so the highlight is cleared and
    // does not point at a hidden command.
    store.setCommandPaletteQuery(QStringLiteral("zzzzqqq"));
    EXPECT_TRUE(store.commandPaletteResults().empty());
    EXPECT_FALSE(store.selectedCommandPaletteID().has_value());
}

TEST(CommandPaletteStore, MovesWithinTheEnabledResultsWithoutWrapping) {
    OpenPalette palette;
    RepositoryStore& store = *palette.store;
    const std::vector<QString> enabled = palette.enabledIds();
    // At least four enabled rows are needed, so that the row two steps down is neither the first
    // nor the last and the clamping can be told from a plain move.
    ASSERT_GT(enabled.size(), 3u);
    store.moveCommandPaletteSelection(2);
    EXPECT_EQ(store.selectedCommandPaletteID(), enabled[2]);
    // Steps past either end stop at the end, however large they are; one more step from the last
    // row stays there.
    store.moveCommandPaletteSelection(-100);
    EXPECT_EQ(store.selectedCommandPaletteID(), enabled.front());
    store.moveCommandPaletteSelection(100000);
    EXPECT_EQ(store.selectedCommandPaletteID(), enabled.back());
    store.moveCommandPaletteSelection(1);
    EXPECT_EQ(store.selectedCommandPaletteID(), enabled.back());

    // Without a highlight, a step up begins at the last row and a step down at the first, and that
    // first step already lands on the row instead of going one beyond it.
    store.assignSelectedCommandPaletteID(std::nullopt);
    store.moveCommandPaletteSelection(-1);
    EXPECT_EQ(store.selectedCommandPaletteID(), enabled.back());
    store.assignSelectedCommandPaletteID(std::nullopt);
    store.moveCommandPaletteSelection(1);
    EXPECT_EQ(store.selectedCommandPaletteID(), enabled.front());
}

TEST(CommandPaletteStore, RefusesADisabledCommandAndRunsWhatTheLatestStateAllows) {
    OpenPalette palette;
    RepositoryStore& store = *palette.store;
    const std::int64_t generation = store.beginMutation(QStringLiteral("Working..."));
    // The command log may be run during a mutation. The palette closes within the call, but the
    // log is presented later, hence the wait.
    store.runCommandPaletteEntry(QStringLiteral("repository.command-log"));
    EXPECT_FALSE(store.isCommandPalettePresented());
    ASSERT_TRUE(test::waitFor([&] { return store.isCommandLogPresented(); }));

    store.presentCommandPalette();
    // Disabled while the mutation runs: the run is refused and the palette stays open, just as for
    // the unknown id below.
    store.runCommandPaletteEntry(QStringLiteral("maintenance.repair-index"));
    EXPECT_TRUE(store.isCommandPalettePresented());
    store.runCommandPaletteEntry(QStringLiteral("no.such.command"));
    EXPECT_TRUE(store.isCommandPalettePresented());

    // The mutation ends while the palette is shown: the run sees the state of this moment.
    store.finishMutation(generation);
    store.runCommandPaletteEntry(QStringLiteral("maintenance.repair-index"));
    EXPECT_FALSE(store.isCommandPalettePresented());
    EXPECT_FALSE(store.selectedCommandPaletteID().has_value());
    // The palette is closed before the question comes up. Right after the call neither is shown,
    // and the question appears only once the later step has run.
    EXPECT_FALSE(store.isIndexRepairConfirmationPresented());
    ASSERT_TRUE(test::waitFor([&] { return store.isIndexRepairConfirmationPresented(); }));

    store.presentCommandPalette();
    store.runCommandPaletteEntry(QStringLiteral("navigation.history"));
    ASSERT_TRUE(
        test::waitFor([&] { return store.workspaceSection() == WorkspaceSection::history; }));
}

// A catalog of thousands of references is built and ranked on the workers. The palette shows
// at once what needs no reference, then the whole catalog; what lands for each query, typed
// slowly or quickly, is the ranking of the whole catalog for the query of the moment; a command
// is judged against the state of the moment when it is run; and an opening on the same state
// shows the catalog built before.
TEST(CommandPaletteStore, ALargeCatalogIsBuiltAndRankedOnTheWorkers) {
    test::TempRepo repo;
    const std::string oid = repo.commit_file("f.txt", "1\n", "base");
    std::string references;
    // The new branches alone reach the background size, and the branch of the first commit takes
    // the count above it. They spread over team0 to team6, so a query can join a team with a
    // number.
    for (std::size_t index = 0; index < RepositoryStore::backgroundCatalogSize; ++index) {
        references += "create refs/heads/team" + std::to_string(index % 7) + "/topic" +
                      std::to_string(index) + " " + oid + "\n";
    }
    // All references go to git in one call on its standard input, rather than one process for each
    // of thousands of branches.
    repo.git({"update-ref", "--stdin"}, references);
    StoreFixture fixture;
    std::unique_ptr<RepositoryStore> made = fixture.makeStore();
    RepositoryStore& store = *made;
    ASSERT_TRUE(openAndSettle(store, repo.path()));
    // Branches may still be loading after the opening has settled. The palette must not be shown
    // before they are all there, or it would start from a small catalog.
    ASSERT_TRUE(test::waitFor([&] {
        return !store.isLoadingBranches() &&
               store.localBranches().size() > RepositoryStore::backgroundCatalogSize;
    }));
    // Looks the first enabled row up anew at each call, and gives nothing when no row is enabled,
    // which is also the highlight expected for "zzqq".
    const auto firstEnabled = [&]() -> std::optional<QString> {
        for (const RepositoryCommand& command : store.commandPaletteResults()) {
            if (command.availability.isEnabled()) {
                return command.id;
            }
        }
        return std::nullopt;
    };

    store.presentCommandPalette();
    ASSERT_TRUE(store.isCommandPalettePresented());
    // Checked before any wait: something is shown already, yet fewer rows than there are branches,
    // so this cannot be the whole catalog.
    EXPECT_FALSE(store.commandPaletteResults().empty());
    EXPECT_LT(store.commandPaletteResults().size(), store.localBranches().size());
    ASSERT_TRUE(test::waitFor([&] { return !store.isCommandPaletteSearching(); }));
    // Builds the catalog from the present state for comparison; the tests below use it as the
    // expected value of what the workers deliver.
    const std::vector<RepositoryCommand> catalog = store.rebuildCommandPaletteCommands();
    EXPECT_EQ(store.commandPaletteCommands(), catalog);
    EXPECT_EQ(store.commandPaletteResults(), catalog);
    EXPECT_EQ(store.selectedCommandPaletteID(), firstEnabled());

    for (const QString& query : {QStringLiteral("t"), QStringLiteral("topic1"),
                                 QStringLiteral("team3 topic 20"), QStringLiteral("zzqq")}) {
        SCOPED_TRACE(query.toStdString());
        store.setCommandPaletteQuery(query);
        ASSERT_TRUE(test::waitFor([&] { return !store.isCommandPaletteSearching(); }));
        EXPECT_EQ(store.commandPaletteResults(), RepositoryCommandSearch::results(catalog, query));
        EXPECT_EQ(store.selectedCommandPaletteID(), firstEnabled());
    }
    // Typed faster than the rankings land: only the last one shows.
    for (const QString& query : {QStringLiteral("f"), QStringLiteral("fe"), QStringLiteral("fet"),
                                 QStringLiteral("topic19")}) {
        // No wait between the queries, so rankings for the earlier ones may still be under way
        // when the last is set.
        store.setCommandPaletteQuery(query);
    }
    ASSERT_TRUE(test::waitFor([&] { return !store.isCommandPaletteSearching(); }));
    EXPECT_EQ(store.commandPaletteResults(),
              RepositoryCommandSearch::results(catalog, QStringLiteral("topic19")));

    // The checked-out branch's command is refused; another command runs.
    store.setCommandPaletteQuery({});
    ASSERT_TRUE(test::waitFor([&] { return !store.isCommandPaletteSearching(); }));
    // The name is read from the snapshot, because what git calls the first branch depends on its
    // configuration.
    const std::string head = "refs/heads/" + store.snapshot()->branchName;
    store.runCommandPaletteEntry(QStringLiteral("branch.switch.") + QString::fromStdString(head));
    EXPECT_TRUE(store.isCommandPalettePresented());
    store.runCommandPaletteEntry(QStringLiteral("navigation.history"));
    EXPECT_FALSE(store.isCommandPalettePresented());
    EXPECT_TRUE(store.commandPaletteCommands().empty());
    ASSERT_TRUE(
        test::waitFor([&] { return store.workspaceSection() == WorkspaceSection::history; }));

    // Opened again on the same state: the catalog built before, ranked anew.
    store.presentCommandPalette();
    ASSERT_TRUE(test::waitFor([&] { return !store.isCommandPaletteSearching(); }));
    EXPECT_EQ(store.commandPaletteCommands(), store.rebuildCommandPaletteCommands());
    EXPECT_EQ(store.commandPaletteResults(), store.commandPaletteCommands());
    store.dismissCommandPalette();
    EXPECT_TRUE(store.commandPaletteResults().empty());
    EXPECT_FALSE(store.isCommandPaletteSearching());

    // Opened again after one reference went, then while a mutation runs, then after it ended
    // with the palette shown: each time the catalog of that state, never the one built before.
    std::vector<bindings::BranchInfo> fewer = store.localBranches();
    fewer.pop_back();
    store.assignLocalBranches(fewer);
    store.presentCommandPalette();
    ASSERT_TRUE(test::waitFor([&] { return !store.isCommandPaletteSearching(); }));
    EXPECT_EQ(store.commandPaletteCommands(), store.rebuildCommandPaletteCommands());
    EXPECT_EQ(store.commandPaletteCommands().size(), catalog.size() - 1);
    store.dismissCommandPalette();
    // The mutation begins while the palette is hidden, so the next opening has to notice that the
    // state differs from the last catalog's.
    const std::int64_t generation = store.beginMutation(QStringLiteral("Working..."));
    store.presentCommandPalette();
    ASSERT_TRUE(test::waitFor([&] { return !store.isCommandPaletteSearching(); }));
    const std::vector<RepositoryCommand> whileMutating = store.rebuildCommandPaletteCommands();
    EXPECT_EQ(store.commandPaletteCommands(), whileMutating);
    store.finishMutation(generation);
    ASSERT_TRUE(test::waitFor([&] { return !store.isCommandPaletteSearching(); }));
    EXPECT_EQ(store.commandPaletteCommands(), store.rebuildCommandPaletteCommands());
    // Makes sure the two states really give different catalogs; if they were equal, the comparison
    // above could pass with a stale one.
    EXPECT_NE(store.commandPaletteCommands(), whileMutating);
    store.dismissCommandPalette();
}

TEST(CommandPaletteStore, ShowsATagOnlyWhileTheTagExists) {
    OpenPalette palette;
    RepositoryStore& store = *palette.store;
    bindings::TagInfo tag;
    tag.fullName = "refs/tags/v1";
    tag.displayName = "v1";
    // The tag is only put into the store's list; the repository on disk has none.
    store.assignTags({tag});
    RepositoryCommandAction show;
    show.kind = RepositoryCommandAction::Kind::showTag;
    show.name = QStringLiteral("v1");
    store.performCommandAction(show);
    EXPECT_EQ(store.workspaceSection(), WorkspaceSection::tags);
    EXPECT_EQ(store.selectedTagName(), QStringLiteral("v1"));
    EXPECT_EQ(store.statusMessage(), text::LocalizedText::statusTagSelected(QStringLiteral("v1")));

    // Leaves the tags section and sets a known message, so that the second run would show if it
    // changed either one. With the tag gone, the action must do nothing.
    store.assignWorkspaceSection(WorkspaceSection::history);
    store.assignTags({});
    store.assignStatusMessage(QStringLiteral("unchanged"));
    store.performCommandAction(show);
    EXPECT_EQ(store.workspaceSection(), WorkspaceSection::history);
    EXPECT_EQ(store.statusMessage(), QStringLiteral("unchanged"));
}

// What the tab presents now, by name: every sheet, question and window a command can bring up.
std::set<std::string> presentedNow(const RepositoryStore& store) {
    std::set<std::string> shown;
    if (const std::optional<SyncDialogRequest>& sync = store.syncDialogRequest()) {
        shown.insert(sync->kind == bindings::SyncOperationKind::fetch  ? "fetch sheet"
                     : sync->kind == bindings::SyncOperationKind::pull ? "pull sheet"
                                                                       : "push sheet");
    }
    if (const std::optional<RepositorySetupRequest>& setup = store.repositorySetupRequest()) {
        shown.insert(setup->mode == RepositorySetupMode::clone ? "clone sheet"
                                                               : "initialize sheet");
    }
    const std::pair<bool, const char*> flags[] = {
        {store.branchEditorRequest().has_value(), "branch sheet"},
        {store.stashCreateRequest().has_value(), "stash sheet"},
        {store.tagCreateRequest().has_value(), "tag sheet"},
        {store.isRepositoryQuickSwitchPresented(), "quick switch"},
        {store.fileFinderRequest().has_value(), "file finder"},
        {store.isIndexRepairConfirmationPresented(), "index repair question"},
        {store.isFsmonitorRestartConfirmationPresented(), "monitor restart question"},
        {store.isCommandLogPresented(), "command log"},
        {store.branchSwitchConfirmation().has_value(), "branch switch question"},
        {store.isCommandPalettePresented(), "palette"},
        {store.presentedError().has_value(), "error"},
    };
    for (const auto& [presented, name] : flags) {
        if (presented) {
            shown.insert(name);
        }
    }
    return shown;
}

// Performs each action on a store of its own and compares everything presented afterwards with
// what the action should bring up. Actions that operate rather than present expect an empty set,
// which also rules out an error, and prove themselves through their own check.
TEST(CommandPaletteStore, EachActionOpensItsOwnSheetAndNoOther) {
    using Kind = RepositoryCommandAction::Kind;
    struct Case {
        const char* name;
        RepositoryCommandAction action;
        std::set<std::string> presented;
        // What else the action did, for those that operate rather than present.
        std::function<bool(RepositoryStore&)> done;
    };
    const auto plain = [](Kind kind) {
        RepositoryCommandAction action;
        action.kind = kind;
        return action;
    };
    RepositoryCommandAction history = plain(Kind::selectWorkspace);
    history.section = WorkspaceSection::history;
    RepositoryCommandAction toTopic = plain(Kind::switchBranch);
    toTopic.name = QStringLiteral("topic");
    RepositoryCommandAction pin = plain(Kind::setRepositoryPinned);
    pin.pinned = true;
    // Counts how often a file panel was asked for. The cases capture it by reference, so it is
    // declared before them and reset for each case.
    int panels = 0;
    const Case cases[] = {
        {"open", plain(Kind::openRepository), {}, [&](RepositoryStore&) { return panels == 1; }},
        {"clone", plain(Kind::cloneRepository), {"clone sheet"}, {}},
        {"initialize", plain(Kind::initializeRepository), {"initialize sheet"}, {}},
        {"quick switch", plain(Kind::repositoryQuickSwitch), {"quick switch"}, {}},
        {"find file", plain(Kind::findRepositoryFile), {"file finder"}, {}},
        {"fetch", plain(Kind::fetch), {"fetch sheet"}, {}},
        {"pull", plain(Kind::pull), {"pull sheet"}, {}},
        {"push", plain(Kind::push), {"push sheet"}, {}},
        {"create branch", plain(Kind::createBranch), {"branch sheet"}, {}},
        {"create stash", plain(Kind::createStash), {"stash sheet"}, {}},
        {"create tag", plain(Kind::createTag), {"tag sheet"}, {}},
        {"repair index", plain(Kind::repairGitIndex), {"index repair question"}, {}},
        {"command log", plain(Kind::showCommandLog), {"command log"}, {}},
        {"choose git",
         plain(Kind::chooseGitExecutable),
         {},
         [&](RepositoryStore&) { return panels == 1; }},
        {"history",
         history,
         {},
         [](RepositoryStore& store) {
             return store.workspaceSection() == WorkspaceSection::history;
         }},
        {"switch branch",
         toTopic,
         {},
         [](RepositoryStore& store) {
             // The mutation must have ended and the new branch must be marked as checked out;
             // waiting for just one of these could pass halfway through the switch.
             return !store.isMutating() && store.repositoryInfo() &&
                    std::ranges::any_of(store.localBranches(), [](const bindings::BranchInfo& b) {
                        return b.isHead && b.displayName == "topic";
                    });
         }},
        {"pin",
         pin,
         {},
         [](RepositoryStore& store) {
             const QString root = QString::fromStdString(store.repositoryInfo()->rootPath);
             const std::optional<qsizetype> index = store.repositoryLibrary().entryIndex(root);
             return index && store.repositoryLibrary()
                                 .entries.at(*index)
                                 .toObject()
                                 .value(QStringLiteral("isPinned"))
                                 .toBool();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new repository and store for every case, so that no sheet, pin or branch switch
        // carries over to the next.
        OpenPalette palette;
        RepositoryStore& store = *palette.store;
        // Made by git behind the store's back, so the store learns of it only through the refresh
        // requested next; the wait then looks for two branches.
        palette.repo.git({"branch", "topic"});
        store.requestRefresh(false, RepositoryRefreshScope::all(), false);
        // Choosing git waits for the tab's reads to end; so does every case, alike.
        ASSERT_TRUE(test::waitFor([&] {
            return store.localBranches().size() == 2 && settled(store) &&
                   !store.diagnosticsActivity();
        }));
        // An open palette would be listed among the things presented and spoil the comparison for
        // every case.
        store.dismissCommandPalette();
        panels = 0;
        // Stands in for the real file panel: counts the request and returns nothing, as when no
        // choice is made, so the action ends there with nothing opened.
        store.openRepositoryPanel = [&](const QString&) -> std::optional<QString> {
            ++panels;
            return std::nullopt;
        };
        store.gitExecutablePanel = [&]() -> std::optional<QString> {
            ++panels;
            return std::nullopt;
        };
        RepositoryCommandAction action = c.action;
        if (action.kind == Kind::setRepositoryPinned) {
            // The root differs for each temporary repository, so the path can be filled in only
            // once this case's store is open.
            action.path = QString::fromStdString(store.repositoryInfo()->rootPath);
        }
        store.performCommandAction(action);
        if (c.done) {
            EXPECT_TRUE(test::waitFor([&] { return c.done(store); }));
        } else if (action.kind != Kind::openRepository &&
                   action.kind != Kind::chooseGitExecutable) {
            // An action that only presents a sheet must not ask for a panel. There is no wait
            // here, so the sheet has to be up by the time performCommandAction returns.
            EXPECT_EQ(panels, 0);
        }
        EXPECT_EQ(presentedNow(store), c.presented);
    }
}

}  // namespace
}  // namespace corvane::store
