#pragma once

#include "BundleInfo.h"
#include "Clock.h"
#include "UpdateRelaunchGate.h"
#include "UpdaterBackend.h"
#include "UpdaterConfiguration.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tallyfern {

// The application's updater as the settings window sees it: whether a check may begin, the last
// explanation, and the user-initiated check. An updater runs only for a configuration that is ready
// for signed updates and agrees with the application's own update settings; otherwise the service
// stays unavailable for the whole process. Main thread only.
class UpdaterService : public QObject {
    Q_OBJECT

public:
    static inline const QString unsignedBuildStatus
        = QStringLiteral("Update checks require a signed release with a configured update key.");
    static inline const QString startingStatus
        = QStringLiteral("The update service is still starting. Try again in a moment.");

    // `createBackend` is asked only for a ready and matching configuration.
    UpdaterService(UpdaterConfiguration configuration, Clock& clock, const ApplicationBundle& mainBundle,
        const UpdaterBackendFactory& createBackend, QObject* parent = nullptr);
    // The compiled-in configuration and application; this build has no updater backend.
    explicit UpdaterService(Clock& clock, QObject* parent = nullptr);
    ~UpdaterService() override;

    void checkForUpdates();

    const UpdaterConfiguration& configuration() const { return m_configuration; }
    const std::optional<QString>& status() const { return m_status; }
    bool isAvailable() const { return m_isAvailable; }
    bool hasUpdater() const { return m_updater != nullptr; }

    // The gate's conditions and callbacks, for the application model to install.
    UpdateRelaunchGate::Condition canRelaunchForUpdate() const { return m_relaunchGate.canRelaunch; }
    void setCanRelaunchForUpdate(UpdateRelaunchGate::Condition condition);
    UpdateRelaunchGate::Condition canRelaunchOverdueUpdate() const { return m_relaunchGate.canRelaunchWhenOverdue; }
    void setCanRelaunchOverdueUpdate(UpdateRelaunchGate::Condition condition);
    UpdateRelaunchGate::PostponedCallback onUpdatePostponed() const { return m_relaunchGate.onPostponed; }
    void setOnUpdatePostponed(UpdateRelaunchGate::PostponedCallback callback);
    UpdateRelaunchGate::InstalledCallback onUpdateInstalled() const { return m_relaunchGate.onInstalled; }
    void setOnUpdateInstalled(UpdateRelaunchGate::InstalledCallback callback);

signals:
    // Emitted on every write, also of an equal value.
    void statusChanged();
    void isAvailableChanged();

private:
    void setStatus(std::optional<QString> status);
    void setAvailable(bool available);

    const UpdaterConfiguration m_configuration;
    std::optional<QString> m_status;
    bool m_isAvailable = false;
    UpdateRelaunchGate m_relaunchGate;
    std::function<void()> m_checkAction;
    // Declared last so that it goes first: its observer refers to this service.
    std::shared_ptr<UpdaterBackend> m_updater;
};

} // namespace tallyfern
