#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

namespace tallyfern {

// The caption under a typed-duration field that says how its text reads ("1h 30 mins"), aligned
// to the trailing edge under the field. A duration over a day reads in bold amber-brown, anything
// else in the secondary text colour. While the text does not read as a duration the caption is
// hidden and takes no room. Screen readers hear "Reads as " before the reading.
class DurationReading : public QLabel {
public:
    static constexpr int captionPixelSize = 11;

    explicit DurationReading(QWidget* parent = nullptr);

    // Shows the reading of the field's current text.
    void setDurationText(const QString& text);
    bool isOverADay() const { return m_overADay; }

    // The colour of a reading over a day.
    static QColor overADayColour();

private:
    void applyColour();

    bool m_overADay = false;
};

} // namespace tallyfern
