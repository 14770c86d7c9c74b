#include "AccountMenuButton.h"

#include "DesktopAppearance.h"
#include "SymbolImage.h"
#include "TallyfernColors.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <chrono>

namespace tallyfern {

namespace {

constexpr std::chrono::milliseconds hoverDuration(150);

QColor blend(const QColor& from, const QColor& to, qreal progress)
{
    const auto channel = [progress](float a, float b) { return a + (b - a) * float(progress); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
        channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}

} // namespace

AccountMenuButton::AccountMenuButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_hoverAnimation(new QVariantAnimation(this))
{
    // Like the footer's other buttons: neither a click nor Tab takes the keyboard focus from the
    // popover's list.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    m_hoverAnimation->setDuration(int(hoverDuration.count()));
    m_hoverAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverProgress = value.toReal();
        update();
    });
    // The primary symbol colour follows the appearance.
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

void AccountMenuButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    const qreal target = hovered ? 1.0 : 0.0;
    m_hoverAnimation->stop();
    if (!isVisible()) {
        m_hoverProgress = target;
        update();
        return;
    }
    m_hoverAnimation->setStartValue(m_hoverProgress);
    m_hoverAnimation->setEndValue(target);
    m_hoverAnimation->start();
}

void AccountMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (m_hoverProgress > 0) {
        QPainterPath area;
        area.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        painter.fillPath(area, withOpacity(tallyfernHoverTint(), m_hoverProgress));
    }
    const QColor colour = blend(tallyfernLabel(), tallyfernViolet(), m_hoverProgress);
    const QPixmap symbol
        = SymbolImage::pixmap(QStringLiteral("person.crop.circle"), colour, symbolSize, devicePixelRatioF());
    // In the middle of its frame, which is centred in the control.
    painter.drawPixmap(QRectF(rect()).center() - QPointF(symbolSize / 2.0, symbolSize / 2.0), symbol);
}

} // namespace tallyfern
