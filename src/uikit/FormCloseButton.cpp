/*
 * Draws the header's close button by hand rather than through the style: a rounded field-coloured
 * square, a violet outline only while the focus came from the keyboard, and a centred cross. The
 * focus handlers set the flag that paintEvent reads, so the outline appears after Tab or Backtab
 * but not after any other kind of focus.
 */
#include "FormCloseButton.h"

#include "TallyfernColors.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace tallyfern {

namespace {

// A pressed button dims, as a plain button does.
constexpr qreal pressedOpacity = 0.55;

} // namespace

FormCloseButton::FormCloseButton(QWidget* parent)
    : QAbstractButton(parent)
{
    // A click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(frameSize, frameSize);
    setAccessibleName(QStringLiteral("Close"));
}

QSize FormCloseButton::sizeHint() const
{
    return { frameSize, frameSize };
}

void FormCloseButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(pressedOpacity);
    QPainterPath square;
    square.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(square, tallyfernField());
    if (m_keyboardFocus && hasFocus()) {
        painter.setPen(QPen(tallyfernViolet(), 1.5));
        // Inset by half the 1.5 pen width so the stroke lies inside the widget rather than being
        // clipped at its edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), cornerRadius, cornerRadius);
    }
    QPen cross(tallyfernLabel(), crossWeight);
    cross.setCapStyle(Qt::RoundCap);
    painter.setPen(cross);
    // The top left sits at half the spare room: for 28 × 28 and a cross of 8, that is (10, 10), so
    // the box runs to (18, 18).
    const QRectF box(QPointF(width() - crossSize, height() - crossSize) / 2, QSizeF(crossSize, crossSize));
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
}

void FormCloseButton::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    // Any other reason, such as a click or window activation, clears the flag.
    m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void FormCloseButton::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

} // namespace tallyfern
