#pragma once

#include "DesktopAppearance.h"

#include <QColor>
#include <QLinearGradient>
#include <QRectF>
#include <QString>

namespace tallyfern {

// The colours shared by the tray item, the popover and the windows. The fixed ones are made once
// per process, on first use; the surfaces and the border follow the desktop's appearance and are
// resolved each time they are read, so a switch between light and dark repaints them all.

// `colour` with its alpha multiplied by `opacity`.
QColor withOpacity(QColor colour, qreal opacity);

// The running timer's colour: the tray item's control while a timer runs, primary buttons.
const QColor& tallyfernViolet();
const QColor& tallyfernBlue();
// Violet at 10 % and 18 %: hover and selection backgrounds.
const QColor& tallyfernHoverTint();
const QColor& tallyfernSelectionTint();

// A colour with a dark and a light value. The surfaces' values are made once, on first use.
struct DynamicColor {
    QColor dark;
    QColor light;
    QColor resolve(Appearance appearance) const { return appearance == Appearance::dark ? dark : light; }
};

// The primary and secondary text colours of an appearance: black on light surfaces, white on dark
// ones, at 85 %; secondary text is that at 55 %.
QColor tallyfernLabel(Appearance appearance = DesktopAppearance::instance().current());
QColor tallyfernSecondaryLabel(Appearance appearance = DesktopAppearance::instance().current());
// The primary text colour at 12 %: lines and outlines.
QColor tallyfernBorder(Appearance appearance = DesktopAppearance::instance().current());
// Violet to blue, from the top-leading to the bottom-trailing corner of `area`.
QLinearGradient tallyfernHeaderGradient(const QRectF& area);

const DynamicColor& tallyfernCanvasColors();
const DynamicColor& tallyfernChromeColors();
const DynamicColor& tallyfernPanelColors();
const DynamicColor& tallyfernFieldColors();
inline QColor tallyfernCanvas()
{
    return tallyfernCanvasColors().resolve(DesktopAppearance::instance().current());
}
inline QColor tallyfernChrome()
{
    return tallyfernChromeColors().resolve(DesktopAppearance::instance().current());
}
inline QColor tallyfernPanel()
{
    return tallyfernPanelColors().resolve(DesktopAppearance::instance().current());
}
inline QColor tallyfernField()
{
    return tallyfernFieldColors().resolve(DesktopAppearance::instance().current());
}

// The desktop's warning orange, for error texts and the error banner: a deeper shade on light
// surfaces, where the bright one is hard to read in small text.
const DynamicColor& systemOrangeColors();
inline QColor systemOrange()
{
    return systemOrangeColors().resolve(DesktopAppearance::instance().current());
}

// The desktop's destructive red, for symbols and buttons of actions that remove something: a
// deeper shade on light surfaces, where white text on the bright one is hard to read.
const DynamicColor& systemRedColors();
inline QColor systemRed()
{
    return systemRedColors().resolve(DesktopAppearance::instance().current());
}

// A colour as a style-sheet value, its alpha kept.
QString styleSheetColour(const QColor& colour);

} // namespace tallyfern
