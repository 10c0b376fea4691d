// Renders one of our SVG images to the bitmap the resources carry.
//
//   talmire_svgrender INPUT.svg OUTPUT.png|.jpg
//       at the size the SVG declares;
//   talmire_svgrender INPUT.svg OUTPUT.ico SIZE...
//       an icon file with one 32-bit image per size.

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

// The renderer is given no target rectangle, so the drawing is stretched over the whole image. The
// SVG's own proportions are therefore kept only if `size` has them too.
QImage render(QSvgRenderer &renderer, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels. Without this fill, whatever the SVG leaves unpainted
    // would show random colours.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return image;
}

// One BMP-style entry: BGRA rows bottom-up, then an all-clear AND mask.
QByteArray icoEntry(const QImage &rendered)
{
    // The icon stores straight alpha, while render() paints premultiplied. ARGB32 also makes each
    // pixel a QRgb, which the loop below relies on.
    const QImage image = rendered.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    // The mask has one bit per pixel, each row padded to 4 bytes: w = 48 gives (79 / 32) * 4 = 8
    // bytes, w = 16 gives 4.
    const int maskStride = ((w + 31) / 32) * 4;

    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // The height is doubled because it counts the colour rows and the mask rows together. For a 16
    // pixel image the size field is 16 * 16 * 4 + 4 * 16 = 1088.
    out << quint32(40) << qint32(w) << qint32(2 * h) << quint16(1) << quint16(32) << quint32(0)
        << quint32(w * h * 4 + maskStride * h) << qint32(0) << qint32(0) << quint32(0)
        << quint32(0);
    for (int y = h - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            out << quint8(qBlue(line[x])) << quint8(qGreen(line[x])) << quint8(qRed(line[x]))
                << quint8(qAlpha(line[x]));
        }
    }
    // Appended to the array directly, past the stream, so nothing may be written through `out`
    // after this.
    data.append(QByteArray(maskStride * h, '\0'));
    return data;
}

bool writeIco(QSvgRenderer &renderer, const QList<int> &sizes, const QString &path)
{
    QList<QByteArray> entries;
    for (int size : sizes) {
        entries.append(icoEntry(render(renderer, QSize(size, size))));
    }
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(entries.size());
    // Images start after the 6-byte header and 16 bytes per directory entry. With six sizes the
    // first lies at 6 + 96 = 102; if it is the 16 pixel one (40 + 1088 bytes), the next lies at
    // 1230.
    quint32 offset = 6 + 16 * entries.size();
    for (int i = 0; i < entries.size(); ++i) {
        const int size = sizes.at(i);
        // The directory has one byte per dimension, in which 0 stands for 256.
        const quint8 dim = size >= 256 ? 0 : quint8(size);
        out << dim << dim << quint8(0) << quint8(0) << quint16(1) << quint16(32)
            << quint32(entries.at(i).size()) << offset;
        offset += entries.at(i).size();
    }
    for (const QByteArray &entry : entries) {
        file.append(entry);
    }
    QFile target(path);
    return target.open(QIODevice::WriteOnly) && target.write(file) == file.size();
}

// The offscreen platform complains about the build's environment (no
// runtime folder); that is no concern of a renderer.
void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg
        && !message.startsWith(QLatin1String("QStandardPaths:"))) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the QGuiApplication is constructed, which picks its platform then.
    // Offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietHandler);
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s INPUT.svg OUTPUT [SIZE...]\n", argv[0]);
        return 2;
    }
    QSvgRenderer renderer(args.at(1));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    const QString output = args.at(2);
    bool ok = false;
    if (output.endsWith(QLatin1String(".ico"))) {
        QList<int> sizes;
        for (int i = 3; i < args.size(); ++i) {
            sizes.append(args.at(i).toInt());
        }
        if (sizes.isEmpty()) {
            sizes = {16, 24, 32, 48, 64, 128};
        }
        ok = writeIco(renderer, sizes, output);
    } else {
        QImage image = render(renderer, renderer.defaultSize());
        if (output.endsWith(QLatin1String(".jpg")) || output.endsWith(QLatin1String(".jpeg"))) {
            // JPEG has no alpha channel, so the transparent parts are laid over white first.
            QImage opaque(image.size(), QImage::Format_RGB32);
            opaque.fill(Qt::white);
            QPainter painter(&opaque);
            painter.drawImage(0, 0, image);
            painter.end();
            image = opaque;
        }
        ok = image.save(output);
    }
    if (!ok) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
