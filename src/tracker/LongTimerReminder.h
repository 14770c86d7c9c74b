#pragma once

#include "LongTimerReminderJob.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class QSettings;

namespace tallyfern {

class Clock;
class HTTPTimeTrackerAPI;
class IdleMonitor;
class NotificationCenter;
class SessionContext;
class TrackerStateWriter;
class UuidSource;

// The application model's reminder about a timer whose current stretch has run longer than the
// user's limit: once per stretch and computer. Several computers of one user claim the stretch on
// the server first, so that only the one whose claim is granted posts the notification; without a
// connection each computer reminds on its own. Main thread only.
class LongTimerReminder : public QObject {
public:
    struct Services {
        Clock& clock;
        // Tells whether the user is away.
        IdleMonitor& idleMonitor;
        // Makes the claim ids.
        UuidSource& uuids;
        // Keeps the stretch reminded about and the claim of each owner.
        QSettings& preferencesStore;
        // Claims the stretch; none reminds without a claim.
        HTTPTimeTrackerAPI* httpClient = nullptr;
        // Posts the reminder; none posts nothing.
        NotificationCenter* notifications = nullptr;
        // Only the public edition reminds, and only in a model that observes the desktop.
        bool publicEdition = false;
        bool observesSystemEvents = false;
    };

    // `writer` and `context` are the model's and outlive this object, as do the services.
    LongTimerReminder(TrackerStateWriter& writer, SessionContext& context, Services services);

    // Reminds once about a timer that has run for longer than the user's limit: when one is due,
    // records the claim and starts the reminder task, unless one is on its way already.
    void check();

private:
    // Tests set and read the working state through it.
    friend struct TrackerAppModelProbe;

    // The reminder task `check()` starts: claims the stretch and posts the notification once.
    static QCoro::Task<void> run(QPointer<LongTimerReminder> self, LongTimerReminderJob job);

    TrackerStateWriter& m_writer;
    SessionContext& m_context;
    const Services m_services;
    // A reminder task runs; the next one starts once it has ended.
    bool m_inFlight = false;
};

} // namespace tallyfern
