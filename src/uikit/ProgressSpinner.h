#pragma once

#include <QWidget>

class QVariantAnimation;

namespace tallyfern {

// A small busy indicator: an arc turning once a second, drawn in the text colour of its palette,
// centred in its rectangle. It turns only while shown.
class ProgressSpinner : public QWidget {
    Q_OBJECT

public:
    explicit ProgressSpinner(int diameter, QWidget* parent = nullptr);

    bool isSpinning() const;
    QSize sizeHint() const override { return { m_diameter, m_diameter }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    QVariantAnimation* m_turn = nullptr;
};

} // namespace tallyfern
