/*
 * Follows a running network operation and asks the user for the credentials git wants along the
 * way. pollOperationProgress is the loop: each round publishes progress, then lets
 * pollAskPassRequests put up a prompt if none is open. The answer travels through
 * respondToAskPassPrompt to the client, and cancelling the prompt cancels the operation behind it.
 * m_askPassPromptRequest and m_isRespondingToAskPass keep it to one prompt at a time, and typed
 * text is wiped when a prompt opens or closes.
 */
#include <QPointer>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "store/repository_store.h"
#include "store/typed_secret.h"

namespace corvane::store {

namespace {

// The pause between two rounds, counted from the end of one. If the calls of a round take 30 ms,
// the next begins about 130 ms after it did.
constexpr std::chrono::milliseconds operationProgressInterval{100};

// A copy of a secret that lives on the heap even when short: moving it hands over the buffer
// and leaves no bytes in the moved-from string, where a short string's would stay behind.
std::string heapCopy(std::string_view secret) {
    // Above the 15 to 22 characters that the common standard libraries keep inside the string
    // object. A secret of 6 bytes thus reserves 32, and one of 50 reserves 50.
    static constexpr std::size_t beyondInlineBuffer = 32;
    std::string copy;
    // Reserved before the assignment, so the bytes are written once, straight into the final heap
    // buffer.
    copy.reserve(std::max(secret.size(), beyondInlineBuffer));
    copy.assign(secret);
    return copy;
}

// The UTF-8 bytes of a typed secret, kept on the heap (see heapCopy), with no unwiped
// conversion buffer left behind.
std::string secretBytes(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    std::string bytes = heapCopy(std::string_view(utf8.constData(), utf8.size()));
    // Must come before utf8 goes out of scope, as freeing a buffer does not clear it.
    std::fill_n(utf8.data(), utf8.size(), '\0');
    return bytes;
}

}  // namespace

// Ends when the token is cancelled, the store is gone, the operation is no longer running or, if a
// generation was given, the repository has changed. Without a generation, progress is published
// whatever repository is open.
QCoro::Task<> RepositoryStore::pollOperationProgress(std::uint64_t operationId,
                                                     AskPassOperation promptOperation,
                                                     ProgressPublisher publish,
                                                     std::optional<std::int64_t> generation,
                                                     client::CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    const std::shared_ptr<StoreClock> clock = m_clock;
    while (!token.isCancelled()) {
        QCoro::Task<std::optional<bindings::SyncProgress>> reading =
            m_client->syncProgress(operationId);
        const std::optional<bindings::SyncProgress> progress = co_await std::move(reading);
        if (!self || token.isCancelled()) {
            co_return;
        }
        // No progress to report does not end the loop; the requests are still polled below, as git
        // may ask for a password before it reports anything.
        if (progress) {
            if (generation && *generation != m_repositoryGeneration) {
                co_return;
            }
            (this->*publish)(progress);
            // Tested after publishing, so the final status reaches the user too.
            if (progress->status != bindings::SyncOperationStatus::running) {
                co_return;
            }
        }
        QCoro::Task<> polling = pollAskPassRequests(promptOperation, operationId, token);
        co_await std::move(polling);
        if (!self) {
            co_return;
        }
        QCoro::Task<> sleeping = clock->sleepUntil(clock->now() + operationProgressInterval, token);
        co_await std::move(sleeping);
        if (!self) {
            co_return;
        }
    }
}

// One round of looking for requests. With a prompt open or an answer on its way it does not even
// ask the client; a waiting request is picked up by a later round.
QCoro::Task<> RepositoryStore::pollAskPassRequests(AskPassOperation operation,
                                                   std::uint64_t operationId,
                                                   client::CancellationToken token) {
    if (token.isCancelled() || m_askPassPromptRequest || m_isRespondingToAskPass) {
        co_return;
    }
    QPointer<RepositoryStore> self(this);
    const std::int64_t generation = m_repositoryGeneration;
    std::vector<bindings::AskPassRequest> requests;
    try {
        QCoro::Task<std::vector<bindings::AskPassRequest>> reading =
            operation == AskPassOperation::clone ? m_client->cloneAskpassRequests(operationId)
                                                 : m_client->askpassRequests(operationId);
        requests = co_await std::move(reading);
    } catch (...) {
        // A failed read counts as no requests. The loop in pollOperationProgress tries again in
        // its next round.
        requests.clear();
    }
    // The conditions from the start are tested again, since another operation's poll may have
    // opened a prompt during the wait, and this one would replace it.
    if (!self || token.isCancelled() || generation != m_repositoryGeneration ||
        m_askPassPromptRequest || m_isRespondingToAskPass || requests.empty()) {
        co_return;
    }
    // The core lists the requests in their order of arrival: the oldest is asked first.
    QString earlier = std::exchange(m_askPassResponse, QString());
    wipeTypedText(earlier);
    assignAskPassResponse({});
    assignAskPassPromptRequest(AskPassPromptRequest{operation, operationId, requests.front()});
}

// Sets the flag before the coroutine starts, so a second press does not send the answer twice and
// no poll opens another prompt meanwhile.
void RepositoryStore::respondToAskPassPrompt(const QString& response) {
    if (!m_askPassPromptRequest || m_isRespondingToAskPass) {
        return;
    }
    assignIsRespondingToAskPass(true);
    runAskPassResponse(*m_askPassPromptRequest, secretBytes(response));
}

QCoro::Task<> RepositoryStore::runAskPassResponse(AskPassPromptRequest prompt,
                                                  std::string response) {
    QPointer<RepositoryStore> self(this);
    std::exception_ptr failure;
    try {
        // The client wipes its copies of the answer once the core has it, and this one below.
        QCoro::Task<> answering =
            prompt.operation == AskPassOperation::clone
                ? m_client->respondCloneAskpass(prompt.operationID, prompt.request.requestId,
                                                heapCopy(response))
                : m_client->respondAskpass(prompt.operationID, prompt.request.requestId,
                                           heapCopy(response));
        co_await std::move(answering);
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after success and failure alike, and before the test of self, so the answer is wiped
    // even when the store is gone.
    client::wipeSecret(response);
    if (!self) {
        co_return;
    }
    if (failure) {
        // The prompt stays open and accepts another answer, because only the flag is taken back.
        assignIsRespondingToAskPass(false);
        presentError(failure);
        co_return;
    }
    // The prompt may have been cancelled during the wait, and a newer one must not be closed by
    // the answer to an older one.
    if (m_askPassPromptRequest == prompt) {
        clearAskPassPrompt();
    }
}

// Takes the typed text out of the member and wipes it there, then lifts the responding flag.
// Without that last step, pollAskPassRequests would never open another prompt.
void RepositoryStore::clearAskPassPrompt() {
    if (m_askPassPromptRequest) {
        assignAskPassPromptRequest(std::nullopt);
    }
    QString typed = std::exchange(m_askPassResponse, QString());
    wipeTypedText(typed);
    assignAskPassResponse({});
    if (m_isRespondingToAskPass) {
        assignIsRespondingToAskPass(false);
    }
}

void RepositoryStore::cancelAskPassPrompt() {
    if (!m_askPassPromptRequest) {
        return;
    }
    // Read first, because clearAskPassPrompt empties the request it comes from.
    const AskPassOperation operation = m_askPassPromptRequest->operation;
    clearAskPassPrompt();
    // The handles stay: each task clears its own when it has wound down.
    const auto cancel = [](std::optional<client::CancellationToken> task) {
        if (task) {
            task->cancel();
        }
    };
    switch (operation) {
        case AskPassOperation::sync:
            cancel(m_syncTask);
            break;
        // Two tasks prompt under this one value, and the request does not tell which, so both are
        // cancelled; a handle that is not set is skipped.
        case AskPassOperation::tagRemote:
            cancel(m_tagRemoteTask);
            cancel(m_tagDeleteTask);
            break;
        case AskPassOperation::branchDelete:
            cancel(m_branchDeleteTask);
            break;
        case AskPassOperation::clone:
            cancel(m_repositorySetupTask);
            break;
    }
}

}  // namespace corvane::store
