#pragma once

#include <QByteArray>

#include <optional>

namespace corvane::previews {

// An SVG document as a preview may draw it: nothing in it reaches outside the file. An
// <image> keeps its reference only when it is a data: URI of a raster picture (PNG, JPEG, GIF,
// WebP or BMP: never another SVG, whose own references nothing would filter), every other
// reference only when it names a part of the document itself ("#id"); style sheets named by
// processing instructions, the document type declaration (whose defaults could bring references
// back) and unresolved entities go. Nothing when the bytes are not well-formed XML.
std::optional<QByteArray> selfContainedSvg(const QByteArray& document);

// A gzip-compressed SVG inflated; nothing when it is damaged or inflates to more than `limit`
// bytes.
std::optional<QByteArray> inflatedSvg(const QByteArray& compressed, qsizetype limit);

}  // namespace corvane::previews
