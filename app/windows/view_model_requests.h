#pragma once

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::windows {

// Answers the store's requests for the models of the file finder, file inspection and
// submodule details views, for as long as the store lives; every store of a tab gets this.
void answerViewModelRequests(store::RepositoryStore& store);

}  // namespace corvane::windows
