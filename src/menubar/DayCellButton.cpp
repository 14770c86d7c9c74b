#include "DayCellButton.h"

#include "TallyfernColors.h"
#include "TallyfernTypography.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace tallyfern {

namespace {

constexpr int lineSpacing = 4;
constexpr qreal capsuleInset = 2;

} // namespace

DayCellButton::DayCellButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void DayCellButton::setPresentation(const DayCellPresentation& presentation)
{
    if (presentation == m_presentation)
        return;
    m_presentation = presentation;
    setAccessibleName(presentation.accessibleName);
    update();
}

void DayCellButton::setDurationText(const QString& text)
{
    if (text == m_presentation.durationText)
        return;
    m_presentation.durationText = text;
    update();
}

QSize DayCellButton::sizeHint() const
{
    const int letter = QFontMetrics(TallyfernTypography::dayLabel()).height();
    const int duration = QFontMetrics(TallyfernTypography::dayDuration()).height();
    return { 48, std::max(minimumHeight, letter + lineSpacing + duration + 8) };
}

QSize DayCellButton::minimumSizeHint() const
{
    return { 0, sizeHint().height() };
}

void DayCellButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(capsuleInset, 0, -capsuleInset, 0);
    const qreal radius = std::min(capsule.width(), capsule.height()) / 2;
    if (m_presentation.selected || m_presentation.hovered) {
        QPainterPath path;
        path.addRoundedRect(capsule, radius, radius);
        painter.fillPath(path, m_presentation.selected ? tallyfernViolet() : tallyfernHoverTint());
    }

    painter.setPen(m_presentation.selected ? QColor(Qt::white) : tallyfernSecondaryLabel());
    const QFontMetrics letterMetrics(TallyfernTypography::dayLabel());
    const QFontMetrics durationMetrics(TallyfernTypography::dayDuration());
    const int block = letterMetrics.height() + lineSpacing + durationMetrics.height();
    const int top = (height() - block) / 2;
    painter.setFont(TallyfernTypography::dayLabel());
    painter.drawText(QRect(0, top, width(), letterMetrics.height()), Qt::AlignCenter, m_presentation.weekdayLetter);
    painter.setFont(TallyfernTypography::dayDuration());
    painter.drawText(QRect(0, top + letterMetrics.height() + lineSpacing, width(), durationMetrics.height()),
        Qt::AlignCenter, m_presentation.durationText);
}

} // namespace tallyfern
