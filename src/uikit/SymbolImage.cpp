/*
 * Renders named SVG symbols from the resources into pixmaps of one colour and caches them. pixmap
 * rejects non-positive sizes and looks in a process-wide cache keyed by name, colour, size and
 * ratio. On a miss it checks that the file exists, renders it by writing the colour into the SVG
 * text, and stores the result, emptying the cache once it holds 256 entries. icon asks for the
 * symbol at ratios 1 and 2 and adds each pixmap that rendered.
 */
#include "SymbolImage.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace tallyfern {

namespace {

QString resourcePath(const QString& name)
{
    return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg");
}

struct PixmapKey {
    QString name;
    // The colour is held as QRgb with its alpha, so the same colour at two opacities gets two
    // entries.
    QRgb colour;
    int pixelSize;
    qreal devicePixelRatio;
    // The defaulted equality compares all four fields, the qreal ratio exactly.
    friend bool operator==(const PixmapKey&, const PixmapKey&) = default;
};

size_t qHash(const PixmapKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.name, key.colour, key.pixelSize, key.devicePixelRatio);
}

// The symbols drawn so far. A view redraws the same few again and again; the bound only keeps a
// slowly changing set (animated colours) from growing without end.
QHash<PixmapKey, QPixmap>& pixmapCache()
{
    static QHash<PixmapKey, QPixmap> cache;
    return cache;
}
constexpr qsizetype pixmapCacheLimit = 256;

QPixmap render(const QString& name, const QColor& colour, int pixelSize, qreal devicePixelRatio)
{
    QFile file(resourcePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The files draw in `currentColor`; the colour is put in as text, its alpha afterwards.
    QByteArray svg = file.readAll();
    // name(HexRgb) gives "#rrggbb" without alpha, which is why the alpha is applied separately
    // below.
    svg.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};

    // For example, 16 pixels at ratio 1.5 gives a 24-pixel square; qMax keeps at least one pixel
    // for tiny sizes.
    const int devicePixels = qMax(1, qRound(pixelSize * devicePixelRatio));
    QImage image(devicePixels, devicePixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, devicePixels, devicePixels));
    if (colour.alpha() < 255) {
        // DestinationIn keeps the drawn pixels and scales their alpha by the fill's, so alpha 128
        // halves the coverage of every pixel.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(image.rect(), QColor(0, 0, 0, colour.alpha()));
    }
    painter.end();

    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    // With the ratio set, the 24-pixel image lays out as 16 logical pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace

bool SymbolImage::exists(const QString& name)
{
    return !name.isEmpty() && QFile::exists(resourcePath(name));
}

QPixmap SymbolImage::pixmap(const QString& name, const QColor& colour, int pixelSize, qreal devicePixelRatio)
{
    // Non-positive sizes or ratios return a null pixmap before the cache is touched.
    if (pixelSize <= 0 || devicePixelRatio <= 0)
        return {};
    const PixmapKey key { name, colour.rgba(), pixelSize, devicePixelRatio };
    QHash<PixmapKey, QPixmap>& cache = pixmapCache();
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    // Unknown names return before the insert, so they are never cached and each call checks the
    // file again.
    if (!exists(name))
        return {};
    // A null pixmap from a failed render is cached like any other, so it is not retried for the
    // same key.
    const QPixmap drawn = render(name, colour, pixelSize, devicePixelRatio);
    // At 256 entries the whole cache is dropped before the insert, so it never holds more than
    // 256.
    if (cache.size() >= pixmapCacheLimit)
        cache.clear();
    cache.insert(key, drawn);
    return drawn;
}

QIcon SymbolImage::icon(const QString& name, const QColor& colour, int pixelSize)
{
    QIcon icon;
    // Ratios 1 and 2 cover standard and double-density screens; QIcon picks the pixmap closest to
    // the ratio it needs.
    for (const qreal ratio : { 1.0, 2.0 }) {
        const QPixmap drawn = pixmap(name, colour, pixelSize, ratio);
        if (!drawn.isNull())
            icon.addPixmap(drawn);
    }
    return icon;
}

} // namespace tallyfern
