#include "QueuedAction.h"
#include "IdleResolutionRequest.h"
#include "ManualEntryRequest.h"
#include "ModelTestSupport.h"
#include "StartTimerRequest.h"
#include "TimeEntryPatchRequest.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

const QUuid kId = QUuid::fromString(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));

QueuedAction action()
{
    return QueuedAction { .id = kId,
        .kind = ActionKind::manualEdit,
        .createdAt = Instant::fromUnix(1'709'631'000, 123'000'000),
        .requestData = R"({"projectId":"p1","note":null})",
        .expectedEntryID = "e1",
        .ownerUserID = "workspace:v1:3:abc:3:u42",
        .attempts = 2 };
}

} // namespace

TEST(ActionKind, TextsAreTheStoredForm)
{
    const std::pair<ActionKind, const char*> texts[] {
        { ActionKind::start, "start" },
        { ActionKind::stop, "stop" },
        { ActionKind::restart, "restart" },
        { ActionKind::manual, "manual" },
        { ActionKind::manualEdit, "manualEdit" },
        { ActionKind::deleteEntry, "deleteEntry" },
        { ActionKind::idleResolution, "idleResolution" },
    };
    for (const auto& [kind, text] : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(actionKindText(kind), QLatin1String(text));
        EXPECT_EQ(actionKindFromText(QLatin1String(text)), kind);
    }
    for (const char* text : { "Start", "manual_edit", "delete", " stop", "" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(actionKindFromText(QLatin1String(text)), std::nullopt);
    }
}

TEST(QueuedAction, IdempotencyKeyIsUpperCaseCanonicalText)
{
    const QueuedAction recorded = action();
    EXPECT_EQ(recorded.idempotencyKey(), QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    const auto back = JsonDecoder::timeTracker().decode<QueuedAction>(JsonEncoder::timeTracker().encode(recorded));
    EXPECT_EQ(back.idempotencyKey(), recorded.idempotencyKey());
}

TEST(QueuedAction, WritesTheRequestAsBase64AndInstantsInTheCodersForm)
{
    const QJsonObject plain = JsonEncoder::timeTracker().encodeValue(action()).toObject();
    EXPECT_EQ(plain.keys(),
        (QStringList { "attempts", "createdAt", "expectedEntryID", "id", "kind", "ownerUserID", "requestData" }));
    EXPECT_EQ(plain["id"], "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    EXPECT_EQ(plain["kind"], "manualEdit");
    EXPECT_EQ(plain["createdAt"], "2024-03-05T09:30:00.123Z");
    EXPECT_EQ(plain["requestData"], "eyJwcm9qZWN0SWQiOiJwMSIsIm5vdGUiOm51bGx9");
    EXPECT_EQ(plain["attempts"], 2);

    const QJsonObject sealed = JsonEncoder::platformDefault().encodeValue(action()).toObject();
    EXPECT_DOUBLE_EQ(sealed["createdAt"].toDouble(), 1'709'631'000.123 - 978'307'200);

    QueuedAction bare = action();
    bare.expectedEntryID.reset();
    bare.ownerUserID.reset();
    const QJsonObject written = JsonEncoder::timeTracker().encodeValue(bare).toObject();
    EXPECT_FALSE(written.contains("expectedEntryID"));
    EXPECT_FALSE(written.contains("ownerUserID"));
}

TEST(QueuedAction, RoundTripsThroughEveryCoder)
{
    QueuedAction bare = action();
    bare.expectedEntryID.reset();
    bare.ownerUserID.reset();
    bare.requestData.clear();
    const std::pair<const char*, std::pair<JsonEncoder, JsonDecoder>> coders[] {
        { "plain", { JsonEncoder::timeTracker(), JsonDecoder::timeTracker() } },
        { "organisation",
            { JsonEncoder::timeTracker({ "Etc/GMT-8", 0 }), JsonDecoder::timeTracker({ "Etc/GMT-8", 0 }) } },
        { "platform default", { JsonEncoder::platformDefault(), JsonDecoder::platformDefault() } },
    };
    for (const auto& [label, coder] : coders) {
        SCOPED_TRACE(label);
        for (const QueuedAction& value : { action(), bare })
            EXPECT_EQ(coder.second.decode<QueuedAction>(coder.first.encode(value)), value);
    }
}

TEST(QueuedAction, ReadsAbsentOptionalsAndRefusesBadRecords)
{
    const QByteArray base = R"("id":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","createdAt":"2024-03-05T09:30:00Z",)"
                            R"("requestData":"e30=")";
    const auto decoded = JsonDecoder::timeTracker().decode<QueuedAction>(
        "{" + base + R"(,"kind":"stop","attempts":0,"expectedEntryID":null})");
    EXPECT_EQ(decoded.id, kId);
    EXPECT_EQ(decoded.requestData, QByteArray("{}"));
    EXPECT_EQ(decoded.expectedEntryID, std::nullopt);
    EXPECT_EQ(decoded.ownerUserID, std::nullopt);

    for (const QByteArray tail : {
             R"(,"kind":"stop"})",
             R"(,"kind":"stop","attempts":null})",
             R"(,"kind":"pause","attempts":0})",
             R"(,"kind":"stop","attempts":1.5})",
             R"(,"kind":"stop","attempts":"1"})",
             R"(,"kind":"stop","attempts":0,"ownerUserID":7})",
             R"(,"attempts":0})",
         }) {
        SCOPED_TRACE(tail.constData());
        EXPECT_THROW(JsonDecoder::timeTracker().decode<QueuedAction>("{" + base + tail), DecodingError);
    }
    const QByteArray rest = R"(,"kind":"stop","attempts":0,"createdAt":"2024-03-05T09:30:00Z")";
    for (const QByteArray head : {
             R"({"id":"{3f2504e0-4f89-11d3-9a0c-0305e82c3301}","requestData":"e30=")",
             R"({"id":"3f2504e04f8911d39a0c0305e82c3301","requestData":"e30=")",
             R"({"id":"3f2504e0-4f89-11d3-9a0c-0305e82c330g","requestData":"e30=")",
             R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","requestData":"not base64!"})",
             R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","requestData":5)",
         }) {
        SCOPED_TRACE(head.constData());
        EXPECT_THROW(JsonDecoder::timeTracker().decode<QueuedAction>(head + rest + "}"), DecodingError);
    }
}

TEST(QueuedAction, StoredRequestsReadBackAfterTheSealedQueue)
{
    const OrganizationTimeSettings plusEight("Etc/GMT-8", 0);
    const auto encoder = JsonEncoder::timeTracker(plusEight);
    const auto decoder = JsonDecoder::timeTracker(plusEight);
    const Instant day = instantAt("2024-03-10T16:00:00Z");
    const StartTimerRequest start(
        { .projectID = "p", .note = "n", .startedAt = instantAt("2024-03-11T01:02:03.456Z"), .workDate = day });
    const ManualEntryRequest manual({ .projectID = "p", .durationSeconds = 5400, .workDate = day });
    const TimeEntryPatchRequest edit({ .projectID = "p", .isBillable = true, .durationSeconds = 60, .workDate = day });
    IdleResolutionRequest idle("e1", 600, IdleResolution::keep);
    idle.idleStartedAt = instantAt("2024-03-11T01:00:00Z");

    const auto throughQueue = [&](ActionKind kind, const QByteArray& body) {
        QueuedAction recorded = action();
        recorded.kind = kind;
        recorded.requestData = body;
        const auto back
            = JsonDecoder::platformDefault().decode<QueuedAction>(JsonEncoder::platformDefault().encode(recorded));
        EXPECT_EQ(back, recorded);
        return back.requestData;
    };
    EXPECT_EQ(decoder.decode<StartTimerRequest>(throughQueue(ActionKind::start, encoder.encode(start))), start);
    EXPECT_EQ(decoder.decode<ManualEntryRequest>(throughQueue(ActionKind::manual, encoder.encode(manual))), manual);
    EXPECT_EQ(decoder.decode<TimeEntryPatchRequest>(throughQueue(ActionKind::manualEdit, encoder.encode(edit))), edit);
    EXPECT_EQ(
        decoder.decode<IdleResolutionRequest>(throughQueue(ActionKind::idleResolution, encoder.encode(idle))), idle);
}
