#include "TidiesDuration.h"

#include "DurationInput.h"

#include <QEvent>
#include <QLineEdit>

namespace tallyfern {

TidiesDuration* TidiesDuration::attach(QLineEdit* field, std::function<bool()> showSeconds)
{
    return new TidiesDuration(field, std::move(showSeconds));
}

TidiesDuration::TidiesDuration(QLineEdit* field, std::function<bool()> showSeconds)
    : QObject(field)
    , m_field(field)
    , m_showSeconds(std::move(showSeconds))
{
    // Return tidies whether or not the text changed; the focus loss is watched directly, since the
    // field reports finished editing on it only after a change of its own.
    connect(field, &QLineEdit::returnPressed, this, [this] { tidy(); });
    field->installEventFilter(this);
}

void TidiesDuration::tidy()
{
    const QString tidied = DurationInput::tidy(m_field->text(), m_showSeconds && m_showSeconds());
    if (tidied != m_field->text())
        m_field->setText(tidied);
}

bool TidiesDuration::eventFilter(QObject* watched, QEvent* event)
{
    // A field destroyed while it has the focus loses it from inside its base destructor, when it is
    // a line edit no more (the cast sees the type being destroyed): its text goes with it, and a
    // rewrite would reach a host that may be coming down as well.
    if (watched == m_field && event->type() == QEvent::FocusOut && qobject_cast<QLineEdit*>(watched))
        tidy();
    return QObject::eventFilter(watched, event);
}

} // namespace tallyfern
