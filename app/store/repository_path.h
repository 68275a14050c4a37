#pragma once

#include <QString>

namespace corvane::store {

// The one form in which repository paths are saved, looked up and compared, by the windows and
// by the store's lists alike: absolute, without "." and ".." segments or doubled and trailing
// separators, symbolic links resolved. A path that does not exist is cleaned up lexically.
// Comparisons of the result are bytewise.
QString canonicalRepositoryPath(const QString& path);

// The lexical part of the canonical form only, links left as they are: window snapshots keep
// the path the user opened.
QString standardizedRepositoryPath(const QString& path);

}  // namespace corvane::store
