#include "previews/self_contained_svg.h"

#include <QBuffer>
#include <QImageReader>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace corvane::previews {

namespace {

// The picture a data: URI holds, as its bytes, whether written in base64 or percent-encoded.
std::optional<QByteArray> dataUriBytes(QStringView reference) {
    const QStringView rest = reference.sliced(5);
    const qsizetype comma = rest.indexOf(u',');
    if (comma < 0) {
        return std::nullopt;
    }
    const QStringView header = rest.first(comma);
    const QByteArray payload = rest.sliced(comma + 1).toUtf8();
    if (!header.endsWith(u";base64", Qt::CaseInsensitive)) {
        return QByteArray::fromPercentEncoding(payload);
    }
    QByteArray compact = payload;
    compact.removeIf([](char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); });
    QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(decoded.decoded);
}

// A data: URI of a raster picture, written anew as the base64 of its bytes under the type found
// in them; nothing for any other reference. The SVG reader takes such a picture's type from its
// bytes, not from the URI, and would read an SVG inside it, with references of its own, without
// this filter: so only bytes in which Qt's readers find a raster type are kept, and the URI the
// reader parses is the one written here.
std::optional<QString> rasterDataUri(QStringView reference) {
    if (!reference.startsWith(u"data:", Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    std::optional<QByteArray> bytes = dataUriBytes(reference);
    if (!bytes) {
        return std::nullopt;
    }
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    static constexpr std::array<std::string_view, 5> raster = {"png", "jpeg", "gif", "webp", "bmp"};
    if (std::find(raster.begin(), raster.end(),
                  std::string_view(format.constData(), static_cast<std::size_t>(format.size()))) ==
        raster.end()) {
        return std::nullopt;
    }
    return QStringLiteral("data:image/%1;base64,%2")
        .arg(QString::fromLatin1(format), QString::fromLatin1(bytes->toBase64()));
}

// The reference as the filtered drawing keeps it, or nothing.
std::optional<QString> keptReference(QStringView element, QStringView reference) {
    const QStringView trimmed = reference.trimmed();
    if (element == u"image") {
        return rasterDataUri(trimmed);
    }
    if (trimmed.startsWith(u'#')) {
        return reference.toString();
    }
    return std::nullopt;
}

}  // namespace

std::optional<QByteArray> selfContainedSvg(const QByteArray& document) {
    QXmlStreamReader reader(document);
    QByteArray result;
    QXmlStreamWriter writer(&result);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartDocument:
                writer.writeStartDocument();
                break;
            case QXmlStreamReader::EndDocument:
                writer.writeEndDocument();
                break;
            case QXmlStreamReader::StartElement: {
                writer.writeStartElement(reader.qualifiedName().toString());
                for (const QXmlStreamNamespaceDeclaration& declaration :
                     reader.namespaceDeclarations()) {
                    if (declaration.prefix().isEmpty()) {
                        writer.writeDefaultNamespace(declaration.namespaceUri().toString());
                    } else {
                        writer.writeNamespace(declaration.namespaceUri().toString(),
                                              declaration.prefix().toString());
                    }
                }
                for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                    if (attribute.name() != u"href") {
                        writer.writeAttribute(attribute.qualifiedName().toString(),
                                              attribute.value().toString());
                    } else if (const std::optional<QString> kept =
                                   keptReference(reader.name(), attribute.value())) {
                        writer.writeAttribute(attribute.qualifiedName().toString(), *kept);
                    }
                }
                break;
            }
            case QXmlStreamReader::EndElement:
                writer.writeEndElement();
                break;
            case QXmlStreamReader::Characters:
                if (reader.isCDATA()) {
                    writer.writeCDATA(reader.text().toString());
                } else {
                    writer.writeCharacters(reader.text().toString());
                }
                break;
            default:
                // Comments, processing instructions (an "xml-stylesheet" among them), the
                // document type declaration and unresolved entities.
                break;
        }
    }
    if (reader.hasError()) {
        return std::nullopt;
    }
    return result;
}

std::optional<QByteArray> inflatedSvg(const QByteArray& compressed, qsizetype limit) {
    z_stream stream{};
    // 16 above the window size: a gzip header and trailer around the deflated data.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return std::nullopt;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    QByteArray result;
    char chunk[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            break;
        }
        const qsizetype produced = static_cast<qsizetype>(sizeof chunk - stream.avail_out);
        if (result.size() + produced > limit) {
            status = Z_MEM_ERROR;
            break;
        }
        result.append(chunk, produced);
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        return std::nullopt;
    }
    return result;
}

}  // namespace corvane::previews
