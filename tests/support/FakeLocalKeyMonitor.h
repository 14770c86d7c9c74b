#pragma once

#include "LocalKeyMonitor.h"

namespace tallyfern {

// The application's own key presses, typed by the test with `press`.
class FakeLocalKeyMonitor final : public LocalKeyMonitor {
public:
    int installCalls = 0;
    int removeCalls = 0;

    void install(KeyPressHandler onPress) override
    {
        ++installCalls;
        m_handler = std::move(onPress);
    }

    void remove() override
    {
        ++removeCalls;
        m_handler = nullptr;
    }

    bool isInstalled() const { return static_cast<bool>(m_handler); }

    void press(const ShortcutBinding::KeyEvent& event) const
    {
        if (m_handler)
            m_handler(event);
    }

private:
    KeyPressHandler m_handler;
};

} // namespace tallyfern
