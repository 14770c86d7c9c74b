#include "GlobalShortcutManager.h"

#include <QMetaObject>

namespace tallyfern {

GlobalShortcutManager::GlobalShortcutManager(
    const ShortcutBinding& binding, KeyGrabber& grabber, LocalKeyMonitor* localMonitor, QObject* parent)
    : QObject(parent)
    , m_binding(binding)
    , m_grabber(grabber)
    , m_localMonitor(localMonitor)
{ }

GlobalShortcutManager::~GlobalShortcutManager()
{
    // The grabber and the monitor outlive us; their handlers must not reach a dead manager.
    if (m_globalCapture)
        m_grabber.release();
    if (m_localInstalled)
        m_localMonitor->remove();
}

void GlobalShortcutManager::setBinding(const ShortcutBinding& binding)
{
    m_binding = binding;
    emit bindingChanged();
}

void GlobalShortcutManager::setIsRegistered(bool registered)
{
    m_isRegistered = registered;
    emit isRegisteredChanged();
}

void GlobalShortcutManager::setGlobalCapture(std::optional<GrabStatus> status)
{
    m_globalCapture = status;
    emit globalCaptureChanged();
}

void GlobalShortcutManager::registerShortcut(const ShortcutBinding& binding)
{
    unregister();
    setBinding(binding);

    // A binding that no event can match is not grabbed: a grab without modifiers would route
    // every press of the bare key through us.
    GrabStatus status = GrabStatus::Failed;
    if (!m_grabber.isAvailable())
        status = GrabStatus::Unavailable;
    else if (ShortcutBinding::from({ static_cast<quint16>(binding.keyCode), binding.modifiers }) == binding)
        status = m_grabber.grab(
            binding, [this](const ShortcutBinding::KeyEvent& event) { schedule(Source::Global, event); },
            [this](GrabStatus changed) { setGlobalCapture(changed); });
    setGlobalCapture(status);

    if (m_localMonitor) {
        m_localMonitor->install([this](const ShortcutBinding::KeyEvent& event) { schedule(Source::Local, event); });
        m_localInstalled = true;
    }
    setIsRegistered(true);
}

void GlobalShortcutManager::unregister()
{
    if (m_globalCapture) {
        m_grabber.release();
        setGlobalCapture(std::nullopt);
    }
    if (m_localInstalled) {
        m_localMonitor->remove();
        m_localInstalled = false;
    }
    setIsRegistered(false);
}

bool GlobalShortcutManager::hasAccessibilityPermission() const
{
    return m_grabber.isAvailable();
}

void GlobalShortcutManager::schedule(Source source, const ShortcutBinding::KeyEvent& event)
{
    if (source == Source::Local && m_globalCapture == GrabStatus::Grabbed)
        return;
    // The match runs on a later turn of the event loop, after the monitor has passed the event on;
    // the queued call is dropped when the manager is gone by then.
    QMetaObject::invokeMethod(
        this, [this, event] { match(event); }, Qt::QueuedConnection);
}

void GlobalShortcutManager::match(const ShortcutBinding::KeyEvent& event)
{
    const quint64 flags = event.modifierFlags & ShortcutBinding::modifierMask;
    if (flags == 0)
        return;
    if (event.keyCode != m_binding.keyCode || static_cast<quint32>(flags) != m_binding.modifiers)
        return;
    if (m_onShortcut)
        m_onShortcut();
}

} // namespace tallyfern
