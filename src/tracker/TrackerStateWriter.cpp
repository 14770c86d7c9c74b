/*
 * Puts one owner-bound group of published fields back to the values a fresh TrackerState starts
 * with, then sends a single change notice.
 */
#include "TrackerStateWriter.h"

namespace tallyfern {

void TrackerStateWriter::resetOwnerView(OwnerViewPart part)
{
    // Defaults come from a default-constructed record, so the starting values stay defined only in
    // TrackerState.
    const TrackerState fresh;
    switch (part) {
    case OwnerViewPart::session:
        m_state.queueState = fresh.queueState;
        m_state.idlePrompt = fresh.idlePrompt;
        break;
    // Session-wide values such as authState, preferences, isOffline and lastError are left as they
    // are.
    case OwnerViewPart::ownersData:
        m_state.offlinePendingCount = fresh.offlinePendingCount;
        m_state.offlineReview = fresh.offlineReview;
        m_state.offlineEvents = fresh.offlineEvents;
        m_state.offlineIdleCount = fresh.offlineIdleCount;
        m_state.savedIdlePrompts = fresh.savedIdlePrompts;
        m_state.offlineNeedsSignIn = fresh.offlineNeedsSignIn;
        m_state.offlineSyncMessage = fresh.offlineSyncMessage;
        m_state.currentEntry = fresh.currentEntry;
        m_state.todayEntries = fresh.todayEntries;
        m_state.weekEntries = fresh.weekEntries;
        m_state.assignments = fresh.assignments;
        m_state.selectedAssignment = fresh.selectedAssignment;
        m_state.note = fresh.note;
        m_state.isBillable = fresh.isBillable;
        m_state.organizationTimeSettings = fresh.organizationTimeSettings;
        m_state.todayWorkDate = fresh.todayWorkDate;
        m_state.weekStartWorkDate = fresh.weekStartWorkDate;
        m_state.weekEndWorkDate = fresh.weekEndWorkDate;
        break;
    }
    // One notice after every field is set, so observers never read a half-reset record.
    m_notify();
}

} // namespace tallyfern
