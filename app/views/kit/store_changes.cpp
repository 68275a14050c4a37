/*
 * Narrows the store's changed signal down to a chosen set of properties.
 */
#include "views/kit/store_changes.h"

#include <algorithm>
#include <utility>

namespace corvane::views {

void reloadOnChanges(store::RepositoryStore& store, QObject* receiver,
                     std::vector<store::StoreProperty> properties, std::function<void()> reload) {
    // The lambda owns the list and the callback, so both last as long as the connection. Several
    // matching changes in a row run `reload` once each.
    QObject::connect(
        &store, &store::RepositoryStore::changed, receiver,
        [properties = std::move(properties),
         reload = std::move(reload)](store::StoreProperty property) {
            if (std::find(properties.begin(), properties.end(), property) != properties.end()) {
                reload();
            }
        });
}

}  // namespace corvane::views
