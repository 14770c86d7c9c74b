#pragma once

#include "KeyGrabber.h"
#include "LocalKeyMonitor.h"
#include "ShortcutBinding.h"

#include <QObject>

#include <functional>
#include <optional>

namespace tallyfern {

// Calls `onShortcut` when a key press matches the binding: presses anywhere on the desktop through
// the global grabber, and presses in the application's own windows through the local monitor,
// which never takes them from the window. Main thread only.
//
// The global grab observes every press of the combination, the application's own windows
// included, so the local monitor only matches while no global grab holds; a press therefore
// calls `onShortcut` once. When the grabber reports the grab failed or lost (a keymap change it
// could not follow, the display gone), the local monitor matches again at once.
class GlobalShortcutManager : public QObject {
    Q_OBJECT

public:
    // Installs nothing. `grabber` and `localMonitor` (may be null) must outlive the manager.
    GlobalShortcutManager(
        const ShortcutBinding& binding, KeyGrabber& grabber, LocalKeyMonitor* localMonitor, QObject* parent = nullptr);
    ~GlobalShortcutManager() override;

    // Published values: every write emits its signal, also when the value is unchanged.
    const ShortcutBinding& binding() const { return m_binding; }
    void setBinding(const ShortcutBinding& binding);
    bool isRegistered() const { return m_isRegistered; }
    void setIsRegistered(bool registered);
    // The state of the global grab: the outcome of the last grab, then what the grabber reported
    // since; absent while unregistered.
    std::optional<GrabStatus> globalCapture() const { return m_globalCapture; }

    const std::function<void()>& onShortcut() const { return m_onShortcut; }
    void setOnShortcut(std::function<void()> onShortcut) { m_onShortcut = std::move(onShortcut); }

    // Replaces the binding and installs both monitors, whatever the grab's outcome; never fails.
    void registerShortcut(const ShortcutBinding& binding);
    // Removes both monitors; harmless when none is installed.
    void unregister();

    // Whether key presses of other applications can reach the manager on this desktop session:
    // true where a global grab is possible. Nothing is ever asked of the user.
    bool hasAccessibilityPermission() const;
    // Whether key presses of other applications reach the shortcut now: the global grab holds.
    // False also where grabs are possible but this one was refused (another program holds the
    // combination) or lost; globalCaptureChanged() tells of every change.
    bool reachesOtherApplications() const { return m_globalCapture == GrabStatus::Grabbed; }

signals:
    void bindingChanged();
    void isRegisteredChanged();
    void globalCaptureChanged();

private:
    enum class Source { Global, Local };
    void schedule(Source source, const ShortcutBinding::KeyEvent& event);
    void match(const ShortcutBinding::KeyEvent& event);
    void setGlobalCapture(std::optional<GrabStatus> status);

    ShortcutBinding m_binding;
    bool m_isRegistered = false;
    std::function<void()> m_onShortcut;
    KeyGrabber& m_grabber;
    LocalKeyMonitor* m_localMonitor;
    std::optional<GrabStatus> m_globalCapture;
    bool m_localInstalled = false;
};

} // namespace tallyfern
