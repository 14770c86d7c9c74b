#include "TrackerAppModel.h"

#include "AuthManager.h"
#include "IdleMonitor.h"

// Following the session manager's sign-in state: the model's mirror of it, what belonged to the
// previous owner, and what the new sign-in needs.

namespace tallyfern {

void TrackerAppModel::authStateChanged(const AuthState& state)
{
    // A model whose session manager belongs to another server never follows it.
    if (!m_authConfigurationIsCompatible)
        return;
    // Overtaken while it was queued; the newer value is on its way.
    if (!(state == m_auth->state()))
        return;

    const bool unchanged = m_authState == state;
    const bool ownerChanged = storageOwnerOf(m_authState) != storageOwnerOf(state);
    if (ownerChanged)
        m_consecutiveSyncFailures = 0;
    setAuthState(state);

    if (!unchanged) {
        m_offlineOwnerReady = false;
        setQueueState(OfflineQueueState {});
        setIdlePrompt(std::nullopt);
        m_idleMonitor.resetPrompt();
        stopEventStream();
    }

    const bool previousOwnersDataGoes = !state.session() || ownerChanged;
    // An injected tracking interface keeps what it shows: it is not the user's saved picture.
    if (previousOwnersDataGoes && !m_hasCustomAPI) {
        if (m_reconnectionNoticeTask)
            m_reconnectionNoticeTask->cancel();
        setShowReconnectionNotice(false);
        m_awaitingOfflineRecovery = false;
        setIsOffline(false);
        setOfflinePendingCount(0);
        setOfflineReview(std::nullopt);
        setOfflineEvents({});
        setOfflineIdleCount(0);
        setSavedIdlePrompts({});
        setOfflineNeedsSignIn(false);
        setOfflineSyncMessage(std::nullopt);
        setCurrentEntry(std::nullopt);
        setTodayEntries({});
        setWeekEntries({});
        setAssignments({});
        setSelectedAssignment(std::nullopt);
        setNote(QString());
        setIsBillable(true);
        setOrganizationTimeSettings(OrganizationTimeSettings::serverDefault());
        setTodayWorkDate(std::nullopt);
        setWeekStartWorkDate(std::nullopt);
        setWeekEndWorkDate(std::nullopt);
    }
    if (previousOwnersDataGoes) {
        setPendingStartActionID(std::nullopt);
        setPendingStopEntryID(std::nullopt);
        m_pendingStopDate.reset();
        if (m_currentEntry && m_currentEntry->id.startsWith(pendingStartPrefix))
            setCurrentEntry(std::nullopt);
    }

    const ResponseContext context = unchanged ? responseContext() : invalidateAsyncResponses();
    spawn([model = QPointer<TrackerAppModel>(this), context, state, changed = !unchanged](
              CancelToken) { return followSignInChange(model, context, state, changed); });
}

QCoro::Task<void> TrackerAppModel::followSignInChange(
    QPointer<TrackerAppModel> model, ResponseContext context, AuthState state, bool changed)
{
    if (!model || !model->isCurrent(context))
        co_return;
    co_await model->updateQueueState(context);
    if (!model || !model->isCurrent(context))
        co_return;
    co_await model->syncAccessToken(state);
    if (!model || !model->isCurrent(context))
        co_return;
    model->updateEventStreamState();
    if (!changed || !state.session())
        co_return;
    // Saved actions are not replayed beside a running command.
    if (model->m_isActionBusy)
        co_await model->refresh(context);
    else
        co_await model->reconcileNow(context);
}

} // namespace tallyfern
