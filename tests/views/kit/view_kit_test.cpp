/*
 * Exercises the shared widgets and text helpers of the view kit without an application window
 * around them. The helpers are called with fixed inputs, while widgets are shown, resized or sent
 * key and wheel events and then read back through their accessors. Expected values are literal
 * texts, limits measured with the same font metrics, or the output of a stock Qt object built
 * beside the subject, such as a plain QLabel, a QIcon or a Fusion style. The tests share no
 * fixture or state of their own, but they need a running QApplication because they use fonts,
 * pixmaps and widgets.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QStringList>
#include <QStyleFactory>
#include <QTest>

#include <memory>
#include <string>

#include "app_support/app_testing.h"
#include "platform/icons.h"
#include "text/text_format.h"
#include "views/kit/combo_box.h"
#include "views/kit/contrast.h"
#include "views/kit/elided_label.h"
#include "views/kit/measured_label.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/page_header.h"
#include "views/kit/plain_label.h"
#include "views/kit/relative_date.h"
#include "views/kit/selection_style.h"
#include "views/kit/sheet_form.h"
#include "views/kit/text_styles.h"

namespace corvane::views {
namespace {

// A field that edits a name a repository supplied shows it in its visible form; the value it
// hands on stays the name itself while the field shows that form, typed away from it or back.
TEST(SheetFormField, ShowsANameInItsVisibleFormAndHandsOnTheNameItself) {
    QLineEdit field;
    QStringList edits;
    // The handler must receive what the field stands for, not what it displays, so its values are
    // collected here in order and compared as a whole list below.
    onFieldEdited(field, &field, [&edits](const QString& value) { edits.append(value); });
    const QString name = QString::fromUtf16(u"bidi-\u202Egnp.exe");
    showFieldText(field, name);
    EXPECT_EQ(field.text(), QStringLiteral("bidi-\\u202Egnp.exe"));
    field.show();
    field.setFocus();
    // Puts the cursor at the end with nothing selected, so that the next key appends to the text
    // instead of replacing a selection.
    field.end(false);
    QTest::keyClick(&field, Qt::Key_X);
    QTest::keyClick(&field, Qt::Key_Backspace);
    // Two keys give exactly two edits, so filling the field by showFieldText reports none. After X
    // the text no longer matches the shown form and is handed on as typed, escape included;
    // Backspace restores the shown form, and the original name with its real U+202E comes back.
    EXPECT_EQ(edits, (QStringList{QStringLiteral("bidi-\\u202Egnp.exex"), name}));
    // A second call replaces the remembered name as well as the text. A leftover from the first
    // name would show up in the value reported for the next key.
    showFieldText(field, QStringLiteral("plain"));
    QTest::keyClick(&field, Qt::Key_S);
    EXPECT_EQ(field.text(), QStringLiteral("plains"));
    EXPECT_EQ(edits.back(), QStringLiteral("plains"));
}

TEST(RelativeDate, SaysTheMomentInTheLargestUnitThatFits) {
    // A fixed reference moment keeps the expected texts independent of the day the test runs. Noon
    // leaves room on both sides for moments that lie within a day but on another date.
    const QDateTime now(QDate(2026, 6, 15), QTime(12, 0, 0));
    struct Case {
        const char* name;
        QDateTime moment;
        const char* text;
    };
    // Seconds to hours count elapsed time rounded down: 59 minutes 59 seconds is "59 minutes", and
    // 23 hours stays in hours although the date differs. From one day up calendar dates count:
    // June 10 at 18:00 is only 4.75 days back yet gives "5 days ago". Larger units round down too:
    // 22 days are 3 weeks, and January 16 is one day short of 5 months, so it gives 4.
    const Case cases[] = {
        {"same second", now, "now"},
        {"one second", now.addSecs(-1), "1 second ago"},
        {"seconds", now.addSecs(-59), "59 seconds ago"},
        {"one minute", now.addSecs(-60), "1 minute ago"},
        {"minutes", now.addSecs(-59 * 60 - 59), "59 minutes ago"},
        {"hours", now.addSecs(-3 * 3600), "3 hours ago"},
        {"under a day on the day before", now.addSecs(-23 * 3600), "23 hours ago"},
        {"the day before", QDateTime(QDate(2026, 6, 14), QTime(6, 0)), "yesterday"},
        {"days", QDateTime(QDate(2026, 6, 10), QTime(18, 0)), "5 days ago"},
        {"one week", QDateTime(QDate(2026, 6, 8), QTime(12, 0)), "last week"},
        {"weeks", QDateTime(QDate(2026, 5, 24), QTime(12, 0)), "3 weeks ago"},
        {"one month", QDateTime(QDate(2026, 5, 15), QTime(12, 0)), "last month"},
        {"months", QDateTime(QDate(2026, 1, 16), QTime(12, 0)), "4 months ago"},
        {"one year", QDateTime(QDate(2025, 6, 15), QTime(12, 0)), "last year"},
        {"years", QDateTime(QDate(2016, 1, 1), QTime(12, 0)), "10 years ago"},
        {"future minutes", now.addSecs(5 * 60), "in 5 minutes"},
        {"the next day", QDateTime(QDate(2026, 6, 16), QTime(18, 0)), "tomorrow"},
        {"future months", QDateTime(QDate(2026, 9, 20), QTime(12, 0)), "in 3 months"},
    };
    // The counter covers the whole process, so the test compares it with its value from before the
    // loop rather than with zero. A text that came out right while a format fault was counted
    // still fails.
    const std::uint64_t faults = text::formattingFaultCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(relativeDateText(c.moment, now), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(text::formattingFaultCount(), faults);
}

TEST(ElidedLines, WrapsToTheLimitAndElidesOnlyTheLastLine) {
    const QFont font = textFont(TextStyle::caption);
    const QFontMetrics metrics(font);
    const QString word = QStringLiteral("word ");
    const QString longText = word.repeated(60).trimmed();
    // Six words wide, so the sixty words would need about ten lines and the limit of three is sure
    // to cut the text. Measuring with the label's own font keeps this true whatever font the
    // machine supplies.
    const int width = metrics.horizontalAdvance(word.repeated(6));
    const QStringList lines = elidedLines(longText, font, width, 3);
    // Stops here on a wrong count, because the checks below index lines[0] and lines[2].
    ASSERT_EQ(lines.size(), 3);
    EXPECT_FALSE(lines[0].endsWith(QChar(0x2026)));
    EXPECT_TRUE(lines[2].endsWith(QChar(0x2026)));
    for (const QString& line : lines) {
        // The ellipsis counts towards the width as well, so the cut must leave room for it.
        EXPECT_LE(metrics.horizontalAdvance(line), width);
    }
    EXPECT_EQ(elidedLines(QStringLiteral("short"), font, width, 3),
              QStringList{QStringLiteral("short")});
    // An empty text gives no lines at all, not one empty line.
    EXPECT_TRUE(elidedLines({}, font, width, 3).isEmpty());
    // One line loses its middle when asked to, and a line end never starts a second line.
    const QStringList middle = elidedLines(
        QStringLiteral("https://example.com/a/very/long/path/to/a/repository.git"), font,
        metrics.horizontalAdvance(QStringLiteral("https://exa…ository.git")), 1, Qt::ElideMiddle);
    ASSERT_EQ(middle.size(), 1);
    EXPECT_TRUE(middle[0].startsWith(QStringLiteral("https")));
    EXPECT_TRUE(middle[0].endsWith(QStringLiteral("git")));
    // With a limit of one line the newline becomes a space. The width of 400 is ample for three
    // characters, so nothing here is elided.
    EXPECT_EQ(elidedLines(QStringLiteral("a\nb"), font, 400, 1),
              QStringList{QStringLiteral("a b")});
}

TEST(ElidedLabel, ShowsMarkupAsTextAndTellsTheWholeTextWhenElided) {
    // The text opens with a tag and runs to over 200 characters, far more than two lines of 120
    // pixels can hold, so the one label tests both markup and eliding.
    ElidedLabel label(QStringLiteral("<b>not bold</b> ") + QStringLiteral("long ").repeated(40), 2);
    label.resize(120, 60);
    label.show();
    EXPECT_TRUE(label.isElided());
    EXPECT_EQ(label.shownLines().size(), 2);
    EXPECT_TRUE(label.shownLines()[0].startsWith(QStringLiteral("<b>")));
    // Qt guesses whether a tooltip is rich text, so the tag has to be escaped there to be read
    // literally, whereas the label's own lines keep the raw "<b>".
    EXPECT_TRUE(label.toolTip().contains(QStringLiteral("&lt;b&gt;")));
    label.setText(QStringLiteral("fits"));
    EXPECT_FALSE(label.isElided());
    // The tooltip exists only to give the cut text in full, so it must go once the new text fits.
    // The middle-elided label below differs: it keeps its tooltip even for a short text.
    EXPECT_TRUE(label.toolTip().isEmpty());
}

// A path shortened in the middle keeps both ends, its whole text on hover, and its shortened
// form when the same text is set again; a new width or a larger font shortens it anew.
TEST(MiddleElidedLabel, ShortensTheMiddleAnewForEachWidthAndFont) {
    const QString path = QStringLiteral("a/very/deeply/nested/folder/that/goes/on/and/on/file.txt");
    QFont font = QApplication::font();
    // The size is fixed in pixels so that the text surely overflows 200 pixels at 13 and can be
    // compared with the larger size set later.
    font.setPixelSize(13);
    MiddleElidedLabel label;
    label.setFont(font);
    label.resize(200, 24);
    label.show();
    label.setFullText(path);
    const QString shortened = label.text();
    EXPECT_NE(shortened, path);
    EXPECT_TRUE(shortened.startsWith(QStringLiteral("a/very")));
    EXPECT_TRUE(shortened.endsWith(QStringLiteral("file.txt")));
    EXPECT_EQ(label.toolTip(), plainToolTip(path));
    // By now the label's own text is the shortened form, which differs from the path passed in.
    // Setting the same path again must still arrive at that form and not leave the full path on
    // display.
    label.setFullText(path);
    EXPECT_EQ(label.text(), shortened);
    font.setPixelSize(20);
    label.setFont(font);
    // At 20 pixels fewer characters fit into the same 200, so a shorter text proves that the font
    // change alone caused a new cut, taken from the full path.
    EXPECT_LT(label.text().size(), shortened.size());
    EXPECT_TRUE(label.text().endsWith(QStringLiteral("txt")));
    label.resize(2000, 24);
    // The full path returns at 2000 pixels, which is possible only if the label kept it apart from
    // the shortened text it was showing.
    EXPECT_EQ(label.text(), path);
    label.setFullText(QStringLiteral("short"));
    EXPECT_EQ(label.text(), QStringLiteral("short"));
    EXPECT_EQ(label.toolTip(), plainToolTip(QStringLiteral("short")));
}

// A measured label is as high as a plain label with its text at every width, for a short text
// and for long ones (many lines, one unbroken word), after a new text or font as before; a
// width asked again is not measured again.
TEST(MeasuredLabel, IsAsHighAsThePlainLabelAndMeasuresAWidthOnce) {
    QString lines;
    for (int line = 0; line < 120; ++line) {
        lines += QStringLiteral("line %1 with some words that wrap around\n").arg(line);
    }
    // The four texts differ in how they wrap: one short line, 120 hard line breaks, 2000 letters
    // with no place to break, and 300 words broken at spaces. Trimming drops the last newline,
    // which would add an empty line.
    const QString texts[] = {QStringLiteral("short subject"), lines.trimmed(), QString(2000, u's'),
                             QStringLiteral("words ").repeated(300)};
    // Both labels get the same settings, since text format, wrapping, interaction flags and font
    // can each affect the height, and a difference would make the comparison meaningless.
    const auto configure = [](QLabel& label, const QFont& font) {
        label.setTextFormat(Qt::PlainText);
        label.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label.setWordWrap(true);
        label.setFont(font);
    };
    QFont font = QApplication::font();
    font.setPixelSize(15);
    MeasuredLabel measured;
    configure(measured, font);
    // QLabel's setText is not virtual, so a call through this reference runs the base version. The
    // measured label must therefore notice a new text or font without relying on a setter of its
    // own.
    QLabel& asLabel = measured;
    for (const QString& text : texts) {
        for (const int pixels : {15, 11}) {
            font.setPixelSize(pixels);
            asLabel.setFont(font);
            asLabel.setText(text);
            // The plain label is new in each round while the measured one is reused, so a height
            // kept from an earlier text or font shows up as a difference.
            QLabel plain;
            configure(plain, font);
            plain.setText(text);
            // The widths run from 0, where nothing fits, to 4000, where the short text needs no
            // wrapping.
            for (const int width : {0, 60, 333, 800, 4000}) {
                SCOPED_TRACE(text.left(20).toStdString() + " " + std::to_string(pixels) + "px " +
                             std::to_string(width));
                EXPECT_EQ(measured.heightForWidth(width), plain.heightForWidth(width));
                // Read after the first request for this width, which may have measured. The second
                // request must give the same height and leave the counter where it is.
                const int measurements = measured.measurements();
                EXPECT_EQ(measured.heightForWidth(width), plain.heightForWidth(width));
                EXPECT_EQ(measured.measurements(), measurements);
            }
        }
    }
}

TEST(PageHeader, ShowsTitleAndAPlainSubtitleOnlyWhenThereIsOne) {
    PageHeader header(QStringLiteral("tag"), QStringLiteral("Tags"));
    header.resize(400, 60);
    header.show();
    EXPECT_EQ(header.title(), QStringLiteral("Tags"));
    // isHidden tells whether the label itself was hidden, whereas isVisible would also depend on
    // its parents being shown.
    EXPECT_TRUE(header.subtitleLabel()->isHidden());
    header.setSubtitle(QStringLiteral("<i>v1.0</i>"));
    EXPECT_FALSE(header.subtitleLabel()->isHidden());
    EXPECT_EQ(header.titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(header.titleLabel()->font().pixelSize(), 17);
    EXPECT_TRUE(test::showsContent(header.grab().toImage()));
}

// A wheel turned over a combo box on its way down a page scrolls the page; only a combo box the
// user chose (by a click or Tab) takes it.
TEST(ComboBox, AWheelChangesItOnlyWhileItHasTheFocus) {
    QWidget page;
    auto* other = new QLineEdit(&page);
    auto* combo = new ComboBox(&page);
    combo->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    // Moves the combo box clear of the line edit, so that the two do not overlap at the page's
    // origin.
    combo->move(0, 40);
    int activations = 0;
    // QComboBox emits activated only for a choice by the user, not for an index set in code, so
    // the count shows whether the wheel was taken as a choice.
    QObject::connect(combo, &QComboBox::activated, [&] { ++activations; });
    page.show();
    page.activateWindow();
    // Focus takes effect only in an active window. Without this wait the hasFocus check below
    // could pass merely because the window was not active yet.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    other->setFocus();
    test::wheelOver(*combo, -1);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(activations, 0);
    EXPECT_FALSE(combo->hasFocus()) << "the wheel gives it no focus";
    combo->setFocus();
    test::wheelOver(*combo, -1);
    // The same turn as before now moves from index 0 to 1, so focus is what makes the difference.
    EXPECT_EQ(combo->currentIndex(), 1);
}

TEST(TextStyles, ColoursDifferBetweenLightAndDarkPalettes) {
    // The palettes are built by hand so that the result does not hang on the desktop's theme.
    // Window and text colours are set to clear opposites.
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Text, Qt::black);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    EXPECT_FALSE(isDarkPalette(light));
    EXPECT_TRUE(isDarkPalette(dark));
    EXPECT_NE(colorFor(ColorRole::red, light), colorFor(ColorRole::red, dark));
    // Subdued, yet readable on the page.
    EXPECT_NE(colorFor(ColorRole::secondary, light), colorFor(ColorRole::primary, light));
    // Differing from the primary colour is not enough, since a grey that is too faint would differ
    // as well. The contrast with a white page sets the lower limit.
    EXPECT_GE(contrastRatio(colorFor(ColorRole::secondary, light), Qt::white), readableContrast);
    EXPECT_EQ(textFont(TextStyle::caption).pixelSize(), 10);
    EXPECT_EQ(textFont(TextStyle::sectionHeading).weight(), QFont::DemiBold);
}

TEST(SymbolIcons, EverySidebarSymbolHasAnIcon) {
    for (const char* name : {"desktopcomputer",
                             "folder",
                             "folder.fill",
                             "chevron.down",
                             "chevron.right",
                             "checkmark.circle.fill",
                             "point.topleft.down.curvedto.point.bottomright.up",
                             "tag",
                             "tag.fill",
                             "network",
                             "cloud",
                             "archivebox",
                             "arrow.triangle.branch",
                             "plus",
                             "arrow.clockwise",
                             "magnifyingglass",
                             "xmark.circle.fill",
                             "exclamationmark.triangle.fill",
                             "folder.badge.gearshape",
                             "shippingbox",
                             "externaldrive",
                             "arrow.uturn.backward.circle"}) {
        SCOPED_TRACE(name);
        const QIcon icon = platform::symbolIcon(QString::fromLatin1(name));
        // A missing icon ends the test at its name, which the trace reports. The pixel check that
        // follows catches an icon that exists but draws nothing.
        ASSERT_FALSE(icon.isNull());
        EXPECT_TRUE(test::showsContent(icon.pixmap(16, 16).toImage()));
    }
}

TEST(SymbolIcons, EverySyncDialogSymbolHasAnIcon) {
    for (const char* name :
         {"arrow.down.circle", "arrow.down.to.line", "arrow.up.to.line", "forward.end", "key",
          "network.slash", "checkmark.circle.fill", "xmark.circle.fill", "stop.circle.fill",
          "circle", "exclamationmark.triangle.fill"}) {
        SCOPED_TRACE(name);
        const QIcon icon = platform::symbolIcon(QString::fromLatin1(name));
        ASSERT_FALSE(icon.isNull());
        EXPECT_TRUE(test::showsContent(icon.pixmap(16, 16).toImage()));
    }
}

// Every bundled SVG draws as Qt's own SVG icon draws it: at each size, with a request of another
// shape, at twice the pixel density, and in each mode the style makes from the normal look.
TEST(SymbolIcons, BundledSvgsDrawAsQtsOwnSvgIcons) {
    const QStringList files = QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")});
    // If the resources were not linked in, the list would be empty and the loop below would pass
    // without comparing anything.
    ASSERT_GT(files.size(), 50);
    for (const QString& file : files) {
        const QString path = QStringLiteral(":/icons/") + file;
        SCOPED_TRACE(path.toStdString());
        const QIcon bundled = platform::bundledSvgIcon(path);
        const QIcon qt(path);
        ASSERT_FALSE(bundled.isNull());
        // The 48 by 16 request is not square, so it shows whether both icons fit the drawing into
        // such a box alike and report the same actual size.
        for (const QSize size : {QSize(16, 16), QSize(22, 22), QSize(64, 64), QSize(48, 16)}) {
            EXPECT_EQ(bundled.actualSize(size), qt.actualSize(size));
            for (const QIcon::Mode mode :
                 {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
                EXPECT_EQ(bundled.pixmap(size, 1.0, mode).toImage(),
                          qt.pixmap(size, 1.0, mode).toImage())
                    << size.width() << "x" << size.height() << " mode " << mode;
            }
            // At a ratio of 2 the pixmap carries twice the pixels per side for the same logical
            // size. The ratio is checked apart from the image because it decides the size at which
            // the pixmap is drawn.
            const QPixmap dense = bundled.pixmap(size, 2.0);
            EXPECT_EQ(dense.toImage(), qt.pixmap(size, 2.0).toImage());
            EXPECT_EQ(dense.devicePixelRatio(), 2.0);
        }
    }
}

// The application's style gives the base style's standard icons, and the application follows
// the desktop's settings again after each one.
TEST(SelectionStyle, GivesTheBaseStylesStandardIconsAndStillFollowsTheDesktop) {
    // The flag has to be on at the start, or the check inside the loop could not tell whether
    // fetching an icon had left it off.
    ASSERT_TRUE(QGuiApplication::desktopSettingsAware());
    // The factory hands ownership to its caller, hence the unique_ptr. SelectionStyle gets a
    // Fusion instance of its own, so the two styles share no object.
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    const SelectionStyle style(QStyleFactory::create(QStringLiteral("Fusion")));
    for (int which = 0; which <= static_cast<int>(QStyle::SP_RestoreDefaultsButton); ++which) {
        SCOPED_TRACE(which);
        const auto icon = static_cast<QStyle::StandardPixmap>(which);
        EXPECT_EQ(style.standardIcon(icon).pixmap(16, 16).toImage(),
                  plain->standardIcon(icon).pixmap(16, 16).toImage());
        EXPECT_EQ(style.standardPixmap(icon).toImage(), plain->standardPixmap(icon).toImage());
        EXPECT_TRUE(QGuiApplication::desktopSettingsAware());
    }
}

}  // namespace
}  // namespace corvane::views
