#include "client/lifecycle.h"

#include <array>
#include <utility>

#include "bindings/call.h"
#include "client/core_calls.h"
#include "text/localized_text.h"

namespace corvane::client {
namespace {

using text::LocalizedText;

// The core names a refused history path filter or fast-forward by a message that is exactly one
// of these keys; any other message, a key with more text around it included, is shown as is.
std::optional<QString> textOfMessageKey(const std::string& message) {
    using Accessor = const QString& (*)();
    static const std::array<std::pair<const char*, Accessor>, 16> keys{{
        {"history.path_error.input_limit", &LocalizedText::historyPathErrorInputLimit},
        {"history.path_error.term_limit", &LocalizedText::historyPathErrorTermLimit},
        {"history.path_error.count_limit", &LocalizedText::historyPathErrorCountLimit},
        {"history.path_error.invalid_path", &LocalizedText::historyPathErrorInvalidPath},
        {"history.path_error.quotes", &LocalizedText::historyPathErrorQuotes},
        {"history.path_error.empty", &LocalizedText::historyPathErrorEmpty},
        {"history.path_error.filename", &LocalizedText::historyPathErrorFilename},
        {"history.path_error.glob", &LocalizedText::historyPathErrorGlob},
        {"history.path_error.follow_options", &LocalizedText::historyPathErrorFollowOptions},
        {"history.path_error.follow_file", &LocalizedText::historyPathErrorFollowFile},
        {"history.path_error.conflicting", &LocalizedText::historyPathErrorConflicting},
        {"fast_forward.no_upstream", &LocalizedText::fastForwardNoUpstream},
        {"fast_forward.changed", &LocalizedText::fastForwardChanged},
        {"fast_forward.not_ancestor", &LocalizedText::fastForwardNotAncestor},
        {"fast_forward.in_progress", &LocalizedText::fastForwardInProgress},
        {"fast_forward.invalid_upstream", &LocalizedText::fastForwardInvalidUpstream},
    }};
    for (const auto& [key, accessor] : keys) {
        if (message == key) {
            return accessor();
        }
    }
    return std::nullopt;
}

}  // namespace

GitClientLifecycleOperations GitClientLifecycleOperations::standard() {
    return {
        [](const std::optional<std::string>& gitExecutable) {
            return bindings::gitRuntimeInfo(gitExecutable);
        },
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
        if (std::optional<QString> text = textOfMessageKey(gitError.message)) {
            return *text;
        }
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
