#pragma once

#include <functional>
#include <vector>

#include "store/repository_store.h"

class QObject;

namespace corvane::views {

// Runs `reload` each time the store publishes a change of one of `properties`, for as long as
// `receiver` lives.
void reloadOnChanges(store::RepositoryStore& store, QObject* receiver,
                     std::vector<store::StoreProperty> properties, std::function<void()> reload);

}  // namespace corvane::views
