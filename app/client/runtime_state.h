#pragma once

#include <QString>

#include <exception>
#include <optional>

#include "bindings/app_generated.h"

namespace corvane::client {

// The state of the git executable a tab uses, as the welcome and settings views show it.
class GitRuntimeState {
  public:
    enum class Case { ready, incompatible, unavailable, checking };

    static GitRuntimeState checking() { return GitRuntimeState(Case::checking, {}, {}); }
    static GitRuntimeState unavailable(QString message) {
        return GitRuntimeState(Case::unavailable, {}, std::move(message));
    }
    // Ready or incompatible by the information's own verdict.
    static GitRuntimeState fromInfo(bindings::GitRuntimeInfo info);
    // The state after an inspection that failed; absent for a cancellation, whose outcome is
    // dropped.
    static std::optional<GitRuntimeState> fromFailure(const std::exception_ptr& error);

    Case state() const { return m_case; }
    const std::optional<bindings::GitRuntimeInfo>& info() const { return m_info; }
    const QString& message() const { return m_message; }

    bool operator==(const GitRuntimeState&) const = default;

  private:
    GitRuntimeState(Case state, std::optional<bindings::GitRuntimeInfo> info, QString message)
        : m_case(state), m_info(std::move(info)), m_message(std::move(message)) {}

    Case m_case;
    std::optional<bindings::GitRuntimeInfo> m_info;
    QString m_message;
};

// Git's output as a terminal shows it: a carriage return takes the line back to its start, where
// what follows overwrites it, so a progress line that git rewrites shows once, as it ends.
QString terminalText(const QString& output);

// The text block of a progress view: "$ command", a blank line, then the output (or the
// placeholder while there is none), the output as a terminal shows it.
QString formatCommandTranscript(const QString& command, const QString& output,
                                const std::optional<QString>& placeholder = std::nullopt);

}  // namespace corvane::client
