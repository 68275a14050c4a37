#pragma once

#include <QString>

namespace corvane::store {

// A remote's URL as the user may see it: the whole user information ("user:password@", or a
// token written as the user name) becomes "***", and query parameters named like a token,
// password, secret, signature or credential keep only their names. The real URL stays with the
// remote; only copies that are shown pass through here.
QString maskedRemoteUrl(const QString& url);

}  // namespace corvane::store
