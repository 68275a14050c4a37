/*
 * Hides credentials in a remote's URL for display and puts them back into an edited copy. Both
 * directions use userInformation and queryOf to find the same two places, so a mask is restored
 * only where masking could have put it. Positions are offsets into one particular string and have
 * to be found again after a replacement changes its length.
 */
#include "store/remote_url_mask.h"

#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace corvane::store {

namespace {

const QString maskText = QStringLiteral("***");

// Matches parts of a key in any case, so access_token and X-Signature both count as secret.
bool isSecretQueryKey(const QString& key) {
    const QString lowered = key.toLower();
    for (const char* word : {"token", "password", "secret", "signature", "credential"}) {
        if (lowered.contains(QLatin1String(word))) {
            return true;
        }
    }
    return false;
}

QString maskedQueryParameter(const QString& piece) {
    const qsizetype equals = piece.indexOf(u'=');
    if (equals < 0 || !isSecretQueryKey(piece.left(equals))) {
        return piece;
    }
    // The key and its equals sign stay, which lets unmaskedRemoteUrl match the value by key later.
    return piece.left(equals + 1) + maskText;
}

// Where the user information of a URL with a scheme lies: from after "://" up to the last "@"
// before the path, query or fragment.
std::optional<std::pair<qsizetype, qsizetype>> userInformation(const QString& url) {
    // A form without a scheme, such as git@host:path, has no user information here and is left as
    // it is.
    const qsizetype scheme = url.indexOf(QStringLiteral("://"));
    if (scheme < 0) {
        return std::nullopt;
    }
    const qsizetype start = scheme + 3;
    qsizetype end = start;
    while (end < url.size() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#') {
        ++end;
    }
    const qsizetype at = url.lastIndexOf(u'@', end - 1);
    if (at < start) {
        return std::nullopt;
    }
    return std::pair(start, at - start);
}

// The query of a URL: where it starts (after "?") and how long it is (up to "#").
std::optional<std::pair<qsizetype, qsizetype>> queryOf(const QString& url) {
    const qsizetype question = url.indexOf(u'?');
    if (question < 0) {
        return std::nullopt;
    }
    const qsizetype hash = url.indexOf(u'#', question);
    return std::pair(question + 1, (hash < 0 ? url.size() : hash) - question - 1);
}

}  // namespace

QString maskedRemoteUrl(const QString& url) {
    QString masked = url;
    if (const auto user = userInformation(masked)) {
        masked.replace(user->first, user->second, maskText);
    }
    // Searched in the masked copy, since the replacement above may have moved the query.
    const auto query = queryOf(masked);
    if (!query) {
        return masked;
    }
    QStringList pieces = masked.mid(query->first, query->second).split(u'&');
    for (QString& piece : pieces) {
        piece = maskedQueryParameter(piece);
    }
    return masked.replace(query->first, query->second, pieces.join(u'&'));
}

QString unmaskedRemoteUrl(const QString& typed, const QString& real) {
    QString result = typed;
    const auto realUser = userInformation(real);
    const auto typedUser = userInformation(result);
    // Only an untouched mask is replaced; user information typed anew stays as typed.
    if (realUser && typedUser && result.mid(typedUser->first, typedUser->second) == maskText) {
        result.replace(typedUser->first, typedUser->second,
                       real.mid(realUser->first, realUser->second));
    }
    const auto realQuery = queryOf(real);
    const auto typedQuery = queryOf(result);
    if (!realQuery || !typedQuery) {
        return result;
    }
    // The hidden values by key, in order, each given back once.
    std::vector<std::pair<QString, QString>> hidden;
    for (const QString& piece : real.mid(realQuery->first, realQuery->second).split(u'&')) {
        const qsizetype equals = piece.indexOf(u'=');
        if (equals >= 0 && isSecretQueryKey(piece.left(equals))) {
            hidden.emplace_back(piece.left(equals), piece.mid(equals + 1));
        }
    }
    QStringList pieces = result.mid(typedQuery->first, typedQuery->second).split(u'&');
    for (QString& piece : pieces) {
        const qsizetype equals = piece.indexOf(u'=');
        // A value typed anew is not the mask and stays as typed.
        if (equals < 0 || piece.mid(equals + 1) != maskText) {
            continue;
        }
        // For token=a&token=b, two masked token parameters get a and then b. Keys have to match
        // exactly, so a mask under a renamed key stays unrestored.
        for (auto value = hidden.begin(); value != hidden.end(); ++value) {
            if (value->first == piece.left(equals)) {
                piece = piece.left(equals + 1) + value->second;
                // Erasing invalidates the iterator, so the loop has to end right after it.
                hidden.erase(value);
                break;
            }
        }
    }
    return result.replace(typedQuery->first, typedQuery->second, pieces.join(u'&'));
}

}  // namespace corvane::store
