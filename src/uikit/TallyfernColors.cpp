#include "TallyfernColors.h"

namespace tallyfern {

namespace {

QColor withOpacity(QColor colour, qreal opacity)
{
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

} // namespace

const QColor& tallyfernViolet()
{
    static const QColor colour = QColor::fromRgbF(0.48f, 0.16f, 0.96f, 1.0f);
    return colour;
}

const QColor& tallyfernBlue()
{
    static const QColor colour = QColor::fromRgbF(0.16f, 0.31f, 0.98f, 1.0f);
    return colour;
}

const QColor& tallyfernHoverTint()
{
    static const QColor colour = withOpacity(tallyfernViolet(), 0.1);
    return colour;
}

const QColor& tallyfernSelectionTint()
{
    static const QColor colour = withOpacity(tallyfernViolet(), 0.18);
    return colour;
}

} // namespace tallyfern
