#include "client/runtime_state.h"

#include <QStringList>

#include "client/core_calls.h"
#include "client/lifecycle.h"

namespace corvane::client {

GitRuntimeState GitRuntimeState::fromInfo(bindings::GitRuntimeInfo info) {
    const Case state = info.isCompatible ? Case::ready : Case::incompatible;
    return GitRuntimeState(state, std::move(info), {});
}

std::optional<GitRuntimeState> GitRuntimeState::fromFailure(const std::exception_ptr& error) {
    if (isCancellation(error)) {
        return std::nullopt;
    }
    return unavailable(userFacingErrorMessage(error));
}

QString formatCommandTranscript(const QString& command, const QString& output,
                                const std::optional<QString>& placeholder) {
    QStringList blocks;
    if (!command.isEmpty()) {
        blocks << QStringLiteral("$ ") + command;
    }
    if (!output.isEmpty()) {
        blocks << output;
    } else if (placeholder) {
        blocks << *placeholder;
    }
    return blocks.join(QStringLiteral("\n\n"));
}

}  // namespace corvane::client
