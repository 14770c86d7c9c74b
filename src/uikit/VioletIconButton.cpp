/*
 * Draws a round button whose label colour, circle and scale blend between the idle, hovered and
 * pressed looks. Two progress values drive the blend, and animations move each from 0 to 1 and
 * back; a third animation moves the drawn turn of the symbol. Every change goes through animateTo,
 * which stops the running animation and starts from the value drawn now, or jumps straight to the
 * target while the button is hidden. The paint step mixes hover first and then press, scales about
 * the centre, and draws the circle and then the rotated symbol pixmap.
 */
#include "VioletIconButton.h"

#include "DesktopAppearance.h"
#include "SymbolImage.h"
#include "TallyfernColors.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

#include <chrono>
#include <cmath>

namespace tallyfern {

namespace {

constexpr std::chrono::milliseconds pressDuration(100);
constexpr std::chrono::milliseconds hoverDuration(150);
constexpr std::chrono::milliseconds rotationDuration(350);
constexpr qreal disabledOpacity = 0.4;

// Mixes premultiplied, so that a fade from transparent passes through the other colour's own
// hue, not through grey.
QColor mix(const QColor& from, const QColor& to, qreal progress)
{
    // At or beyond either end, the colour is returned unchanged.
    if (progress <= 0)
        return from;
    if (progress >= 1)
        return to;
    const auto blend = [progress](qreal a, qreal b) { return a + (b - a) * progress; };
    const qreal alpha = blend(from.alphaF(), to.alphaF());
    // When both ends are fully transparent the mixed alpha is 0, and the division below would have
    // no divisor.
    if (alpha <= 0)
        return QColor(Qt::transparent);
    // Each channel is blended with its colour's alpha applied, then divided by the mixed alpha.
    // From transparent to opaque red at 0.5, alpha is 0.5 and red is (0 + 1 × 0.5) / 0.5 = 1:
    // half-transparent pure red, not dark red.
    const auto channel
        = [&](qreal a, qreal b) { return qBound(0.0, blend(a * from.alphaF(), b * to.alphaF()) / alpha, 1.0); };
    return QColor::fromRgbF(float(channel(from.redF(), to.redF())), float(channel(from.greenF(), to.greenF())),
        float(channel(from.blueF(), to.blueF())), float(alpha));
}

} // namespace

VioletIconButtonStyle::Look VioletIconButtonStyle::look(bool pressed, bool hovered)
{
    // Pressed ignores hovered: a violet circle at 85 % opacity, a white label and the button
    // shrunk to 0.86.
    if (pressed) {
        QColor circle = tallyfernViolet();
        circle.setAlphaF(0.85f);
        return { LabelColour::white, circle, 0.86 };
    }
    if (hovered)
        return { LabelColour::violet, tallyfernHoverTint(), 1.0 };
    // The idle circle is fully transparent, so paintEvent draws no circle at rest.
    return { LabelColour::primary, QColor(Qt::transparent), 1.0 };
}

QColor VioletIconButtonStyle::labelColour(LabelColour label)
{
    switch (label) {
    case LabelColour::white:
        return Qt::white;
    case LabelColour::violet:
        return tallyfernViolet();
    case LabelColour::primary:
        // primary, and any value the switch does not list, ends up with the label colour below.
        break;
    }
    return tallyfernLabel();
}

VioletIconButton::VioletIconButton(const QString& symbol, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_pressAnimation(new QVariantAnimation(this))
    , m_hoverAnimation(new QVariantAnimation(this))
    , m_rotationAnimation(new QVariantAnimation(this))
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_pressAnimation->setDuration(int(pressDuration.count()));
    m_hoverAnimation->setDuration(int(hoverDuration.count()));
    for (QVariantAnimation* animation : { m_pressAnimation, m_hoverAnimation })
        animation->setEasingCurve(QEasingCurve::OutCubic);
    m_rotationAnimation->setDuration(int(rotationDuration.count()));
    m_rotationAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    // Each step writes the member and repaints. That member is also the start that animateTo
    // reads, so an interrupted animation resumes from what is drawn.
    connect(m_pressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_pressProgress = value.toReal();
        update();
    });
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverProgress = value.toReal();
        update();
    });
    connect(m_rotationAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_drawnRotation = value.toReal();
        update();
    });
    // Pressing by pointer or key, and a pointer dragged off and back on while held, all say so.
    connect(this, &QAbstractButton::pressed, this, [this] { animate(m_pressAnimation, m_pressProgress, isDown()); });
    // isDown() is read when the signal arrives: it is true after pressed, giving 1, and false
    // after released, giving 0.
    connect(this, &QAbstractButton::released, this, [this] { animate(m_pressAnimation, m_pressProgress, isDown()); });
    // The primary label colour follows the appearance.
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

void VioletIconButton::setSymbol(const QString& symbol)
{
    // The same symbol again costs no repaint.
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    update();
}

void VioletIconButton::setHovered(bool hovered)
{
    // A repeat of the current state does not restart the hover animation.
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    animate(m_hoverAnimation, m_hoverProgress, hovered);
}

void VioletIconButton::setRotation(qreal degrees)
{
    if (m_rotation == degrees)
        return;
    m_rotation = degrees;
    // From the turn drawn now, so a new turn asked mid-way carries on without a jump.
    animateTo(m_rotationAnimation, m_drawnRotation, degrees);
}

QSize VioletIconButton::sizeHint() const
{
    return { VioletIconButtonStyle::frameSize, VioletIconButtonStyle::frameSize };
}

// Maps the state to progress 1 when on and 0 when off.
void VioletIconButton::animate(QVariantAnimation* animation, qreal& progress, bool on)
{
    animateTo(animation, progress, on ? 1.0 : 0.0);
}

void VioletIconButton::animateTo(QVariantAnimation* animation, qreal& value, qreal target)
{
    // Stopping first leaves value at the last step the animation wrote.
    animation->stop();
    // Hidden, the value jumps to the target and no animation runs, so the button shows the final
    // state when it appears.
    if (!isVisible()) {
        value = target;
        update();
        return;
    }
    animation->setStartValue(value);
    animation->setEndValue(target);
    animation->start();
}

void VioletIconButton::paintEvent(QPaintEvent*)
{
    using Style = VioletIconButtonStyle;
    // The looks are fetched on each paint, so the violet and label colours follow the current
    // appearance.
    const Style::Look idle = Style::look(false, false);
    const Style::Look hovered = Style::look(false, true);
    const Style::Look pressed = Style::look(true, m_hovered);
    // Pressed wins: the hover mix is the starting point of the press.
    const QColor labelColour
        = mix(mix(Style::labelColour(idle.label), Style::labelColour(hovered.label), m_hoverProgress),
            Style::labelColour(pressed.label), m_pressProgress);
    // With hover at 1 and press at 0.5, the circle lies halfway between the hover tint and the
    // pressed violet.
    const QColor circleColour = mix(mix(idle.circle, hovered.circle, m_hoverProgress), pressed.circle, m_pressProgress);
    // Only the press changes the scale: at progress 0.5 it is 1 + (0.86 − 1) × 0.5 = 0.93.
    const qreal scale = idle.scale + (pressed.scale - idle.scale) * m_pressProgress;

    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    // Moving the origin to the centre makes the scaling and the rotation pivot about it.
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(scale, scale);

    const qreal half = Style::frameSize / 2.0;
    // A fully transparent circle is skipped rather than drawn.
    if (circleColour.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(circleColour);
        painter.drawEllipse(QRectF(-half, -half, Style::frameSize, Style::frameSize));
    }
    // The pixmap is made at the screen's device pixel ratio, so the symbol stays sharp when
    // scaled.
    const QPixmap symbol = SymbolImage::pixmap(m_symbol, labelColour, Style::symbolSize, devicePixelRatioF());
    const qreal symbolHalf = Style::symbolSize / 2.0;
    // fmod keeps the sign: 450 draws as 90, and −90 stays −90, the same turn as 270.
    painter.rotate(std::fmod(m_drawnRotation, 360.0));
    // Drawing at minus half the symbol size centres it on the origin, which is the button's
    // centre.
    painter.drawPixmap(QPointF(-symbolHalf, -symbolHalf), symbol);
}

} // namespace tallyfern
