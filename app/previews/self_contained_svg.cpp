#include "previews/self_contained_svg.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zlib.h>

namespace corvane::previews {

namespace {

bool keepsReference(QStringView element, QStringView reference) {
    const QStringView trimmed = reference.trimmed();
    if (element == u"image") {
        return trimmed.startsWith(u"data:", Qt::CaseInsensitive);
    }
    return trimmed.startsWith(u'#');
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
                    if (attribute.name() == u"href" &&
                        !keepsReference(reader.name(), attribute.value())) {
                        continue;
                    }
                    writer.writeAttribute(attribute.qualifiedName().toString(),
                                          attribute.value().toString());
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
