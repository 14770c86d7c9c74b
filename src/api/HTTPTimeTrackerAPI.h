#pragma once

#include "APIError.h"
#include "CancelToken.h"
#include "Clock.h"
#include "DiagnosticHistory.h"
#include "EmptyBody.h"
#include "EventStreamSource.h"
#include "Instant.h"
#include "JsonCoders.h"
#include "OfflineSyncTransport.h"
#include "OrganizationTimeSettings.h"
#include "RequestRecord.h"
#include "SharedTrackingPreferencesResponse.h"
#include "SharedTrackingPreferencesUpdate.h"
#include "TimerReminderClaim.h"
#include "TimerReminderState.h"
#include "UuidSource.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tallyfern {

struct HTTPClientTimeouts {
    std::chrono::milliseconds standard { 60'000 };
    // The offline upload and the tracker state answer quickly or not at all.
    std::chrono::milliseconds offlineAndState { 15'000 };
    // The event stream may stay open for ever; this is the longest silence allowed while its head
    // or more of its body is awaited.
    std::chrono::milliseconds eventStreamSilence { 180'000 };
};

// What the client is given besides its address. The clock (the current time of Retry-After dates,
// snapshots and manual entries) and the source of request identifiers outlive the client.
struct HTTPClientDependencies {
    Clock& clock;
    UuidSource& uuids;
    HTTPClientTimeouts timeouts {};
};

// The one client of the service's JSON API. Every operation goes through `send`, which builds the
// request, maps the answer to its record or to an APIError and reports the outcome to the
// diagnostic history; the event stream is opened by the same rules. Runs on the main thread's
// event loop: code between two awaits runs alone, so several requests can be in flight while each
// keeps its own values.
//
// Destroying the client aborts every request still under way: each waiting caller resumes on a
// later turn of the event loop with Cancelled, and nothing of the client is touched after that.
class HTTPTimeTrackerAPI : public QObject, public OfflineSyncTransport, public EventStreamSource {
    Q_OBJECT

public:
    using Timeouts = HTTPClientTimeouts;
    using Dependencies = HTTPClientDependencies;

    // Without `session` the client builds its own manager: no redirects followed, no cookies, no
    // cache, and the local test proxy when TALLYFERN_TEST_PROXY_PORT names one.
    HTTPTimeTrackerAPI(const QUrl& baseURL, const std::optional<QString>& accessToken, QNetworkAccessManager* session,
        bool allowLegacyFallback, Dependencies dependencies, QObject* parent = nullptr);
    ~HTTPTimeTrackerAPI() override;

    const QUrl& baseURL() const { return m_baseURL; }
    bool legacyFallbackEnabled() const { return m_legacyFallbackEnabled; }
    const std::optional<QString>& accessToken() const { return m_accessToken; }
    const std::shared_ptr<DiagnosticHistory>& diagnosticHistory() const { return m_diagnosticHistory; }
    const std::optional<QString>& diagnosticOwner() const { return m_diagnosticOwner; }
    QNetworkAccessManager* session() const { return m_session; }
    const OrganizationTimeSettings& organizationTimeSettings() const { return m_organizationTimeSettings; }
    void setOrganizationTimeSettings(const OrganizationTimeSettings& settings)
    {
        m_organizationTimeSettings = settings;
    }

    // The session's token, history and owner change together; a request already built keeps the
    // token it was built with and reports to the history it started with.
    void setAccessToken(const std::optional<QString>& token, std::shared_ptr<DiagnosticHistory> history,
        const std::optional<QString>& owner);
    void setAccessToken(const std::optional<QString>& token);

    // The tracking operations. Identifiers fill one path segment; each operation falls back to its
    // older path after a 404 only when the legacy fallback is enabled.
    QCoro::Task<TrackerSnapshot> snapshot(CancelToken token = {}) override;
    QCoro::Task<std::vector<Assignment>> searchAssignments(QString query, CancelToken token = {}) override;
    QCoro::Task<TimeEntry> start(StartTimerRequest request, QString idempotencyKey, CancelToken token = {}) override;
    QCoro::Task<TimeEntry> stop(QString entryID, QString idempotencyKey, CancelToken token = {}) override;
    QCoro::Task<TimeEntry> restart(QString entryID, QString idempotencyKey, CancelToken token = {}) override;
    QCoro::Task<TimeEntry> createManual(
        ManualEntryRequest request, QString idempotencyKey, CancelToken token = {}) override;
    QCoro::Task<TimeEntry> updateManual(
        QString entryID, TimeEntryPatchRequest request, QString idempotencyKey, CancelToken token = {}) override;
    QCoro::Task<void> deleteEntry(QString entryID, QString idempotencyKey, CancelToken token = {}) override;
    // A 2xx answer with neither entry nor timer fails as the server error 501; it is no transient
    // failure, and isNoIdleResolutionResult() tells it apart so that it is never replayed.
    QCoro::Task<TimeEntry> resolveIdle(
        IdleResolutionRequest request, QString idempotencyKey, CancelToken token = {}) override;
    static const QString& noIdleResolutionResultMessage();
    static bool isNoIdleResolutionResult(const APIError& error);

    // The upload of the offline batch; its id is the idempotency key.
    QCoro::Task<OfflineReceipt> reconcileOffline(OfflineBatch batch, CancelToken token = {}) override;
    // The saved entry with this id, or none when the id is no UUID or the server knows no such entry.
    QCoro::Task<std::optional<TimeEntry>> reviewEntry(QString id, CancelToken token = {});
    QCoro::Task<std::vector<TimeEntry>> reviewEntries(QString from, QString to, QString userID, CancelToken token = {});
    // Whether this client may remind of the timer's current stretch.
    QCoro::Task<bool> claimTimerReminder(QString timerID, TimerReminderClaim claim, CancelToken token = {});
    QCoro::Task<TimerReminderState> timerReminderState(QString timerID, CancelToken token = {});
    QCoro::Task<SharedTrackingPreferencesResponse> trackingPreferences(CancelToken token = {});
    QCoro::Task<SharedTrackingPreferencesResponse> updateTrackingPreferences(
        SharedTrackingPreferencesUpdate update, CancelToken token = {});

    // GET "/api/v1/events" as an event stream. Returns once the head has arrived; the lines are read
    // from then on, apart from the client's calls, until the connection is released. The stream
    // is aborted with the client's other requests when the client is destroyed (its lines then
    // end with Cancelled).
    QCoro::Task<EventStreamConnection> openEventStream(
        std::optional<QString> lastEventID, CancelToken token = {}) override;

    // The port of the local test proxy named by TALLYFERN_TEST_PROXY_PORT: a decimal integer from
    // 1024 to 65535, optionally signed; anything else names none.
    static std::optional<quint16> testProxyPort(const QByteArray& value);

    // The request pipeline. `path` is absolute on the server and may carry a query. Throws APIError,
    // or Cancelled when `token` is cancelled or the client is destroyed while the request is under
    // way (never recorded). A key holding a line break or a null character is refused unsent.
    //
    // Qt sends a request again by itself when its connection closes before the answer. Reads and
    // writes that carry an idempotency key may arrive twice; any other write reaches the server at
    // most once, and a repeat Qt would need fails as `offline`.
    template <class Answer, class Body = EmptyBody>
    QCoro::Task<Answer> send(QString path, QByteArray method, std::optional<Body> body,
        std::optional<QString> idempotencyKey, bool allowEmptyResponse, CancelToken token = {})
    {
        std::optional<QByteArray> bytes;
        if (body)
            bytes = JsonEncoder::timeTracker(m_organizationTimeSettings).encode(*body);
        Exchange exchange { beginRecord(path), {} };
        co_await transfer(exchange, method, bytes, idempotencyKey, token);
        // transfer() throws Cancelled when the client went away meanwhile: `this` is alive here.
        co_return decodeAnswer<Answer>(exchange, allowEmptyResponse);
    }

    // The same request, repeated once on its older path after a 404 when the fallback is enabled;
    // the second answer, success or failure, is final. Each call is recorded on its own.
    template <class Answer, class Body = EmptyBody>
    QCoro::Task<Answer> sendWithLegacyFallback(QString path, QString legacyPath, QByteArray method,
        std::optional<Body> body, std::optional<QString> idempotencyKey, bool allowEmptyResponse,
        CancelToken token = {})
    {
        QPointer<HTTPTimeTrackerAPI> self(this);
        // A coroutine cannot await inside a handler: the second call follows the try block.
        try {
            co_return co_await send<Answer, Body>(path, method, body, idempotencyKey, allowEmptyResponse, token);
        } catch (const APIError& error) {
            if (!self || !m_legacyFallbackEnabled || !error.isNotFound())
                throw;
        }
        co_return co_await send<Answer, Body>(legacyPath, method, body, idempotencyKey, allowEmptyResponse, token);
    }

private:
    // What one request carries from its start to its end.
    struct Exchange {
        RequestRecord record;
        QByteArray body;
    };

    // Whether Qt may send the request again on a new connection.
    enum class Delivery { repeatable, atMostOnce };

    // A request ready to go out.
    struct Outgoing {
        QNetworkRequest request;
        QByteArray method;
        std::optional<QByteArray> body;
        Delivery delivery = Delivery::repeatable;
    };

    // What came back for a request: the answer as far as it arrived, or how the transfer failed.
    struct Received {
        bool timedOut = false;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        std::optional<int> status;
        QUrl finalURL;
        QList<QNetworkReply::RawHeaderPair> headers;
        // The body length the head announced, as Qt reports it (not for a body Qt decompressed).
        std::optional<qint64> announcedLength;
        QByteArray body;

        std::optional<QString> header(const QByteArray& name) const;
    };

    RequestRecord beginRecord(const QString& path);
    // Sends the request and waits for the whole answer. Returns only for a 2xx answer (with the
    // status and body in `exchange`); every other outcome is recorded and thrown here.
    QCoro::Task<void> transfer(Exchange& exchange, QByteArray method, std::optional<QByteArray> body,
        std::optional<QString> idempotencyKey, CancelToken token);
    // The request for the exchange's path; an address off the server or an unsafe key fails here.
    Outgoing buildRequest(const Exchange& exchange, const QByteArray& method, std::optional<QByteArray> body,
        const std::optional<QString>& idempotencyKey);
    // Sends the request and collects what comes back, restarting the inactivity timer with every
    // sign of progress. Throws Cancelled when `token` is cancelled or the client is destroyed.
    QCoro::Task<Received> awaitReply(Outgoing outgoing, std::chrono::milliseconds timeout, CancelToken token);
    QNetworkReply* startReply(const Outgoing& outgoing);
    static Received collect(QNetworkReply& reply, bool timedOut);
    // Maps what came back to the 2xx answer left in `exchange`, or records and throws the failure.
    void classify(Exchange& exchange, const QUrl& requestURL, const Received& received);
    static bool isCutShort(const Received& received);
    // Takes the organisation's settings an answer carries, before its record is decoded.
    void peekOrganizationTimeSettings(const QByteArray& body);

    template <class Answer> Answer decodeAnswer(const Exchange& exchange, bool allowEmptyResponse)
    {
        if (exchange.body.isEmpty()) {
            if constexpr (std::is_same_v<Answer, EmptyBody>) {
                if (allowEmptyResponse) {
                    exchange.record.recordSuccess();
                    return EmptyBody {};
                }
            }
            exchange.record.fail(APIError::malformedResponse());
        }
        peekOrganizationTimeSettings(exchange.body);
        std::optional<Answer> answer;
        try {
            answer.emplace(JsonDecoder::timeTracker(m_organizationTimeSettings).decode<Answer>(exchange.body));
        } catch (const DecodingError&) { }
        if (!answer)
            exchange.record.fail(APIError::malformedResponse());
        exchange.record.recordSuccess();
        return std::move(*answer);
    }

    std::chrono::milliseconds timeoutFor(const QString& path) const;
    // Keeps the reply among those aborted when the client is destroyed.
    void trackInFlight(QNetworkReply* reply);
    QCoro::Task<TimeEntry> restartRepairing(QString entryID, QString idempotencyKey, bool mayRepair, CancelToken token);

    const QUrl m_baseURL;
    const bool m_legacyFallbackEnabled;
    std::optional<QString> m_accessToken;
    std::shared_ptr<DiagnosticHistory> m_diagnosticHistory;
    std::optional<QString> m_diagnosticOwner;
    QPointer<QNetworkAccessManager> m_session;
    OrganizationTimeSettings m_organizationTimeSettings = OrganizationTimeSettings::serverDefault();
    Dependencies m_dependencies;
    // Replies under way, aborted when the client is destroyed.
    std::vector<QPointer<QNetworkReply>> m_inFlight;
};

} // namespace tallyfern
