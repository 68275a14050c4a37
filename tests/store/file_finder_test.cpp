/*
 * Drives the find-file finder and the file inspection it opens against real temporary git
 * repositories, and checks what they show. Expected results come from a second, simple
 * implementation of the ranking that works on git's own listing. Time comes from the fixture's
 * clock, so a search starts when a test advances past the pause and then pumps the event loop
 * until loading ends. The search tests mostly build a finder of their own around a counting search
 * that can hold answers back, while the tab tests use the finder the repository store opens. A
 * repository has to be open before a finder or an inspection appears.
 */
#include <gtest/gtest.h>

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/store_clock.h"
#include "store_testing.h"
#include "views/finder/repository_file_finder_store.h"
#include "views/inspection/file_inspection_store.h"
#include "windows/view_model_requests.h"

namespace corvane::store {
namespace {

using bindings::RepositoryFileMatch;
using bindings::RepositoryFileSearchResult;
using testing::openAndSettle;
using testing::StoreFixture;
using views::FileInspectionStore;
using views::RepositoryFileFinderStore;
using namespace std::chrono_literals;

// Paths travel as raw bytes, so the conversion copies byte for byte and does no decoding; text()
// is its exact inverse.
PathBytes bytes(const std::string& text) {
    return PathBytes(text.begin(), text.end());
}

std::string text(const PathBytes& path) {
    return std::string(path.begin(), path.end());
}

// One entry of the index as git lists it.
struct Listed {
    std::string path;
    bool isSubmodule = false;
};

// Both commands put the path after the first tab and the mode at the start of the record, so one
// parser serves them. A bare repository has no index filled from a checkout, so its files are read
// from the tree of HEAD instead. With -z git leaves unusual path characters unquoted, which keeps
// the paths comparable with the finder's bytes.
std::vector<Listed> listedFiles(const test::TempRepo& repo, bool bare) {
    const std::string output = bare ? repo.git({"ls-tree", "-r", "-z", "HEAD"})
                                    : repo.git({"ls-files", "--cached", "--stage", "-z"});
    std::vector<Listed> listed;
    std::size_t start = 0;
    while (start < output.size()) {
        // The loop relies on -z ending the last record with a NUL as well: find then succeeds for
        // each record, and start finally lands on output.size().
        const std::size_t end = output.find('\0', start);
        const std::string record = output.substr(start, end - start);
        start = end + 1;
        const std::size_t tab = record.find('\t');
        // Mode 160000 marks a gitlink. rfind with position 0 can match at the start alone, so this
        // is a prefix test that does not scan the rest of the record.
        Listed entry{record.substr(tab + 1), record.rfind("160000 ", 0) == 0};
        // An unmerged path is listed once per stage, on neighbouring records, so comparing with
        // the last entry is enough to keep one row per path.
        if (listed.empty() || listed.back().path != entry.path) {
            listed.push_back(entry);
        }
    }
    return listed;
}

// Folds byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which bytes of UTF-8 text can have where char is signed.
std::string lower(std::string value) {
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value;
}

// What the find-file search answers, worked out from git's own listing: every term must occur in
// the path; a term in the file name counts more than one in its folders, and more still at the
// name's start or as the whole name. Best first, then by path bytes; at most 200.
RepositoryFileSearchResult expectedSearch(const std::vector<Listed>& listed,
                                          const std::string& query) {
    std::vector<std::string> terms;
    std::string term;
    // The added space ends the last term, which would otherwise stay in term and be lost. Runs of
    // spaces yield no empty terms, so "  " gives an empty list, just as "" does.
    for (char c : lower(query) + " ") {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!term.empty()) {
                terms.push_back(term);
            }
            term.clear();
        } else {
            term += c;
        }
    }
    std::vector<std::pair<int, Listed>> matches;
    for (const Listed& entry : listed) {
        const std::string path = lower(entry.path);
        // The name is what follows the last slash, or the whole path for a file at the top level.
        const std::string name =
            path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
        int score = 0;
        bool matched = true;
        // The branches run from strongest to weakest and a term scores in the first that fits, so
        // it counts once. Scores add up over the terms: "src read" gives src/reader.cpp 400 for
        // the start of the path plus 800 for the start of the name, 1200 together. With no terms
        // the loop is skipped and the entry matches with score 0.
        for (const std::string& t : terms) {
            if (name == t) {
                score += 1000;
            } else if (name.rfind(t, 0) == 0) {
                score += 800;
            } else if (name.find(t) != std::string::npos) {
                score += 600;
            } else if (path.rfind(t, 0) == 0) {
                // A term holding a slash, such as "d1/x", cannot occur in the name, so it can
                // score only here or in the next branch.
                score += 400;
            } else if (path.find(t) != std::string::npos) {
                score += 200;
            } else {
                // One missing term rules the entry out whatever the others scored, so the rest
                // need no look.
                matched = false;
                break;
            }
        }
        if (matched) {
            matches.emplace_back(score, entry);
        }
    }
    // Ties compare the path in its original case, and std::string orders char data as unsigned
    // bytes: src/Reader.h comes before src/reader.cpp because 'R' is 0x52 and 'r' is 0x72. Paths
    // are distinct after listedFiles, so the order is fully determined although std::sort is not
    // stable.
    std::sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second.path < b.second.path;
    });
    RepositoryFileSearchResult result;
    // Taken before the cut, so 260 matches report 260 while 200 files are returned.
    result.totalMatches = matches.size();
    for (std::size_t index = 0; index < matches.size() && index < 200; ++index) {
        const Listed& entry = matches[index].second;
        result.files.push_back({bytes(entry.path), entry.path, entry.isSubmodule});
    }
    return result;
}

// A held answer: released by the test, before or after the search has it.
struct Gate {
    // Remembers a release that comes before the search has its answer. run() looks at it before
    // sleeping, so such a release is not lost; the alarm is for a search already asleep.
    bool open = false;
    ClockAlarm alarm;
    void release() {
        open = true;
        alarm.ringLater();
    }
};

// The finder's search through the tab's client, counting the searches and able to hold each
// answer back until the test releases it, so that a test can decide which search ends first.
struct CountingSearch {
    // Read when a search starts, not when operation() is called, so it has to be set before the
    // first search runs. FinderSetup::open() does that.
    QPointer<client::GitClient> client;
    // The texts in the order their searches began. Text replaced during the pause does not appear
    // here, which is how the tests tell a skipped search from a cancelled one.
    std::vector<QString> queries;
    bool holds = false;
    // One gate for each search begun while holds is set, in starting order, so held[0] belongs to
    // the earliest of them. A gate is added before the answer exists.
    std::vector<std::shared_ptr<Gate>> held;

    views::RepositoryFileSearch operation() {
        // The lambda captures this, so the CountingSearch must stay in place and outlive the
        // finder that received the operation. In the tests the finder is declared after the setup
        // and is therefore destroyed first.
        return [this](QString query, client::CancellationToken token) {
            queries.push_back(query);
            std::shared_ptr<Gate> gate;
            if (holds) {
                gate = std::make_shared<Gate>();
                held.push_back(gate);
            }
            return run(client, std::move(query), std::move(token), gate);
        };
    }

    // Static, with its parameters taken by value: they live in the coroutine frame, so a suspended
    // search does not depend on the lambda or on this object. The gate is shared with held, and
    // either side may let go of it first.
    static QCoro::Task<RepositoryFileSearchResult> run(QPointer<client::GitClient> client,
                                                       QString query,
                                                       client::CancellationToken token,
                                                       std::shared_ptr<Gate> gate) {
        QCoro::Task<RepositoryFileSearchResult> searching =
            client->fileQuery(query.toStdString(), token);
        RepositoryFileSearchResult result = co_await std::move(searching);
        // The real answer is fetched first and the gate looked at afterwards, so what is delayed
        // is a finished result. That lets an outdated answer reach the finder late, the case its
        // ordering rules must cope with. Without a gate the result passes straight through.
        if (gate && !gate->open) {
            // Held back: the answer arrives only when the test lets it, cancelled or not.
            QCoro::Task<> waiting = sleepOnAlarm(gate->alarm, client::CancellationToken());
            co_await std::move(waiting);
        }
        co_return result;
    }
};

// Six small files, of which five hold "read" somewhere in the path and main.c does not. Members
// are built in order and destroyed in reverse: the store needs the fixture, and goes before the
// fixture and the repository do.
struct FinderSetup {
    StoreFixture fixture;
    test::TempRepo repo;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    CountingSearch search;

    FinderSetup() {
        windows::answerViewModelRequests(*store);
        repo.write("src/reader.cpp", "a\n");
        repo.write("src/Reader.h", "a\n");
        repo.write("docs/read.md", "a\n");
        repo.write("read", "a\n");
        repo.write("tools/spread/sheet.txt", "a\n");
        repo.write("main.c", "a\n");
        repo.commit_all("files");
    }
    // Kept apart from the constructor so that a test can first check the behaviour without a
    // repository, or add commits that the opened store should see. The client is taken from the
    // store after opening has settled.
    bool open() {
        if (!openAndSettle(*store, repo.path())) {
            return false;
        }
        search.client = &store->gitClient();
        return true;
    }
    // This finder belongs to the test, not to the tab, so shownFileFinder does not return it. It
    // shares the fixture's clock, and advancing that clock runs its pause as well.
    std::unique_ptr<RepositoryFileFinderStore> makeFinder() {
        return std::make_unique<RepositoryFileFinderStore>(repo.path().string(), false,
                                                           search.operation(), fixture.clock);
    }
    // Lets the pause pass and waits for the search to end.
    bool settle(RepositoryFileFinderStore& finder) {
        // A finder counts as loading from the moment a search is scheduled, pause included, so the
        // wait below cannot succeed early between the pause and the start of the search. With
        // nothing scheduled it returns at once.
        fixture.clock->advance(RepositoryFileFinderStore::defaultDebounce);
        return test::waitFor([&] { return !finder.isLoading(); });
    }
};

std::vector<std::string> pathsOf(const std::vector<RepositoryFileMatch>& files) {
    std::vector<std::string> paths;
    for (const RepositoryFileMatch& file : files) {
        paths.push_back(text(file.path));
    }
    return paths;
}

// Compares the finder with expectedSearch over generated trees. The seeds are fixed and appear in
// the trace, so a failing tree can be produced again with the same standard library.
TEST(FileFinderSearch, FindsWhatGitListsRankedByNameThenPathForRandomTreesAndQueries) {
    for (const unsigned seed : {11u, 29u, 47u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        StoreFixture fixture;
        test::TempRepo repo;
        const std::vector<std::string> words = {"read", "Read", "re", "main", "ad", "Ma", "x"};
        const std::string letters = "abdemrxAR";
        // Gives an index from 0 to count - 1. The count must be at least 1, as 0 would wrap around
        // to the largest std::size_t.
        auto pick = [&](std::size_t count) {
            return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
        };
        // Builds a file name around words the queries also use, so that terms hit the start,
        // middle and end of names in differing case. At least one random letter is added, so a
        // name is not empty.
        auto component = [&] {
            std::string name = pick(3) == 0 ? words[pick(words.size())] : std::string();
            for (std::size_t length = 1 + pick(4); length > 0; --length) {
                name += letters[pick(letters.size())];
            }
            if (pick(3) == 0) {
                name += words[pick(words.size())];
            }
            return pick(2) == 0 ? name + ".txt" : name;
        };
        std::set<std::string> paths;
        // More files than the 200 a search shows, so that the cut is checked as well.
        while (paths.size() < 260) {
            std::string path;
            // Zero to two folders, named like "d2/" or "d2Read/". The second form puts a query
            // word into the folder part, which exercises the lower scores.
            for (std::size_t depth = pick(3); depth > 0; --depth) {
                path += "d" + std::to_string(pick(4)) + (pick(2) == 0 ? "Read/" : "/");
            }
            path += component();
            // A file and a folder of the same name cannot both exist.
            if (std::none_of(paths.begin(), paths.end(), [&](const std::string& other) {
                    return other.rfind(path + "/", 0) == 0 || path.rfind(other + "/", 0) == 0;
                })) {
                paths.insert(path);
            }
        }
        for (const std::string& path : paths) {
            repo.write(path, "content\n");
        }
        repo.commit_all("tree");
        const std::vector<Listed> listed = listedFiles(repo, false);
        // Where the file system ignores case, two paths differing in case alone would become one
        // file. The test ends here in that case, before comparing against a tree other than the
        // intended one.
        ASSERT_EQ(listed.size(), paths.size());

        std::unique_ptr<RepositoryStore> store = fixture.makeStore();
        windows::answerViewModelRequests(*store);
        ASSERT_TRUE(openAndSettle(*store, repo.path()));
        store->openFileFinder();
        const std::shared_ptr<RepositoryFileFinderStore> finder = views::shownFileFinder(*store);
        ASSERT_NE(finder, nullptr);

        // The first two have no terms and match the whole tree, so 200 of 260 files show, in path
        // order. The others cover case folding, two terms, and a folder term combined with a
        // letter.
        std::vector<std::string> queries = {"", "  ", "READ", "read main", "d1 x"};
        for (int extra = 0; extra < 12; ++extra) {
            const std::string& path = *std::next(paths.begin(), pick(paths.size()));
            const std::size_t from = pick(path.size());
            // A piece of one to four bytes from an existing path, so without the added word it has
            // at least one match. It may span a slash, or be cut short at the end of the path.
            std::string query = path.substr(from, 1 + pick(4));
            if (pick(3) == 0) {
                query += " " + words[pick(words.size())];
            }
            queries.push_back(query);
        }
        for (const std::string& query : queries) {
            SCOPED_TRACE("query \"" + query + "\"");
            finder->setQuery(QString::fromStdString(query));
            // Setting the text a finder already has starts nothing, and the first query equals its
            // initial empty text. Scheduling explicitly makes each round search, repeated random
            // queries included.
            finder->scheduleSearch();
            fixture.clock->advance(RepositoryFileFinderStore::defaultDebounce);
            ASSERT_TRUE(test::waitFor([&] { return !finder->isLoading(); }));
            ASSERT_FALSE(finder->error().has_value()) << finder->error()->toStdString();
            const RepositoryFileSearchResult expected = expectedSearch(listed, query);
            EXPECT_EQ(pathsOf(finder->files()), pathsOf(expected.files));
            EXPECT_EQ(finder->totalMatches(), expected.totalMatches);
            // After a search the first row is selected, and with no rows there is no selection.
            // indexOf is then checked for each shown path, which also shows the rows are distinct.
            if (expected.files.empty()) {
                EXPECT_FALSE(finder->selectedPath().has_value());
            } else {
                EXPECT_EQ(finder->selectedPath(), expected.files.front().path);
                for (std::size_t index = 0; index < expected.files.size(); ++index) {
                    EXPECT_EQ(finder->indexOf(expected.files[index].path), index);
                }
            }
        }
    }
}

// Each new text starts the 150 ms pause afresh. 349 ms pass after "r" but just 149 ms after
// "read", so a pause counted from the first key would already have searched.
TEST(FileFinderSearch, TypingWithinThePauseSearchesOnceForTheLastText) {
    FinderSetup setup;
    ASSERT_TRUE(setup.open());
    std::unique_ptr<RepositoryFileFinderStore> finder = setup.makeFinder();

    finder->setQuery(QStringLiteral("r"));
    // Loading begins with the keystroke, before a search exists.
    EXPECT_TRUE(finder->isLoading());
    setup.fixture.clock->advance(100ms);
    finder->setQuery(QStringLiteral("re"));
    setup.fixture.clock->advance(100ms);
    finder->setQuery(QStringLiteral("read"));
    setup.fixture.clock->advance(149ms);
    // Nothing can be waited for when the point is that nothing happens, so the event loop is
    // turned a number of times to let a premature search show itself.
    for (int turn = 0; turn < 20; ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(setup.search.queries.empty()) << "no search before the pause has passed";
    ASSERT_TRUE(setup.settle(*finder));
    EXPECT_EQ(setup.search.queries, std::vector<QString>{QStringLiteral("read")});
    // "read" is the whole name (1000), the next three names start with it (800 each, by path
    // bytes), and the last has it in a folder alone (200).
    EXPECT_EQ(pathsOf(finder->files()),
              (std::vector<std::string>{"read", "docs/read.md", "src/Reader.h", "src/reader.cpp",
                                        "tools/spread/sheet.txt"}));
    EXPECT_EQ(finder->totalMatches(), 5u);

    // The same text again starts nothing and keeps the results.
    const std::int64_t generation = finder->generation();
    finder->setQuery(QStringLiteral("read"));
    EXPECT_EQ(finder->generation(), generation);
    EXPECT_FALSE(finder->isLoading());
    EXPECT_EQ(finder->files().size(), 5u);
    setup.fixture.clock->advance(150ms);
    for (int turn = 0; turn < 20; ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(setup.search.queries.size(), 1u);
}

// Holding the answers fixes the order in which searches end, which would otherwise depend on
// timing.
TEST(FileFinderSearch, AnAnswerOvertakenByNewerTextAResetOrTheFinderClosingChangesNothing) {
    FinderSetup setup;
    ASSERT_TRUE(setup.open());
    setup.search.holds = true;
    std::unique_ptr<RepositoryFileFinderStore> finder = setup.makeFinder();

    // The first search has its answer and is held; the newer text's search ends first.
    finder->setQuery(QStringLiteral("main"));
    setup.fixture.clock->advance(150ms);
    // The first search must have begun before the text changes. Otherwise the new text would
    // replace it within the pause, and a single search would run with nothing to overtake.
    ASSERT_TRUE(test::waitFor([&] { return setup.search.held.size() == 1; }));
    finder->setQuery(QStringLiteral("sheet"));
    setup.fixture.clock->advance(150ms);
    ASSERT_TRUE(test::waitFor([&] { return setup.search.held.size() == 2; }));
    setup.search.held[1]->release();
    ASSERT_TRUE(test::waitFor([&] { return !finder->isLoading(); }));
    EXPECT_EQ(pathsOf(finder->files()), std::vector<std::string>{"tools/spread/sheet.txt"});
    // The older answer now arrives after the newer one was shown; both the rows and the selection
    // must stay those of "sheet".
    setup.search.held[0]->release();
    for (int turn = 0; turn < 50; ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(pathsOf(finder->files()), std::vector<std::string>{"tools/spread/sheet.txt"});
    EXPECT_EQ(finder->selectedPath(), bytes("tools/spread/sheet.txt"));

    // A reset while a search is held: its answer never shows.
    finder->scheduleSearch();
    setup.fixture.clock->advance(150ms);
    ASSERT_TRUE(test::waitFor([&] { return setup.search.held.size() == 3; }));
    finder->reset();
    EXPECT_FALSE(finder->isLoading());
    EXPECT_TRUE(finder->files().empty());
    setup.search.held[2]->release();
    for (int turn = 0; turn < 50; ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(finder->files().empty());
    EXPECT_FALSE(finder->selectedPath().has_value());

    // The tab's own finder, closed while its search runs: the late answer finds no finder.
    setup.store->openFileFinder();
    // A weak pointer keeps the test from prolonging the finder's life, and the shared pointer from
    // lock() ends with its statement. That makes expired() below proof that the scheduled search
    // does not own the finder either.
    std::weak_ptr<RepositoryFileFinderStore> closed = views::shownFileFinder(*setup.store);
    closed.lock()->scheduleSearch();
    setup.store->closeFileFinder();
    EXPECT_EQ(views::shownFileFinder(*setup.store), nullptr);
    EXPECT_TRUE(closed.expired());
    // The clock moves after the close, so the pause runs out for a finder that is already gone.
    setup.fixture.clock->advance(150ms);
    for (int turn = 0; turn < 50; ++turn) {
        QCoreApplication::processEvents();
    }
}

// Covers moving without rows, during a search, within the list and past its ends.
TEST(FileFinderSearch, TheSelectionMovesRowByRowAndStopsAtBothEnds) {
    FinderSetup setup;
    ASSERT_TRUE(setup.open());
    std::unique_ptr<RepositoryFileFinderStore> finder = setup.makeFinder();
    finder->moveSelection(1);
    EXPECT_FALSE(finder->selectedPath().has_value()) << "nothing to move through yet";
    finder->setQuery(QStringLiteral("read"));
    finder->moveSelection(1);
    EXPECT_FALSE(finder->selectedPath().has_value()) << "no move while a search is pending";
    ASSERT_TRUE(setup.settle(*finder));
    const std::vector<std::string> rows = pathsOf(finder->files());
    ASSERT_EQ(rows.size(), 5u);

    struct Move {
        std::int64_t offset;
        std::size_t row;
    };
    // Offsets build on one another, starting from row 0, which the search selected. From row 3 a
    // step of 1 reaches row 4 and the next stays there; -3 leads to row 1, -10 stops at 0 and 10
    // stops at 4.
    const Move moves[] = {{-1, 0}, {1, 1}, {2, 3}, {1, 4}, {1, 4}, {-3, 1}, {-10, 0}, {10, 4}};
    for (const Move& move : moves) {
        SCOPED_TRACE(move.offset);
        finder->moveSelection(move.offset);
        EXPECT_EQ(finder->selectedPath(), bytes(rows[move.row]));
        ASSERT_TRUE(finder->selectedMatch().has_value());
        EXPECT_EQ(text(finder->selectedMatch()->path), rows[move.row]);
    }
    // A selection that is not among the rows moves from the first.
    finder->setSelectedPath(bytes("gone.txt"));
    EXPECT_FALSE(finder->selectedMatch().has_value());
    // The missing path counts as row 0, so a step of 1 selects row 1.
    finder->moveSelection(1);
    EXPECT_EQ(finder->selectedPath(), bytes(rows[1]));
}

// A successful search comes first, so the empty list after the failure shows that the old rows
// were removed rather than never there.
TEST(FileFinderSearch, AFailedSearchShowsWhyAndRetryingClearsItAtOnce) {
    FinderSetup setup;
    ASSERT_TRUE(setup.open());
    std::unique_ptr<RepositoryFileFinderStore> finder = setup.makeFinder();
    finder->setQuery(QStringLiteral("read"));
    ASSERT_TRUE(setup.settle(*finder));
    // More than the 1 KiB the core accepts.
    finder->setQuery(QString(1100, QLatin1Char('a')));
    ASSERT_TRUE(setup.settle(*finder));
    ASSERT_TRUE(finder->error().has_value());
    EXPECT_TRUE(finder->error()->contains(QStringLiteral("1 KiB")))
        << finder->error()->toStdString();
    EXPECT_TRUE(finder->files().empty());
    EXPECT_FALSE(finder->selectedMatch().has_value());

    // The error goes as soon as the retry is scheduled, without the clock moving. The text set
    // next replaces that retry within its pause, so the overlong query is not sent a second time.
    finder->scheduleSearch();
    EXPECT_FALSE(finder->error().has_value());
    EXPECT_TRUE(finder->isLoading());
    finder->setQuery(QStringLiteral("main"));
    ASSERT_TRUE(setup.settle(*finder));
    EXPECT_FALSE(finder->error().has_value());
    EXPECT_EQ(pathsOf(finder->files()), std::vector<std::string>{"main.c"});

    // A reset keeps an error: the sheet still says why the last search failed.
    finder->setQuery(QString(1100, QLatin1Char('b')));
    ASSERT_TRUE(setup.settle(*finder));
    ASSERT_TRUE(finder->error().has_value());
    finder->reset();
    EXPECT_TRUE(finder->error().has_value());
}

// Follows the tab's finder through opening, opening again, a change of repository and the command
// palette.
TEST(FileFinderTab, OpensOnlyOverAnOpenRepositoryAndKeepsAnOpenFinder) {
    FinderSetup setup;
    setup.store->openFileFinder();
    EXPECT_EQ(views::shownFileFinder(*setup.store), nullptr) << "no repository";
    ASSERT_TRUE(setup.open());

    setup.store->openFileFinder();
    const std::shared_ptr<RepositoryFileFinderStore> first = views::shownFileFinder(*setup.store);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->repositoryPath(), setup.store->repositoryInfo()->rootPath);
    EXPECT_FALSE(first->isBare());
    EXPECT_EQ(first->debounce(), 150ms);
    EXPECT_TRUE(first->query().isEmpty());
    first->setQuery(QStringLiteral("read"));
    setup.store->openFileFinder();
    // The same object comes back with its text intact, so asking for the finder twice does not
    // throw away what was typed.
    EXPECT_EQ(views::shownFileFinder(*setup.store), first);
    EXPECT_EQ(first->query(), QStringLiteral("read"));

    // Another repository opened in the tab ends the finder and its search.
    test::TempRepo other;
    other.commit_file("other.txt", "x\n", "other");
    // The checks up to the wait look at the state while opening is still under way. The test's own
    // pointer keeps the old finder alive, so it can be seen that the pause begun by "read" was
    // ended, although the clock has not moved.
    setup.store->openRepository(store::RepositoryPath::resolve(testing::pathOf(other.path())));
    EXPECT_EQ(views::shownFileFinder(*setup.store), nullptr);
    EXPECT_FALSE(first->isLoading());
    EXPECT_TRUE(setup.store->isOpening());
    setup.store->openFileFinder();
    EXPECT_EQ(views::shownFileFinder(*setup.store), nullptr) << "not while a repository opens";
    ASSERT_TRUE(test::waitFor([&] { return testing::settled(*setup.store); }));

    // Through the palette's command as well.
    setup.store->presentCommandPalette();
    setup.store->setCommandPaletteQuery(QStringLiteral("find"));
    setup.store->runCommandPaletteEntry(QStringLiteral("repository.find-file"));
    // The command's effect is waited for instead of checked directly, as it need not have happened
    // by the time runCommandPaletteEntry returns.
    ASSERT_TRUE(test::waitFor([&] { return views::shownFileFinder(*setup.store) != nullptr; }));
    EXPECT_EQ(views::shownFileFinder(*setup.store)->repositoryPath(), other.path().string());
}

// The opening of a match from the finder, in a repository with a gitlink (a submodule entry).
struct OpeningSetup : FinderSetup {
    // The tab's finder, held by the test as well, so it can still be examined after the tab has
    // let it go. Once an action has closed it, a test must reset this pointer; otherwise searchFor
    // would go on using the closed finder.
    std::shared_ptr<RepositoryFileFinderStore> finder;

    // Schedules in addition to setting the text, so that searching for the same text twice still
    // runs a search. An empty list counts as failure, and so does a search that does not end.
    bool searchFor(const QString& query) {
        if (!finder) {
            store->openFileFinder();
            finder = views::shownFileFinder(*store);
        }
        finder->setQuery(query);
        finder->scheduleSearch();
        return settle(*finder) && !finder->files().empty();
    }
    // Looks among the rows shown now; a copy is returned, which stays valid when a later search
    // replaces the list.
    std::optional<RepositoryFileMatch> match(const std::string& path) const {
        for (const RepositoryFileMatch& file : finder->files()) {
            if (text(file.path) == path) {
                return file;
            }
        }
        return std::nullopt;
    }
};

TEST(FileFinderTab, OpeningAMatchClosesTheFinderAndInspectsItOnlyWhileTheListIsCurrent) {
    OpeningSetup setup;
    // Writes the gitlink straight into the index, pointing at this repository's own head commit,
    // so no second repository or checkout is needed. It is committed before the store opens, so
    // the opened repository has it from the start.
    setup.repo.git(
        {"update-index", "--add", "--cacheinfo", "160000," + setup.repo.head() + ",vendor/lib"});
    setup.repo.git({"commit", "-q", "-m", "gitlink"});
    ASSERT_TRUE(setup.open());

    struct Case {
        const char* name;
        std::string path;
        RepositoryFileAction action;
        bool opens;
        // Compared only in rows that open an inspection; {} fills it in the others.
        FileInspectionStore::Mode mode;
    };
    const Case cases[] = {
        {"blame of a file", "main.c", RepositoryFileAction::blame, true,
         FileInspectionStore::Mode::blame},
        {"history of a file", "main.c", RepositoryFileAction::fileHistory, true,
         FileInspectionStore::Mode::history},
        {"history of a submodule", "vendor/lib", RepositoryFileAction::fileHistory, true,
         FileInspectionStore::Mode::history},
        {"blame of a submodule", "vendor/lib", RepositoryFileAction::blame, false, {}},
        {"copying its path", "main.c", RepositoryFileAction::copyPath, false, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Drops the inspection left by the previous row, so that a null result below means that
        // this action opened none.
        setup.store->assignFileInspectionRequest(std::nullopt);
        ASSERT_TRUE(setup.searchFor(QString::fromStdString(row.path)));
        const std::optional<RepositoryFileMatch> match = setup.match(row.path);
        ASSERT_TRUE(match.has_value());
        EXPECT_EQ(match->isSubmodule, row.path == "vendor/lib");
        views::performFileFinderAction(*setup.store, *setup.finder, *match, row.action);
        if (!row.opens) {
            // An action that opens no inspection leaves the finder in place, and the next row goes
            // on with it.
            EXPECT_EQ(views::shownFileFinder(*setup.store), setup.finder);
            EXPECT_EQ(views::shownFileInspection(*setup.store), nullptr);
            continue;
        }
        EXPECT_EQ(views::shownFileFinder(*setup.store), nullptr);
        EXPECT_FALSE(setup.finder->isLoading());
        // The tab has closed this finder, so the next searchFor has to open a new one.
        setup.finder.reset();
        const std::shared_ptr<FileInspectionStore> inspection =
            views::shownFileInspection(*setup.store);
        ASSERT_NE(inspection, nullptr);
        EXPECT_EQ(inspection->mode(), row.mode);
        EXPECT_EQ(text(inspection->target().path), row.path);
        EXPECT_EQ(inspection->target().displayPath, QString::fromStdString(row.path));
        EXPECT_FALSE(inspection->revision().has_value()) << "the working tree";
        // A submodule entry is inspected as a directory, not as a file.
        EXPECT_EQ(inspection->directory(), row.path == "vendor/lib");
    }

    // Requests that no longer fit what the finder shows do nothing.
    ASSERT_TRUE(setup.searchFor(QStringLiteral("read")));
    const RepositoryFileMatch read = *setup.match("read");
    setup.store->assignFileInspectionRequest(std::nullopt);
    // main.c exists in the repository but does not match "read", so the refusal comes from the
    // current list and not from a missing file.
    RepositoryFileMatch gone = read;
    gone.path = bytes("main.c");
    views::performFileFinderAction(*setup.store, *setup.finder, gone, RepositoryFileAction::blame);
    EXPECT_EQ(views::shownFileInspection(*setup.store), nullptr) << "a path the list does not hold";
    // The query and the chosen row stay the same here; a search being under way is enough to
    // refuse the action.
    setup.finder->scheduleSearch();
    views::performFileFinderAction(*setup.store, *setup.finder, read, RepositoryFileAction::blame);
    EXPECT_EQ(views::shownFileInspection(*setup.store), nullptr) << "while a search runs";
    ASSERT_TRUE(setup.settle(*setup.finder));
    // It holds the same rows for the same text, so what sets it apart is that the tab shows a
    // different finder.
    std::unique_ptr<RepositoryFileFinderStore> stranger = setup.makeFinder();
    stranger->setQuery(QStringLiteral("read"));
    ASSERT_TRUE(setup.settle(*stranger));
    views::performFileFinderAction(*setup.store, *stranger, read, RepositoryFileAction::blame);
    EXPECT_EQ(views::shownFileInspection(*setup.store), nullptr)
        << "a finder the tab does not show";
    EXPECT_EQ(views::shownFileFinder(*setup.store), setup.finder);
    // The same match is accepted once the finder is the tab's own and idle, which ties the
    // refusals above to the one condition each of them changed.
    views::performFileFinderAction(*setup.store, *setup.finder, read, RepositoryFileAction::blame);
    EXPECT_NE(views::shownFileInspection(*setup.store), nullptr);
}

// Without a working tree both the listing and the inspection have to use HEAD, whereas the other
// finder tests inspect with no revision.
TEST(FileFinderTab, ABareRepositorySearchesHeadAndInspectsFilesThere) {
    StoreFixture fixture;
    test::TempRepo work;
    work.commit_file("lib/code.c", "int x;\n", "code");
    work.commit_file("notes.txt", "n\n", "notes");
    test::TempRepo bare = test::TempRepo::clone(work.path().string(), {"--bare"});
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    windows::answerViewModelRequests(*store);
    ASSERT_TRUE(openAndSettle(*store, bare.path()));
    ASSERT_TRUE(store->repositoryInfo()->isBare);
    store->openFileFinder();
    const std::shared_ptr<RepositoryFileFinderStore> finder = views::shownFileFinder(*store);
    ASSERT_NE(finder, nullptr);
    EXPECT_TRUE(finder->isBare());
    // The query stays empty, so both committed files match with equal score and come in path
    // order, lib/code.c first.
    finder->scheduleSearch();
    fixture.clock->advance(150ms);
    ASSERT_TRUE(test::waitFor([&] { return !finder->isLoading(); }));
    ASSERT_FALSE(finder->error().has_value()) << finder->error()->toStdString();
    EXPECT_EQ(pathsOf(finder->files()), pathsOf(expectedSearch(listedFiles(bare, true), "").files));
    // Keeps the comparison above from passing on two empty lists, and makes front() below valid.
    ASSERT_EQ(finder->files().size(), 2u);
    views::performFileFinderAction(*store, *finder, finder->files().front(),
                                   RepositoryFileAction::blame);
    ASSERT_NE(views::shownFileInspection(*store), nullptr);
    EXPECT_EQ(views::shownFileInspection(*store)->revision(),
              std::optional<QString>(QStringLiteral("HEAD")));
    EXPECT_EQ(views::shownFileInspection(*store)->target().revision,
              std::optional<QString>(QStringLiteral("HEAD")));
}

// The requests go to the store directly, without a finder. The shared pointers held here keep
// replaced inspections alive, so that their cancellation can be checked.
TEST(FileInspectionTab, EachRequestReplacesTheInspectionAndAFolderShowsItsHistory) {
    FinderSetup setup;
    RepositoryFileActionTarget target{bytes("src"), QStringLiteral("src"), std::nullopt, true};
    setup.store->openFileInspection(RepositoryFileAction::blame, target);
    EXPECT_EQ(views::shownFileInspection(*setup.store), nullptr) << "no repository";
    ASSERT_TRUE(setup.open());

    setup.store->openFileInspection(RepositoryFileAction::blame, target);
    const std::shared_ptr<FileInspectionStore> folder = views::shownFileInspection(*setup.store);
    ASSERT_NE(folder, nullptr);
    // Blame was asked for, but the target is a folder, which has no lines to blame, so its history
    // is shown.
    EXPECT_EQ(folder->mode(), FileInspectionStore::Mode::history);
    EXPECT_TRUE(folder->directory());

    // HEAD~0 names the same commit as HEAD but is written differently, so the comparison below
    // shows that the given revision is kept as it was passed.
    RepositoryFileActionTarget file{bytes("main.c"), QStringLiteral("main.c"),
                                    QStringLiteral("HEAD~0"), false};
    setup.store->openFileInspection(RepositoryFileAction::blame, file);
    const std::shared_ptr<FileInspectionStore> blame = views::shownFileInspection(*setup.store);
    ASSERT_NE(blame, nullptr);
    EXPECT_NE(blame->id(), folder->id());
    EXPECT_TRUE(folder->isCancelled()) << "the earlier inspection stops first";
    EXPECT_EQ(blame->mode(), FileInspectionStore::Mode::blame);
    EXPECT_EQ(blame->revision(), std::optional<QString>(QStringLiteral("HEAD~0")));

    // The same file again is a new inspection all the same.
    setup.store->openFileInspection(RepositoryFileAction::blame, file);
    // Compares ids because the two inspections have the same target, mode and revision.
    EXPECT_NE(views::shownFileInspection(*setup.store)->id(), blame->id());
    EXPECT_TRUE(blame->isCancelled());

    // Closing the repository ends it.
    const std::shared_ptr<FileInspectionStore> last = views::shownFileInspection(*setup.store);
    setup.store->shutdown();
    EXPECT_EQ(views::shownFileInspection(*setup.store), nullptr);
    EXPECT_TRUE(last->isCancelled());
}

}  // namespace
}  // namespace corvane::store
