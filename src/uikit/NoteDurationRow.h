#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

class QPlainTextEdit;

namespace tallyfern {

class DurationTextField;
class RunningDurationDisplay;

// The row of a form that holds the note and the duration, tops aligned, 10 pixels apart: a
// multi-line note field taking the width left over, and at the trailing end a duration field of a
// fixed width, or, for a running entry, the running duration shown in its place. Both boxes are
// 80 pixels high: 62 for their content and the input style's padding above and below.
class NoteDurationRow : public QWidget {
    Q_OBJECT

public:
    struct Shape {
        QString notePlaceholder {};
        // The duration's font at full size, and the width of its box.
        QFont durationFont {};
        int durationWidth = 100;
    };

    static constexpr int boxHeight = 80;
    static constexpr int spacing = 10;
    static constexpr int notePixelSize = 13;

    // `showSeconds` gives the user's preference whenever the duration is tidied.
    NoteDurationRow(const Shape& shape, std::function<bool()> showSeconds, QWidget* parent = nullptr);

    QPlainTextEdit* noteField() const { return m_note; }
    DurationTextField* durationField() const { return m_duration; }
    RunningDurationDisplay* runningDisplay() const { return m_running; }

    // Shows the running display in place of the duration field.
    void setShowsRunningDuration(bool shows);

private:
    QPlainTextEdit* m_note = nullptr;
    DurationTextField* m_duration = nullptr;
    RunningDurationDisplay* m_running = nullptr;
};

} // namespace tallyfern
