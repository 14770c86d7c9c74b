#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace tallyfern {

class MenuBarViewContext;

// The popover's top band: the selected day's title between the buttons that move a day back, go
// to today and move a day forward, on the brand gradient.
class DayHeaderBand : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 54;

    explicit DayHeaderBand(MenuBarViewContext& context, QWidget* parent = nullptr);

    // Re-reads the selected day, the organisation calendar and what shows over the tracker.
    void render();

    QString title() const;
    QToolButton* previousDayButton() const { return m_previous; }
    QToolButton* todayButton() const { return m_today; }
    QToolButton* nextDayButton() const { return m_next; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* makeButton(const QString& symbol, int symbolSize, const QString& name, const QString& help);

    MenuBarViewContext& m_context;
    QToolButton* m_previous = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_today = nullptr;
    QToolButton* m_next = nullptr;
};

} // namespace tallyfern
