#pragma once

#include <QString>

namespace corvane::store {

// A remote's URL as the user may see it: the whole user information ("user:password@", or a
// token written as the user name) becomes "***", and query parameters named like a token,
// password, secret, signature or credential keep only their names. The real URL stays with the
// remote; only copies that are shown pass through here.
QString maskedRemoteUrl(const QString& url);

// What a user typed over the masked copy of `real`, with each "***" that stands where the mask
// put one (the user information, a secret query parameter's value) given back what it hid, so
// that editing a masked URL never writes the mask. Everything else is taken as typed.
QString unmaskedRemoteUrl(const QString& typed, const QString& real);

}  // namespace corvane::store
