#pragma once

#include <QFunctionPointer>
#include <QMutex>
#include <QString>

#include <expected>
#include <optional>
#include <utility>

namespace corvane::platform {

// A library installed with the application, beside its helpers, that holds a part of Qt which
// most runs of the program never use: it is loaded at its first use instead of at every start,
// and stays loaded for the life of the process, as what it made may outlive any owner.
class HelperLibrary {
  public:
    HelperLibrary(QString fileName, const char* entryName)
        : m_fileName(std::move(fileName)), m_entryName(entryName) {}

    // The library's entry, loaded at the first call; Qt's reason when it cannot be.
    std::expected<QFunctionPointer, QString> entry();

    // The library's file, for a program that does not have it beside it (a test's).
    void setPath(std::optional<QString> path);

  private:
    const QString m_fileName;
    const char* const m_entryName;
    QMutex m_mutex;
    std::optional<QString> m_path;
    std::optional<std::expected<QFunctionPointer, QString>> m_loaded;
};

}  // namespace corvane::platform
