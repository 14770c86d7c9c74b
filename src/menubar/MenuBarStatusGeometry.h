#pragma once

#include <QRectF>
#include <QSize>

namespace tallyfern {

// The tray item's layout in logical pixels, shared by its drawing and by the click hit test so the
// two never disagree. A pill of two touching segments inside a band 20 high, with 1 free pixel at
// each side: the control segment (the glyph) 24 wide on the left, the time segment in the rest.
//
// Qt's y axis points down. The band sits floor((height - 20) / 2) above the rectangle's bottom
// edge; in the 22-high image that is 1 pixel above and 1 below, so the band is the same whichever
// way the axis points.
struct MenuBarStatusGeometry {
    enum class Segment { Control, Time };

    static constexpr int imageHeight = 22;
    static constexpr int imageWidthWithSeconds = 89;
    static constexpr int imageWidthWithoutSeconds = 70;
    static constexpr int bandHeight = 20;
    static constexpr int controlWidth = 24;
    // The control segment starts this far right of the rectangle's left edge; the time segment
    // starts where it ends.
    static constexpr int sideInset = 1;
    static constexpr int timeStart = sideInset + controlWidth;

    // 89 x 22 when seconds are shown, else 70 x 22.
    static QSize imageSize(bool showSeconds);

    // The segments for a drawing rectangle, or for the tray button's bounds.
    static QRectF band(const QRectF& rect);
    static QRectF controlSegment(const QRectF& rect);
    // max(width - 26, 0) wide: 44 in the narrow image, 63 in the wide one.
    static QRectF timeSegment(const QRectF& rect);

    // The segment a click at `x` (in the coordinates of `bounds`) belongs to: the control for
    // x < left + 25, the time segment for everything else, also beyond the image's right edge.
    static Segment segmentAt(qreal x, const QRectF& bounds);
};

} // namespace tallyfern
