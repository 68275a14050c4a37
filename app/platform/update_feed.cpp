/*
 * Verifies a signed update feed and compares version numbers. verifiedUpdateFeed decodes the
 * signature, has ed25519Verifies check it over the feed's bytes as received, and parses the JSON
 * only once that has passed. The key it takes is the raw one updateSigningKey gives, not base64.
 * The cryptography functions are looked up on the first check and shared by the later ones.
 * isNewerVersion stands apart: it works on the two version texts alone.
 */
#include "platform/update_feed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QList>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace corvane::platform {
namespace {

// Sizes of the raw bytes after base64 decoding, both fixed by Ed25519.
constexpr qsizetype ed25519KeyBytes = 32;
constexpr qsizetype ed25519SignatureBytes = 64;

// The functions of the system's cryptography library that verify a feed. It is opened the first
// time a feed is verified: linking it would map it at every start, and few runs check for
// updates.
struct Ed25519Functions {
    decltype(&EVP_PKEY_new_raw_public_key) newRawPublicKey = nullptr;
    decltype(&EVP_PKEY_free) freeKey = nullptr;
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
    decltype(&EVP_DigestVerify) verify = nullptr;
};

// None when the library or one of its functions is missing.
const Ed25519Functions* ed25519Functions() {
    // A function-local static is initialized once, even when threads race to it. A failure is kept
    // as well: when the library is missing at the first check, later checks are refused without
    // another attempt.
    static const std::optional<Ed25519Functions> functions =
        []() -> std::optional<Ed25519Functions> {
        // Kept loaded for the rest of the process: QLibrary's end does not unload it.
        QLibrary library(QStringLiteral("crypto"), CORVANE_LIBCRYPTO_VERSION);
        if (!library.load()) {
            return std::nullopt;
        }
        Ed25519Functions bound;
        bool complete = true;
        // `Function` is deduced from the field, so each address is cast to the signature OpenSSL's
        // header declares for it. One name that does not resolve makes the whole set unusable, so
        // callers need not test single functions.
        const auto bind = [&]<typename Function>(Function& function, const char* name) {
            function = reinterpret_cast<Function>(library.resolve(name));
            complete = complete && function != nullptr;
        };
        bind(bound.newRawPublicKey, "EVP_PKEY_new_raw_public_key");
        bind(bound.freeKey, "EVP_PKEY_free");
        bind(bound.newContext, "EVP_MD_CTX_new");
        bind(bound.freeContext, "EVP_MD_CTX_free");
        bind(bound.verifyInit, "EVP_DigestVerifyInit");
        bind(bound.verify, "EVP_DigestVerify");
        return complete ? std::optional(bound) : std::nullopt;
    }();
    return functions ? &*functions : nullptr;
}

// A signature that cannot be checked, for want of the library, is refused like a wrong one.
bool ed25519Verifies(const QByteArray& message, const QByteArray& signature,
                     const QByteArray& publicKey) {
    const Ed25519Functions* evp = ed25519Functions();
    // The lengths are compared before OpenSSL is called, so a signature of 63 bytes, or an empty
    // one, is refused here.
    if (evp == nullptr || signature.size() != ed25519SignatureBytes ||
        publicKey.size() != ed25519KeyBytes) {
        return false;
    }
    // A key that cannot be made leaves a null pointer, for which the deleter is not called. The
    // context is declared after the key and so is freed before it.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        evp->newRawPublicKey(EVP_PKEY_ED25519, nullptr,
                             reinterpret_cast<const unsigned char*>(publicKey.constData()),
                             static_cast<size_t>(publicKey.size())),
        evp->freeKey);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(evp->newContext(),
                                                                          evp->freeContext);
    // The digest argument stays null because Ed25519 hashes the message itself; OpenSSL refuses a
    // digest named here.
    if (!key || !context ||
        evp->verifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // Ed25519 takes the message in one call, not in pieces. The result is 1 for a match, 0 for a
    // mismatch and can be negative for an error, so it must be compared with 1, not tested for
    // being non-zero.
    return evp->verify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                       static_cast<size_t>(signature.size()),
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       static_cast<size_t>(message.size())) == 1;
}

// Whitespace around the text, such as a file's last newline, is dropped; an illegal character
// within it refuses the whole text instead of being skipped. Empty text decodes to no bytes, which
// the callers' length checks then refuse.
std::optional<QByteArray> strictBase64(const QByteArray& text) {
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return decoded.decoded;
}

// Splits "1.4.0" into 1, 4, 0. A part that is no number, or a negative one, counts as 0: "1.4-rc1"
// gives 1, 0. Empty text gives a single 0, not an empty list.
QList<qlonglong> versionNumbers(const QString& version) {
    QList<qlonglong> numbers;
    for (const QString& part : version.split(QLatin1Char('.'))) {
        bool ok = false;
        const qlonglong number = part.toLongLong(&ok);
        numbers.append(ok && number >= 0 ? number : 0);
    }
    return numbers;
}

}  // namespace

std::optional<QByteArray> updateSigningKey(const QString& base64) {
    std::optional<QByteArray> key = strictBase64(base64.toLatin1());
    if (!key || key->size() != ed25519KeyBytes) {
        return std::nullopt;
    }
    return key;
}

std::expected<UpdateFeedEntry, UpdateFeedProblem> verifiedUpdateFeed(const QByteArray& feed,
                                                                     const QByteArray& signature,
                                                                     const QByteArray& publicKey) {
    const std::optional<QByteArray> signatureBytes = strictBase64(signature);
    if (!signatureBytes || !ed25519Verifies(feed, *signatureBytes, publicKey)) {
        return std::unexpected(UpdateFeedProblem::signatureRefused);
    }
    // Text that is not JSON gives an empty object, and a version that is not a string gives empty
    // text, so both end at the check below as a malformed feed.
    const QJsonObject document = QJsonDocument::fromJson(feed).object();
    UpdateFeedEntry entry{
        document.value(QStringLiteral("version")).toString(),
        QUrl(document.value(QStringLiteral("downloadPage")).toString(), QUrl::StrictMode)};
    // Only a page the browser fetches over a verified connection: a signed feed must not send
    // the user to a local file or another scheme's handler.
    if (entry.version.isEmpty() || !entry.downloadPage.isValid() ||
        entry.downloadPage.scheme() != QLatin1String("https") ||
        entry.downloadPage.host().isEmpty()) {
        return std::unexpected(UpdateFeedProblem::malformedFeed);
    }
    return entry;
}

bool isNewerVersion(const QString& offered, const QString& running) {
    const QList<qlonglong> next = versionNumbers(offered);
    // A blank running version must become an empty list here, as versionNumbers would make it 0, a
    // known version.
    const QList<qlonglong> current =
        running.trimmed().isEmpty() ? QList<qlonglong>{} : versionNumbers(running);
    // The shorter version is filled up with zeros: "1.4" equals "1.4.0", while "1.4.1" against
    // "1.4" is decided at the third part, 1 over 0.
    for (qsizetype index = 0; index < std::max(next.size(), current.size()); ++index) {
        const qlonglong left = index < next.size() ? next[index] : 0;
        const qlonglong right = index < current.size() ? current[index] : 0;
        if (left != right) {
            return left > right;
        }
    }
    // With all parts equal the offer is not newer, unless the running version is unknown; then
    // even "0.0" is.
    return current.isEmpty();
}

}  // namespace corvane::platform
