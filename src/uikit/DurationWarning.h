#pragma once

#include <QWidget>

class QLabel;

namespace tallyfern {

// The line a form shows while its typed duration does not read as a positive duration: a warning
// triangle and "Enter a duration such as 1.5, 1:30 or 90m.", in the caption size and the
// desktop's warning orange.
class DurationWarning : public QWidget {
    Q_OBJECT

public:
    static constexpr int symbolSize = 12;

    explicit DurationWarning(QWidget* parent = nullptr);

    static QString message();
    QLabel* textLabel() const { return m_text; }

private:
    void applyColours();

    QLabel* m_symbol = nullptr;
    QLabel* m_text = nullptr;
};

} // namespace tallyfern
