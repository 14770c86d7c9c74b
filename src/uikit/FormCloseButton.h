#pragma once

#include <QAbstractButton>

namespace tallyfern {

// The close button of a form's header: a small cross centred in a 28 × 28 square on the field
// colour with corners of radius 8, without a bezel, announced as "Close". It never takes the
// keyboard focus from a click (tabbing still reaches it) and is never disabled by the form.
class FormCloseButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int frameSize = 28;
    static constexpr int cornerRadius = 8;
    // The cross, about as large and as heavy as a bold caption letter.
    static constexpr qreal crossSize = 8;
    static constexpr qreal crossWeight = 1.6;

    explicit FormCloseButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The focus came from the keyboard: only then is it outlined, not when a window that is shown
    // hands its first control the focus.
    bool m_keyboardFocus = false;
};

} // namespace tallyfern
