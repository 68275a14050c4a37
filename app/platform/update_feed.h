#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <expected>
#include <optional>

namespace corvane::platform {

// What an update feed offers: a version and the https page it can be had from. The feed is a
// small JSON document, {"version": "1.4.0", "downloadPage": "https://…"}, published with a
// detached Ed25519 signature over its exact bytes (base64, at the feed's URL + ".sig").
struct UpdateFeedEntry {
    QString version;
    QUrl downloadPage;

    bool operator==(const UpdateFeedEntry&) const = default;
};

enum class UpdateFeedProblem {
    // The signature is missing, malformed, or made with another key or over other bytes.
    signatureRefused,
    // The signed document is no feed: not JSON, no version, or no https download page.
    malformedFeed,
};

// The raw 32-byte Ed25519 public key that a base64 text holds, or none when it holds anything
// else. The key is the installation's own setting: no key is built into the program.
std::optional<QByteArray> updateSigningKey(const QString& base64);

// The feed's entry, read only after its signature verified with `publicKey`.
std::expected<UpdateFeedEntry, UpdateFeedProblem> verifiedUpdateFeed(const QByteArray& feed,
                                                                     const QByteArray& signature,
                                                                     const QByteArray& publicKey);

// Whether `offered` is a later version than `running`, comparing dot-separated numbers
// ("1.10" is later than "1.9"); a running version that is unknown is older than any.
bool isNewerVersion(const QString& offered, const QString& running);

}  // namespace corvane::platform
