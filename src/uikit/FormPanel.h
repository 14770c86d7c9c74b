#pragma once

#include <QWidget>

class QVBoxLayout;

namespace tallyfern {

// The surface of a small form that opens over a window: a fixed width, the height its layout
// asks for at that width, painted in the panel colour. The form stacks its rows in `column()`,
// edge to edge.
class FormPanel : public QWidget {
public:
    explicit FormPanel(int width, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QVBoxLayout* column() const { return m_column; }
    void paintEvent(QPaintEvent* event) override;

private:
    int m_width;
    QVBoxLayout* m_column;
};

} // namespace tallyfern
