/*
 * Paints a read-only duration by hand: a rounded box in the field colour with a hairline border,
 * and the text centred in the secondary label colour. setText stores the text and schedules a
 * repaint only when it differs, and every appearance change schedules one too, since the colours
 * are read at paint time.
 */
#include "RunningDurationDisplay.h"

#include "DesktopAppearance.h"
#include "TallyfernColors.h"

#include <QPainter>
#include <QPainterPath>

namespace tallyfern {

namespace {

// The input style's box.
constexpr qreal cornerRadius = 10;

} // namespace

RunningDurationDisplay::RunningDurationDisplay(const QFont& font, QWidget* parent)
    : QWidget(parent)
{
    setFont(font);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Running duration"));
    setToolTip(QStringLiteral("Stop the timer before changing its duration"));
    // qOverload picks the overload of update() that takes no arguments.
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

void RunningDurationDisplay::setText(const QString& text)
{
    // Setting the same text again costs neither a repaint nor an accessibility update.
    if (m_text == text)
        return;
    m_text = text;
    // The description carries the shown time for assistive technology, since the text is painted
    // and not held by a child label.
    setAccessibleDescription(text);
    update();
}

void RunningDurationDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border's line runs along the inside of the edge, as the input style's does.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // With a 1-pixel pen centred on the box's edge, the 0.5 inset puts the whole stroke on the
    // outermost pixel row, x from 0 to 1, instead of half of it outside the widget and clipped.
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.fillPath(shape, tallyfernField());
    painter.setPen(QPen(tallyfernBorder(), 1));
    painter.drawPath(shape);
    painter.setPen(tallyfernSecondaryLabel());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

} // namespace tallyfern
