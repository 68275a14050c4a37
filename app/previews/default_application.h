#pragma once

#include <QString>

#include <string_view>

namespace corvane::previews {

// Whether a previewed file may be handed to the desktop's default application when the user
// asks for it: only inert kinds (audio, video, pictures, PDF, plain text, office documents), and
// only when both its name and its first bytes say so. Launchers, scripts, programs, libraries,
// web pages and documents with macros never are: a repository's files are untrusted.
bool opensWithDefaultApplication(const QString& displayPath, std::string_view header);

}  // namespace corvane::previews
