#include "TrackerSnapshot.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tallyfern;

namespace tallyfern {

inline void PrintTo(const TrackerSnapshot& value, std::ostream* out)
{
    printAsJson(value, out);
}

} // namespace tallyfern

namespace {

// A fixed UTC+8 zone without daylight saving (the zone database writes the sign the other way).
const OrganizationTimeSettings kPlusEight(QStringLiteral("Etc/GMT-8"), 0);

// Whole and half seconds only: the sealed store's number form keeps them exactly.
TrackerSnapshot fullSnapshot()
{
    const TimeEntry running({ .id = "e2",
        .timerID = "timer-2",
        .projectID = "p1",
        .projectName = "Website",
        .clientName = "Acme",
        .taskID = "t1",
        .taskName = "Design",
        .isBillable = true,
        .startedAt = instantAt("2024-03-05T09:00:00.5Z"),
        .workDate = instantAt("2024-03-04T16:00:00Z"),
        .segments = { TimeEntrySegment("s1", instantAt("2024-03-05T09:00:00.5Z")) },
        .offlineVersion = "v7" });
    const TimeEntry stopped({ .id = "e1",
        .projectID = "p2",
        .projectName = "Support",
        .clientName = "Globex",
        .taskName = "General work",
        .note = "Calls",
        .startedAt = instantAt("2024-03-04T01:00:00Z"),
        .endedAt = instantAt("2024-03-04T02:00:00Z"),
        .durationSeconds = 3600,
        .workDate = instantAt("2024-03-03T16:00:00Z") });
    const Assignment assignment { "p1:t1", "p1", "Website", "Acme", "t1", "Design", true,
        instantAt("2024-03-01T12:00:00Z") };
    return TrackerSnapshot { .offlineRevision = "rev-41",
        .current = running,
        .todayEntries = { running },
        .weekEntries = { running, stopped },
        .assignments = { assignment, Assignment { .id = "p2:", .projectID = "p2" } },
        .today = { 600, 600, 1 },
        .week = { 4200, 600, 2 },
        .serverDate = instantAt("2024-03-05T09:10:00.5Z"),
        .todayWorkDate = "2024-03-05",
        .weekStartWorkDate = "2024-03-03",
        .weekEndWorkDate = "not a date",
        .organizationTimeSettings = kPlusEight };
}

const char* const kMinimal = R"({"todayEntries": [], "weekEntries": [], "assignments": [], "today": {},
                                 "week": {}, "serverDate": "2024-03-05T09:10:00Z"})";

QStringList keysOf(const QJsonValue& value)
{
    return value.toObject().keys();
}

} // namespace

TEST(TrackerSnapshot, RoundTripsThroughEveryCoder)
{
    const TrackerSnapshot snapshot = fullSnapshot();
    struct Case {
        const char* label;
        JsonEncoder encoder;
        JsonDecoder decoder;
    };
    const Case cases[] {
        { "wire", JsonEncoder::timeTracker(), JsonDecoder::timeTracker() },
        { "wire with settings", JsonEncoder::timeTracker(kPlusEight), JsonDecoder::timeTracker(kPlusEight) },
        { "sealed store", JsonEncoder::platformDefault(), JsonDecoder::platformDefault() },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        const QByteArray bytes = testCase.encoder.encode(snapshot);
        const TrackerSnapshot decoded = testCase.decoder.decode<TrackerSnapshot>(bytes);
        EXPECT_EQ(decoded, snapshot);
        EXPECT_EQ(qHash(decoded), qHash(snapshot));
    }

    const QJsonObject wire = JsonEncoder::timeTracker().encodeValue(snapshot).toObject();
    EXPECT_EQ(keysOf(wire),
        (QStringList { "assignments", "current", "offlineRevision", "organizationTimeSettings", "serverDate", "today",
            "todayEntries", "todayWorkDate", "week", "weekEndWorkDate", "weekEntries", "weekStartWorkDate" }));
    EXPECT_EQ(wire.value("serverDate"), QJsonValue("2024-03-05T09:10:00.500Z"));
    EXPECT_EQ(
        wire.value("week"), (QJsonObject { { "seconds", 4200 }, { "billableSeconds", 600 }, { "entryCount", 2 } }));
    EXPECT_EQ(
        wire.value("organizationTimeSettings"), (QJsonObject { { "timezone", "Etc/GMT-8" }, { "weekStartsOn", 0 } }));
    // The sealed store's form: seconds since 2001-01-01.
    const QJsonObject stored = JsonEncoder::platformDefault().encodeValue(snapshot).toObject();
    EXPECT_EQ(stored.value("serverDate"), QJsonValue(731322600.5));
}

TEST(TrackerSnapshot, OptionalFieldsMayBeMissingOrNullAndAreLeftOutWhenAbsent)
{
    TrackerSnapshot expected;
    expected.serverDate = instantAt("2024-03-05T09:10:00Z");

    const TrackerSnapshot minimal = JsonDecoder::timeTracker().decode<TrackerSnapshot>(kMinimal);
    EXPECT_EQ(minimal, expected);
    EXPECT_EQ(keysOf(JsonEncoder::timeTracker().encodeValue(minimal)),
        (QStringList { "assignments", "serverDate", "today", "todayEntries", "week", "weekEntries" }));

    const char* const withNulls = R"({"offlineRevision": null, "current": null, "todayEntries": [],
        "weekEntries": [], "assignments": [], "today": {"seconds": 60}, "week": {}, "serverDate": 1709629800,
        "todayWorkDate": null, "weekStartWorkDate": null, "weekEndWorkDate": null,
        "organizationTimeSettings": null, "offline_revision": "r1", "todaySummary": {"seconds": 5}})";
    expected.today = TimeSummary(60, 0, 0);
    EXPECT_EQ(JsonDecoder::timeTracker().decode<TrackerSnapshot>(withNulls), expected);
}

TEST(TrackerSnapshot, ARecordThatDoesNotReadFails)
{
    struct Case {
        const char* json;
        const char* missingKey; // or else the path of the wrong value
        const char* path;
    };
    const Case cases[] {
        { R"({"todayEntries": [], "weekEntries": [], "assignments": [], "today": {}, "week": {}})", "serverDate", "" },
        { R"({"todayEntries": [], "assignments": [], "today": {}, "week": {}})", "weekEntries", "" },
        { R"({"todayEntries": null, "weekEntries": [], "assignments": [], "today": {}, "week": {},
             "serverDate": "2024-03-05T09:10:00Z"})",
            "todayEntries", "" },
        { R"({"todayEntries": [], "weekEntries": [], "assignments": [], "week": {},
             "serverDate": "2024-03-05T09:10:00Z"})",
            "today", "" },
        // Keys are read in field order: the first failure is the one reported.
        { R"({"offlineRevision": 41})", nullptr, "offlineRevision" },
        { R"({"current": "e1", "todayEntries": 5})", nullptr, "current" },
        { R"({"current": {"note": "no id"}})", "id", "current" },
        { R"({"todayEntries": [], "weekEntries": [{"id": "e1"}, {"id": 2}]})", nullptr, "weekEntries[1].id" },
        { R"({"todayEntries": [], "weekEntries": [], "assignments": {}})", nullptr, "assignments" },
        { R"({"todayEntries": [], "weekEntries": [], "assignments": [], "today": {"entryCount": "4"}})", nullptr,
            "today.entryCount" },
        { R"({"todayEntries": [], "weekEntries": [], "assignments": [], "today": {}, "week": [],
             "serverDate": "2024-03-05T09:10:00Z"})",
            nullptr, "week" },
        { R"({"todayEntries": [], "weekEntries": [], "assignments": [], "today": {}, "week": {},
             "serverDate": "yesterday"})",
            nullptr, "serverDate" },
        { R"({"todayEntries": [], "weekEntries": [], "assignments": [], "today": {}, "week": {},
             "serverDate": "2024-03-05T09:10:00Z", "weekStartWorkDate": 20240303})",
            nullptr, "weekStartWorkDate" },
        { R"({"todayEntries": [], "weekEntries": [], "assignments": [], "today": {}, "week": {},
             "serverDate": "2024-03-05T09:10:00Z", "organizationTimeSettings": {"weekStartsOn": "1"}})",
            nullptr, "organizationTimeSettings.weekStartsOn" },
        { R"([])", nullptr, "" },
        { R"(not json)", nullptr, "" },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.json);
        try {
            JsonDecoder::timeTracker().decode<TrackerSnapshot>(testCase.json);
            ADD_FAILURE() << "read without error";
        } catch (const DecodingError& error) {
            if (testCase.missingKey) {
                EXPECT_EQ(error.description(), DecodingError::missingKey(testCase.missingKey).description());
            }
            EXPECT_EQ(error.path(), QLatin1String(testCase.path));
        }
    }

    // Each coder reads only its own date form.
    const QByteArray wire = JsonEncoder::timeTracker().encode(fullSnapshot());
    EXPECT_THROW(JsonDecoder::platformDefault().decode<TrackerSnapshot>(wire), DecodingError);
}

TEST(TrackerSnapshot, EveryFieldTakesPartInEqualityAndHash)
{
    const TrackerSnapshot base = fullSnapshot();
    std::vector<std::pair<const char*, std::function<void(TrackerSnapshot&)>>> changes {
        { "offlineRevision", [](TrackerSnapshot& s) { s.offlineRevision.reset(); } },
        { "current", [](TrackerSnapshot& s) { s.current.reset(); } },
        { "todayEntries", [](TrackerSnapshot& s) { s.todayEntries.clear(); } },
        { "weekEntries", [](TrackerSnapshot& s) { std::swap(s.weekEntries[0], s.weekEntries[1]); } },
        { "assignments", [](TrackerSnapshot& s) { s.assignments.pop_back(); } },
        { "today", [](TrackerSnapshot& s) { s.today = TimeSummary(601, 600, 1); } },
        { "week", [](TrackerSnapshot& s) { s.week = TimeSummary(4200, 600, 3); } },
        { "serverDate", [](TrackerSnapshot& s) { s.serverDate = s.serverDate.addNanoseconds(1); } },
        { "todayWorkDate", [](TrackerSnapshot& s) { s.todayWorkDate = "2024-03-06"; } },
        { "weekStartWorkDate", [](TrackerSnapshot& s) { s.weekStartWorkDate.reset(); } },
        { "weekEndWorkDate", [](TrackerSnapshot& s) { s.weekEndWorkDate = ""; } },
        { "organizationTimeSettings", [](TrackerSnapshot& s) { s.organizationTimeSettings.reset(); } },
    };
    for (const auto& [field, change] : changes) {
        SCOPED_TRACE(field);
        TrackerSnapshot changed = base;
        change(changed);
        EXPECT_NE(changed, base);
        EXPECT_NE(qHash(changed), qHash(base));
    }
}
