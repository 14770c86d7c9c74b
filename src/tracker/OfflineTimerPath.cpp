/*
 * Runs start, stop and resume through the offline tracking layer. Each wraps its layer call in a
 * Command and hands it to run, which refuses while an action is busy and marks the model busy
 * while it works. run sends the command with a fresh canonical UUID key. Then it either shows the
 * failure or applies the returned entry to the ledger and shows the layer's saved status, all
 * judged against the sign-in current when the command began.
 */
#include "OfflineTimerPath.h"

#include "BusyScope.h"
#include "CanonicalUuid.h"
#include "EntryLedger.h"
#include "FailureDescription.h"
#include "OfflineTrackingAPI.h"
#include "ResponseContext.h"
#include "SessionContext.h"
#include "SyncEngine.h"
#include "TrackerStateWriter.h"
#include "UuidSource.h"

#include <QPointer>

namespace tallyfern {

OfflineTimerPath::OfflineTimerPath(
    TrackerStateWriter& writer, SessionContext& context, EntryLedger& ledger, SyncEngine& sync, Services services)
    : m_writer(writer)
    , m_context(context)
    , m_ledger(ledger)
    , m_sync(sync)
    , m_services(services)
{ }

QCoro::Task<bool> OfflineTimerPath::start(StartTimerRequest request, Assignment)
{
    const Command start
        = [request](OfflineTrackingAPI& layer, QString key) { return layer.start(request, std::move(key)); };
    co_return co_await run(start);
}

QCoro::Task<void> OfflineTimerPath::stop(TimeEntry stopping)
{
    const Command stop
        = [id = stopping.id](OfflineTrackingAPI& layer, QString key) { return layer.stop(id, std::move(key)); };
    co_await run(stop);
}

QCoro::Task<bool> OfflineTimerPath::resume(TimeEntry entry)
{
    const Command resume
        = [id = entry.id](OfflineTrackingAPI& layer, QString key) { return layer.restart(id, std::move(key)); };
    co_return co_await run(resume);
}

QCoro::Task<bool> OfflineTimerPath::run(const Command& command)
{
    if (m_writer.state().isActionBusy)
        co_return false;
    // Every step after a wait checks this, because the path can be destroyed while the layer
    // answers.
    const QPointer<OfflineTimerPath> self(this);
    const BusyScope busy(*this, m_writer, &TrackerStateWriter::setIsActionBusy);
    m_context.countCommand();
    // Taken before the wait, so a failure or entry arriving after the sign-in changed is not
    // shown.
    const ResponseContext context = m_context.responseContext();
    std::optional<TimeEntry> entry;
    std::exception_ptr failure;
    try {
        entry = co_await command(m_services.layer, canonicalUuidText(m_services.uuids.next()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        if (m_context.isCurrent(context))
            m_writer.setLastError(failureDescription(failure));
        co_return false;
    }
    // A refused apply ends the command without showing the layer's saved status.
    if (!m_ledger.apply(*entry, context))
        co_return false;
    co_await m_sync.showSavedOfflineStatus(context);
    // The status display is awaited too; false tells the caller this object did not outlive it.
    co_return bool(self);
}

} // namespace tallyfern
