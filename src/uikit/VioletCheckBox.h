#pragma once

#include <QCheckBox>

namespace tallyfern {

// A checkbox tinted with the brand violet: checked, its box is filled violet with a white tick;
// unchecked, it is the field colour with the border colour around it. Disabled, it is drawn
// faintly. The label is the desktop style's own.
class VioletCheckBox : public QCheckBox {
    Q_OBJECT

public:
    static constexpr int labelPixelSize = 13;

    explicit VioletCheckBox(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tallyfern
