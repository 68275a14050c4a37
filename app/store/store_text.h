#pragma once

#include <QString>
#include <QUuid>

#include <string>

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

}  // namespace corvane::store
