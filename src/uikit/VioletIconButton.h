#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

class QVariantAnimation;

namespace tallyfern {

// The look of a small round icon button for its pressed and hovered states; pressed wins.
struct VioletIconButtonStyle {
    enum class LabelColour { white, violet, primary };
    struct Look {
        LabelColour label = LabelColour::primary;
        // The circle behind the label; transparent when none.
        QColor circle;
        qreal scale = 1.0;
        friend bool operator==(const Look&, const Look&) = default;
    };
    static constexpr int frameSize = 28;
    // The symbol's size inside the frame.
    static constexpr int symbolSize = 16;
    static Look look(bool pressed, bool hovered);
    // The colour a label is drawn in, for the current appearance.
    static QColor labelColour(LabelColour label);
};

// A round icon button (a 16-pixel symbol image centred in a 28 × 28 frame) in that style. Its
// owner sets the hover from its own hover tracking; the pressed state is the button's own.
// Pressing animates over 0.1 s, hovering over 0.15 s, both easing out; a hidden button changes at
// once. It takes no keyboard focus, neither by a click nor by Tab, so the list the popover
// focuses keeps its keys. Disabled, the whole button is drawn faintly. The symbol can be
// turned about its centre; a new turn is reached over 0.35 s, easing in and out.
class VioletIconButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit VioletIconButton(const QString& symbol, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setHovered(bool hovered);
    bool isHovered() const { return m_hovered; }
    // The symbol's turn in degrees, clockwise; any value, only its remainder by 360 shows.
    void setRotation(qreal degrees);
    qreal rotation() const { return m_rotation; }
    // The turn drawn now, on the way to `rotation()`.
    qreal drawnRotation() const { return m_drawnRotation; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void animate(QVariantAnimation* animation, qreal& progress, bool on);
    // Moves `value` to `target` through `animation`; at once while the button is hidden.
    void animateTo(QVariantAnimation* animation, qreal& value, qreal target);

    QString m_symbol;
    bool m_hovered = false;
    // Progress of the pressed and hovered looks, 0 to 1, and the animations that move them.
    qreal m_pressProgress = 0;
    qreal m_hoverProgress = 0;
    QVariantAnimation* m_pressAnimation = nullptr;
    QVariantAnimation* m_hoverAnimation = nullptr;
    qreal m_rotation = 0;
    qreal m_drawnRotation = 0;
    QVariantAnimation* m_rotationAnimation = nullptr;
};

} // namespace tallyfern
