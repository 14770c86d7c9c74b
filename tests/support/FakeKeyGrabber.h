#pragma once

#include "KeyGrabber.h"

#include <optional>

namespace tallyfern {

// A global key grab in memory. `status` is what the next grab gives; a grab that gives anything
// but Grabbed holds nothing, as the real one does. `press` is a key press anywhere on the desktop;
// `reportStatus` is a later change of the grab's state, such as a re-grab that failed after a
// keymap change.
class FakeKeyGrabber final : public KeyGrabber {
public:
    bool available = true;
    GrabStatus status = GrabStatus::Grabbed;
    std::optional<ShortcutBinding> grabbed;
    int grabCalls = 0;
    int releaseCalls = 0;

    bool isAvailable() const override { return available; }

    GrabStatus grab(const ShortcutBinding& binding, KeyPressHandler onPress, GrabStatusHandler onStatusChange) override
    {
        drop();
        ++grabCalls;
        const GrabStatus result = available ? status : GrabStatus::Unavailable;
        if (result == GrabStatus::Grabbed) {
            grabbed = binding;
            m_holding = true;
            m_onPress = std::move(onPress);
            m_onStatusChange = std::move(onStatusChange);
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
        if (m_onPress && m_holding && grabbed && event.keyCode == grabbed->keyCode
            && (event.modifierFlags & ~capsLock) == grabbed->modifiers)
            m_onPress(event);
    }

    // The grab in place changes state, as the real one reports it from the event loop.
    void reportStatus(GrabStatus changed)
    {
        m_holding = changed == GrabStatus::Grabbed;
        if (m_onStatusChange)
            m_onStatusChange(changed);
    }

    bool isHolding() const { return m_holding; }

private:
    void drop()
    {
        grabbed.reset();
        m_holding = false;
        m_onPress = nullptr;
        m_onStatusChange = nullptr;
    }

    bool m_holding = false;
    KeyPressHandler m_onPress;
    GrabStatusHandler m_onStatusChange;
};

} // namespace tallyfern
