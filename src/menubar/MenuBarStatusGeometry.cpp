/*
 * Lays the tray image out as a fixed-height band split into a left control segment and a time
 * segment, and maps a click's x to one of them.
 */
#include "MenuBarStatusGeometry.h"

#include <algorithm>
#include <cmath>

namespace tallyfern {

QSize MenuBarStatusGeometry::imageSize(bool showSeconds)
{
    return { showSeconds ? imageWidthWithSeconds : imageWidthWithoutSeconds, imageHeight };
}

QRectF MenuBarStatusGeometry::band(const QRectF& rect)
{
    // Floor sends an odd spare pixel above the band: height 22 with a band of 15 leaves 3 below, 4
    // above.
    const qreal gapBelow = std::floor((rect.height() - bandHeight) / 2);
    return { rect.left(), rect.bottom() - gapBelow - bandHeight, rect.width(), qreal(bandHeight) };
}

QRectF MenuBarStatusGeometry::controlSegment(const QRectF& rect)
{
    const QRectF row = band(rect);
    return { rect.left() + sideInset, row.top(), qreal(controlWidth), row.height() };
}

QRectF MenuBarStatusGeometry::timeSegment(const QRectF& rect)
{
    const QRectF row = band(rect);
    const qreal width = std::max<qreal>(rect.width() - timeStart - sideInset, 0);
    return { rect.left() + timeStart, row.top(), width, row.height() };
}

MenuBarStatusGeometry::Segment MenuBarStatusGeometry::segmentAt(qreal x, const QRectF& bounds)
{
    // The side inset counts as control too, so the split sits at the time segment's start.
    return x < bounds.left() + timeStart ? Segment::Control : Segment::Time;
}

} // namespace tallyfern
