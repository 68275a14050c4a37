/*
 * Turns the outcome of a git inspection into a state for the views, and git's raw output into
 * transcript text. An answer goes through `fromInfo` and a thrown error through `fromFailure`,
 * while `formatCommandTranscript` passes output through `terminalText`. Nothing is kept between
 * calls.
 */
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

QString terminalText(const QString& output) {
    QString shown;
    shown.reserve(output.size());
    // Where the line being written starts in `shown`, and the column the next character takes.
    qsizetype lineStart = 0;
    qsizetype column = 0;
    const auto endLine = [&] {
        // A line cleared with blanks ends in them; a terminal shows none of that.
        while (shown.size() > lineStart && shown.back() == u' ') {
            shown.chop(1);
        }
    };
    for (const QChar character : output) {
        if (character == u'\r') {
            // Only the column moves; old characters stay until overwritten, so "100%\r5%" gives
            // "5%0%".
            column = 0;
        } else if (character == u'\n') {
            // Trimmed before the newline is appended, which would otherwise hide the trailing
            // blanks from the loop.
            endLine();
            shown += character;
            lineStart = shown.size();
            column = 0;
        } else {
            const qsizetype at = lineStart + column;
            if (at < shown.size()) {
                shown[at] = character;
            } else {
                // `column` grows one character at a time, so `at` is never past the end and
                // appending leaves no gap.
                shown += character;
            }
            ++column;
        }
    }
    endLine();
    return shown;
}

QString formatCommandTranscript(const QString& command, const QString& output,
                                const std::optional<QString>& placeholder) {
    QStringList blocks;
    if (!command.isEmpty()) {
        blocks << QStringLiteral("$ ") + command;
    }
    if (!output.isEmpty()) {
        blocks << terminalText(output);
    } else if (placeholder) {
        blocks << *placeholder;
    }
    // Joining puts the blank line only between blocks that exist, so an empty command leaves no
    // gap on top.
    return blocks.join(QStringLiteral("\n\n"));
}

}  // namespace corvane::client
