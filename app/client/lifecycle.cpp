#include "client/lifecycle.h"

#include "bindings/call.h"
#include "client/core_calls.h"
#include "client/runtime_check.h"
#include "text/core_text.h"
#include "text/localized_text.h"

namespace corvane::client {
namespace {

using text::LocalizedText;

// The core names a refused history path filter or fast-forward by a message that is exactly one
// of these keys; any other message, a key with more text around it included, is shown as is.
std::optional<QString> textOfMessageKey(const std::string& message) {
    const QString code = QString::fromStdString(message);
    if (std::optional<QString> text = LocalizedText::historyPathErrorMessage(code)) {
        return text;
    }
    return LocalizedText::fastForwardErrorMessage(code);
}

}  // namespace

GitClientLifecycleOperations GitClientLifecycleOperations::standard() {
    return {
        coreRuntimeInfo,
        [](const std::string& path, const std::optional<std::string>& gitExecutable) {
            return bindings::RepositorySession::open(path, gitExecutable);
        },
        [](bindings::RepositorySession& session, std::uint64_t stateRead) {
            bindings::RepositoryState state = session.stateRead(stateRead);
            return OpenRepositoryResult{session.info(), std::move(state.snapshot),
                                        std::move(state.operationState)};
        },
    };
}

QString userFacingErrorMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const bindings::GitError& gitError) {
        if (std::optional<QString> text = textOfMessageKey(gitError.message)) {
            return *text;
        }
        return text::coreTextForUser(gitError.message);
    } catch (const GitClientStateError&) {
        return text::LocalizedText::errorRepositoryNotOpen();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return text::LocalizedText::errorUnknown();
    }
}

}  // namespace corvane::client
