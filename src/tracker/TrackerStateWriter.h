#pragma once

#include "TrackerState.h"

#include <functional>
#include <utility>

namespace tallyfern {

// The parts of the published record that belong to whoever is signed in.
enum class OwnerViewPart {
    // What a replaced session leaves: the queue view and the idle prompt.
    session,
    // What the previous owner's work put on screen: the timer and the lists, the assignments and
    // the next start's choices, the organisation's settings and work days, and the offline
    // layer's report.
    ownersData,
};

// The one place that writes the published TrackerState: every write stores the value and then
// tells `notify`, also when the value equals the old one (observers re-read what they show on
// every notice). Main thread only.
class TrackerStateWriter {
public:
    explicit TrackerStateWriter(std::function<void()> notify)
        : m_notify(std::move(notify))
    { }
    TrackerStateWriter(const TrackerStateWriter&) = delete;
    TrackerStateWriter& operator=(const TrackerStateWriter&) = delete;

    const TrackerState& state() const { return m_state; }

    // Replaces the whole record without a notice: the starting values, before anyone observes.
    void seed(TrackerState state) { m_state = std::move(state); }

    void setCurrentEntry(std::optional<TimeEntry> value) { write(m_state.currentEntry, std::move(value)); }
    void setTodayEntries(std::vector<TimeEntry> value) { write(m_state.todayEntries, std::move(value)); }
    void setWeekEntries(std::vector<TimeEntry> value) { write(m_state.weekEntries, std::move(value)); }
    void setAssignments(std::vector<Assignment> value) { write(m_state.assignments, std::move(value)); }
    void setQueueState(OfflineQueueState value) { write(m_state.queueState, std::move(value)); }
    void setAuthState(AuthState value) { write(m_state.authState, std::move(value)); }
    void setIdlePrompt(std::optional<IdlePrompt> value) { write(m_state.idlePrompt, std::move(value)); }
    void setIsResolvingIdle(bool value) { write(m_state.isResolvingIdle, value); }
    void setLastError(std::optional<QString> value) { write(m_state.lastError, std::move(value)); }
    void setSelectedAssignment(std::optional<Assignment> value) { write(m_state.selectedAssignment, std::move(value)); }
    void setNote(QString value) { write(m_state.note, std::move(value)); }
    void setIsBillable(bool value) { write(m_state.isBillable, value); }
    void setPreferences(AppPreferences value) { write(m_state.preferences, std::move(value)); }
    void setOrganizationTimeSettings(OrganizationTimeSettings value)
    {
        write(m_state.organizationTimeSettings, std::move(value));
    }
    void setTodayWorkDate(std::optional<QString> value) { write(m_state.todayWorkDate, std::move(value)); }
    void setWeekStartWorkDate(std::optional<QString> value) { write(m_state.weekStartWorkDate, std::move(value)); }
    void setWeekEndWorkDate(std::optional<QString> value) { write(m_state.weekEndWorkDate, std::move(value)); }
    void setIsSyncing(bool value) { write(m_state.isSyncing, value); }
    void setIsOffline(bool value) { write(m_state.isOffline, value); }
    void setShowReconnectionNotice(bool value) { write(m_state.showReconnectionNotice, value); }
    void setOfflinePendingCount(qint64 value) { write(m_state.offlinePendingCount, value); }
    void setOfflineReview(std::optional<QString> value) { write(m_state.offlineReview, std::move(value)); }
    void setOfflineEvents(std::vector<OfflineEvent> value) { write(m_state.offlineEvents, std::move(value)); }
    void setOfflineIdleCount(qint64 value) { write(m_state.offlineIdleCount, value); }
    void setOfflineNeedsSignIn(bool value) { write(m_state.offlineNeedsSignIn, value); }
    void setOfflineSyncMessage(std::optional<QString> value) { write(m_state.offlineSyncMessage, std::move(value)); }
    void setSavedIdlePrompts(std::vector<IdlePrompt> value) { write(m_state.savedIdlePrompts, std::move(value)); }
    void setIsActionBusy(bool value) { write(m_state.isActionBusy, value); }
    void setPendingStartActionID(std::optional<QUuid> value) { write(m_state.pendingStartActionID, std::move(value)); }
    void setPendingStopEntryID(std::optional<QString> value) { write(m_state.pendingStopEntryID, std::move(value)); }
    void setIsStreamConnected(bool value) { write(m_state.isStreamConnected, value); }

    // Puts `part` back to the values a new record starts with, in one write and one notice.
    void resetOwnerView(OwnerViewPart part);

private:
    template <class T, class V> void write(T& field, V&& value)
    {
        field = std::forward<V>(value);
        m_notify();
    }

    std::function<void()> m_notify;
    TrackerState m_state;
};

} // namespace tallyfern
