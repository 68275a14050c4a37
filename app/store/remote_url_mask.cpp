#include "store/remote_url_mask.h"

#include <QStringList>

namespace corvane::store {

namespace {

QString maskedQueryParameter(const QString& piece) {
    const qsizetype equals = piece.indexOf(u'=');
    if (equals < 0) {
        return piece;
    }
    const QString key = piece.left(equals).toLower();
    for (const char* word : {"token", "password", "secret", "signature", "credential"}) {
        if (key.contains(QLatin1String(word))) {
            return piece.left(equals) + QStringLiteral("=***");
        }
    }
    return piece;
}

}  // namespace

QString maskedRemoteUrl(const QString& url) {
    QString masked = url;
    const qsizetype scheme = masked.indexOf(QStringLiteral("://"));
    if (scheme >= 0) {
        const qsizetype start = scheme + 3;
        qsizetype end = start;
        while (end < masked.size() && masked[end] != u'/' && masked[end] != u'?' &&
               masked[end] != u'#') {
            ++end;
        }
        const qsizetype at = masked.lastIndexOf(u'@', end - 1);
        if (at >= start) {
            masked.replace(start, at - start, QStringLiteral("***"));
        }
    }
    const qsizetype question = masked.indexOf(u'?');
    if (question < 0) {
        return masked;
    }
    const qsizetype hash = masked.indexOf(u'#', question);
    const QString query =
        hash < 0 ? masked.mid(question + 1) : masked.mid(question + 1, hash - question - 1);
    QStringList pieces = query.split(u'&');
    for (QString& piece : pieces) {
        piece = maskedQueryParameter(piece);
    }
    return masked.left(question + 1) + pieces.join(u'&') +
           (hash < 0 ? QString() : masked.mid(hash));
}

}  // namespace corvane::store
