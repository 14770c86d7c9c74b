#pragma once

#include <QAbstractSpinBox>
#include <QString>
#include <QtGlobal>

namespace tallyfern {

// A minute field with up and down arrows over a stored value it does not own. It shows the value
// it is given, also one outside its range, so that a preference stored elsewhere is never
// rewritten just by being shown. A step asks for the shown value plus or minus the steps, kept
// within the range; from a value outside the range only a step toward the range does anything.
// Typed text is handed on as typed when the user commits it with Return or by leaving the field.
// Either way the owner stores what it decides and shows the stored value again.
//
// While the user types, a new value to show waits, so a redraw of the window does not take the
// text away. The mouse wheel steps only a field that has the keyboard focus: a window that
// scrolls under the pointer never changes a preference by itself.
class MinuteStepper : public QAbstractSpinBox {
    Q_OBJECT

public:
    MinuteStepper(qint64 minimum, qint64 maximum, QWidget* parent = nullptr);

    void showMinutes(qint64 minutes);
    qint64 shownMinutes() const { return m_shown; }

    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;

signals:
    // The value a step asks for, within the range.
    void stepped(qint64 minutes);
    // The text the user typed and committed.
    void committed(const QString& text);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void commit();
    qint64 target(int steps) const;

    const qint64 m_minimum;
    const qint64 m_maximum;
    qint64 m_shown = 0;
    bool m_editing = false;
};

} // namespace tallyfern
