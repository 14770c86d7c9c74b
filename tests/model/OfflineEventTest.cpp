#include "OfflineEvent.h"
#include "ModelTestSupport.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

using namespace tallyfern;

namespace {

const OrganizationTimeSettings kPlusEight(QStringLiteral("Etc/GMT-8"), 0);

OfflineEvent bareStop()
{
    return OfflineEvent {
        .id = "E1", .kind = "stop", .at = instantAt("2024-03-05T09:30:00.123Z"), .entryId = "timer-1"
    };
}

OfflineEvent fullStart()
{
    return OfflineEvent { .id = "E2",
        .kind = "start",
        .at = instantAt("2024-03-05T09:30:00.5Z"),
        .entryId = "0f8e1c2a-1111-4222-8333-944455556666",
        .projectId = "p1",
        .taskId = "t1",
        .note = "",
        .billable = true,
        .expectedVersion = "v3" };
}

const QByteArray kRequired = R"("id":"E1","kind":"stop","at":"2024-03-05T09:30:00.123Z","entryId":"timer-1")";

} // namespace

TEST(OfflineEvent, MakesUpNoIdOfItsOwn)
{
    // Ids come from the recorder's UUID source; two records built alike are equal.
    EXPECT_TRUE(OfflineEvent {}.id.isEmpty());
    EXPECT_EQ((OfflineEvent { .kind = "stop" }), (OfflineEvent { .kind = "stop" }));
}

TEST(OfflineEvent, WritesOnlyThePresentFieldsAndNeverNull)
{
    OfflineEvent notBillable = bareStop();
    notBillable.billable = false;
    struct Case {
        const char* label;
        OfflineEvent event;
        QStringList keys;
    };
    const Case cases[] {
        { "required only", bareStop(), { "at", "entryId", "id", "kind" } },
        { "billable false", notBillable, { "at", "billable", "entryId", "id", "kind" } },
        { "all fields", fullStart(),
            { "at", "billable", "entryId", "expectedVersion", "id", "kind", "note", "projectId", "taskId" } },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        const QJsonObject written = JsonEncoder::timeTracker(kPlusEight).encodeValue(testCase.event).toObject();
        EXPECT_EQ(written.keys(), testCase.keys);
        for (const QJsonValue& value : written)
            EXPECT_FALSE(value.isNull());
    }
    const QJsonObject full = JsonEncoder::timeTracker(kPlusEight).encodeValue(fullStart()).toObject();
    EXPECT_EQ(full["note"], "");
    EXPECT_EQ(full["billable"], true);
    EXPECT_EQ(JsonEncoder::timeTracker().encodeValue(notBillable).toObject()["billable"], false);
}

TEST(OfflineEvent, DatesTakeTheCodersForm)
{
    // The upload writes the date codec's UTC text whatever the organisation's zone.
    EXPECT_EQ(
        JsonEncoder::timeTracker(kPlusEight).encodeValue(bareStop()).toObject()["at"], "2024-03-05T09:30:00.123Z");
    // The sealed store writes seconds since 2001.
    EXPECT_DOUBLE_EQ(JsonEncoder::platformDefault().encodeValue(bareStop()).toObject()["at"].toDouble(),
        1'709'631'000.123 - 978'307'200);
}

TEST(OfflineEvent, RoundTripsThroughTheUploadAndTheSealedCoders)
{
    OfflineEvent microseconds = fullStart();
    microseconds.at = Instant::fromUnix(1'709'631'000, 123'456'000);
    struct Case {
        const char* label;
        JsonEncoder encoder;
        JsonDecoder decoder;
        std::vector<OfflineEvent> events;
    };
    const Case cases[] {
        { "upload", JsonEncoder::timeTracker(kPlusEight), JsonDecoder::timeTracker(kPlusEight),
            { bareStop(), fullStart() } },
        { "plain", JsonEncoder::timeTracker(), JsonDecoder::timeTracker(), { bareStop(), fullStart() } },
        { "sealed", JsonEncoder::platformDefault(), JsonDecoder::platformDefault(),
            { bareStop(), fullStart(), microseconds } },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        for (const OfflineEvent& event : testCase.events)
            EXPECT_EQ(testCase.decoder.decode<OfflineEvent>(testCase.encoder.encode(event)), event);
    }
}

TEST(OfflineEvent, ReadsNullAsAbsentIgnoresOtherKeysAndKeepsAnyKind)
{
    const auto decoded = JsonDecoder::timeTracker().decode<OfflineEvent>("{" + kRequired
        + R"(,"note":null,"billable":null,"projectId":null,"taskId":null,"expectedVersion":null,)"
          R"("extra":{"x":1},"entry_id":"ignored"})");
    EXPECT_EQ(decoded, bareStop());

    const auto pause
        = JsonDecoder::timeTracker().decode<OfflineEvent>(R"({"id":"","kind":"pause","at":1709631000,"entryId":""})");
    EXPECT_EQ(pause.kind, "pause");
    EXPECT_EQ(pause.id, "");
    EXPECT_EQ(pause.at, instantAt("2024-03-05T09:30:00Z"));
}

TEST(OfflineEvent, ARecordThatDoesNotReadFails)
{
    const QByteArray rest = R"("kind":"stop","at":"2024-03-05T09:30:00Z","entryId":"e")";
    for (const QByteArray& json : {
             "{" + rest + "}",
             R"({"id":null,)" + rest + "}",
             R"({"id":7,)" + rest + "}",
             QByteArray(R"({"id":"E1","at":"2024-03-05T09:30:00Z","entryId":"e"})"),
             QByteArray(R"({"id":"E1","kind":"stop","entryId":"e"})"),
             QByteArray(R"({"id":"E1","kind":"stop","at":"yesterday","entryId":"e"})"),
             QByteArray(R"({"id":"E1","kind":"stop","at":"2024-03-05T09:30:00Z"})"),
             QByteArray(R"({"id":"E1","kind":"stop","at":"2024-03-05T09:30:00Z","entryId":5})"),
             "{" + kRequired + R"(,"billable":"true"})",
             "{" + kRequired + R"(,"billable":1})",
             "{" + kRequired + R"(,"note":false})",
             "{" + kRequired + R"(,"expectedVersion":3})",
             QByteArray(R"(["E1"])"),
         }) {
        SCOPED_TRACE(json.constData());
        EXPECT_THROW(JsonDecoder::timeTracker().decode<OfflineEvent>(json), DecodingError);
    }
    // The sealed form holds numbers; a date text there is not one.
    EXPECT_THROW(JsonDecoder::platformDefault().decode<OfflineEvent>("{" + kRequired + "}"), DecodingError);
}

TEST(OfflineEvent, EveryFieldTakesPartInEqualityAndHash)
{
    const OfflineEvent base = fullStart();
    const std::pair<const char*, std::function<void(OfflineEvent&)>> changes[] {
        { "id", [](OfflineEvent& e) { e.id = "e2"; } },
        { "kind", [](OfflineEvent& e) { e.kind = "resume"; } },
        { "at", [](OfflineEvent& e) { e.at = e.at.addNanoseconds(1); } },
        { "entryId", [](OfflineEvent& e) { e.entryId = "other"; } },
        { "projectId", [](OfflineEvent& e) { e.projectId.reset(); } },
        { "taskId", [](OfflineEvent& e) { e.taskId = ""; } },
        { "note absent", [](OfflineEvent& e) { e.note.reset(); } },
        { "billable", [](OfflineEvent& e) { e.billable = false; } },
        { "billable absent", [](OfflineEvent& e) { e.billable.reset(); } },
        { "expectedVersion", [](OfflineEvent& e) { e.expectedVersion = "v4"; } },
    };
    EXPECT_EQ(OfflineEvent(base), base);
    EXPECT_EQ(qHash(OfflineEvent(base), 7), qHash(base, 7));
    for (const auto& [label, change] : changes) {
        SCOPED_TRACE(label);
        OfflineEvent changed = base;
        change(changed);
        EXPECT_NE(changed, base);
        EXPECT_NE(qHash(changed), qHash(base));
    }
}
