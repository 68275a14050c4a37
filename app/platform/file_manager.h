#pragma once

#include <QString>

#include <string>

namespace corvane::platform {

// The `file://` URI of a path given as its bytes: every byte outside the unreserved set is
// percent-encoded, so a name that is not UTF-8 still names the same file.
QString fileUri(const std::string& pathBytes);

// Shows the item at `pathBytes` selected in the desktop's file manager (FileManager1 `ShowItems`
// on the session bus). When no file manager answers, the folder that holds the item is opened
// instead. The item itself is never opened: a repository file may be a script or a launcher.
void revealInFileManager(const std::string& pathBytes);

}  // namespace corvane::platform
