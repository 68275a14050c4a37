#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QString>
#include <QThread>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

// Shows a QString as its text in test failures.
inline void PrintTo(const QString& text, std::ostream* stream) {
    *stream << '"' << text.toStdString() << '"';
}

namespace corvane::test {

// A file system path as the text the application's Qt side takes.
inline QString qpath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Serves the main thread's events until `condition` holds. The limit only ends a test that hangs;
// nothing waits on it for a correct result.
inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::minutes(2)) {
    QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!condition()) {
            QThread::msleep(1);
        }
    }
    return true;
}

// Runs a task to its end while serving events; answers its value or rethrows its error.
template <class T>
T await(QCoro::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            T result = co_await std::move(task);
            value.emplace(std::move(result));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    runner();
    if (!waitFor([&] { return done; })) {
        throw std::runtime_error("The task did not finish.");
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*value);
}

// Turns a mouse wheel over the middle of the widget, a step down (negative) or up, where the
// pointer is and not where the focus is.
void wheelOver(QWidget& widget, int steps);

// Saves a picture of the widget where the test run keeps its screenshots and answers its path.
std::filesystem::path saveScreenshot(QWidget& widget, const std::string& name);

// Whether a picture shows more than one colour: a blank or failed capture shows one.
bool showsContent(const QImage& image);

}  // namespace corvane::test
