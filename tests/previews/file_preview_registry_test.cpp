/*
 * Tests how a preview provider is chosen for a file and how its bytes become text. The registry is
 * asked with a name and, optionally, the first bytes, and answers with a provider whose id, load
 * policy and overlay support are checked. One test compares the choice by content with the `file`
 * program, which must be installed for it to pass. The last test covers decodePreviewText, which
 * needs no registry.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <optional>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

#include "previews/file_preview_registry.h"
#include "previews/preview_text.h"

namespace corvane::previews {
namespace {

const std::string pngSignature("\x89PNG\r\n\x1a\n", 8);
// Holds no line end, so that rows can add \n or \r\n and show that both are recognised.
const std::string lfsLine = "version https://git-lfs.github.com/spec/v1";

// A name's claim beats the bytes: download.png holding PDF bytes is still an image. The exception
// is a leading LFS pointer line, which makes even archive.zip text, since the real content is not
// there.
TEST(FilePreviewRegistry, ChoosesByNameFirstThenByTheFirstBytes) {
    const FilePreviewRegistry registry = FilePreviewRegistry::standard();
    // A header of nullopt means the bytes are not known yet, while an empty string means a file
    // known to be empty. README gives "system" for the first and "text" for the second.
    struct Case {
        const char* path;
        std::optional<std::string> header;
        const char* provider;
    };
    // The pointer line must start at the first byte: with one space before it, archive.zip goes by
    // its name again. Explicit lengths keep embedded zero bytes, as in "a\0b" with 3, which is
    // what turns README from text to "system".
    const Case cases[] = {
        {"docs/Report.PDF", std::nullopt, "pdf"},
        {"scan.TIF", std::nullopt, "image"},
        {"IMG_0001.HEIC", std::nullopt, "image"},
        {"logo.svg", std::nullopt, "image"},
        {"clip.mov", std::nullopt, "system"},
        {"song.mp3", std::nullopt, "system"},
        {"letter.docx", std::nullopt, "system"},
        {"b.zip", std::nullopt, "zip"},
        // Unclaimed names wait for the user until their bytes are known.
        {"README", std::nullopt, "system"},
        {"notes.txt", std::nullopt, "system"},
        {"README", std::string("plain words\n"), "text"},
        {"README", std::string(), "text"},
        {"README", std::string("a\0b", 3), "system"},
        {"archive.zip", lfsLine + "\noid sha256:abc\n", "text"},
        {"photo.png", lfsLine + "\r\n", "text"},
        {"archive.zip", " " + lfsLine + "\n", "zip"},
        {"download.bin", std::string("%PDF-1.7\n"), "pdf"},
        {"download.png", std::string("%PDF-1.7\n"), "image"},
        {"blob", std::string("PK\x03\x04rest", 8), "zip"},
        {"blob", std::string("PK\x05\x06", 4), "zip"},
        {"blob", std::string("PK\x07\x08", 4), "text"},
        {"blob", pngSignature + std::string(100, '\0'), "image"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.path);
        // Stays empty when the row has no header, so unknown bytes are not passed as empty ones.
        // The view points into the row's own string, which outlives the call.
        std::optional<std::string_view> header;
        if (each.header) {
            header = std::string_view(*each.header);
        }
        EXPECT_EQ(registry.provider(QString::fromLatin1(each.path), header).id,
                  QLatin1String(each.provider));
    }
    for (const char* claimed : {"a.pdf", "b.zip", "c.webp", "d.docx", "e.mp3", "dir/f.PNG"}) {
        EXPECT_TRUE(registry.matchesPath(QString::fromLatin1(claimed))) << claimed;
    }
    // ".png" is a whole file name starting with a dot, not an extension, so it claims nothing.
    for (const char* unclaimed : {"notes.txt", "Makefile", "src/main.cpp", ".png"}) {
        EXPECT_FALSE(registry.matchesPath(QString::fromLatin1(unclaimed))) << unclaimed;
    }
}

TEST(FilePreviewRegistry, LimitsAndRichPreviewDecision) {
    const FilePreviewRegistry registry = FilePreviewRegistry::standard();
    // The limits are 25 × 1024 × 1024 for images and 100 × 1024 × 1024 for PDFs; a zip is never
    // loaded unasked.
    EXPECT_EQ(registry.provider(QStringLiteral("a.png"), std::nullopt).policy,
              PreviewLoadPolicy::automatic(26'214'400));
    EXPECT_EQ(registry.provider(QStringLiteral("a.pdf"), std::nullopt).policy,
              PreviewLoadPolicy::automatic(104'857'600));
    EXPECT_EQ(registry.provider(QStringLiteral("a.zip"), std::nullopt).policy,
              PreviewLoadPolicy::manual());
    EXPECT_TRUE(registry.provider(QStringLiteral("a.png"), std::nullopt).supportsOverlay);

    // This decision gets no name, so the bytes alone must settle it.
    EXPECT_TRUE(registry.prefersRichPreview(pngSignature + std::string(4000, 'x')));
    EXPECT_FALSE(registry.prefersRichPreview(lfsLine + "\nsize 12\n"));
    // Text cut inside its last character is still text.
    EXPECT_FALSE(registry.prefersRichPreview("caf\xc3"));
    EXPECT_TRUE(registry.prefersRichPreview(std::string("\xff\xfe\x00", 3)));
}

// What the bytes alone choose for a name that claims nothing, held against `file`'s own reading
// of the same bytes: images by their signatures, and text that a format guesser would take for an
// image (an X bitmap, "BM" as a word) stays text. Text image formats (a PBM "P1" file, XPM) are
// images to `file` but text here: they are shown as what they are, lines of text.
TEST(FilePreviewRegistry, ContentChoiceAgreesWithFileOnImagesAndText) {
    const FilePreviewRegistry registry = FilePreviewRegistry::standard();
    // The first member is a label the checks below rely on: an image format's name, "text" or
    // "text image". A format whose name began with "text" would be expected to be text.
    std::vector<std::pair<std::string, std::string>> samples;
    QImage picture(5, 3, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    for (const char* format : {"png", "jpg", "gif", "bmp", "tiff", "webp"}) {
        // Which formats Qt can write depends on the plugins installed, so absent ones are skipped;
        // the count checked after the loop keeps the test from passing with hardly any images.
        if (!QImageWriter::supportedImageFormats().contains(format)) {
            continue;
        }
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, format)) << format;
        samples.emplace_back(format, buffer.data().toStdString());
    }
    ASSERT_GE(samples.size(), 3U);
    // Several of these begin with letters that also open an image format, so a match on too few
    // bytes would fail here.
    for (const char* text :
         {"#define x_width 8\n#define x_height 8\n", "BM is a word and more words follow here\n",
          "GIF is a format\n", "RIFF WEBP\n", "hello\n"}) {
        samples.emplace_back("text", text);
    }
    for (const char* textImage :
         {"P1\n2 2\n0 1\n1 0\n", "/* XPM */\nstatic char* x[] = {\"1 1 1 1\"};\n"}) {
        samples.emplace_back("text image", textImage);
    }
    const test::TempDir folder;
    for (const auto& [name, bytes] : samples) {
        SCOPED_TRACE(name + ": " + bytes.substr(0, 12));
        // The name has no extension, so neither `file` nor the registry gets a hint from it. Each
        // sample overwrites the last.
        test::write_file(folder / "sample", bytes);
        const test::ProcessResult mime =
            test::run_process({"file", "--brief", "--mime-type", (folder / "sample").string()});
        ASSERT_EQ(mime.exit_code, 0) << mime.err;
        const bool fileSaysImage = mime.out.starts_with("image/");
        // The registry sees at most the first 1024 bytes, while `file` reads the whole sample.
        const std::string_view header = std::string_view(bytes).substr(0, 1024);
        const QString chosen = registry.provider(QStringLiteral("sample"), header).id;
        // True for both "text" and "text image", whereas the check on `file` below singles out
        // "text" exactly. The P1 sample must therefore be text to the registry and an image to
        // `file`.
        const bool isText = name.starts_with("text");
        EXPECT_EQ(chosen, isText ? QLatin1String("text") : QLatin1String("image"));
        EXPECT_EQ(fileSaysImage, name != "text") << mime.out;
    }
}

TEST(FilePreviewRegistry, DecodesTextByOneRule) {
    // cut says that a size limit ended the bytes, so the last character may be incomplete. A text
    // of nullopt means the bytes are not text, which differs from an empty QString.
    struct Case {
        std::string bytes;
        bool cut;
        std::optional<QString> text;
    };
    // Being cut excuses only an incomplete character at the very end: "\xe2\x82" is dropped and
    // leaves empty text, but with a z after it the bytes are refused. The last three rows are
    // sequences UTF-8 forbids: an overlong form, a surrogate and a value above U+10FFFF.
    const Case cases[] = {
        {"", false, QString()},
        {"plain", false, QStringLiteral("plain")},
        {"caf\xc3\xa9", false, QStringLiteral("caf\u00e9")},
        // A character the limit cut is dropped; the same bytes uncut are not text.
        {"caf\xc3", true, QStringLiteral("caf")},
        {"caf\xc3", false, std::nullopt},
        {"\xe2\x82", true, QString()},
        {"a\xe2\x82z", true, std::nullopt},
        {std::string("a\0b", 3), false, std::nullopt},
        {"\xc0\x80", false, std::nullopt},
        {"\xed\xa0\x80", false, std::nullopt},
        {"\xf4\x90\x80\x80", false, std::nullopt},
    };
    for (const Case& each : cases) {
        const std::optional<QString> text = decodePreviewText(each.bytes, each.cut);
        EXPECT_EQ(text.has_value(), each.text.has_value()) << each.bytes;
        // EXPECT_EQ does not stop the test, so without this guard a mismatch above would lead to
        // reading an empty optional.
        if (text && each.text) {
            EXPECT_EQ(*text, *each.text);
        }
    }
}

}  // namespace
}  // namespace corvane::previews
