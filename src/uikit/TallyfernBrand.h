#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace tallyfern {

// The product's signature at the top of the settings window and the signed-out screen: the mark,
// fitted into a 22 × 32 frame without distortion, 8 pixels of space, then "Tallyfern" in bold at
// 20 pixels, both centred vertically. The mark is read from `markPath` when the widget is made;
// when it is missing or no image, only the name shows, with no space before it.
//
// One element for assistive technology, named "Tallyfern": the mark is drawn, not a child, so it
// is never read on its own.
class TallyfernBrand : public QWidget {
    Q_OBJECT

public:
    // The mark compiled into the application.
    static inline const QString defaultMarkPath = QStringLiteral(":/brand/tallyfern-mark.png");
    static constexpr QSize markFrame { 22, 32 };
    static constexpr int spacing = 8;

    explicit TallyfernBrand(QWidget* parent = nullptr);
    explicit TallyfernBrand(const QString& markPath, QWidget* parent = nullptr);

    bool hasMark() const { return !m_mark.isNull(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_mark;
};

} // namespace tallyfern
