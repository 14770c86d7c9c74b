#include "PopoverPlacement.h"

#include <algorithm>

namespace tallyfern {

namespace {

constexpr int kGap = 4;

// `start` moved so that [start, start + length) lies in [areaStart, areaStart + areaLength), or
// `areaStart` when it cannot.
int clampedStart(int start, int length, int areaStart, int areaLength)
{
    if (length >= areaLength)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

} // namespace

QRect popoverGeometry(QPoint anchor, QSize size, QRect available)
{
    const bool anchorInLowerHalf = available.isValid() && 2 * (anchor.y() - available.top()) >= available.height();
    const int left = anchor.x() - size.width() / 2;
    const int top = anchorInLowerHalf ? anchor.y() - kGap - size.height() : anchor.y() + kGap;
    QRect placed(QPoint(left, top), size);
    if (available.isEmpty())
        return placed;
    placed.moveLeft(clampedStart(placed.left(), size.width(), available.left(), available.width()));
    placed.moveTop(clampedStart(placed.top(), size.height(), available.top(), available.height()));
    return placed;
}

} // namespace tallyfern
