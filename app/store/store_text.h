#pragma once

#include <QString>
#include <QUuid>

#include <string>

#include "text/visible_name.h"

namespace corvane::store {

// The identifier of a request the store publishes for a sheet to answer; a late answer names
// the request it was for.
inline QString newRequestID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Text the core hands over (git's output, names, paths) is UTF-8.
inline QString textOf(const std::string& text) {
    return QString::fromStdString(text);
}

// A name the core hands over (a reference, a remote, a subject), as every view shows it: with
// what could hide or disguise part of it made visible.
inline QString visibleTextOf(const std::string& text) {
    return text::visibleName(textOf(text));
}

}  // namespace corvane::store
