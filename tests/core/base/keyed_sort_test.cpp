/*
 * stable_sort_by_key must give the same order as std::ranges::stable_sort on random records, with
 * groups descending and names ascending. Each record carries its starting position, so equal
 * positions in both results prove that ties kept their order too.
 */
#include "base/keyed_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace corvane::core::keyed_sort {
namespace {

struct Record {
    int group = 0;
    std::string name;
    // Where the record stood before the sort: equal keys must keep this order.
    int arrival = 0;
};

// Few distinct keys, so that most records tie with others and the order of ties shows.
TEST(KeyedSort, MatchesAStableSortOfTheRecordsThemselves) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        // The fixed seed makes a failure repeatable from its message. Sizes run from 0 to 299.
        std::mt19937 random(seed);
        std::vector<Record> records(random() % 300);
        for (int index = 0; index < static_cast<int>(records.size()); ++index) {
            // Four groups and six names, one or two times the same letter of three, give at most
            // 24 keys.
            records[index] = {static_cast<int>(random() % 4),
                              std::string(1 + random() % 2, static_cast<char>('a' + random() % 3)),
                              index};
        }
        const auto less = [](const auto& left, const auto& right) {
            return left.first != right.first ? left.first > right.first
                                             : left.second < right.second;
        };
        // Copied before the sort under test changes the records.
        std::vector<Record> expected = records;
        std::ranges::stable_sort(expected, [&](const Record& left, const Record& right) {
            return less(std::pair(left.group, left.name), std::pair(right.group, right.name));
        });

        stable_sort_by_key(
            records, [](const Record& record) { return std::pair(record.group, record.name); },
            less);

        ASSERT_EQ(records.size(), expected.size()) << "seed " << seed;
        for (std::size_t index = 0; index < records.size(); ++index) {
            ASSERT_EQ(records[index].arrival, expected[index].arrival)
                << "seed " << seed << ", position " << index;
            // Also catches a record whose string was lost while it was moved.
            ASSERT_EQ(records[index].name, expected[index].name) << "seed " << seed;
        }
    }
}

}  // namespace
}  // namespace corvane::core::keyed_sort
