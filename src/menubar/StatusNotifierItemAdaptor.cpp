/*
 * Keeps the tray item's icons, tooltip and label, and tells panels on the bus only of real
 * changes: each setter compares the new value with the stored one, stores it, then emits its
 * signal. Activate and SecondaryActivate pass clicks on to the owner's callbacks when these are
 * set.
 */
#include "StatusNotifierItemAdaptor.h"

namespace tallyfern {

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(QObject* busObject, Clicks clicks)
    : QDBusAbstractAdaptor(busObject)
    , m_clicks(std::move(clicks))
{ }

void StatusNotifierItemAdaptor::setIcons(StatusNotifierPixmaps icons)
{
    if (icons == m_icons)
        return;
    m_icons = std::move(icons);
    emit NewIcon();
}

void StatusNotifierItemAdaptor::setToolTip(StatusNotifierToolTip toolTip)
{
    if (toolTip == m_toolTip)
        return;
    m_toolTip = std::move(toolTip);
    emit NewToolTip();
}

void StatusNotifierItemAdaptor::setLabel(QString label, QString guide)
{
    if (label == m_label && guide == m_labelGuide)
        return;
    m_label = std::move(label);
    m_labelGuide = std::move(guide);
    // The signal reads the members, because the arguments have been moved from.
    emit XAyatanaNewLabel(m_label, m_labelGuide);
}

void StatusNotifierItemAdaptor::Activate(int x, int y)
{
    if (m_clicks.activate)
        m_clicks.activate(x, y);
}

void StatusNotifierItemAdaptor::SecondaryActivate(int, int)
{
    if (m_clicks.secondaryActivate)
        m_clicks.secondaryActivate();
}

// The item offers no menu and does nothing on the wheel.
void StatusNotifierItemAdaptor::ContextMenu(int, int) { }

void StatusNotifierItemAdaptor::Scroll(int, const QString&) { }

} // namespace tallyfern
