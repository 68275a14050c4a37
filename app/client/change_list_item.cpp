/*
 * Builds the rows of the staged and unstaged lists and derives what identifies and describes each
 * one: id, status letter, symbol name and word. The symbol and the word both look at the conflict
 * flag first and then at statusLetter, so a change to the letter rule affects both. The file
 * change is dereferenced without a null check, so it must be set in every item.
 */
#include "client/change_list_item.h"

#include <QByteArray>

#include <algorithm>
#include <string>

#include "text/localized_text.h"

namespace corvane::client {

using text::LocalizedText;

QString changeAreaRawValue(ChangeArea area) {
    return area == ChangeArea::staged ? QStringLiteral("staged") : QStringLiteral("unstaged");
}

// The inverse of changeAreaRawValue. The match is exact, case included, and other text gives no
// area.
std::optional<ChangeArea> changeAreaFromRawValue(const QString& raw) {
    if (raw == QLatin1String("staged")) {
        return ChangeArea::staged;
    }
    if (raw == QLatin1String("unstaged")) {
        return ChangeArea::unstaged;
    }
    return std::nullopt;
}

const std::shared_ptr<const bindings::FileChange>& emptyFileChange() {
    // Allocated once and never freed, so items that outlive other statics at exit can still use
    // it.
    static const auto& empty =
        *new std::shared_ptr<const bindings::FileChange>(std::make_shared<bindings::FileChange>());
    return empty;
}

QString ChangeListItem::makeId(const std::vector<std::uint8_t>& path, ChangeArea area) {
    const QByteArray bytes(reinterpret_cast<const char*>(path.data()),
                           static_cast<qsizetype>(path.size()));
    // The area prefix keeps the two rows of a file that is in both lists apart. The path "a" in
    // the staged list gives "staged:YQ==".
    return changeAreaRawValue(area) + u':' + QString::fromLatin1(bytes.toBase64());
}

bool precedesInFileOrder(const ChangeListItem& left, const ChangeListItem& right) {
    const std::string& a = left.change->displayPath;
    const std::string& b = right.change->displayPath;
    // Only ASCII letters are folded; other UTF-8 bytes compare by value, as unsigned, and so sort
    // after ASCII. "README" and "readme" count as equal here, so neither precedes the other.
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
            const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
            return lower(x) < lower(y);
        });
}

ChangeListItem ChangeListItem::make(const bindings::FileChange& change, ChangeArea area) {
    // Copies the change, so a row made here does not share or keep alive the object passed in.
    return ChangeListItem{std::make_shared<const bindings::FileChange>(change), area,
                          makeId(change.path, area)};
}

bool ChangeListItem::operator==(const ChangeListItem& other) const {
    // Rows that share one file change are settled by the pointer, which spares the comparison of
    // all its fields.
    return area == other.area && id == other.id &&
           (change == other.change || *change == *other.change);
}

QString ChangeListItem::statusLetter() const {
    if (area == ChangeArea::staged) {
        return QString::fromStdString(change->indexStatus);
    }
    if (change->kind == bindings::FileChangeKind::untracked) {
        return QStringLiteral("?");
    }
    return QString::fromStdString(change->worktreeStatus);
}

QString ChangeListItem::statusSymbolName() const {
    if (change->isConflicted) {
        return QStringLiteral("exclamationmark.triangle.fill");
    }
    const QString letter = statusLetter();
    if (letter == u"A" || letter == u"?") {
        return QStringLiteral("plus.circle.fill");
    }
    if (letter == u"D") {
        return QStringLiteral("minus.circle.fill");
    }
    if (letter == u"R") {
        return QStringLiteral("arrow.right.circle.fill");
    }
    // Copies and type changes get the pencil too; statusTitle tells them apart.
    return QStringLiteral("pencil.circle.fill");
}

QString ChangeListItem::statusTitle() const {
    if (change->isConflicted) {
        return LocalizedText::changeConflict();
    }
    const QString letter = statusLetter();
    if (letter == u"A" || letter == u"?") {
        return LocalizedText::changeAdded();
    }
    if (letter == u"D") {
        return LocalizedText::changeDeleted();
    }
    if (letter == u"R") {
        return LocalizedText::changeRenamed();
    }
    if (letter == u"C") {
        return LocalizedText::changeCopied();
    }
    if (letter == u"T") {
        return LocalizedText::changeTypeChanged();
    }
    // Any other letter, or an empty status, counts as modified.
    return LocalizedText::changeModified();
}

}  // namespace corvane::client
