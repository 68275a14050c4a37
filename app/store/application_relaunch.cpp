/*
 * Restarts the application through applicationRelaunchHandler; an unset handler or a false result
 * shows an error text.
 */
#include "store/repository_store.h"
#include "text/localized_text.h"

namespace corvane::store {

void RepositoryStore::relaunchApplication() {
    if (applicationRelaunchHandler && applicationRelaunchHandler()) {
        return;
    }
    presentErrorText(text::LocalizedText::languageRestartFailed());
}

}  // namespace corvane::store
