#include "ResponseReaders.h"
#include "RetryAfterHeader.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

const Instant kNow = Instant::fromUnix(784111777); // Sun, 06 Nov 1994 08:49:37 GMT

} // namespace

TEST(RetryAfterHeader, ReadsNumbersAndTheThreeHttpDateForms)
{
    struct Case {
        std::optional<QString> header;
        std::optional<double> expected;
    };
    const Case cases[] = {
        { std::nullopt, std::nullopt },
        { QStringLiteral(""), std::nullopt },
        { QStringLiteral(" \r\n"), std::nullopt },
        { QStringLiteral("120"), 120.0 },
        { QStringLiteral("1.5"), 1.5 },
        { QStringLiteral(" 7 \n"), 7.0 },
        { QStringLiteral("+2e1"), 20.0 },
        { QStringLiteral("5."), 5.0 },
        { QStringLiteral(".5"), 0.5 },
        { QStringLiteral("-3"), 0.0 },
        { QStringLiteral("inf"), std::nullopt },
        { QStringLiteral("nan"), std::nullopt },
        { QStringLiteral("1e999"), std::nullopt },
        { QStringLiteral("0x10"), std::nullopt },
        { QStringLiteral("soon"), std::nullopt },
        { QStringLiteral("Sun, 06 Nov 1994 08:50:37 GMT"), 60.0 },
        { QStringLiteral("Sunday, 06-Nov-94 08:51:37 GMT"), 120.0 },
        { QStringLiteral("Sun Nov  6 08:49:47 1994"), 10.0 },
        { QStringLiteral("Sun, 06 Nov 1994 08:00:00 GMT"), 0.0 },
        { QStringLiteral("Sun, 06 Nov 1994 08:50:37 CET"), std::nullopt },
        { QStringLiteral("Sun, 31 Feb 1994 08:50:37 GMT"), std::nullopt },
        { QStringLiteral("Xyz, 06 Nov 1994 08:50:37 GMT"), std::nullopt },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.header.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(RetryAfterHeader::interval(test.header, kNow), test.expected);
    }
}

TEST(ResponseReaders, ServerMessage)
{
    struct Case {
        QByteArray body;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        { R"({"error":{"message":"inner"},"message":"outer"})", QStringLiteral("inner") },
        { R"({"error":"text","message":"outer"})", QStringLiteral("outer") },
        { R"({"message":""})", QStringLiteral("") },
        { R"({"message":5})", QStringLiteral(R"({"message":5})") },
        { "{}", QStringLiteral("{}") },
        { "  down for maintenance \n", QStringLiteral("  down for maintenance \n") },
        { "", std::nullopt },
        { " \r\n\t", std::nullopt },
        { QByteArray("\xff\xfe oops"), std::nullopt },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.body.toStdString());
        EXPECT_EQ(ResponseReaders::serverMessage(test.body), test.expected);
    }
}

TEST(ResponseReaders, OrganizationSettingsInAnAnswer)
{
    using Settings = OrganizationTimeSettings;
    EXPECT_EQ(ResponseReaders::organizationTimeSettings(R"({"settings":{}})"), Settings::serverDefault());
    EXPECT_EQ(
        ResponseReaders::organizationTimeSettings(R"({"organizationSettings":"x","settings":{"timezone":"UTC"}})"),
        Settings(QStringLiteral("UTC"), 1));
    EXPECT_EQ(ResponseReaders::organizationTimeSettings(
                  R"({"organizationSettings":{"timezone":5},"organization_settings":{"weekStartsOn":0}})"),
        Settings(QStringLiteral("Asia/Singapore"), 0));
    EXPECT_EQ(ResponseReaders::organizationTimeSettings(R"({"timezone":"UTC"})"), std::nullopt);
    EXPECT_EQ(ResponseReaders::organizationTimeSettings("[1]"), std::nullopt);
    EXPECT_EQ(ResponseReaders::organizationTimeSettings("nope"), std::nullopt);
}

TEST(ResponseReaders, StatusMapping)
{
    const auto error = [](int status, const QByteArray& body, std::optional<QString> retryAfter = std::nullopt) {
        return ResponseReaders::errorForStatus(status, body, retryAfter, kNow);
    };
    const QString rejected = QStringLiteral("The server rejected the request.");
    EXPECT_EQ(error(401, R"({"message":"x"})"), APIError::unauthorized());
    EXPECT_EQ(error(409, R"({"error":{"code":"request_in_progress"}})"), APIError::rateLimited(2.0));
    EXPECT_EQ(error(409, R"({"code":"request_in_progress"})"), APIError::rateLimited(2.0));
    EXPECT_EQ(error(409, R"({"error":{"code":7},"code":"request_in_progress"})"), APIError::rateLimited(2.0));
    EXPECT_EQ(error(409, R"({"error":{"code":"stale","message":"Changed elsewhere"},"code":"request_in_progress"})"),
        APIError::conflict(QStringLiteral("Changed elsewhere")));
    EXPECT_EQ(error(409, "busy"), APIError::conflict(QStringLiteral("busy")));
    EXPECT_EQ(error(409, ""), APIError::conflict(rejected));
    EXPECT_EQ(error(429, "", QStringLiteral("3")), APIError::rateLimited(3.0));
    EXPECT_EQ(error(503, "Maintenance"), APIError::rateLimited());
    EXPECT_EQ(error(400, R"({"message":"Bad"})"), APIError::validation(QStringLiteral("Bad")));
    EXPECT_EQ(error(422, R"({"message":""})"), APIError::validation(QString()));
    EXPECT_EQ(error(500, " oops "), APIError::server(500, QStringLiteral(" oops ")));
    EXPECT_EQ(error(500, "  \n"), APIError::server(500, rejected));
    EXPECT_EQ(error(302, ""), APIError::server(302, rejected));
    EXPECT_EQ(error(404, "{}"), APIError::server(404, QStringLiteral("{}")));
}

TEST(ResponseReaders, WebLoginAnswers)
{
    const QUrl base(QStringLiteral("https://app.tallyfern.example"));
    const QUrl request(QStringLiteral("https://app.tallyfern.example/api/v1/time/state?offline=true"));
    struct Case {
        const char* finalURL;
        int status;
        std::optional<QString> location;
        bool expected;
    };
    const Case cases[] = {
        { "https://app.tallyfern.example/api/v1/time/state", 302, QStringLiteral("/login"), true },
        { "https://app.tallyfern.example/api/v1/time/state", 302,
            QStringLiteral("https://app.tallyfern.example/login?next=/x"), true },
        { "https://app.tallyfern.example/api/v1/time/state", 302, QStringLiteral("https://other.example/login"),
            false },
        { "https://app.tallyfern.example/api/v1/time/state", 302, QStringLiteral("/login/"), false },
        { "https://app.tallyfern.example/api/v1/time/state", 302, QStringLiteral("/Login"), false },
        { "https://app.tallyfern.example/api/v1/time/state", 200, QStringLiteral("/login"), false },
        { "https://app.tallyfern.example/api/v1/time/state", 302, std::nullopt, false },
        { "https://app.tallyfern.example/login", 200, std::nullopt, true },
        { "https://other.example/login", 200, std::nullopt, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.finalURL);
        EXPECT_EQ(ResponseReaders::isWebLoginAnswer(
                      base, request, QUrl(QString::fromUtf8(test.finalURL)), test.status, test.location),
            test.expected);
    }
}
