#include "DiagnosticHistory.h"

#include "BundleInfo.h"
#include "JsonCoders.h"
#include "PrivateFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tallyfern {

namespace {

using Kind = DiagnosticKind;

double clampedRetention(double seconds)
{
    return seconds >= 0 ? seconds : 0; // NaN fails the comparison too
}

qint64 raisedOccurrences(qint64 occurrences)
{
    return std::min(occurrences + 1, DiagnosticEvent::maxOccurrences);
}

QString failureKey(const QString& ownerKey, const QString& route)
{
    return ownerKey + route;
}

} // namespace

DiagnosticHistory::DiagnosticHistory(
    std::optional<QString> filePath, qint64 maxEvents, qint64 maxBytes, double retention, const Clock& clock)
    : m_filePath(std::move(filePath))
    , m_clock(clock)
    , m_maxEvents(std::max<qint64>(1, maxEvents))
    , m_maxBytes(std::max<qint64>(1024, maxBytes))
    , m_retention(clampedRetention(retention))
    , m_persistenceAvailable(m_filePath.has_value())
{
    load();
    std::vector<Event> kept;
    kept.reserve(m_state.events.size());
    for (Event& event : m_state.events) {
        if (auto sanitized = DiagnosticReductions::sanitized(std::move(event)))
            kept.push_back(std::move(*sanitized));
    }
    m_state.events = std::move(kept);
    prune(m_clock.now());
    rebuildFailedRoutes();
}

void DiagnosticHistory::load()
{
    if (!m_filePath)
        return;
    const QFileInfo info(*m_filePath);
    if (!info.exists())
        return;
    // Only a plain file is opened: a pipe or device at this path would block or never end.
    QFile file(*m_filePath);
    if (!info.isFile() || info.size() > m_maxBytes || !file.open(QIODevice::ReadOnly)) {
        m_persistenceAvailable = false;
        return;
    }
    // The file may have grown since its size was read.
    const QByteArray bytes = file.read(m_maxBytes + 1);
    if (bytes.size() > m_maxBytes || file.error() != QFileDevice::NoError) {
        m_persistenceAvailable = false;
        return;
    }
    try {
        m_state = JsonDecoder::timeTracker().decode<DiagnosticState>(bytes);
    } catch (const std::exception&) {
        m_state = {};
        m_persistenceAvailable = false;
    }
}

void DiagnosticHistory::rebuildFailedRoutes()
{
    m_failedRoutes.clear();
    for (const Event& event : m_state.events) {
        if (!event.owner || !event.route)
            continue;
        const QString key = failureKey(*event.owner, *event.route);
        if (event.kind == Kind::networkRecovered)
            m_failedRoutes.remove(key);
        else if (event.kind == Kind::networkFailure)
            m_failedRoutes.insert(key);
    }
}

bool DiagnosticHistory::isWithinRetention(Instant at, Instant now) const
{
    // An endless window keeps everything; a long one reaches back at most to the first instant,
    // where addSeconds stops.
    if (!std::isfinite(m_retention))
        return true;
    return at >= now.addSeconds(-m_retention);
}

DiagnosticEvent& DiagnosticHistory::append(Kind kind, Instant now)
{
    Event event;
    event.at = now;
    event.lastSeen = now;
    event.kind = kind;
    m_state.events.push_back(std::move(event));
    return m_state.events.back();
}

void DiagnosticHistory::prune(Instant now)
{
    const Instant latestAllowed = now.addSeconds(futureToleranceSeconds);
    std::erase_if(m_state.events,
        [&](const Event& event) { return !isWithinRetention(event.at, now) || event.lastSeen > latestAllowed; });
    const auto excess = qint64(m_state.events.size()) - m_maxEvents;
    if (excess > 0)
        m_state.events.erase(m_state.events.begin(), m_state.events.begin() + excess);
}

std::optional<QByteArray> DiagnosticHistory::encodedState() const
{
    try {
        return JsonEncoder::timeTracker().encode(m_state);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void DiagnosticHistory::persist(Instant now)
{
    prune(now);
    std::optional<QByteArray> bytes = encodedState();
    while (bytes && bytes->size() > m_maxBytes && !m_state.events.empty()) {
        m_state.events.erase(m_state.events.begin());
        bytes = encodedState();
    }
    if (!bytes) {
        m_persistenceAvailable = false;
        return;
    }
    if (!m_filePath)
        return;
    m_persistenceAvailable = PrivateFile::createFolder(QFileInfo(*m_filePath).absolutePath())
        && !PrivateFile::write(*m_filePath, *bytes).has_value();
}

void DiagnosticHistory::beginSession()
{
    const std::lock_guard lock(m_lock);
    const Instant now = m_clock.now();
    if (m_state.sessionOpen)
        append(Kind::previousSessionInterrupted, now);
    m_state.sessionOpen = true;
    m_state.sessionStarted = now;
    append(Kind::launch, now);
    persist(now);
}

void DiagnosticHistory::endSession()
{
    const std::lock_guard lock(m_lock);
    const Instant now = m_clock.now();
    m_state.sessionOpen = false;
    append(Kind::cleanExit, now);
    persist(now);
}

void DiagnosticHistory::network(const std::optional<QString>& owner, const QString& path, std::optional<qint64> status,
    const std::exception* error, const std::optional<QString>& requestID, const std::optional<QString>& serverRequestID,
    bool succeeded)
{
    const std::optional<QString> ownerKey = DiagnosticReductions::ownerKey(owner);
    if (!ownerKey)
        return;
    const QString route = DiagnosticReductions::route(path);
    const QString category = succeeded ? QString() : DiagnosticReductions::category(error);
    const std::optional<QString> reducedRequestID = DiagnosticReductions::correlation(requestID);
    const std::optional<QString> reducedServerRequestID = DiagnosticReductions::correlation(serverRequestID);
    const QString key = failureKey(*ownerKey, route);

    const std::lock_guard lock(m_lock);
    const Instant now = m_clock.now();
    if (succeeded) {
        if (!m_failedRoutes.remove(key))
            return;
        Event& event = append(Kind::networkRecovered, now);
        event.owner = ownerKey;
        event.route = route;
        event.status = status;
        event.requestID = reducedRequestID;
        event.serverRequestID = reducedServerRequestID;
        persist(now);
        return;
    }

    if (m_failedRoutes.size() >= m_maxEvents)
        m_failedRoutes.clear();
    m_failedRoutes.insert(key);

    const auto newest = std::find_if(m_state.events.rbegin(), m_state.events.rend(),
        [&](const Event& event) { return event.owner == ownerKey && event.route == route; });
    if (newest != m_state.events.rend() && newest->kind == Kind::networkFailure && isWithinRetention(newest->at, now)
        && newest->status == status && newest->category == category) {
        newest->lastSeen = now;
        newest->occurrences = raisedOccurrences(newest->occurrences);
        newest->requestID = reducedRequestID;
        newest->serverRequestID = reducedServerRequestID;
    } else {
        Event& event = append(Kind::networkFailure, now);
        event.owner = ownerKey;
        event.route = route;
        event.status = status;
        event.category = category;
        event.requestID = reducedRequestID;
        event.serverRequestID = reducedServerRequestID;
    }
    persist(now);
}

void DiagnosticHistory::sync(const std::optional<QString>& owner, const std::exception* error, bool recovered)
{
    const std::optional<QString> ownerKey = DiagnosticReductions::ownerKey(owner);
    if (!ownerKey)
        return;
    const std::optional<QString> category
        = recovered ? std::nullopt : std::optional(DiagnosticReductions::category(error));

    const std::lock_guard lock(m_lock);
    const Instant now = m_clock.now();
    Event* newest = m_state.events.empty() ? nullptr : &m_state.events.back();
    if (!recovered && newest && newest->owner == ownerKey && newest->kind == Kind::syncFailure
        && isWithinRetention(newest->at, now) && newest->category == category) {
        newest->lastSeen = now;
        newest->occurrences = raisedOccurrences(newest->occurrences);
    } else {
        Event& event = append(recovered ? Kind::syncRecovered : Kind::syncFailure, now);
        event.owner = ownerKey;
        event.category = category;
    }
    persist(now);
}

void DiagnosticHistory::marker(Kind kind)
{
    const Instant now = m_clock.now();
    auto& events = m_state.events;
    bool launchSince = false;
    Event* partner = nullptr;
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (it->kind == kind) {
            partner = &*it;
            break;
        }
        launchSince = launchSince || it->kind == Kind::launch;
    }
    if (partner && !launchSince && isWithinRetention(partner->at, now)) {
        partner->lastSeen = now;
        partner->occurrences = raisedOccurrences(partner->occurrences);
    } else {
        append(kind, now);
    }
    persist(now);
}

void DiagnosticHistory::recordPresentationMarker(Kind kind)
{
    if (!isPresentationKind(kind))
        return;
    const std::lock_guard lock(m_lock);
    marker(kind);
}

void DiagnosticHistory::recordUpdateMarker(Kind kind)
{
    if (!isUpdateKind(kind))
        return;
    const std::lock_guard lock(m_lock);
    marker(kind);
}

void DiagnosticHistory::compact()
{
    const std::lock_guard lock(m_lock);
    const Instant now = m_clock.now();
    const size_t count = m_state.events.size();
    prune(now);
    if (m_state.events.size() != count)
        persist(now);
}

DiagnosticReport DiagnosticHistory::report(const std::optional<QString>& owner, const QUrl& server,
    qint64 pendingActions, qint64 pendingIdleReviews, const ApplicationBundle& bundle,
    const DiagnosticReportEnvironment& environment)
{
    const std::optional<QString> ownerKey = DiagnosticReductions::ownerKey(owner);

    const std::lock_guard lock(m_lock);
    const Instant now = m_clock.now();
    const size_t count = m_state.events.size();
    prune(now);
    if (m_state.events.size() != count)
        persist(now);

    Report report;
    for (const Event& event : m_state.events) {
        if (event.owner && event.owner != ownerKey)
            continue;
        Event copy = event;
        copy.owner.reset();
        report.history.push_back(std::move(copy));
    }
    report.generatedAt = now;
    report.appVersion = DiagnosticReductions::version(bundle.info.value(QStringLiteral("CFBundleShortVersionString")));
    report.build = DiagnosticReductions::version(bundle.info.value(QStringLiteral("CFBundleVersion")));
    report.macOS = environment.operatingSystem;
    report.architecture = environment.architecture;
    report.server = DiagnosticReductions::serverLabel(server, environment.knownServiceHosts);
    report.persistenceAvailable = m_persistenceAvailable;
    report.pendingActions = std::max<qint64>(0, pendingActions);
    report.pendingIdleReviews = std::max<qint64>(0, pendingIdleReviews);
    return report;
}

QString DiagnosticHistory::serverLabel(const QUrl& url)
{
    return DiagnosticReductions::serverLabel(url, BundleInfo::compiledIn().diagnosticServiceHosts);
}

std::vector<DiagnosticEvent> DiagnosticHistory::events() const
{
    const std::lock_guard lock(m_lock);
    return m_state.events;
}

bool DiagnosticHistory::isSessionOpen() const
{
    const std::lock_guard lock(m_lock);
    return m_state.sessionOpen;
}

std::optional<Instant> DiagnosticHistory::sessionStarted() const
{
    const std::lock_guard lock(m_lock);
    return m_state.sessionStarted;
}

bool DiagnosticHistory::persistenceAvailable() const
{
    const std::lock_guard lock(m_lock);
    return m_persistenceAvailable;
}

} // namespace tallyfern
