/*
 * Sets the label's pixel size, and paints the label and the focus frame through the style. It then
 * draws its own box in place of the style's indicator. Unchecked, the box has the field colour and
 * a faint outline; partly checked, it is violet with a white dash; checked, it is violet with a
 * white tick.
 */
#include "VioletCheckBox.h"

#include "TallyfernColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace tallyfern {

namespace {

// The corner radius in pixels of the inset box.
constexpr qreal boxRadius = 3.5;
constexpr qreal disabledOpacity = 0.4;

} // namespace

VioletCheckBox::VioletCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
{
    // Only the pixel size changes; family and weight stay as inherited.
    QFont sized = font();
    sized.setPixelSize(labelPixelSize);
    setFont(sized);
}

void VioletCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);

    // The label is given the contents rectangle, so CE_CheckBoxLabel draws text and icon only. The
    // style's own indicator is never drawn.
    QStyleOptionButton label = option;
    label.rect = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    painter.drawControl(QStyle::CE_CheckBoxLabel, label);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        // Copies the shared QStyleOption part (state, palette, direction) from the button's option
        // into the focus option.
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_CheckBoxFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }

    // Insets the indicator by 1.5 pixels on each side; a 16 × 16 indicator gives a 13 × 13 box.
    const QRectF box
        = QRectF(style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this)).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to everything drawn after it, the box and its mark, but not to the label
    // drawn before.
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    QPainterPath shape;
    shape.addRoundedRect(box, boxRadius, boxRadius);
    if (checkState() == Qt::Unchecked) {
        painter.fillPath(shape, tallyfernField());
        painter.setPen(QPen(withOpacity(tallyfernLabel(), 0.35), 1));
        painter.drawPath(shape);
        return;
    }
    // The fill darkens while the box is held down.
    painter.fillPath(shape, isDown() ? tallyfernViolet().darker(115) : tallyfernViolet());
    // The pen width is a seventh of the box width, but never below 1.5: a 13-pixel box gives about
    // 1.86.
    QPen tick(Qt::white, qMax(1.5, box.width() / 7));
    tick.setCapStyle(Qt::RoundCap);
    tick.setJoinStyle(Qt::RoundJoin);
    painter.setPen(tick);
    if (checkState() == Qt::PartiallyChecked) {
        // The dash runs through the middle 44 % of the box at its vertical centre.
        painter.drawLine(QPointF(box.left() + box.width() * 0.28, box.center().y()),
            QPointF(box.right() - box.width() * 0.28, box.center().y()));
        return;
    }
    // The tick points are fractions of the box: for a 13-pixel box at the origin, (3.12, 6.89),
    // (5.59, 9.36) and (10.01, 3.9).
    const QPointF points[] = {
        { box.left() + box.width() * 0.24, box.top() + box.height() * 0.53 },
        { box.left() + box.width() * 0.43, box.top() + box.height() * 0.72 },
        { box.left() + box.width() * 0.77, box.top() + box.height() * 0.30 },
    };
    painter.drawPolyline(points, 3);
}

} // namespace tallyfern
