/*
 * Turns symbol names into icons, taken from the desktop's theme or drawn from SVG files in the
 * application's resources. symbolIcon() looks the name up in a fixed table, makes the icon once
 * and keeps it. A bundled icon runs on an engine that parses its file at the first drawing or size
 * query and then keeps a pixmap for each size and mode. The caches have no lock, so the drawing
 * and the lookups belong to one thread.
 */
#include "platform/icons.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <memory>
#include <utility>

namespace corvane::platform {
namespace {

// One row of the icon table: where an icon may come from. Both pointers refer to string literals,
// so they stay valid for the whole run and a row can be copied freely.
struct IconNames {
    // The icon's name in the desktop's theme; when empty, the theme is not asked and the bundled
    // file is used directly.
    const char* theme;
    // The file's name in the resources without folder or ending: "trash" stands for
    // ":/icons/trash.svg".
    const char* bundled;
};

// A bundled SVG file, parsed when it is first needed: most icons a window makes at its start are
// in menus that are not open.
class BundledSvg {
  public:
    explicit BundledSvg(QString path) : m_path(std::move(path)) {}

    // Parses at the first call and hands out the same renderer afterwards. A file that cannot be
    // read still gives a renderer, one that is not valid, so the failure is kept too and the file
    // is not tried again.
    QSvgRenderer& renderer() {
        if (!m_renderer) {
            m_renderer = std::make_unique<QSvgRenderer>(m_path);
        }
        return *m_renderer;
    }

  private:
    QString m_path;
    std::unique_ptr<QSvgRenderer> m_renderer;
};

// A bundled SVG, parsed once and drawn from that parse at each size. Qt's own SVG icons parse the
// file when they are made and again for every size drawn, and their engine is a plugin looked up
// in the plugin folders at the first icon: the first window paid for all three before it showed.
class BundledSvgEngine final : public QIconEngine {
  public:
    explicit BundledSvgEngine(std::shared_ptr<BundledSvg> file) : m_file(std::move(file)) {}

    // Draws through pixmap(), so that painting and direct requests share the same kept pictures.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        QSize size = rect.size();
        if (painter->device() != nullptr) {
            // The rectangle is in logical units, while the pixmap is made in device pixels: a 16
            // by 16 rectangle on a screen of ratio 2 asks for 32 by 32, which is then drawn sharp
            // into the 16 by 16.
            size *= painter->device()->devicePixelRatio();
        }
        painter->drawPixmap(rect, pixmap(size, mode, state));
    }

    // Fits the file's own size into the one asked for and keeps its proportions: a 48 by 24
    // drawing asked for at 16 by 16 gives 16 by 8. A file that could not be read has an empty
    // size, and the empty answer makes pixmap() return a null pixmap.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const QSize natural = m_file->renderer().defaultSize();
        return natural.isEmpty() ? QSize() : natural.scaled(size, Qt::KeepAspectRatio);
    }

    // Works in three steps: settle the size, look for a kept picture, and only then render. The
    // state is not part of the key, as the file looks the same for on and off.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QSize drawn = actualSize(size, mode, state);
        if (drawn.isEmpty()) {
            return {};
        }
        // Packs the size and the mode into one number: the width from bit 32, the height from bit
        // 8, the mode in the lowest eight bits. A disabled icon (mode 1) of 16 by 16 gets 16 *
        // 2^32 + 4096 + 1. The parts stay apart while the height is below 2^24. The size is the
        // fitted one, so requests that fit to the same size share a picture.
        const quint64 key = (static_cast<quint64>(drawn.width()) << 32) |
                            (static_cast<quint64>(drawn.height()) << 8) |
                            static_cast<quint64>(mode);
        const auto kept = m_drawn.constFind(key);
        if (kept != m_drawn.constEnd()) {
            return *kept;
        }
        QImage image(drawn, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined memory, and the drawing leaves its background untouched, so
        // the image is cleared first.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        m_file->renderer().render(&painter);
        // The painter must let go of the image before the image is moved into the pixmap.
        painter.end();
        QPixmap made = QPixmap::fromImage(std::move(image));
        // The file draws the normal look only; the style makes the others from it, as it does
        // for any icon.
        if (mode != QIcon::Normal && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            // Only reached with a QApplication, as a style belongs to widgets; under a plain
            // QGuiApplication the other modes keep the normal look.
            QStyleOption option;
            // The style takes its colours from the option. The engine does not know which widget
            // it is drawn for, so it gives the application's palette.
            option.palette = QGuiApplication::palette();
            const QPixmap generated =
                QApplication::style()->generatedIconPixmap(mode, made, &option);
            // A style may have no picture for a mode; the normal one is then used and kept under
            // that mode's key.
            if (!generated.isNull()) {
                made = generated;
            }
        }
        m_drawn.insert(key, made);
        return made;
    }

    // The copy shares the parsed file through the shared pointer, so cloning never parses again.
    // It starts with the pictures drawn so far, and from then on each engine adds to its own.
    QIconEngine* clone() const override { return new BundledSvgEngine(*this); }
    QString key() const override { return QStringLiteral("corvane.bundled-svg"); }
    // Needs the parse to answer, so this question alone already reads the file.
    bool isNull() override { return !m_file->renderer().isValid(); }

  private:
    std::shared_ptr<BundledSvg> m_file;
    // Pictures by packed size and mode. Nothing is removed while the engine lives, so it grows
    // with the number of different sizes drawn.
    QHash<quint64, QPixmap> m_drawn;
};

// Maps symbol names to their sources, built at the first call and unchanged after it, so pointers
// into it stay valid. Several names may share a bundled file, as "clock" and
// "clock.arrow.circlepath" do. A new row needs a file of its bundled name in the resources, and a
// key of its own: of two equal keys the later row would win.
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
        {QStringLiteral("checkmark.seal"), {"", "checkmark-circle"}},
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
    // Asked once and kept for the run, so a theme name set after the first call does not change
    // the answer. An empty name and "hicolor" both give false.
    static const bool searches = [] {
        const QString theme = QIcon::themeName();
        return !theme.isEmpty() && theme != QLatin1String("hicolor");
    }();
    return searches;
}

QIcon bundledSvgIcon(const QString& path) {
    // The icon takes ownership of the engine. Nothing is read yet, so a wrong path shows only when
    // the icon is first drawn or asked for its size.
    return QIcon(new BundledSvgEngine(std::make_shared<BundledSvg>(path)));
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
    // A name missing from the table gives a null icon. It is not kept, so each further request
    // looks in both tables again.
    if (found == iconTable().constEnd()) {
        return {};
    }
    const QIcon bundled = bundledSvgIcon(QStringLiteral(":/icons/") +
                                         QLatin1String(found->bundled) + QStringLiteral(".svg"));
    // The empty theme name is tested first, so such a symbol never asks about the theme. "tray"
    // always gets its bundled file; "trash" asks the theme for "user-trash" where there is one to
    // search, and the bundled icon goes along as the fallback for a theme that lacks it.
    const QIcon icon = *found->theme == '\0' || !searchesIconTheme()
                           ? bundled
                           : QIcon::fromTheme(QLatin1String(found->theme), bundled);
    // Copies of a QIcon share one engine, so what is drawn through the returned icon is also there
    // for the next caller.
    made.insert(symbolName, icon);
    return icon;
}

}  // namespace corvane::platform
