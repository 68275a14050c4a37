#pragma once

#include <QString>

#include <string>

namespace corvane::text {

// A text the core returned for the user, in the interface language. The core writes English;
// each catalog key named "core.…" holds one of its texts as its English default, written as the
// core writes it, with "%@" where the core puts a value (a name, a number, or a text that is one
// of the core's own again, which is put in the interface language too). The most specific key
// that matches answers; a text no key matches is answered as the core wrote it.
QString coreTextForUser(const std::string& message);

}  // namespace corvane::text
