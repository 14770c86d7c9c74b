/*
 * Paints the tray item's status graphics with QPainter: the two-segment pill with its time text,
 * and a square icon made of the control segment alone. Both pick colours from the running and
 * offline flags and share drawControlGlyph, whose glyph follows a fixed priority: an ellipsis
 * while busy, else a stop square while running, else a play triangle. The pill's segments come
 * from MenuBarStatusGeometry and each is filled as one path. The icon is drawn on a canvas as high
 * as the pill and scaled to the requested size; statusTimeFont picks a font whose digits share one
 * advance.
 */
#include "StatusImage.h"

#include "MenuBarStatusGeometry.h"
#include "TallyfernColors.h"
#include "TallyfernTypography.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tallyfern {

namespace {

constexpr qreal kCornerRadius = 4;
constexpr qreal kFontPixelSize = 11;
// The tray icon is drawn on a canvas as high as the pill, then scaled to the icon's size.
constexpr qreal kIconCanvas = MenuBarStatusGeometry::imageHeight;
constexpr qreal kOfflineRingWidth = 2;

QColor timeSegmentColour(bool isOffline)
{
    // Offline the time segment is opaque; otherwise it is grey at 0.92 alpha, which is translucent
    // and is why fillSegment paints each segment as a single path.
    return isOffline ? QColor::fromRgbF(0.25f, 0.19f, 0.34f) : QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.92f);
}

QColor controlSegmentColour(bool isRunning)
{
    return isRunning ? tallyfernViolet() : QColor::fromRgbF(0.4f, 0.4f, 0.4f, 0.96f);
}

QColor offlineRingColour()
{
    // The ring reuses the offline time-segment colour, so the icon and the pill mark the offline
    // state alike.
    return timeSegmentColour(true);
}

// What the control segment shows.
struct ControlLook {
    bool isAvailable;
    bool isRunning;
    bool isBusy;
    QColor tertiaryColour;

    // A running timer stays white even when the action is unavailable; only an idle, unavailable
    // control dims to the tertiary colour.
    QColor glyphColour() const { return isAvailable || isRunning ? QColor(Qt::white) : tertiaryColour; }
};

QImage transparentImage(QSize logicalSize, qreal devicePixelRatio)
{
    // The buffer is the logical size times the ratio, rounded: 89 by 22 at ratio 1.5 gives 134 by
    // 33 device pixels (133.5 rounds up). Setting the ratio afterwards lets the painter work in
    // logical pixels.
    QImage image(std::lround(logicalSize.width() * devicePixelRatio),
        std::lround(logicalSize.height() * devicePixelRatio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    return image;
}

// A segment with rounded outer corners and square corners on the side where it meets the other
// segment. One path, so that every pixel is painted once and a translucent colour stays even.
void fillSegment(QPainter& painter, const QRectF& segment, const QColor& colour, Qt::Edge squaredSide)
{
    QPainterPath rounded;
    rounded.addRoundedRect(segment, kCornerRadius, kCornerRadius);
    // The strip covers the rounded corners on the squared side; narrowing it to the segment's
    // width keeps a segment thinner than the radius from spilling past its far edge.
    const qreal stripWidth = std::min(kCornerRadius, segment.width());
    const qreal stripLeft = squaredSide == Qt::LeftEdge ? segment.left() : segment.right() - stripWidth;
    QPainterPath strip;
    strip.addRect(QRectF(stripLeft, segment.top(), stripWidth, segment.height()));
    painter.fillPath(rounded.united(strip), colour);
}

// `text` in `font`, its measured box centred on `centre`; never clipped.
void drawCentredText(QPainter& painter, const QPointF& centre, const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    // The box is the text's advance and line height, so centring it centres the line, not the ink;
    // TextDontClip lets a wider text run past the box.
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    painter.setFont(font);
    painter.drawText(
        QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), Qt::AlignCenter | Qt::TextDontClip, text);
}

// `text` placed so that its ink, not its line, is centred on `centre`: an ellipsis sits on the
// baseline and would otherwise look dropped below the middle of the segment.
void drawInkCentredText(QPainter& painter, const QPointF& centre, const QString& text, const QFont& font)
{
    const QRectF ink = QFontMetricsF(font).tightBoundingRect(text);
    painter.setFont(font);
    // Shifting by the ink box's centre: if the dots' ink spans y from -2 to 0 around the baseline,
    // its centre is -1, so the baseline lands 1 pixel below the centre point and the dots sit on
    // it.
    painter.drawText(centre - ink.center(), text);
}

QFont busyGlyphFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(kFontPixelSize);
    font.setWeight(QFont::Bold);
    return font;
}

void drawControlGlyph(QPainter& painter, const QPointF& centre, const ControlLook& look)
{
    if (look.isBusy) {
        painter.setPen(Qt::white);
        drawInkCentredText(painter, centre, QStringLiteral("\u2026"), busyGlyphFont());
        return;
    }
    QPainterPath glyph;
    if (look.isRunning) {
        glyph.addRoundedRect(QRectF(centre - QPointF(3.5, 3.5), QSizeF(7, 7)), 1, 1);
    } else {
        // The triangle spans x from -3 to 4, so its box sits half a pixel right of the centre
        // point, and y from -4 to 4.
        glyph.moveTo(centre + QPointF(-3, -4));
        glyph.lineTo(centre + QPointF(-3, 4));
        glyph.lineTo(centre + QPointF(4, 0));
        glyph.closeSubpath();
    }
    painter.fillPath(glyph, look.glyphColour());
}

QFont withTimeStyle(QFont font)
{
    font.setPixelSize(kFontPixelSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

QFont statusTimeFont()
{
    // The fixed-width fallback gets the same 11-pixel size and demibold weight through
    // withTimeStyle.
    const QFont font = withTimeStyle(QGuiApplication::font());
    if (TallyfernTypography::hasEqualDigitAdvances(font))
        return font;
    return withTimeStyle(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

QImage statusImage(bool isAvailable, bool isRunning, bool isBusy, bool isOffline, const QString& displayText,
    bool showSeconds, const QColor& tertiaryColour, qreal devicePixelRatio)
{
    const QSize size = MenuBarStatusGeometry::imageSize(showSeconds);
    QImage image = transparentImage(size, devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const QRectF rect(QPointF(0, 0), size);
    const QRectF time = MenuBarStatusGeometry::timeSegment(rect);
    const QRectF control = MenuBarStatusGeometry::controlSegment(rect);
    // Squared sides: the time segment's left and the control segment's right, the edges where the
    // two meet.
    fillSegment(painter, time, timeSegmentColour(isOffline), Qt::LeftEdge);
    fillSegment(painter, control, controlSegmentColour(isRunning), Qt::RightEdge);

    const ControlLook look { isAvailable, isRunning, isBusy, tertiaryColour };
    drawControlGlyph(painter, control.center(), look);
    // The time text takes the glyph's colour, so it dims with the control when the action is
    // unavailable and no timer runs.
    painter.setPen(look.glyphColour());
    drawCentredText(painter, time.center(), displayText, statusTimeFont());
    return image;
}

QImage statusTrayIcon(
    bool isAvailable, bool isRunning, bool isBusy, bool isOffline, const QColor& tertiaryColour, int pixelSize)
{
    QImage image = transparentImage(QSize(pixelSize, pixelSize), 1);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Drawing happens in canvas units: with the pill's 22-unit height and a 48-pixel icon, each
    // unit becomes 48/22, about 2.18 pixels.
    painter.scale(pixelSize / kIconCanvas, pixelSize / kIconCanvas);

    // The control segment's height, with the pill's free pixel on every side.
    const QRectF square(1, 1, kIconCanvas - 2, kIconCanvas - 2);
    QPainterPath background;
    background.addRoundedRect(square, kCornerRadius, kCornerRadius);
    painter.fillPath(background, controlSegmentColour(isRunning));
    if (isOffline) {
        // A pen is centred on its path, so insetting by half its width keeps the whole 2-unit ring
        // inside the square; the radius shrinks by the same amount so the corners stay concentric.
        const qreal inset = kOfflineRingWidth / 2;
        painter.setPen(QPen(offlineRingColour(), kOfflineRingWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(
            square.adjusted(inset, inset, -inset, -inset), kCornerRadius - inset, kCornerRadius - inset);
    }
    drawControlGlyph(painter, square.center(), ControlLook { isAvailable, isRunning, isBusy, tertiaryColour });
    return image;
}

} // namespace tallyfern
