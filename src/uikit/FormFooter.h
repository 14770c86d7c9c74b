#pragma once

#include "OrganizationCalendar.h"

#include <QWidget>

class QPushButton;

namespace tallyfern {

class WorkDatePicker;

// The bottom row of a small form, under a divider across its full width: the work-date picker on
// the leading side and the form's action button, filled violet, on the trailing side. Insets of
// 18 pixels at the sides and 12 above and below. The button is never a default button, so Return
// in a field of the form does not press it.
class FormFooter : public QWidget {
    Q_OBJECT

public:
    static constexpr int datePixelSize = 13;
    static constexpr int buttonPixelSize = 13;

    explicit FormFooter(const OrganizationCalendar& calendar, QWidget* parent = nullptr);

    WorkDatePicker* datePicker() const { return m_datePicker; }
    QPushButton* actionButton() const { return m_action; }

    // Sets the button's title, keeping the button wide enough for it.
    void setActionTitle(const QString& title);

    // Gives `button` the look of the footer's action: filled violet with a white title, paler
    // while disabled. Also for a form's main action outside a footer.
    static void applyActionStyle(QPushButton* button);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WorkDatePicker* m_datePicker = nullptr;
    QPushButton* m_action = nullptr;
};

} // namespace tallyfern
