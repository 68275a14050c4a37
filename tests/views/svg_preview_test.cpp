#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QTcpServer>

#include <zlib.h>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "views/previews/image_preview_view.h"

namespace corvane::views {
namespace {

namespace fs = std::filesystem;

// Reports whether any watched file was opened since the last question.
class OpenWatch {
  public:
    OpenWatch() : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() { ::close(m_fd); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    void add(const fs::path& path) { ASSERT_GE(inotify_add_watch(m_fd, path.c_str(), IN_OPEN), 0); }
    bool opened() {
        alignas(inotify_event) char buffer[4096];
        bool any = false;
        while (::read(m_fd, buffer, sizeof buffer) > 0) {
            any = true;
        }
        return any;
    }

  private:
    int m_fd;
};

QByteArray pngOf(QColor color) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::string drawing(const std::string& inside) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" height=\"40\">"
           "<rect width=\"40\" height=\"40\" fill=\"#0000ff\"/>" +
           inside + "</svg>\n";
}

std::string gzipped(const std::string& bytes) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A drawing's pictures and style sheets that live outside it, named by an absolute path, a file:
// URL, an http: URL or a path beside the drawing (another file of the repository), are never
// opened or fetched, compressed drawings included; the drawing itself and a picture inside it
// as a data: URI are drawn.
TEST(SvgPreview, DrawingsReadNothingOutsideThemselves) {
    test::TempDir outside("corvane-svg-outside");
    test::TempDir repository("corvane-svg-repository");
    const fs::path privatePicture = outside / "private.png";
    const fs::path urlPicture = outside / "by-url.png";
    const fs::path style = outside / "style.css";
    const fs::path sibling = repository / "other.png";
    const fs::path usedDrawing = repository / "shapes.svg";
    for (const fs::path& picture : {privatePicture, urlPicture, sibling}) {
        test::write_file(picture, pngOf(Qt::red).toStdString());
    }
    test::write_file(style, "rect { fill: #ff0000; }\n");
    test::write_file(usedDrawing, drawing("<rect id=\"shape\" width=\"40\" height=\"40\"/>"));
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const std::string web = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/a.png";
    const auto image = [](const std::string& reference) {
        return "<image x=\"0\" y=\"0\" width=\"40\" height=\"40\" xlink:href=\"" + reference +
               "\"/>";
    };
    const std::string inside = "data:image/png;base64," + pngOf(Qt::green).toBase64().toStdString();

    struct Row {
        const char* name;
        std::string svg;
        QColor centre;
    };
    const std::vector<Row> rows = {
        {"absolute path", drawing(image(privatePicture.string())), Qt::blue},
        {"file URL", drawing(image("file://" + urlPicture.string())), Qt::blue},
        {"http URL", drawing(image(web)), Qt::blue},
        {"repository file", drawing(image("other.png")), Qt::blue},
        {"plain href",
         drawing("<image width=\"40\" height=\"40\" href=\"" + privatePicture.string() + "\"/>"),
         Qt::blue},
        {"used drawing", drawing("<use xlink:href=\"shapes.svg#shape\"/>"), Qt::blue},
        {"style sheet",
         "<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/css\" href=\"" + style.string() +
             "\"?>\n" + drawing(""),
         Qt::blue},
        {"default from the document type",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ATTLIST image xlink:href CDATA \"" +
             privatePicture.string() + "\">]>\n" + drawing("<image width=\"40\" height=\"40\"/>"),
         Qt::blue},
        {"data URI", drawing(image(inside)), Qt::green},
    };
    OpenWatch watch;
    for (const fs::path& target : {privatePicture, urlPicture, style, sibling, usedDrawing}) {
        watch.add(target);
    }
    // The watch sees an open.
    ASSERT_FALSE(QImage(QString::fromStdString(privatePicture.string())).isNull());
    ASSERT_TRUE(watch.opened());

    for (const Row& row : rows) {
        for (const bool compressed : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (compressed ? ", compressed" : ""));
            const fs::path file = repository / (compressed ? "drawing.svgz" : "drawing.svg");
            test::write_file(file, compressed ? gzipped(row.svg) : row.svg);
            const auto layer = decodeImageLayer(0, QString::fromStdString(file.string()));
            ASSERT_TRUE(layer);
            const QColor centre = layer->image.pixelColor(20, 20);
            EXPECT_EQ(centre.rgb(), row.centre.rgb());
            EXPECT_FALSE(watch.opened());
            QCoreApplication::processEvents();
            EXPECT_FALSE(server.hasPendingConnections());
            fs::remove(file);
        }
    }
}

}  // namespace
}  // namespace corvane::views
