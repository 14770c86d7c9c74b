#pragma once

#include "Clock.h"
#include "DiagnosticEvent.h"
#include "DiagnosticReductions.h"
#include "DiagnosticReport.h"
#include "DiagnosticReportEnvironment.h"
#include "DiagnosticState.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <exception>
#include <mutex>
#include <optional>
#include <vector>

namespace tallyfern {

struct ApplicationBundle;

// The program's only log: a small, bounded, privacy-reduced record of what went wrong and when,
// kept across launches in one JSON file so that a user can export it for support.
//
// One instance is shared by reference between the main thread and the HTTP client. Each public
// operation holds the (non-recursive) lock for its whole body, writing the file included; the
// static reductions take no lock. Nothing here throws: a storage problem only clears
// `persistenceAvailable`.
class DiagnosticHistory {
public:
    using Kind = DiagnosticKind;
    using Event = DiagnosticEvent;
    using Report = DiagnosticReport;

    // What the application keeps: 256 events, 128 KiB, seven days.
    static constexpr qint64 applicationMaxEvents = 256;
    static constexpr qint64 applicationMaxBytes = 131'072;
    static constexpr double applicationRetention = 604'800;
    static inline const QString fileName = QStringLiteral("diagnostic-history.json");

    // Events seen further ahead of the clock than this are dropped (the clock was set back).
    static constexpr qint64 futureToleranceSeconds = 300;

    // Loads, sanitises and prunes the file at `filePath` when there is one; writes nothing.
    // Without a path the history lives in memory only. The limits are clamped to at least one
    // event, at least 1,024 bytes and a retention of at least 0 seconds.
    // `clock` outlives the history.
    DiagnosticHistory(
        std::optional<QString> filePath, qint64 maxEvents, qint64 maxBytes, double retention, const Clock& clock);
    DiagnosticHistory(const DiagnosticHistory&) = delete;
    DiagnosticHistory& operator=(const DiagnosticHistory&) = delete;

    // Records an interrupted previous session when the last one was never ended, then a launch.
    void beginSession();
    // Closes the session with a clean exit.
    void endSession();
    // The outcome of one request of the signed-in user (`owner` is the storage owner id, hashed
    // here; without one nothing is recorded). A success is recorded only when it ends failures
    // on the same route; repeated failures with the same status and category coalesce.
    // `error` is the failure (absent on success or when unknown); a cancelled request is never
    // reported.
    void network(const std::optional<QString>& owner, const QString& path, std::optional<qint64> status,
        const std::exception* error, const std::optional<QString>& requestID,
        const std::optional<QString>& serverRequestID, bool succeeded);
    // A failed synchronisation, or with `recovered` a success after failures.
    void sync(const std::optional<QString>& owner, const std::exception* error, bool recovered);
    // Record or coalesce a marker of the current session; other kinds are ignored.
    void recordPresentationMarker(Kind kind);
    void recordUpdateMarker(Kind kind);
    // Drops what is past the retention window; writes only when something was dropped.
    void compact();
    // The support report for the storage owner id `owner` (its events and the ownerless ones)
    // and the server at `server`; the versions come from the bundle's information. Drops what
    // is past the retention window first, from the file too. Negative counts count as 0.
    Report report(const std::optional<QString>& owner, const QUrl& server, qint64 pendingActions,
        qint64 pendingIdleReviews, const ApplicationBundle& bundle,
        const DiagnosticReportEnvironment& environment = DiagnosticReportEnvironment::current());

    std::vector<Event> events() const;
    bool isSessionOpen() const;
    std::optional<Instant> sessionStarted() const;
    bool persistenceAvailable() const;

    const std::optional<QString>& filePath() const { return m_filePath; }
    qint64 maxEvents() const { return m_maxEvents; }
    qint64 maxBytes() const { return m_maxBytes; }
    double retention() const { return m_retention; }

    static bool isPresentation(Kind kind) { return isPresentationKind(kind); }
    static bool isUpdate(Kind kind) { return isUpdateKind(kind); }
    static std::optional<QString> ownerKey(const std::optional<QString>& owner)
    {
        return DiagnosticReductions::ownerKey(owner);
    }
    static QString route(const QString& path) { return DiagnosticReductions::route(path); }
    static QString category(const std::exception* error) { return DiagnosticReductions::category(error); }
    static std::optional<QString> correlation(const std::optional<QString>& id)
    {
        return DiagnosticReductions::correlation(id);
    }
    // The name under which a server may appear outside the machine; `knownServiceHosts` are
    // the compiled-in hosts unless given.
    static QString serverLabel(const QUrl& url);
    static QString serverLabel(const QUrl& url, const QStringList& knownServiceHosts)
    {
        return DiagnosticReductions::serverLabel(url, knownServiceHosts);
    }

private:
    // Everything below runs with m_lock held and never takes it.
    void load();
    void rebuildFailedRoutes();
    bool isWithinRetention(Instant at, Instant now) const;
    Event& append(Kind kind, Instant now);
    void prune(Instant now);
    void persist(Instant now);
    void marker(Kind kind);
    std::optional<QByteArray> encodedState() const;

    mutable std::mutex m_lock;
    const std::optional<QString> m_filePath;
    const Clock& m_clock;
    const qint64 m_maxEvents;
    const qint64 m_maxBytes;
    const double m_retention;
    DiagnosticState m_state;
    bool m_persistenceAvailable;
    // Owner key directly followed by route, for each route whose last outcome was a failure.
    QSet<QString> m_failedRoutes;
};

} // namespace tallyfern
