#include "ApplicationKeyMonitor.h"

#include "MacKeyCodes.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace tallyfern {

ApplicationKeyMonitor::ApplicationKeyMonitor(QObject* parent)
    : QObject(parent)
{ }

ApplicationKeyMonitor::~ApplicationKeyMonitor()
{
    remove();
}

void ApplicationKeyMonitor::install(KeyPressHandler onPress)
{
    remove();
    if (QCoreApplication* application = QCoreApplication::instance()) {
        m_handler = std::move(onPress);
        m_lastPress.reset();
        application->installEventFilter(this);
    }
}

void ApplicationKeyMonitor::remove()
{
    if (!m_handler)
        return;
    m_handler = nullptr;
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool ApplicationKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (m_handler && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Press press { key->timestamp(), key->key(), key->modifiers().toInt(), key->isAutoRepeat() };
        if (press != m_lastPress) {
            m_lastPress = press;
            if (const auto keyEvent = MacKeyCodes::keyEvent(key->key(), key->modifiers())) {
                // The handler may remove the monitor, which drops the stored one.
                const KeyPressHandler handler = m_handler;
                handler(*keyEvent);
            }
        }
    }
    // Looking only: the event always goes on to its receiver.
    return QObject::eventFilter(watched, event);
}

} // namespace tallyfern
