#include "DiagnosticReductions.h"
#include "APIError.h"
#include "TransportError.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace tallyfern;

static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QString kKey = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

} // namespace

TEST(DiagnosticReductions, OwnerKeyIsTheHexSha256)
{
    EXPECT_EQ(DiagnosticReductions::ownerKey(std::nullopt), std::nullopt);
    EXPECT_EQ(DiagnosticReductions::ownerKey(QString("abc")), kKey);
    EXPECT_EQ(DiagnosticReductions::ownerKey(QString("")),
        QString("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_TRUE(DiagnosticReductions::isOwnerKey(kKey));
    EXPECT_FALSE(DiagnosticReductions::isOwnerKey(kKey.toUpper()));
    EXPECT_FALSE(DiagnosticReductions::isOwnerKey(kKey.left(63)));
    EXPECT_FALSE(DiagnosticReductions::isOwnerKey(kKey + "0"));
    EXPECT_FALSE(DiagnosticReductions::isOwnerKey(kKey + "\n"));
}

TEST(DiagnosticReductions, RouteKeepsOnlyKnownSegments)
{
    const std::vector<std::pair<QString, QString>> cases = {
        { "/api/v1/time-entries/6F9619FF-8B86-D011-B42D-00C04FC964FF/stop?token=secret",
            "/api/v1/time-entries/:id/stop" },
        { "", "/" },
        { "/", "/" },
        { "/a/b/c/d/e/f/g/h/i/j", "/:id/:id/:id/:id/:id/:id/:id/:id" },
        { "/api/v1/time/state/x/y/z/start/stop", "/api/v1/time/state/:id/:id/:id/start" },
        { "//api//v1/", "/api/v1" },
        { "/api/v1/me#fragment", "/api/v1/me" },
        { "/API/v1/Me", "/:id/v1/:id" },
        { "/api/v1/assignments/search?q=jane%40example.org", "/api/v1/assignments/search" },
        { "/api/v1/%61ssignments", "/api/v1/assignments" },
        { "/api/v1/users/jane%2Fdoe", "/api/v1/:id/:id/:id" },
        { "/api/v1/timers/a b", "/" },
        { "/api/v1/timers/%zz", "/" },
        { "https://user:pw@evil.example/api/v1/me", "/:id/api/v1/me" },
        { "/api/v1/time-entries/jane@example.org", "/api/v1/time-entries/:id" },
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(DiagnosticReductions::route(path), expected);
    }
}

TEST(DiagnosticReductions, CorrelationKeepsUuidsAndShortTokens)
{
    const std::vector<std::pair<std::optional<QString>, std::optional<QString>>> cases = {
        { std::nullopt, std::nullopt },
        { "6F9619FF-8B86-D011-B42D-00C04FC964FF", "6f9619ff-8b86-d011-b42d-00c04fc964ff" },
        { "6f9619ff-8b86-d011-b42d-00c04fc964ff", "6f9619ff-8b86-d011-b42d-00c04fc964ff" },
        { "00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000" },
        { "{6f9619ff-8b86-d011-b42d-00c04fc964ff}", std::nullopt },
        { "6f9619ff8b86d011b42d00c04fc964ff", std::nullopt },
        { "6f9619ff-8b86-d011-b42d-00c04fc964ff\n", std::nullopt },
        { "req-abc123", "req-abc123" },
        { "req-0123456789abcdef", "req-0123456789abcdef" },
        { "req-0123456789abcdefg", std::nullopt },
        { "req-ABC", std::nullopt },
        { "req-", std::nullopt },
        { "req-abc\n", std::nullopt },
        { "jane@example.org", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [id, expected] : cases) {
        SCOPED_TRACE(id.value_or("<absent>").toStdString());
        EXPECT_EQ(DiagnosticReductions::correlation(id), expected);
    }
}

TEST(DiagnosticReductions, CategoryNamesTheCaseNeverTheMessage)
{
    struct Case {
        std::shared_ptr<std::exception> error;
        QString expected;
    };
    const std::vector<Case> cases = {
        { nullptr, "unknown" },
        { std::make_shared<APIError>(APIError::conflict("Jane's entry")), "conflict" },
        { std::make_shared<APIError>(APIError::validation("bad")), "validation" },
        { std::make_shared<APIError>(APIError::rateLimited(3)), "rate-limited" },
        { std::make_shared<APIError>(APIError::server(503, "Maintenance")), "server" },
        { std::make_shared<APIError>(APIError::offline()), "offline" },
        { std::make_shared<APIError>(APIError::unauthorized()), "unauthorized" },
        { std::make_shared<APIError>(APIError::malformedResponse()), "invalid-response" },
        { std::make_shared<TransportError>(TransportFailure::timedOut), "url-error--1001" },
        { std::make_shared<TransportError>(TransportFailure::cannotFindHost), "url-error--1003" },
        { std::make_shared<TransportError>(TransportFailure::cannotConnectToHost), "url-error--1004" },
        { std::make_shared<TransportError>(TransportFailure::notConnectedToInternet), "url-error--1009" },
        { std::make_shared<TransportError>(TransportFailure::secureConnectionFailed), "url-error--1200" },
        { std::make_shared<TransportError>(TransportFailure::networkConnectionLost), "url-error--1005" },
        { std::make_shared<TransportError>(TransportFailure::unknown), "url-error--1" },
        { std::make_shared<std::runtime_error>("jane@example.org"), "unknown" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        const QString category = DiagnosticReductions::category(c.error.get());
        EXPECT_EQ(category, c.expected);
        EXPECT_TRUE(DiagnosticReductions::isKnownCategory(category));
    }
}

TEST(DiagnosticReductions, SanitizesLoadedEvents)
{
    const auto event = [](DiagnosticKind kind, std::optional<QString> owner) {
        DiagnosticEvent result;
        result.kind = kind;
        result.owner = std::move(owner);
        return result;
    };
    struct Case {
        const char* name;
        DiagnosticEvent input;
        std::optional<DiagnosticEvent> expected;
    };
    std::vector<Case> cases;

    cases.push_back({ "upper-case owner", event(DiagnosticKind::networkFailure, kKey.toUpper()), std::nullopt });
    cases.push_back({ "short owner", event(DiagnosticKind::syncFailure, QString("jane")), std::nullopt });
    cases.push_back({ "ownerless network", event(DiagnosticKind::networkFailure, std::nullopt), std::nullopt });
    cases.push_back({ "ownerless sync", event(DiagnosticKind::syncRecovered, std::nullopt), std::nullopt });
    for (DiagnosticKind kind :
        { DiagnosticKind::launch, DiagnosticKind::cleanExit, DiagnosticKind::previousSessionInterrupted,
            DiagnosticKind::updateInstalledAfterWaiting, DiagnosticKind::popoverClosedWithAttachedSheet }) {
        DiagnosticEvent input = event(kind, std::nullopt);
        input.route = "/api/v1/me";
        input.category = "server";
        input.requestID = "req-1";
        input.serverRequestID = "req-2";
        input.status = 200;
        cases.push_back({ "ownerless kept", input, event(kind, std::nullopt) });
        cases.back().expected->status = 200;
    }

    DiagnosticEvent tampered = event(DiagnosticKind::networkFailure, kKey);
    tampered.route = "/api/v1/users/jane/time-entries?q=1";
    tampered.status = 700;
    tampered.category = "timeout: jane@example.org";
    tampered.requestID = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    tampered.serverRequestID = "Bearer abc";
    tampered.occurrences = 0;
    DiagnosticEvent reduced = event(DiagnosticKind::networkFailure, kKey);
    reduced.route = "/api/v1/:id/:id/time-entries";
    reduced.category = "unknown";
    reduced.requestID = "6f9619ff-8b86-d011-b42d-00c04fc964ff";
    cases.push_back({ "owned event reduced", tampered, reduced });

    DiagnosticEvent kept = event(DiagnosticKind::launch, kKey);
    kept.category = "url-error--1001";
    kept.status = 599;
    kept.occurrences = 5'000'000;
    DiagnosticEvent keptExpected = kept;
    keptExpected.occurrences = 1'000'000;
    cases.push_back({ "owned event of any kind", kept, keptExpected });

    DiagnosticEvent lowStatus = event(DiagnosticKind::syncFailure, kKey);
    lowStatus.status = 99;
    lowStatus.category = "url-error-123456";
    lowStatus.occurrences = -4;
    DiagnosticEvent lowStatusExpected = event(DiagnosticKind::syncFailure, kKey);
    lowStatusExpected.category = "unknown";
    cases.push_back({ "status below 100", lowStatus, lowStatusExpected });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DiagnosticReductions::sanitized(c.input), c.expected);
    }
}
