#pragma once

#include <QFont>
#include <QWidget>

namespace tallyfern {

// A running entry's duration where a stopped entry has its duration field: the same box as an
// input (field colour, border, corners of radius 10), the time centred in the secondary text
// colour. It cannot be edited, takes no focus and does nothing on a click; its help text says why.
class RunningDurationDisplay : public QWidget {
    Q_OBJECT

public:
    RunningDurationDisplay(const QFont& font, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace tallyfern
