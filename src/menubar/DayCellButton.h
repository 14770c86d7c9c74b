#pragma once

#include "WeekStripPresentation.h"

#include <QAbstractButton>

namespace tallyfern {

// One day of the week strip: the weekday letter over the day's total, on a violet capsule while
// selected and a faint one while the pointer is over it.
class DayCellButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int minimumHeight = 48;

    explicit DayCellButton(QWidget* parent = nullptr);

    void setPresentation(const DayCellPresentation& presentation);
    const DayCellPresentation& presentation() const { return m_presentation; }
    // Only the total changes from one tick to the next.
    void setDurationText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DayCellPresentation m_presentation;
};

} // namespace tallyfern
