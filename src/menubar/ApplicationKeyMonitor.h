#pragma once

#include "LocalKeyMonitor.h"

#include <QObject>
#include <QtGlobal>

#include <optional>

namespace tallyfern {

// The key presses that reach the application's own windows, watched by an event filter on the
// application at the toolkit's level, so it works on every window system (X11 and Wayland alike)
// and needs no connection of its own. It only looks: every event goes on to its receiver. Keys
// and modifiers are translated into the binding's macOS terms. Main thread only.
class ApplicationKeyMonitor final : public QObject, public LocalKeyMonitor {
public:
    explicit ApplicationKeyMonitor(QObject* parent = nullptr);
    ~ApplicationKeyMonitor() override;

    // Needs the application object; without one nothing is watched.
    void install(KeyPressHandler onPress) override;
    void remove() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The toolkit shows one press several times: as a shortcut override (one it may make up for a
    // press sent from code, without the native details) and as a key press, to the window and then
    // to the focused widget and its parents. They all carry the window system's timestamp of the
    // press, which tells two presses, auto-repeated ones included, apart.
    struct Press {
        quint64 timestamp = 0;
        int key = 0;
        quint32 modifiers = 0;
        bool autoRepeat = false;

        bool operator==(const Press&) const = default;
    };

    KeyPressHandler m_handler;
    std::optional<Press> m_lastPress;
};

} // namespace tallyfern
