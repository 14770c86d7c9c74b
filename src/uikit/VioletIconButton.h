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
    static Look look(bool pressed, bool hovered);
};

// A round icon button (a symbol image in a 28 × 28 frame) in that style. Its owner sets the hover
// from its own hover tracking; the pressed state is the button's own. Changes animate briefly.
class VioletIconButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit VioletIconButton(const QString& symbol, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setHovered(bool hovered);
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    bool m_hovered = false;
    // Progress of the pressed and hovered looks, 0 to 1.
    QVariantAnimation* m_pressAnimation = nullptr;
    QVariantAnimation* m_hoverAnimation = nullptr;
};

} // namespace tallyfern
