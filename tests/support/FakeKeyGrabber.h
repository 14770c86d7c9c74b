#pragma once

#include "KeyGrabber.h"

#include <optional>

namespace tallyfern {

// A global key grab in memory. `status` is what the next grab gives; a grab that gives anything
// but Grabbed holds nothing, as the real one does. `press` is a key press anywhere on the desktop.
class FakeKeyGrabber final : public KeyGrabber {
public:
    bool available = true;
    GrabStatus status = GrabStatus::Grabbed;
    std::optional<ShortcutBinding> grabbed;
    int grabCalls = 0;
    int releaseCalls = 0;

    bool isAvailable() const override { return available; }

    GrabStatus grab(const ShortcutBinding& binding, KeyPressHandler onPress) override
    {
        drop();
        ++grabCalls;
        const GrabStatus result = available ? status : GrabStatus::Unavailable;
        if (result == GrabStatus::Grabbed) {
            grabbed = binding;
            m_handler = std::move(onPress);
        }
        return result;
    }

    void release() override
    {
        ++releaseCalls;
        drop();
    }

    // Reports the press when a grab holds its exact key and modifiers, lock keys aside.
    void press(const ShortcutBinding::KeyEvent& event) const
    {
        constexpr quint64 capsLock = 0x10000;
        if (m_handler && grabbed && event.keyCode == grabbed->keyCode
            && (event.modifierFlags & ~capsLock) == grabbed->modifiers)
            m_handler(event);
    }

private:
    void drop()
    {
        grabbed.reset();
        m_handler = nullptr;
    }

    KeyPressHandler m_handler;
};

} // namespace tallyfern
