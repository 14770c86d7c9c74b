#include "TallyfernColors.h"

namespace tallyfern {

QColor withOpacity(QColor colour, qreal opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

namespace {

// The surfaces' components are device-independent RGB; Qt draws them as sRGB, which is what the
// desktop's screens are assumed to show.
QColor calibrated(float red, float green, float blue)
{
    return QColor::fromRgbF(red, green, blue, 1.0f);
}

// Text is black on light surfaces and white on dark ones, at 85 % so that it takes on a little of
// the surface beneath it, as desktop text colours commonly do. Everything derived from the label
// multiplies that alpha.
constexpr qreal labelOpacity = 0.85;
constexpr qreal secondaryLabelOpacity = 0.55;
constexpr qreal borderOpacity = 0.12;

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

QColor tallyfernLabel(Appearance appearance)
{
    const QColor base = appearance == Appearance::dark ? QColor(Qt::white) : QColor(Qt::black);
    return withOpacity(base, labelOpacity);
}

QColor tallyfernSecondaryLabel(Appearance appearance)
{
    return withOpacity(tallyfernLabel(appearance), secondaryLabelOpacity);
}

QColor tallyfernBorder(Appearance appearance)
{
    return withOpacity(tallyfernLabel(appearance), borderOpacity);
}

QLinearGradient tallyfernHeaderGradient(const QRectF& area)
{
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, tallyfernViolet());
    gradient.setColorAt(1, tallyfernBlue());
    return gradient;
}

const DynamicColor& tallyfernCanvasColors()
{
    static const DynamicColor colours { calibrated(0.075f, 0.078f, 0.086f), calibrated(0.985f, 0.987f, 0.992f) };
    return colours;
}

const DynamicColor& tallyfernChromeColors()
{
    static const DynamicColor colours { calibrated(0.105f, 0.11f, 0.122f), calibrated(0.945f, 0.952f, 0.965f) };
    return colours;
}

// The same values as chrome's dark and canvas' light, but a colour of its own: the surfaces may
// part later without their users noticing.
const DynamicColor& tallyfernPanelColors()
{
    static const DynamicColor colours { calibrated(0.105f, 0.11f, 0.122f), calibrated(0.985f, 0.987f, 0.992f) };
    return colours;
}

const DynamicColor& tallyfernFieldColors()
{
    static const DynamicColor colours { calibrated(0.145f, 0.15f, 0.165f), QColor(Qt::white) };
    return colours;
}

const DynamicColor& systemOrangeColors()
{
    static const DynamicColor colours { QColor(255, 159, 10), QColor(214, 110, 0) };
    return colours;
}

const DynamicColor& systemRedColors()
{
    static const DynamicColor colours { QColor(255, 69, 58), QColor(215, 38, 38) };
    return colours;
}

QString styleSheetColour(const QColor& colour)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

} // namespace tallyfern
