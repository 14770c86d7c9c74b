#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tallyfern {

// Where the popover window of `size` goes for a tray item at `anchor` (global coordinates) on a
// screen whose free area is `available`. Below the anchor, its top edge centred 4 pixels under
// it; when the anchor lies in the lower half of the area (a panel at the bottom), above it, its
// bottom edge centred 4 pixels over it. The result is then moved into `available`; a window
// larger than the area keeps the area's top-left corner, so its title and top stay reachable. An
// empty area (no screen known) moves nothing.
QRect popoverGeometry(QPoint anchor, QSize size, QRect available);

} // namespace tallyfern
