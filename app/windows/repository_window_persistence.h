#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvane::windows {

// What a window showed: its tabs' repositories from left to right and the active tab.
struct RepositoryWindowSnapshot {
    struct Tab {
        QUuid id;
        // The canonical path the tab held when it was saved.
        QString path;
        bool operator==(const Tab&) const = default;
    };

    // Where the window was on screen: its normal geometry, and whether it was maximized.
    struct Frame {
        QRect geometry;
        bool maximized = false;
        bool operator==(const Frame&) const = default;
    };

    QUuid id;
    QList<Tab> tabs;
    std::optional<QUuid> activeID;
    std::optional<Frame> frame = std::nullopt;

    static constexpr qsizetype maximumTabs = 128;
    static constexpr qsizetype maximumPathBytes = 16384;

    // Drops invalid and repeated tabs (by id and by standardized path) and keeps the active id
    // only when it names a kept tab.
    RepositoryWindowSnapshot normalized() const;
    bool operator==(const RepositoryWindowSnapshot&) const = default;
};

// The frame a saved window comes back in: where it was when enough of its top edge lies on one
// of the screens to be taken and moved, else moved onto the first screen, no larger than it.
QRect frameKeptOnScreen(const QRect& saved, const QList<QRect>& screens);

// The saved windows, most recently saved or promoted first, as one JSON document in the
// settings folder, written atomically.
class RepositoryWindowPersistence {
  public:
    static constexpr qint64 maximumDocumentBytes = 4 * 1024 * 1024;
    static constexpr qsizetype maximumWindows = 32;

    explicit RepositoryWindowPersistence(QString folder);
    // The settings folder of the application.
    static RepositoryWindowPersistence standard();

    QString filePath() const;
    // Absent when no document exists; a document that cannot be read is moved aside with a time
    // stamp (and reported), and reads as empty.
    std::optional<QList<RepositoryWindowSnapshot>> load() const;
    void save(const RepositoryWindowSnapshot& snapshot, bool moveToFront) const;
    std::optional<RepositoryWindowSnapshot> snapshot(const QUuid& id) const;

  private:
    QString m_folder;
};

}  // namespace corvane::windows
