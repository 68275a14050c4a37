#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "bindings/app_generated.h"

namespace corvane::client {

// The list a row of the working-tree page belongs to.
enum class ChangeArea { unstaged, staged };

QString changeAreaRawValue(ChangeArea area);
std::optional<ChangeArea> changeAreaFromRawValue(const QString& raw);

// The change of an item made without one: an empty file change, shared by all such items.
const std::shared_ptr<const bindings::FileChange>& emptyFileChange();

// One row of a change list: a file of the status snapshot in one area. The id is the area's
// prefix and the Base64 text of the path bytes, so it is stable for paths that are not UTF-8.
struct ChangeListItem {
    // Never null. A row of a snapshot's lists shares the snapshot's own file change and keeps the
    // snapshot alive: a copy per row of a hundred thousand files was megabytes of fresh memory,
    // whose page faults held up the first window.
    std::shared_ptr<const bindings::FileChange> change = emptyFileChange();
    ChangeArea area = ChangeArea::unstaged;
    QString id;

    static ChangeListItem make(const bindings::FileChange& change, ChangeArea area);
    static QString makeId(const std::vector<std::uint8_t>& path, ChangeArea area);

    // The letter that decides the row's symbol and word: the index status in the staged list,
    // "?" for an untracked file, else the worktree status.
    QString statusLetter() const;
    QString statusSymbolName() const;
    QString statusTitle() const;

    // Compares the changes themselves, not where they are kept.
    bool operator==(const ChangeListItem& other) const;
};

// Whether `left` comes before `right` in the order of a change list: by path, ignoring case.
// Such orders only decide how few rows a refresh changes, never which rows it shows.
bool precedesInFileOrder(const ChangeListItem& left, const ChangeListItem& right);

}  // namespace corvane::client
