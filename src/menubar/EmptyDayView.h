#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tallyfern {

class MenuBarViewContext;

// What the entry list shows for a day without entries: a symbol, whether nothing was logged
// today or on that day, and a button that opens the entry composer.
class EmptyDayView : public QWidget {
    Q_OBJECT

public:
    explicit EmptyDayView(MenuBarViewContext& context, QWidget* parent = nullptr);

    // Re-reads the selected day and the organisation's today.
    void render();

    QString headline() const;
    QPushButton* startButton() const { return m_start; }

private:
    void applyColours();

    MenuBarViewContext& m_context;
    QLabel* m_symbol = nullptr;
    QLabel* m_headline = nullptr;
    QLabel* m_caption = nullptr;
    QPushButton* m_start = nullptr;
};

} // namespace tallyfern
