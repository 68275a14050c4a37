#pragma once

#include <QString>

#include <string_view>

namespace corvane::previews {

// Whether a file may be handed to the desktop's default application when the user asks for
// it, by its name and its first bytes: the one list behind every "open with the default
// application". Only inert kinds pass (audio, video, pictures, PDF, plain text, office
// documents), and only when both the name and the bytes say so; a name with an extension the
// type database does not know is refused. Launchers, scripts, programs, libraries, web pages,
// playlists and documents with macros never pass: a repository's files are untrusted.
bool opensWithDefaultApplication(const QString& displayPath, std::string_view header);

}  // namespace corvane::previews
