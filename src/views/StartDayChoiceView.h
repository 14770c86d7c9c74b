#pragma once

#include "TallyfernPromptSurface.h"

#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace tallyfern {

class PromptCardButton;

// Asks on which day time continues when an entry of an earlier day is continued: on the entry's
// own day (the button that names it) or today. It holds no state of the model and runs no
// command; it only raises its callbacks. A callback that removes the card should delete it later,
// not at once. While a command runs every button is disabled and `cancel()` and `startToday()` do
// nothing; "Start today" is also disabled when the entry's work cannot start today.
class StartDayChoiceView : public TallyfernPromptSurface {
    Q_OBJECT

public:
    static constexpr int cardWidth = 400;

    StartDayChoiceView(const QString& dayLabel, bool canStartToday, bool isBusy, std::function<void()> onCancel,
        std::function<void()> onStartOnOriginalDay, std::function<void()> onStartToday, QWidget* parent = nullptr);

    // The sentence under the title, naming the entry's day as `dayLabel` gives it.
    static QString explanation(const QString& dayLabel, bool canStartToday);
    QString explanation() const { return explanation(m_dayLabel, m_canStartToday); }

    const QString& dayLabel() const { return m_dayLabel; }
    bool canStartToday() const { return m_canStartToday; }
    bool isBusy() const { return m_isBusy; }
    void setBusy(bool isBusy);
    void setCanStartToday(bool canStartToday);

    // What Escape does: raises the cancel callback, unless a command runs.
    void cancel();
    // What Return does: raises the start-today callback while "Start today" is enabled.
    void startToday();

    QPushButton* cancelButton() const;
    QPushButton* startOnOriginalDayButton() const;
    QPushButton* startTodayButton() const;
    QLabel* title() const { return m_title; }
    QLabel* message() const { return m_message; }

    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

private:
    void render();

    QString m_dayLabel;
    bool m_canStartToday;
    bool m_isBusy;
    std::function<void()> m_onCancel;
    std::function<void()> m_onStartOnOriginalDay;
    std::function<void()> m_onStartToday;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    PromptCardButton* m_cancel = nullptr;
    PromptCardButton* m_startOnOriginalDay = nullptr;
    PromptCardButton* m_startToday = nullptr;
};

} // namespace tallyfern
