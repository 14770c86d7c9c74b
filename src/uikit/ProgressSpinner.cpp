/*
 * Draws a quarter arc over a faint full circle, rotated by a looping animation that runs from 0 to
 * 360 degrees in 1000 ms. Each animation step calls update, and the show and hide events start and
 * stop the loop.
 */
#include "ProgressSpinner.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace tallyfern {

ProgressSpinner::ProgressSpinner(int diameter, QWidget* parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_turn(new QVariantAnimation(this))
{
    // Mouse events reach whatever lies beneath, so the spinner can sit over a control without
    // blocking it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(1000);
    // A loop count of -1 repeats until stop is called.
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

bool ProgressSpinner::isSpinning() const
{
    return m_turn->state() == QAbstractAnimation::Running;
}

void ProgressSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen grows with the diameter but is never thinner than 2: diameter 18 gives 2, diameter
    // 36 gives 4.
    const qreal pen = std::max(2.0, m_diameter / 9.0);
    // The pen width is subtracted because the stroke is centred on the circle's edge. For diameter
    // 20 in a 30 by 30 widget, pen is 2.22, side about 17.8, and the circle starts about 6.1 from
    // each edge.
    const qreal side = std::min<qreal>({ qreal(m_diameter), qreal(width()), qreal(height()) }) - pen;
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);

    QColor track = palette().color(foregroundRole());
    track.setAlphaF(0.2);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(circle);

    painter.setPen(QPen(palette().color(foregroundRole()), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles anticlockwise in sixteenths of a degree; the arc turns clockwise.
    const int start = int((90.0 - m_turn->currentValue().toDouble()) * 16);
    painter.drawArc(circle, start, -90 * 16);
}

void ProgressSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_turn->start();
}

void ProgressSpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_turn->stop();
}

} // namespace tallyfern
