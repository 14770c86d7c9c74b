#pragma once

#include "LocalKeyMonitor.h"

#include <QAbstractNativeEventFilter>

namespace tallyfern {

class X11KeyGrabber;

// The key presses that the application's own windows receive from the X server, read by a native
// event filter on the application that lets every event through. Sees nothing when the
// application does not run on X11.
class X11LocalKeyMonitor final : public LocalKeyMonitor, private QAbstractNativeEventFilter {
public:
    // `keymap` translates the key codes and must outlive the monitor.
    explicit X11LocalKeyMonitor(const X11KeyGrabber& keymap);
    ~X11LocalKeyMonitor() override;

    void install(KeyPressHandler onPress) override;
    void remove() override;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    const X11KeyGrabber& m_keymap;
    KeyPressHandler m_handler;
};

} // namespace tallyfern
