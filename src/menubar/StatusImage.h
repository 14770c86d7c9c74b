#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

namespace tallyfern {

// The tray item's pill: a control segment with the glyph of what a click does (a square while a
// timer runs, an ellipsis while a command runs, otherwise a play triangle) and a time segment with
// `displayText`. 89 x 22 logical pixels with seconds, else 70 x 22, drawn at `devicePixelRatio`
// (the image carries that ratio). The glyph and the text are white while the action is available
// or a timer runs, else `tertiaryColour` (the palette's dim label colour, which the caller reads);
// the time segment turns dark purple while offline. The text is drawn in every state.
QImage statusImage(bool isAvailable, bool isRunning, bool isBusy, bool isOffline, const QString& displayText,
    bool showSeconds, const QColor& tertiaryColour, qreal devicePixelRatio = 1);

// The square icon for panels that show only an icon: the pill's control segment alone, filling a
// `pixelSize` square (22, 32 or 48 are usual), with the same colours and glyphs, and a ring of the
// offline colour around it while offline.
QImage statusTrayIcon(
    bool isAvailable, bool isRunning, bool isBusy, bool isOffline, const QColor& tertiaryColour, int pixelSize);

// The time text's font: 11 pixels, semibold, with digits of one width so that the text does not
// shift as it counts. The application font when its digits already share a width, else the
// system's fixed-width font.
QFont statusTimeFont();

} // namespace tallyfern
