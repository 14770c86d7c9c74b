#pragma once

#include <QColor>

namespace tallyfern {

// The brand colours shared by the tray item, the popover and the windows. Each is made once per
// process, on first use.

// The running timer's colour: the tray item's control while a timer runs, primary buttons.
inline const QColor& tallyfernViolet()
{
    static const QColor colour = QColor::fromRgbF(0.48f, 0.16f, 0.96f, 1.0f);
    return colour;
}

} // namespace tallyfern
