#include "TrackerAppModel.h"

#include "AuthManager.h"
#include "IdleMonitor.h"

// Following the session manager's sign-in state: the model's mirror of it, what belonged to the
// previous owner, and what the new sign-in needs.

namespace tallyfern {

void TrackerAppModel::authStateChanged(const AuthState& state)
{
    // A model whose session manager belongs to another server never follows it.
    if (!m_context->authConfigurationIsCompatible())
        return;
    // Overtaken while it was queued; the newer value is on its way.
    if (!(state == m_auth->state()))
        return;

    const bool unchanged = m_writer.state().authState == state;
    const bool ownerChanged = storageOwnerOf(m_writer.state().authState) != storageOwnerOf(state);
    if (ownerChanged)
        m_consecutiveSyncFailures = 0;
    m_writer.setAuthState(state);

    if (!unchanged) {
        m_context->setOfflineOwnerReady(false);
        m_writer.setQueueState(OfflineQueueState {});
        m_writer.setIdlePrompt(std::nullopt);
        m_idleMonitor.resetPrompt();
        stopEventStream();
    }

    const bool previousOwnersDataGoes = !state.session() || ownerChanged;
    // An injected tracking interface keeps what it shows: it is not the user's saved picture.
    if (previousOwnersDataGoes && !m_hasCustomAPI) {
        if (m_reconnectionNoticeTask)
            m_reconnectionNoticeTask->cancel();
        m_writer.setShowReconnectionNotice(false);
        m_awaitingOfflineRecovery = false;
        setIsOffline(false);
        m_writer.setOfflinePendingCount(0);
        m_writer.setOfflineReview(std::nullopt);
        m_writer.setOfflineEvents({});
        m_writer.setOfflineIdleCount(0);
        m_writer.setSavedIdlePrompts({});
        m_writer.setOfflineNeedsSignIn(false);
        m_writer.setOfflineSyncMessage(std::nullopt);
        m_writer.setCurrentEntry(std::nullopt);
        m_writer.setTodayEntries({});
        m_writer.setWeekEntries({});
        m_writer.setAssignments({});
        m_writer.setSelectedAssignment(std::nullopt);
        m_writer.setNote(QString());
        m_writer.setIsBillable(true);
        m_writer.setOrganizationTimeSettings(OrganizationTimeSettings::serverDefault());
        m_writer.setTodayWorkDate(std::nullopt);
        m_writer.setWeekStartWorkDate(std::nullopt);
        m_writer.setWeekEndWorkDate(std::nullopt);
    }
    if (previousOwnersDataGoes) {
        m_writer.setPendingStartActionID(std::nullopt);
        m_writer.setPendingStopEntryID(std::nullopt);
        m_ledger->forgetPendingStopDate();
        m_ledger->dropPendingStartPlaceholder();
    }

    const ResponseContext context = unchanged ? m_context->responseContext() : m_context->invalidate();
    spawn([model = QPointer<TrackerAppModel>(this), context, state, changed = !unchanged](
              CancelToken) { return followSignInChange(model, context, state, changed); });
}

QCoro::Task<void> TrackerAppModel::followSignInChange(
    QPointer<TrackerAppModel> model, ResponseContext context, AuthState state, bool changed)
{
    if (!model || !model->m_context->isCurrent(context))
        co_return;
    co_await model->m_savedActions->updateQueueState(context);
    if (!model || !model->m_context->isCurrent(context))
        co_return;
    co_await model->syncAccessToken(state);
    if (!model || !model->m_context->isCurrent(context))
        co_return;
    model->updateEventStreamState();
    if (!changed || !state.session())
        co_return;
    // Saved actions are not replayed beside a running command.
    if (model->state().isActionBusy)
        co_await model->refresh(context);
    else
        co_await model->reconcileNow(context);
}

} // namespace tallyfern
