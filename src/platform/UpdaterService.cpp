#include "UpdaterService.h"

namespace tallyfern {

UpdaterService::UpdaterService(UpdaterConfiguration configuration, Clock& clock, const ApplicationBundle& mainBundle,
    const UpdaterBackendFactory& createBackend, QObject* parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_relaunchGate(clock)
{
    if (!m_configuration.isReadyForSignedUpdates() || !m_configuration.matchesBundleMetadata(mainBundle))
        return;
    m_updater = createBackend ? createBackend(m_relaunchGate) : nullptr;
    if (!m_updater)
        return;
    m_checkAction = [updater = std::weak_ptr<UpdaterBackend>(m_updater)] {
        if (const auto alive = updater.lock())
            alive->checkForUpdates();
    };
    m_updater->observeCanCheckForUpdates([this](bool available) { setAvailable(available); });
}

UpdaterService::UpdaterService(Clock& clock, QObject* parent)
    : UpdaterService(
        UpdaterConfiguration::defaultConfiguration(), clock, ApplicationBundle::main(), noUpdaterBackend(), parent)
{ }

UpdaterService::~UpdaterService()
{
    m_updater.reset();
}

void UpdaterService::checkForUpdates()
{
    if (!m_checkAction) {
        setStatus(unsignedBuildStatus);
        return;
    }
    if (!m_isAvailable) {
        setStatus(startingStatus);
        return;
    }
    setStatus(std::nullopt);
    m_checkAction();
}

void UpdaterService::setCanRelaunchForUpdate(UpdateRelaunchGate::Condition condition)
{
    m_relaunchGate.canRelaunch = std::move(condition);
}

void UpdaterService::setCanRelaunchOverdueUpdate(UpdateRelaunchGate::Condition condition)
{
    m_relaunchGate.canRelaunchWhenOverdue = std::move(condition);
}

void UpdaterService::setOnUpdatePostponed(UpdateRelaunchGate::PostponedCallback callback)
{
    m_relaunchGate.onPostponed = std::move(callback);
}

void UpdaterService::setOnUpdateInstalled(UpdateRelaunchGate::InstalledCallback callback)
{
    m_relaunchGate.onInstalled = std::move(callback);
}

void UpdaterService::setStatus(std::optional<QString> status)
{
    m_status = std::move(status);
    emit statusChanged();
}

void UpdaterService::setAvailable(bool available)
{
    m_isAvailable = available;
    emit isAvailableChanged();
}

} // namespace tallyfern
