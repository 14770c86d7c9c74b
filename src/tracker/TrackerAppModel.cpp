#include "TrackerAppModel.h"

#include "AuthManager.h"
#include "Clock.h"
#include "DiagnosticsExport.h"
#include "GlobalShortcutManager.h"
#include "LaunchAtLoginManager.h"
#include "NotificationCenter.h"
#include "NotificationError.h"
#include "UpdaterService.h"
#include "UrlOpener.h"
#include "UrlQueryEncoded.h"
#include "WebAddress.h"

#include <QUrl>

#include <algorithm>

namespace tallyfern {

void TrackerAppModel::setIsOffline(bool offline)
{
    const bool before = m_writer.state().isOffline;
    m_writer.setIsOffline(offline);
    // An observer of changed() may have written the value again; what counts is what is stored now.
    if (m_writer.state().isOffline == before)
        return;
    m_reconcile->reschedule();
}

std::optional<TimeEntry> TrackerAppModel::presentedCurrentEntry() const
{
    return m_ledger->presentedCurrentEntry();
}

void TrackerAppModel::setSelectedAssignment(std::optional<Assignment> assignment)
{
    m_writer.setSelectedAssignment(std::move(assignment));
}

void TrackerAppModel::setNote(QString note)
{
    m_writer.setNote(std::move(note));
}

void TrackerAppModel::setIsBillable(bool billable)
{
    m_writer.setIsBillable(billable);
}

void TrackerAppModel::clearError()
{
    m_writer.setLastError(std::nullopt);
}

bool TrackerAppModel::requiresSignIn() const
{
    return m_context->requiresSignIn();
}

bool TrackerAppModel::canAccessRemoteAPI() const
{
    return m_context->canAccessRemoteAPI();
}

bool TrackerAppModel::isSigningOut() const
{
    return m_auth->isSigningOut();
}

bool TrackerAppModel::isSignInWaiting() const
{
    return m_auth->isSignInWaiting();
}

void TrackerAppModel::cancelSignIn()
{
    m_auth->cancelSignIn();
}

bool TrackerAppModel::launchesAtLogin() const
{
    return m_launchAtLogin.isEnabled();
}

bool TrackerAppModel::canCheckForUpdates() const
{
    return m_updater.isAvailable();
}

std::optional<QString> TrackerAppModel::updaterStatus() const
{
    return m_updater.status();
}

void TrackerAppModel::checkForUpdates()
{
    m_updater.checkForUpdates();
}

QString TrackerAppModel::shortcutDisplayText() const
{
    return m_shortcuts.binding().displayValue();
}

bool TrackerAppModel::shortcutWorksInOtherApplications() const
{
    return m_shortcuts.reachesOtherApplications();
}

QCoro::Task<NotificationSettings> TrackerAppModel::notificationSettings()
{
    // Without a notification service nothing can be shown.
    if (!m_notifications)
        co_return NotificationSettings { .authorization = NotificationAuthorization::denied };
    co_return co_await m_notifications->notificationSettings();
}

QCoro::Task<bool> TrackerAppModel::requestNotificationPermission()
{
    // Without a notification service there is nobody to ask; the settings read denied.
    if (!m_notifications)
        co_return true;
    try {
        co_await m_notifications->requestAuthorization();
    } catch (const NotificationError&) {
        co_return false;
    }
    co_return true;
}

bool TrackerAppModel::canUseTracker() const
{
    return m_context->canUseTracker();
}

QCoro::Task<void> TrackerAppModel::exportOfflineDetails(bool share)
{
    return m_diagnosticsExport->exportOfflineDetails(share);
}

void TrackerAppModel::openWebTimesheet()
{
    QUrl address = m_serverConfiguration.fullTimesheetURL();
    if (!address.isValid())
        return;
    if (m_serverConfiguration.isPublicCustomer()) {
        const std::optional<UserSession> session = m_writer.state().authState.session();
        // The workspace goes in as one fully encoded item, so no id can add or change a parameter.
        if (session && session->workspaceID)
            address.setQuery(QStringLiteral("workspace=") + urlQueryEncoded(*session->workspaceID), QUrl::StrictMode);
    }
    // Only a web address of the service itself is handed to the desktop.
    if (!isOpenableWebAddress(address))
        return;
    if (m_urlOpener)
        m_urlOpener->open(address);
}

} // namespace tallyfern
