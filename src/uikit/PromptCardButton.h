#pragma once

#include <QColor>
#include <QPushButton>

namespace tallyfern {

// A button of a prompt card. It never takes the keyboard focus and is never a default button by
// itself: the popover keeps the focus and maps Return and Escape to the card's own actions.
// Bordered: the label on the field colour with a hairline border. Prominent: white on a fill of
// the tint. Both follow the appearance.
class PromptCardButton : public QPushButton {
    Q_OBJECT

public:
    static constexpr int pixelSize = 13;

    enum class Style { bordered, prominent };

    // `tint` is asked whenever the appearance changes; it is unused by the bordered style.
    PromptCardButton(Style style, const QString& title, QColor (*tint)() = nullptr, QWidget* parent = nullptr);

    Style style() const { return m_style; }

private:
    void applyStyle();

    Style m_style;
    QColor (*m_tint)();
};

} // namespace tallyfern
