#pragma once

#include <QString>

namespace corvane::settings {

// The configuration folder names the user's repositories and where they are: it and its files
// are the user's alone. Permission bits are only ever taken away, so a stricter mode stays.

// Makes the folder (with its missing parents) when it is missing, then takes group's and others'
// access away from it and from every regular file directly in it. Symbolic links, and what they
// point to, are left as they are.
void makeConfigurationFolderPrivate(const QString& folder);

// Makes the folder, 0700, when nothing is at its path; its missing parents get the usual mode.
void makePrivateFolder(const QString& folder);

// Makes an empty file, 0600, when nothing is at the path: a save that keeps the mode of the
// file it replaces then keeps this one. Its folder is made as by makePrivateFolder.
void makePrivateFile(const QString& path);

}  // namespace corvane::settings
