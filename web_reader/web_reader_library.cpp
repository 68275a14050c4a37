#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <chrono>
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

    void read(const QUrl& url, qint64 byteLimit, std::chrono::milliseconds timeout,
              Done done) override {
        QNetworkReply* reply = m_network.get(QNetworkRequest(url));
        // What has come so far, kept as it comes: a document past the limit is not read on, and
        // its first `byteLimit` + 1 bytes say so whatever the kind of address.
        struct Reading {
            QByteArray bytes;
            Done done;
        };
        auto reading = std::make_shared<Reading>(Reading{{}, std::move(done)});
        // Answered from the event loop, not inside the reply's signal: an answer may end the
        // reader and its manager, which Qt Network does not survive within its own signals. A
        // reader that has ended gives no answer.
        const auto answer = [reading, alive = std::weak_ptr<bool>(m_alive)](
                                std::expected<QByteArray, Failure> answered) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [alive, done = std::exchange(reading->done, nullptr),
                 answered = std::move(answered)] {
                    if (alive.lock()) {
                        done(answered);
                    }
                },
                Qt::QueuedConnection);
        };
        const auto take = [reply, reading, byteLimit] {
            reading->bytes.append(reply->read(byteLimit + 1 - reading->bytes.size()));
            return reading->bytes.size() > byteLimit;
        };
        // The time runs from the request, whatever comes meanwhile: a host that sends a byte now
        // and then would hold a timer that each byte restarts for as long as it likes.
        auto* clock = new QTimer(reply);
        clock->setSingleShot(true);
        QObject::connect(clock, &QTimer::timeout, reply, [reply, reading, answer] {
            if (reading->done) {
                answer(std::unexpected(Failure{true, {}}));
                reply->abort();
            }
        });
        clock->start(timeout);
        // The reply is the manager's: a reader that ends takes its reads with it.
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
                answer(std::unexpected(Failure{false, reply->errorString()}));
                return;
            }
            take();
            answer(reading->bytes);
        });
    }

  private:
    QNetworkAccessManager m_network;
    // Ends before the manager, so that nothing its end sets off is answered.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace

extern "C" __attribute__((visibility("default"))) corvane::platform::WebReader*
corvane_open_web_reader() {
    return new QtWebReader();
}
