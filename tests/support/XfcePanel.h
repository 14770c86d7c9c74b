#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallyfern {

// The desktop's real tray host for end-to-end tests: xfce4-panel on the test's display and
// session bus, as one panel of its own along the top of the screen that holds a spacer and the
// status tray, which hosts status notifier items and owns their watcher on the bus.
//
// The panel reads its configuration through xfconfd, which the session bus starts with the
// environment the bus itself was started with; the test runner exports the test's
// XDG_CONFIG_HOME before it starts the bus, so the configuration written there is the one read.
// Having a configuration, the panel shows no first-run dialog. Main thread only.
class XfcePanel {
public:
    static constexpr int height = 30;
    static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

    XfcePanel() = default;
    // Stops the panel, waiting for it to end.
    ~XfcePanel();
    XfcePanel(const XfcePanel&) = delete;
    XfcePanel& operator=(const XfcePanel&) = delete;

    // Writes the configuration, starts the panel and runs the event loop until its watcher is on
    // the bus. False, with the reason in `failure()`, when that did not happen.
    bool start();
    const QString& failure() const { return m_failure; }

    // The items the watcher lists, as it names them (bus name and object path); none when it did
    // not answer. Runs the event loop while it waits.
    std::optional<QStringList> registeredItems() const;

    // What the panel wrote so far.
    QString log();

private:
    bool writeConfiguration();

    QProcess m_process;
    QString m_log;
    QString m_failure;
};

} // namespace tallyfern
