#include "client/lifecycle.h"

#include "client/core_calls.h"
#include "text/localized_text.h"

namespace corvane::client {

GitClientLifecycleOperations GitClientLifecycleOperations::standard() {
    return {
        [](const std::string& path, const std::optional<std::string>& gitExecutable) {
            return bindings::RepositorySession::open(path, gitExecutable);
        },
        [](bindings::RepositorySession& session) {
            bindings::RepositoryState state = session.state();
            return OpenRepositoryResult{session.info(), std::move(state.snapshot),
                                        std::move(state.operationState)};
        },
    };
}

QString userFacingErrorMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const bindings::GitError& gitError) {
        return QString::fromStdString(gitError.message);
    } catch (const GitClientStateError&) {
        return text::LocalizedText::errorRepositoryNotOpen();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return text::LocalizedText::errorUnknown();
    }
}

}  // namespace corvane::client
