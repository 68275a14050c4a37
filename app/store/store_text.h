#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// A name or revision as a field holds it (typed, or a listed name shown), without the ASCII
// white space around it, which no git name can hold. Other white space (a no-break or an
// ideographic space) git takes into a name, so a listed name keeps it and stays whole.
inline QString withoutSurroundingAsciiSpace(const QString& text) {
    const auto isAsciiSpace = [](QChar character) {
        return character == u' ' || (character >= u'\t' && character <= u'\r');
    };
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && isAsciiSpace(text[first])) {
        ++first;
    }
    while (end > first && isAsciiSpace(text[end - 1])) {
        --end;
    }
    return text.mid(first, end - first);
}

// Git's bytes of text that names no listed reference: what the user typed, an object id.
inline std::vector<std::uint8_t> nameBytesOf(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return {utf8.begin(), utf8.end()};
}

// Git's bytes of a name behind a prefix of its own ("refs/remotes/").
inline std::vector<std::uint8_t> prefixedBytes(std::string_view prefix,
                                               const std::vector<std::uint8_t>& name) {
    std::vector<std::uint8_t> bytes(prefix.begin(), prefix.end());
    bytes.insert(bytes.end(), name.begin(), name.end());
    return bytes;
}

}  // namespace corvane::store
