#include "OfflineTrackingAPI.h"

#include "APIError.h"
#include "Clock.h"
#include "OfflineKeyCache.h"
#include "OfflineProjection.h"

#include <cmath>

namespace tallyfern {

namespace {

// How far the wall clock may stray from the anchored clock, or lie behind the saved state's last
// wall reading, before the saved time needs a review.
constexpr qint64 kClockTolerance = 120;

} // namespace

OfflineTrackingAPI::OfflineTrackingAPI(
    OfflineSyncTransport& remote, OfflineTrackingStore store, const Clock& clock, UuidSource& uuids, QObject* parent)
    : QObject(parent)
    , m_remote(remote)
    , m_store(std::move(store))
    , m_clock(clock)
    , m_uuids(uuids)
{
    renewAnchor(m_clock.now());
}

void OfflineTrackingAPI::setOwner(const std::optional<QString>& owner, std::optional<qint64> sessionGeneration)
{
    if (sessionGeneration) {
        // A switch of an older session that arrives late must not undo a newer one.
        if (*sessionGeneration < m_configuredGeneration)
            return;
        m_configuredGeneration = *sessionGeneration;
    }
    if (owner == m_owner)
        return;

    ++m_generation;
    m_owner = owner;
    m_state.reset();
    m_loadError.reset();
    m_openPending = false;
    m_syncMessage.reset();
    m_retryNotBefore.reset();
    m_offline = false;
    m_needsSignIn = false;
    m_failureCount = 0;
    if (!m_owner)
        return;
    // The keyring is never asked on this path: it may keep the caller waiting.
    if (!m_store.isKeyAvailable()) {
        m_openPending = true;
        return;
    }
    openSavedState();
}

void OfflineTrackingAPI::openSavedState()
{
    try {
        m_state = m_store.loadValue<OfflineTrackingState>(*m_owner);
    } catch (const std::exception&) {
        // The reason stays out of sight: the sentence tells the user what to do, and the file is
        // kept for the next attempt.
        m_loadError = loadErrorText;
    }
    const Instant now = m_clock.now();
    if (m_state) {
        m_offline = true;
        if (now < m_state->lastDeviceDate.subtractSeconds(kClockTolerance))
            m_state->review = clockMovedBackwardsText;
    }
    renewAnchor(now);
}

OfflineTrackingStatus OfflineTrackingAPI::status() const
{
    return OfflineTrackingStatus::summarizing(m_state ? &*m_state : nullptr,
        { .offline = m_offline, .needsSignIn = m_needsSignIn, .loadError = m_loadError, .syncMessage = m_syncMessage });
}

std::optional<TrackerSnapshot> OfflineTrackingAPI::cachedSnapshot() const
{
    if (m_loadError || !m_state)
        return std::nullopt;
    return projected(m_state->snapshot);
}

void OfflineTrackingAPI::networkChanged(bool available)
{
    m_offline = !available;
    if (available && !m_serverBackoff)
        m_retryNotBefore.reset();
}

void OfflineTrackingAPI::requestRetry()
{
    if (m_store.keyCache())
        m_store.keyCache()->retryAfterFailure();
    if (!m_serverBackoff)
        m_retryNotBefore.reset();
}

void OfflineTrackingAPI::setSessionExpired(bool expired)
{
    m_needsSignIn = expired;
}

void OfflineTrackingAPI::persist(const OfflineTrackingState& state)
{
    if (!m_owner)
        throw APIError::unauthorized();
    if (m_loadError)
        throw APIError::validation(*m_loadError);
    m_store.saveValue(state, *m_owner);
    m_state = state;
}

OfflineTrackingAPI::CapturedDate OfflineTrackingAPI::captureDate() const
{
    // The continuous clock counts through suspends and ignores settings of the wall clock.
    const Instant deviceTime = m_anchorDate.addNanoseconds((m_clock.bootTime() - m_anchorInstant).count());
    const double offset = m_state ? m_state->serverOffset : 0;
    return { .at = deviceTime.addSeconds(offset),
        .clockChanged = std::abs(deviceTime.secondsSince(m_clock.now())) > double(kClockTolerance) };
}

TrackerSnapshot OfflineTrackingAPI::projected(const TrackerSnapshot& snapshot) const
{
    return OfflineProjection::projected(snapshot, captureDate().at, m_state ? m_state->serverOffset : 0);
}

void OfflineTrackingAPI::renewAnchor(Instant now)
{
    m_anchorDate = now;
    m_anchorInstant = m_clock.bootTime();
}

QCoro::Task<void> OfflineTrackingAPI::prepareStore()
{
    if (!m_owner || (m_store.isKeyAvailable() && !m_openPending))
        co_return;
    const QPointer<OfflineTrackingAPI> self(this);
    co_await m_store.loadKey();
    ensureAlive(self);
    // Whoever is the owner now: a switch meanwhile may have left its state waiting too.
    if (m_openPending && m_owner && m_store.isKeyAvailable()) {
        m_openPending = false;
        openSavedState();
    }
}

void OfflineTrackingAPI::ensureAlive(const QPointer<OfflineTrackingAPI>& self)
{
    if (!self)
        throw Cancelled();
}

} // namespace tallyfern
