#include "X11LocalKeyMonitor.h"

#include "X11KeyGrabber.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

namespace tallyfern {

X11LocalKeyMonitor::X11LocalKeyMonitor(const X11KeyGrabber& keymap)
    : m_keymap(keymap)
{ }

X11LocalKeyMonitor::~X11LocalKeyMonitor()
{
    remove();
}

void X11LocalKeyMonitor::install(KeyPressHandler onPress)
{
    remove();
    if (QCoreApplication* application = QCoreApplication::instance()) {
        m_handler = std::move(onPress);
        application->installNativeEventFilter(this);
    }
}

void X11LocalKeyMonitor::remove()
{
    if (!m_handler)
        return;
    m_handler = nullptr;
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

bool X11LocalKeyMonitor::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!m_handler || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
        return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    if (const auto keyEvent = m_keymap.translate(press->detail, press->state))
        m_handler(*keyEvent);
    // Looking only: the press always goes on to its window.
    return false;
}

} // namespace tallyfern
