#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <expected>
#include <memory>
#include <utility>

#include "platform/web_reader.h"

namespace {

class QtWebReader final : public corvane::platform::WebReader {
  public:
    QtWebReader() {
        // A document moved to a plain-http address must not be followed there.
        m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }

    void read(const QUrl& url, qint64 byteLimit, Done done) override {
        QNetworkReply* reply = m_network.get(QNetworkRequest(url));
        // What has come so far, kept as it comes: a document past the limit is not read on, and
        // its first `byteLimit` + 1 bytes say so whatever the kind of address.
        struct Reading {
            QByteArray bytes;
            Done done;
        };
        auto reading = std::make_shared<Reading>(Reading{{}, std::move(done)});
        const auto answer = [reading](std::expected<QByteArray, QString> answered) {
            if (reading->done) {
                const Done done = std::exchange(reading->done, nullptr);
                done(std::move(answered));
            }
        };
        const auto take = [reply, reading, byteLimit] {
            reading->bytes.append(reply->read(byteLimit + 1 - reading->bytes.size()));
            return reading->bytes.size() > byteLimit;
        };
        // The reply is the manager's: a reader that ends takes its reads, and their answers,
        // with it.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, reading, take, answer] {
            if (reading->done && take()) {
                answer(reading->bytes);
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, reading, take, answer] {
            reply->deleteLater();
            if (!reading->done) {
                return;
            }
            if (reply->error() != QNetworkReply::NoError) {
                answer(std::unexpected(reply->errorString()));
                return;
            }
            take();
            answer(reading->bytes);
        });
    }

  private:
    QNetworkAccessManager m_network;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) corvane::platform::WebReader*
corvane_open_web_reader() {
    return new QtWebReader();
}
