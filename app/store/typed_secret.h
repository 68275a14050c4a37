#pragma once

#include <QString>

#include <algorithm>

namespace corvane::store {

// Overwrites a typed secret, then lets it go. The text is written through its shared buffer,
// not a detached copy: a view holding the same text is wiped with it. Literal text lives in
// read-only memory and was never typed.
inline void wipeTypedText(QString& text) {
    if (!text.isEmpty() && text.data_ptr().isMutable()) {
        std::fill_n(const_cast<QChar*>(text.constData()), text.size(), QChar(0));
    }
    text.clear();
}

}  // namespace corvane::store
