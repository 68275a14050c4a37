#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace corvane::store {

// A repository path in the one form in which it is saved, looked up and compared, by the windows
// and by the store's lists alike: absolute, without "." and ".." segments or doubled and trailing
// separators, symbolic links resolved; a path that does not exist is cleaned up lexically.
//
// The file system is asked once, where the path enters the program (an argument, a dialog, a
// drop, a document read back, a folder git names); the value is held, copied and compared from
// then on without asking again, bytewise. A folder renamed after its path entered is still found
// under the form it entered in, and a lookup costs the main thread no system call.
class RepositoryPath {
  public:
    // The only way to make one: resolves the path against the file system now.
    static RepositoryPath resolve(const QString& path);

    const QString& text() const { return m_text; }
    // Whether `other` is this folder or a folder inside it.
    bool contains(const RepositoryPath& other) const;

    bool operator==(const RepositoryPath&) const = default;

    // How many times `resolve` asked the file system since the program started, in any thread.
    static std::uint64_t resolutionCount();

  private:
    explicit RepositoryPath(QString text) : m_text(std::move(text)) {}

    QString m_text;
};

size_t qHash(const RepositoryPath& path, size_t seed = 0) noexcept;

// The lexical part of the canonical form only, links left as they are.
QString standardizedRepositoryPath(const QString& path);

}  // namespace corvane::store
