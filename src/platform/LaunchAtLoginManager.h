#pragma once

#include "LoginItemService.h"

#include <QObject>

#include <memory>

namespace tallyfern {

// Mirrors and changes whether the application opens at login. Main thread only.
class LaunchAtLoginManager : public QObject {
    Q_OBJECT

public:
    // Reads the service's status once; only `Enabled` counts as enabled.
    explicit LaunchAtLoginManager(std::shared_ptr<LoginItemService> service, QObject* parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }

    // Registers or removes the login item, then shows the status the system reports afterwards,
    // which may differ from what was asked. Throws the service's LoginItemError unchanged and
    // then leaves `isEnabled` as it was; callers in slots must catch.
    void setEnabled(bool enabled);

signals:
    // After every write of `isEnabled`, also when the value is unchanged.
    void isEnabledChanged(bool isEnabled);

private:
    void publish(bool isEnabled);

    std::shared_ptr<LoginItemService> m_service;
    bool m_isEnabled = false;
};

} // namespace tallyfern
