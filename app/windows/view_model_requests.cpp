/*
 * Listens to a store's change signal and fills in the view models that its pending requests still
 * lack. Each answer goes back to the store under the id of its request, which raises the signal
 * again; the check for a model already present ends that second pass.
 */
#include "windows/view_model_requests.h"

#include <QObject>
#include <QString>

#include "store/repository_store.h"
#include "views/finder/repository_file_finder_store.h"
#include "views/inspection/file_inspection_store.h"
#include "views/pages/submodule_details_store.h"

namespace corvane::windows {

using store::RepositoryStore;
using store::StoreProperty;

// The store is both sender and context of the connection, so the captured reference is not used
// after the store is gone. Calling this twice for one store would connect it twice.
void answerViewModelRequests(RepositoryStore& store) {
    // The answer replaces the request it answers, so it arrives as a change of its own and is
    // left alone then.
    QObject::connect(&store, &RepositoryStore::changed, &store, [&store](StoreProperty property) {
        switch (property) {
            case StoreProperty::fileFinderRequest:
                if (const auto& request = store.fileFinderRequest(); request && !request->model) {
                    // Copied, because answering replaces the request the id came from.
                    const QString id = request->id;
                    store.answerFileFinderRequest(
                        id, views::RepositoryFileFinderStore::answering(store, *request));
                }
                break;
            case StoreProperty::fileInspectionRequest:
                if (const auto& request = store.fileInspectionRequest();
                    request && !request->model) {
                    const QString id = request->id;
                    store.answerFileInspectionRequest(
                        id, views::FileInspectionStore::answering(store, *request));
                }
                break;
            case StoreProperty::submoduleDetailsRequest:
                // Here `details` marks an answered request, where the other two use `model`.
                if (const auto& request = store.submoduleDetailsRequest();
                    request && !request->details) {
                    const QString id = request->id;
                    store.answerSubmoduleDetailsRequest(
                        id, views::SubmoduleDetailsStore::answering(store, *request));
                }
                break;
            default:
                break;
        }
    });
}

}  // namespace corvane::windows
