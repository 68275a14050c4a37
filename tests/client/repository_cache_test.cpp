/*
 * Exercises two least-recently-used caches: one keeps commit details and diffs under string keys
 * within a total cost, the other keeps up to eight history listings by tip and query. The builders
 * make values of chosen sizes, but insertions pass a cost of their own, so the eviction tests do
 * not depend on the estimates. The tests insert and look up in a set order, then read the usage,
 * clock or size to see what stayed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "client/repository_cache.h"

namespace corvane::client {
namespace {

bindings::CommitDetail detailWithMessage(std::size_t messageBytes) {
    bindings::CommitDetail detail;
    detail.oid = "abc";
    detail.message.assign(messageBytes, 'm');
    return detail;
}

// Each element of linesPerHunk makes one hunk with a ten-byte patch and that many default lines:
// {0, 0} gives two hunks without lines, {} gives no hunk.
bindings::DiffDocument document(std::size_t textBytes, std::vector<std::size_t> linesPerHunk) {
    bindings::DiffDocument diff;
    diff.text.assign(textBytes, 't');
    for (std::size_t lines : linesPerHunk) {
        bindings::DiffHunk hunk;
        hunk.patch.assign(10, 'p');
        hunk.lines.resize(lines);
        diff.hunks.push_back(hunk);
    }
    return diff;
}

TEST(RepositoryCache, CostsCountWhatTheyEstimate) {
    bindings::CommitDetail detail = detailWithMessage(5);
    detail.authorName = "ab";
    detail.parents = {"p1", "p2"};
    detail.decorations = {"HEAD"};
    detail.files.push_back(bindings::CommitFileChange{{'a', 'b'}, "ab"});
    // Beside the fixed 256: message 5, author 2, two parents of 2, decoration 4, then the file's
    // path bytes 2, its string 2 and 32 for the file itself, 307 in all. The three bytes of the
    // oid have no term of their own.
    EXPECT_EQ(RepositoryCache::commitDetailCost(detail), 256 + 5 + 2 + 4 + 4 + 2 + 2 + 32);
    // Hunks without lines: text, patches and 96 a hunk.
    EXPECT_EQ(RepositoryCache::diffCost(document(7, {0, 0})), 7 + 2 * (10 + 96));
    // One hunk: its patch 10, three lines at 48 make 144, and 96 for the hunk, 250 in all.
    EXPECT_EQ(RepositoryCache::diffCost(document(0, {3})), 10 + 3 * 48 + 96);
}

TEST(RepositoryCache, KeysSeparateEveryFieldOfADiffRequest) {
    const std::vector<std::uint8_t> path{'a', '.', 't', 'x', 't'};
    // The path goes in as Base64, whose alphabet has no colon, so a path that contains one cannot
    // shift the fields after it.
    EXPECT_EQ(RepositoryCache::diffKey("abc", path, 100, {3, false}), "diff:abc:YS50eHQ=:100:3:0");
    EXPECT_EQ(RepositoryCache::commitKey("abc"), "commit:abc");
    // The first key is the base and each later one changes a single field of it, so a field left
    // out of the key would make two of them equal.
    const std::vector<std::string> keys{
        RepositoryCache::diffKey("abc", path, 100, {3, false}),
        RepositoryCache::diffKey("abc", path, 100, {4, false}),
        RepositoryCache::diffKey("abc", path, 100, {3, true}),
        RepositoryCache::diffKey("abc", path, 101, {3, false}),
        RepositoryCache::diffKey("abd", path, 100, {3, false}),
        RepositoryCache::diffKey("abc", {'a'}, 100, {3, false}),
    };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        for (std::size_t j = i + 1; j < keys.size(); ++j) {
            EXPECT_NE(keys[i], keys[j]);
        }
    }
}

TEST(RepositoryCache, EvictsLeastRecentlyUsedAtTheBudgetEdges) {
    RepositoryCache cache(1000);
    cache.insert("a", detailWithMessage(0), 400);
    cache.insert("b", detailWithMessage(0), 400);
    ASSERT_TRUE(cache.lookupCommitDetail("a"));  // a is now newer than b
    // The total would be 1200, so one entry must go; dropping b leaves a and c at 800.
    cache.insert("c", detailWithMessage(0), 400);
    EXPECT_FALSE(cache.lookupCommitDetail("b"));
    EXPECT_TRUE(cache.lookupCommitDetail("a"));
    EXPECT_EQ(cache.usage(), (RepositoryCacheUsage{2, 800, 1000}));

    // Replacing an entry changes the total by the difference only.
    cache.insert("a", detailWithMessage(0), 100);
    // a falls from 400 to 100 beside c's 400; adding the new cost without taking off the old would
    // give 900.
    EXPECT_EQ(cache.usage(), (RepositoryCacheUsage{2, 500, 1000}));

    // A cost above the budget is not stored and evicts nothing; one equal to it evicts the rest.
    cache.insert("huge", detailWithMessage(0), 1001);
    EXPECT_EQ(cache.usage(), (RepositoryCacheUsage{2, 500, 1000}));
    cache.insert("whole", detailWithMessage(0), 1000);
    EXPECT_EQ(cache.usage(), (RepositoryCacheUsage{1, 1000, 1000}));
    EXPECT_TRUE(cache.lookupCommitDetail("whole"));
}

// Keeping and finding an entry share it: a message of megabytes is never copied by the cache.
TEST(RepositoryCache, FindsTheEntryItKeptWithoutCopyingIt) {
    RepositoryCache cache(1 << 20);
    const auto kept = std::make_shared<const bindings::CommitDetail>(detailWithMessage(1000));
    cache.insert("k", kept, 1000);
    const RepositoryCache::SharedCommitDetail found = cache.lookupCommitDetail("k");
    // Compares the pointers, not the contents, so an equal copy would fail.
    EXPECT_EQ(found, kept);
    EXPECT_EQ(cache.lookupCommitDetail("k")->message.data(), kept->message.data());
    const auto diff = std::make_shared<const bindings::DiffDocument>(document(10, {1}));
    cache.insert("d", diff, 100);
    EXPECT_EQ(cache.lookupDiff("d"), diff);
    // A value given whole is kept as one shared entry too.
    cache.insert("v", detailWithMessage(10), 300);
    EXPECT_EQ(cache.lookupCommitDetail("v"), cache.lookupCommitDetail("v"));
}

TEST(RepositoryCache, AWrongKindIsAMissThatStillCountsAsAUse) {
    RepositoryCache cache(1000);
    cache.insert("k", detailWithMessage(0), 300);
    cache.insert("other", document(1, {}), 300);
    const std::uint64_t before = cache.clock();
    EXPECT_FALSE(cache.lookupDiff("k"));
    EXPECT_EQ(cache.clock(), before + 1);
    // "k" is now the newest: the next insertion that overflows evicts "other".
    cache.insert("third", detailWithMessage(0), 500);
    // 300 + 300 + 500 is 1100; evicting one entry of 300 is enough, so k stays beside the new one.
    EXPECT_TRUE(cache.lookupCommitDetail("k"));
    EXPECT_FALSE(cache.lookupDiff("other"));
    // A miss does not move the clock; emptying keeps it.
    const std::uint64_t now = cache.clock();
    EXPECT_FALSE(cache.lookupDiff("absent"));
    EXPECT_EQ(cache.clock(), now);
    cache.removeAll();
    EXPECT_EQ(cache.usage(), (RepositoryCacheUsage{0, 0, 1000}));
    EXPECT_EQ(cache.clock(), now);
}

// Against a plain model: a list ordered by use, trimmed from its old end.
TEST(RepositoryCache, RandomUseMatchesAnOrderedListModel) {
    // The fixed seed gives the same steps on every run, so a failing step can be repeated.
    std::mt19937 random(20261217);
    RepositoryCache cache(1000);
    std::vector<std::pair<std::string, std::int64_t>> model;  // oldest first
    for (int step = 0; step < 3000; ++step) {
        const std::string key = "k" + std::to_string(random() % 12);
        const auto found = std::find_if(model.begin(), model.end(),
                                        [&](const auto& entry) { return entry.first == key; });
        if (random() % 2 == 0) {
            const bool hit = cache.lookupCommitDetail(key) != nullptr;
            ASSERT_EQ(hit, found != model.end());
            if (found != model.end()) {
                // Copied first, because erasing invalidates the iterator.
                auto entry = *found;
                model.erase(found);
                model.push_back(entry);
            }
        } else {
            const std::int64_t cost = static_cast<std::int64_t>(random() % 1100);
            cache.insert(key, detailWithMessage(0), cost);
            // A cost of 1001 to 1099 is refused, and the model then leaves an older entry under
            // the same key as it was, neither removed nor made newer.
            if (cost <= 1000) {
                if (found != model.end()) {
                    model.erase(found);
                }
                model.emplace_back(key, cost);
                std::int64_t total = 0;
                for (const auto& entry : model) {
                    total += entry.second;
                }
                // Ends before it reaches the entry just added, which stands last and costs at most
                // 1000 by itself.
                while (total > 1000) {
                    total -= model.front().second;
                    model.erase(model.begin());
                }
            }
        }
        // Summed anew after every step, so misses and refused insertions are checked to leave the
        // total alone.
        std::int64_t total = 0;
        for (const auto& entry : model) {
            total += entry.second;
        }
        ASSERT_EQ(cache.usage(),
                  (RepositoryCacheUsage{static_cast<std::int64_t>(model.size()), total, 1000}));
    }
}

HistoryPageCache::Key key(int number) {
    HistoryPageCache::Key key;
    key.tipOID = "tip";
    key.query.text = std::to_string(number);
    return key;
}

TEST(HistoryPageCache, KeepsEightListingsAndEvictsTheLeastRecentlyUsed) {
    HistoryPageCache cache;
    for (int i = 0; i < 8; ++i) {
        // Even numbers get hasMore true, so key 2 reads true until the replacement below turns it
        // false.
        cache.insert(key(i), {{}, i % 2 == 0});
    }
    // Listing 0 is used after the later ones were inserted, so the ninth evicts listing 1.
    ASSERT_TRUE(cache.lookup(key(0)));
    cache.insert(key(8), {{}, true});
    EXPECT_EQ(cache.size(), 8u);
    EXPECT_TRUE(cache.lookup(key(0)));
    EXPECT_FALSE(cache.lookup(key(1)));
    EXPECT_EQ(cache.lookup(key(2))->hasMore, true);
    // The same tip with another query is another listing; replacing keeps the count.
    HistoryPageCache::Key otherTip = key(2);
    otherTip.tipOID = "other";
    EXPECT_FALSE(cache.lookup(otherTip));
    cache.insert(key(2), {{}, false});
    EXPECT_EQ(cache.size(), 8u);
    EXPECT_EQ(cache.lookup(key(2))->hasMore, false);
    cache.removeAll();
    EXPECT_EQ(cache.size(), 0u);
}

TEST(HistoryPageCache, IsSafeFromSeveralThreads) {
    HistoryPageCache cache;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it while the thread runs; the cache is
        // shared by reference.
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 500; ++i) {
                // Twenty keys for eight places keep evictions going while the threads, starting at
                // keys 0, 7, 14 and 1, overlap.
                cache.insert(key((t * 7 + i) % 20), {{}, true});
                (void)cache.lookup(key(i % 20));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_LE(cache.size(), 8u);
}

}  // namespace
}  // namespace corvane::client
