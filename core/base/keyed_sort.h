#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane::core::keyed_sort {

// Sorts `items` stably by `less` over a key made once per item. Only the small keys move while
// the sort runs; each item moves once, to its place: records of many strings each, tens of
// thousands of them, would otherwise be moved at every step of the merge.
template <class T, class MakeKey, class Less>
void stable_sort_by_key(std::vector<T>& items, MakeKey make_key, Less less) {
    using Key = std::invoke_result_t<MakeKey&, const T&>;
    std::vector<std::pair<Key, std::size_t>> keys;
    keys.reserve(items.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        keys.emplace_back(make_key(items[index]), index);
    }
    std::ranges::stable_sort(keys, [&less](const auto& left, const auto& right) {
        return less(left.first, right.first);
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (auto& [key, index] : keys) {
        sorted.push_back(std::move(items[index]));
    }
    items = std::move(sorted);
}

}  // namespace corvane::core::keyed_sort
