#include "platform/icons.h"

#include <QHash>

namespace corvane::platform {
namespace {

struct IconNames {
    const char* theme;
    const char* bundled;
};

const QHash<QString, IconNames>& iconTable() {
    static const QHash<QString, IconNames> table{
        {QStringLiteral("plus"), {"list-add", "plus"}},
        {QStringLiteral("minus"), {"list-remove", "minus"}},
        {QStringLiteral("plus.circle.fill"), {"", "added"}},
        {QStringLiteral("minus.circle.fill"), {"", "deleted"}},
        {QStringLiteral("arrow.right.circle.fill"), {"", "renamed"}},
        {QStringLiteral("pencil.circle.fill"), {"", "modified"}},
        {QStringLiteral("exclamationmark.triangle.fill"), {"", "conflict"}},
        {QStringLiteral("checkmark.circle.fill"), {"", "staged"}},
        {QStringLiteral("circle.dashed"), {"", "unstaged"}},
        {QStringLiteral("tray"), {"", "tray"}},
        {QStringLiteral("checkmark"), {"", "checkmark"}},
        {QStringLiteral("trash"), {"user-trash", "trash"}},
        {QStringLiteral("folder"), {"folder", "folder"}},
        {QStringLiteral("square.and.arrow.up"), {"document-send", "push"}},
        {QStringLiteral("clock.badge.exclamationmark.fill"), {"", "warning"}},
        {QStringLiteral("ellipsis.circle.fill"), {"", "warning"}},
        {QStringLiteral("line.3.horizontal.decrease.circle"), {"", "filter"}},
        {QStringLiteral("line.3.horizontal.decrease.circle.fill"), {"", "filter-filled"}},
        {QStringLiteral("chevron.up"), {"go-up", "chevron-up"}},
        {QStringLiteral("chevron.down"), {"go-down", "chevron-down"}},
        {QStringLiteral("plus.circle"), {"", "commit"}},
        {QStringLiteral("arrow.down.to.line"), {"", "pull"}},
        {QStringLiteral("arrow.up.to.line"), {"", "push"}},
        {QStringLiteral("arrow.down.circle"), {"", "fetch"}},
        {QStringLiteral("arrow.triangle.branch"), {"", "branch"}},
        {QStringLiteral("archivebox"), {"", "archivebox"}},
        {QStringLiteral("tag"), {"", "tag"}},
        {QStringLiteral("arrow.clockwise"), {"", "refresh"}},
        {QStringLiteral("doc.text.magnifyingglass"), {"", "find-file"}},
        {QStringLiteral("terminal"), {"", "terminal"}},
        {QStringLiteral("doc.text"), {"", "document"}},
        {QStringLiteral("envelope"), {"", "envelope"}},
        {QStringLiteral("gearshape"), {"", "settings"}},
        {QStringLiteral("doc.on.doc"), {"", "copy"}},
        {QStringLiteral("minus.circle"), {"", "minus-circle"}},
        {QStringLiteral("square.and.arrow.down"), {"", "clone"}},
        {QStringLiteral("plus.rectangle.on.folder"), {"", "initialize"}},
        {QStringLiteral("folder.badge.plus"), {"folder-new", "initialize"}},
        {QStringLiteral("pin.fill"), {"", "pin-filled"}},
        {QStringLiteral("exclamationmark.triangle"), {"", "warning"}},
        {QStringLiteral("checkmark.circle"), {"", "checkmark-circle"}},
        {QStringLiteral("arrow.triangle.merge"), {"", "merge"}},
        {QStringLiteral("arrow.down.doc"), {"", "use-side"}},
        {QStringLiteral("doc"), {"text-x-generic", "doc"}},
        {QStringLiteral("shippingbox"), {"package-x-generic", "package"}},
        {QStringLiteral("desktopcomputer"), {"computer", "computer"}},
        {QStringLiteral("chevron.right"), {"go-next", "chevron-right"}},
        {QStringLiteral("folder.fill"), {"folder-open", "folder-filled"}},
        {QStringLiteral("point.topleft.down.curvedto.point.bottomright.up"), {"", "reference"}},
        {QStringLiteral("tag.fill"), {"", "tag-filled"}},
        {QStringLiteral("network"), {"network-workgroup", "network"}},
        {QStringLiteral("cloud"), {"", "cloud"}},
        {QStringLiteral("magnifyingglass"), {"edit-find", "magnifier"}},
        {QStringLiteral("xmark.circle.fill"), {"edit-clear", "clear-filled"}},
        {QStringLiteral("folder.badge.gearshape"), {"", "folder-settings"}},
        {QStringLiteral("externaldrive"), {"drive-harddisk", "drive"}},
        {QStringLiteral("arrow.uturn.backward.circle"), {"edit-undo", "undo"}},
        {QStringLiteral("arrow.uturn.backward"), {"edit-undo", "undo"}},
        {QStringLiteral("arrow.uturn.forward"), {"edit-redo", "redo"}},
        {QStringLiteral("arrow.counterclockwise"), {"", "undo"}},
        {QStringLiteral("xmark"), {"window-close", "close"}},
        {QStringLiteral("xmark.circle"), {"process-stop", "cancel-circle"}},
        {QStringLiteral("clock"), {"", "clock"}},
        {QStringLiteral("clock.arrow.circlepath"), {"", "clock"}},
        {QStringLiteral("ellipsis.circle"), {"", "more"}},
        {QStringLiteral("doc.badge.gearshape"), {"", "settings"}},
        {QStringLiteral("text.alignleft"), {"", "unified"}},
        {QStringLiteral("rectangle.split.2x1"), {"", "split"}},
        {QStringLiteral("key"), {"", "key"}},
        {QStringLiteral("circle"), {"", "circle"}},
        {QStringLiteral("stop.circle.fill"), {"", "stop-circle-filled"}},
        {QStringLiteral("forward.end"), {"", "forward-end"}},
        {QStringLiteral("network.slash"), {"", "network-slash"}},
        {QStringLiteral("minus.magnifyingglass"), {"zoom-out", "zoom-out"}},
        {QStringLiteral("plus.magnifyingglass"), {"zoom-in", "zoom-in"}},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), {"zoom-fit-best", "zoom-fit"}},
        {QStringLiteral("photo"), {"image-x-generic", "photo"}},
        {QStringLiteral("link"), {"", "link"}},
        {QStringLiteral("ellipsis"), {"", "ellipsis"}},
        {QStringLiteral("pencil"), {"document-edit", "modified"}},
        {QStringLiteral("arrow.right.circle"), {"", "renamed"}},
        {QStringLiteral("tag.badge.plus"), {"", "tag"}},
        {QStringLiteral("externaldrive.badge.xmark"), {"", "drive"}},
        {QStringLiteral("exclamationmark.circle"), {"", "warning"}},
        {QStringLiteral("lock.fill"), {"", "lock"}},
        {QStringLiteral("arrow.up.forward.app"), {"", "open-app"}},
        {QStringLiteral("square.grid.2x2"), {"", "grid"}},
        {QStringLiteral("pin"), {"", "pin"}},
        {QStringLiteral("plusminus"), {"", "plusminus"}},
        {QStringLiteral("square.stack.3d.down.right"), {"", "submodules"}},
        {QStringLiteral("wrench.and.screwdriver"), {"", "wrench"}},
        {QStringLiteral("arrow.triangle.2.circlepath"), {"", "restart"}},
        {QStringLiteral("square.and.pencil"), {"", "edit"}},
        {QStringLiteral("arrow.left.arrow.right"), {"", "compare"}},
    };
    return table;
}

}  // namespace

// Reading the fallback theme's index cost the first window about 9 ms before it could show, to
// find nothing.
bool searchesIconTheme() {
    static const bool searches = [] {
        const QString theme = QIcon::themeName();
        return !theme.isEmpty() && theme != QLatin1String("hicolor");
    }();
    return searches;
}

QIcon symbolIcon(const QString& symbolName) {
    // Lists ask for a row's icon on every paint; an icon made once keeps its rendered pixmaps,
    // where a new one would parse its SVG again each time.
    static QHash<QString, QIcon> made;
    const auto cached = made.constFind(symbolName);
    if (cached != made.constEnd()) {
        return *cached;
    }
    const auto found = iconTable().constFind(symbolName);
    if (found == iconTable().constEnd()) {
        return {};
    }
    const QIcon bundled(QStringLiteral(":/icons/") + QLatin1String(found->bundled) +
                        QStringLiteral(".svg"));
    const QIcon icon = *found->theme == '\0' || !searchesIconTheme()
                           ? bundled
                           : QIcon::fromTheme(QLatin1String(found->theme), bundled);
    made.insert(symbolName, icon);
    return icon;
}

}  // namespace corvane::platform
