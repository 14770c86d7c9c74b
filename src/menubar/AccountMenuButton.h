#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace tallyfern {

// The footer's account control: the "person.crop.circle" symbol in a 34 × 34 frame, centred on a
// 38 × 34 rounded area that is all clickable. Hovered, the symbol turns violet over the violet
// tint; otherwise it is in the primary text colour on nothing. Its owner sets the hover from its
// own hover tracking and opens the menu on a click. Hover changes animate over 0.15 s, easing out;
// a hidden control changes at once.
class AccountMenuButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr QSize size { 38, 34 };
    static constexpr int symbolSize = 18;
    static constexpr qreal cornerRadius = 8;

    explicit AccountMenuButton(QWidget* parent = nullptr);

    void setHovered(bool hovered);
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override { return size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_hovered = false;
    qreal m_hoverProgress = 0;
    QVariantAnimation* m_hoverAnimation = nullptr;
};

} // namespace tallyfern
