/*
 * Turns text styles and colour roles into fonts and colours, and icons into one-colour pixmaps.
 * The font functions start from a base font, while the colour functions work from a palette and
 * first decide whether it is dark. setLabelColor() stores the role as a property of the label and
 * leaves a child object behind, which asks colorFor() again when the palette changes.
 * tintedPixmap() paints an icon, recolours its pixels and keeps the result in a cache shared by
 * all callers.
 */
#include "views/kit/text_styles.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include "views/kit/contrast.h"

namespace corvane::views {

int pointSize(TextStyle style) {
    switch (style) {
        case TextStyle::body:
        case TextStyle::headline:
            return 13;
        case TextStyle::row:
            return 12;
        case TextStyle::sectionHeading:
        case TextStyle::small:
            return 11;
        case TextStyle::caption:
            return 10;
        case TextStyle::title:
            return 17;
    }
    // Reached by a value outside the enum, which then gets the body size.
    return 13;
}

QFont textFont(TextStyle style, const QFont& base) {
    QFont font = base;
    // The family and other traits of the base font stay; a size it held in points is replaced by
    // one in pixels.
    font.setPixelSize(pointSize(style));
    switch (style) {
        case TextStyle::sectionHeading:
        case TextStyle::headline:
        case TextStyle::title:
            font.setWeight(QFont::DemiBold);
            break;
        // The other styles keep the weight of the base font, so a bold base stays bold.
        default:
            break;
    }
    return font;
}

QFont textFont(TextStyle style) {
    return textFont(style, QApplication::font());
}

namespace {

constexpr auto labelColorRole = "corvane.labelColorRole";

// Keeps a label's text in its role's colour for the palette it would have without that colour,
// so that a switch between light and dark reaches it too.
class FollowedLabelColor final : public QObject {
  public:
    // The label is the parent, so the follower is deleted with it and setLabelColor() can find it
    // among the children.
    explicit FollowedLabelColor(QLabel& label) : QObject(&label), m_label(&label) {
        label.installEventFilter(this);
    }

    void apply() {
        // The label's own palette already holds the role's colour as WindowText, which
        // isDarkPalette() reads, so the parent's or the application's palette is used instead.
        const QPalette inherited = m_label->parentWidget() ? m_label->parentWidget()->palette()
                                                           : QApplication::palette(m_label);
        const auto role = static_cast<ColorRole>(m_label->property(labelColorRole).toInt());
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, colorFor(role, inherited));
        // setPalette() sends PaletteChange back to the label while it runs; without the flag the
        // event filter would call apply() again from within itself.
        m_applying = true;
        m_label->setPalette(palette);
        m_applying = false;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_label && event->type() == QEvent::PaletteChange && !m_applying) {
            apply();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QPointer<QLabel> m_label;
    bool m_applying = false;
};

}  // namespace

void setLabelColor(QLabel& label, ColorRole role) {
    // The property also marks a label that has a follower, so it must be read before the next line
    // sets it.
    const bool followed = label.property(labelColorRole).isValid();
    label.setProperty(labelColorRole, static_cast<int>(role));
    if (followed) {
        for (QObject* child : label.children()) {
            // The class has no Q_OBJECT macro, so qobject_cast cannot be used to find it.
            if (auto* color = dynamic_cast<FollowedLabelColor*>(child)) {
                color->apply();
            }
        }
        return;
    }
    (new FollowedLabelColor(label))->apply();
}

namespace {

// Text of a role reads on the pages and on the fields and lists alike.
QColor readableRoleText(const QColor& color, const QPalette& palette) {
    return readableOn(color, palette.color(QPalette::Text),
                      {palette.color(QPalette::Window), palette.color(QPalette::Base)});
}

}  // namespace

// Compares text with background: a window lightness of 30 under text of 230 is dark, and equal
// values count as light.
bool isDarkPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

QColor colorFor(ColorRole role, const QPalette& palette) {
    const bool dark = isDarkPalette(palette);
    switch (role) {
        case ColorRole::primary:
            return palette.color(QPalette::Text);
        case ColorRole::secondary: {
            QColor color = palette.color(QPalette::Text);
            // The weakened colour is a starting point: readableRoleText() has the last word on
            // what is returned.
            color.setAlphaF(dark ? 0.55 : 0.5);
            return readableRoleText(color, palette);
        }
        case ColorRole::accent:
            return palette.color(QPalette::Highlight);
        case ColorRole::red:
            return readableRoleText(dark ? QColor(0xff, 0x45, 0x3a) : QColor(0xff, 0x3b, 0x30),
                                    palette);
        case ColorRole::orange:
            return readableRoleText(dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xff, 0x95, 0x00),
                                    palette);
        case ColorRole::windowBackground:
            return palette.color(QPalette::Window);
        case ColorRole::controlBackground:
            return palette.color(QPalette::Base);
        case ColorRole::separator: {
            QColor color = palette.color(QPalette::WindowText);
            // A divider is no text, so its faint colour skips the readability step: 20 percent
            // opacity on dark, 12 on light.
            color.setAlphaF(dark ? 0.2 : 0.12);
            return color;
        }
    }
    return palette.color(QPalette::Text);
}

QPixmap tintedPixmap(const QIcon& icon, QSize size, qreal devicePixelRatio, const QColor& color) {
    // Rows paint their symbols on every paint; the tinted copies are made once per look.
    static QHash<QString, QPixmap> made;
    // The key joins icon, size, scale and colour, as in "42/16x16@2/#800a84ff". HexArgb includes
    // the alpha, so a translucent tint does not share an entry with the opaque one.
    const QString key = QString::number(icon.cacheKey()) + u'/' + QString::number(size.width()) +
                        u'x' + QString::number(size.height()) + u'@' +
                        QString::number(devicePixelRatio) + u'/' + color.name(QColor::HexArgb);
    const auto found = made.constFind(key);
    if (found != made.constEnd()) {
        return *found;
    }
    // Size in device pixels: 16x16 at a ratio of 2 makes 32x32. With the ratio set, the painter
    // below still works in logical units.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        icon.paint(&painter, QRect(QPoint(0, 0), size));
    }
    // A filled symbol draws its inner mark (a check, a cross, a hole) in white: the mark stays
    // a hole in the tinted shape instead of vanishing into it.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Premultiplied white at half opacity is stored as about 128 per channel and would
            // miss the test for 235; undoing that brings it back to 255.
            const QColor pixel = QColor::fromRgba(qUnpremultiply(line[x]));
            if (pixel.alpha() > 0 && pixel.red() > 235 && pixel.green() > 235 &&
                pixel.blue() > 235) {
                line[x] = qRgba(0, 0, 0, 0);
            }
        }
    }
    {
        QPainter painter(&image);
        // SourceIn keeps the existing alpha as a mask: transparent pixels stay empty, and soft
        // edges get the colour in proportion.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    made.insert(key, pixmap);
    return pixmap;
}

}  // namespace corvane::views
