#include "MinuteStepper.h"

#include "PreferencesPresentation.h"

#include <QLineEdit>
#include <QWheelEvent>

#include <algorithm>

namespace tallyfern {

MinuteStepper::MinuteStepper(qint64 minimum, qint64 maximum, QWidget* parent)
    : QAbstractSpinBox(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
{
    setFocusPolicy(Qt::StrongFocus);
    setAccelerated(true);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { m_editing = true; });
    connect(this, &QAbstractSpinBox::editingFinished, this, &MinuteStepper::commit);
    showMinutes(0);
}

void MinuteStepper::showMinutes(qint64 minutes)
{
    m_shown = minutes;
    if (m_editing)
        return;
    const QString text = PreferencesPresentation::minutesText(minutes, locale());
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
    update();
}

qint64 MinuteStepper::target(int steps) const
{
    // A value outside the range (stored by another client) moves only toward the range: "up" from
    // above it, or "down" from below it, would turn into a step the other way.
    if ((steps > 0 && m_shown >= m_maximum) || (steps < 0 && m_shown <= m_minimum))
        return m_shown;
    return std::clamp(m_shown + steps, m_minimum, m_maximum);
}

void MinuteStepper::stepBy(int steps)
{
    // A step starts from what the field shows: typed text not yet committed is given up.
    m_editing = false;
    const qint64 next = target(steps);
    if (next != m_shown)
        emit stepped(next);
    showMinutes(m_shown);
}

QAbstractSpinBox::StepEnabled MinuteStepper::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    if (target(1) != m_shown)
        enabled |= StepUpEnabled;
    if (target(-1) != m_shown)
        enabled |= StepDownEnabled;
    return enabled;
}

void MinuteStepper::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QAbstractSpinBox::wheelEvent(event);
}

void MinuteStepper::commit()
{
    if (!m_editing)
        return;
    m_editing = false;
    const QString text = lineEdit()->text();
    emit committed(text);
    // Whatever the owner stored shows again (it has called showMinutes by now, or the value is
    // unchanged because the text was refused).
    showMinutes(m_shown);
}

} // namespace tallyfern
