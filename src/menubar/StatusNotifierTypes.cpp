/*
 * Turns images into the pixmaps that panels read, and writes and reads the pixmap and tooltip
 * records as bus structures. registerStatusNotifierTypes must run before any of them is sent. The
 * pixmap list is also registered because it appears in the IconPixmap property and inside the
 * tooltip record.
 */
#include "StatusNotifierTypes.h"

#include <QDBusMetaType>
#include <QtEndian>

namespace tallyfern {

StatusNotifierPixmap StatusNotifierPixmap::fromImage(const QImage& image)
{
    // Panels expect straight (not premultiplied) alpha, each pixel's bytes A, R, G, B.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    StatusNotifierPixmap pixmap { .width = argb.width(), .height = argb.height(), .bytes = {} };
    // Each pixel takes four bytes, so a 16×16 image gives 1024 bytes. The qsizetype cast does the
    // multiplication in the wider type rather than in int.
    pixmap.bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto* out = reinterpret_cast<uchar*>(pixmap.bytes.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        // qToBigEndian writes each 0xAARRGGBB pixel as the bytes AA, RR, GG, BB whatever the
        // host's byte order.
        for (int x = 0; x < argb.width(); ++x, out += 4)
            qToBigEndian<quint32>(row[x], out);
    }
    return pixmap;
}

void registerStatusNotifierTypes()
{
    qDBusRegisterMetaType<StatusNotifierPixmap>();
    qDBusRegisterMetaType<StatusNotifierPixmaps>();
    qDBusRegisterMetaType<StatusNotifierToolTip>();
}

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap)
{
    argument.beginStructure();
    // Width, height, then bytes. The reading operator must take them in this same order.
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.icons << toolTip.title << toolTip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.icons >> toolTip.title >> toolTip.description;
    argument.endStructure();
    return argument;
}

} // namespace tallyfern
