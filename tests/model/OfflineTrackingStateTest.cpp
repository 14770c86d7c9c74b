#include "OfflineTrackingState.h"
#include "CanonicalUuid.h"
#include "FakeUuidSource.h"
#include "ModelTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

const OrganizationTimeSettings kPlusEight(QStringLiteral("Etc/GMT-8"), 0);

OfflineEvent event(const char* id, const char* kind = "stop")
{
    return OfflineEvent { .id = id, .kind = kind, .at = instantAt("2024-03-05T09:00:00.25Z"), .entryId = "t1" };
}

TrackerSnapshot snapshot()
{
    const TimeEntry running({ .id = "e1",
        .timerID = "t1",
        .projectID = "p1",
        .taskID = "t1",
        .taskName = "Design",
        .startedAt = instantAt("2024-03-05T08:00:00.125Z"),
        .workDate = instantAt("2024-03-04T16:00:00Z"),
        .segments = { TimeEntrySegment("s1", instantAt("2024-03-05T08:00:00.125Z")) },
        .offlineVersion = "v1" });
    return TrackerSnapshot { .offlineRevision = "rev-1",
        .current = running,
        .todayEntries = { running },
        .weekEntries = { running },
        .serverDate = instantAt("2024-03-05T09:10:00.5Z"),
        .organizationTimeSettings = kPlusEight };
}

// Microsecond-exact instants: what the sealed form keeps.
OfflineTrackingState fullState()
{
    IdlePrompt prompt(QUuid::fromString(QStringLiteral("9b2f3c1e-0d4a-4e5b-8c6d-7e8f9a0b1c2d")), "e1", 600,
        Instant::fromUnix(1'709'630'000, 654'321'000));
    prompt.observedFrom = instantAt("2024-03-05T08:59:00Z");
    prompt.timerVersion = "v1";
    return OfflineTrackingState { .snapshot = snapshot(),
        .batch = OfflineBatch { .id = "B1", .revision = "rev-1", .events = { event("E1") } },
        .following = { event("E2", "resume"), event("E3") },
        .sent = true,
        .review = "The computer clock changed. Review the recorded times before syncing.",
        .idlePrompts = { prompt },
        .lastDeviceDate = Instant::fromUnix(1'709'629'800, 123'456'000),
        .serverOffset = -2.718281828 };
}

void expectSameState(const OfflineTrackingState& actual, const OfflineTrackingState& expected)
{
    EXPECT_EQ(actual.snapshot, expected.snapshot);
    EXPECT_EQ(actual.batch, expected.batch);
    EXPECT_EQ(actual.following, expected.following);
    EXPECT_EQ(actual.sent, expected.sent);
    EXPECT_EQ(actual.review, expected.review);
    EXPECT_EQ(actual.idlePrompts, expected.idlePrompts);
    EXPECT_EQ(actual.lastDeviceDate, expected.lastDeviceDate);
    EXPECT_EQ(actual.serverOffset, expected.serverOffset);
}

OfflineTrackingState bareState()
{
    OfflineTrackingState state = fullState();
    state.batch.reset();
    state.following.clear();
    state.sent = false;
    state.review.reset();
    state.idlePrompts.clear();
    return state;
}

} // namespace

TEST(OfflineTrackingState, RoundTripsThroughTheSealedAndTheUploadCoders)
{
    const std::pair<const char*, std::pair<JsonEncoder, JsonDecoder>> coders[] {
        { "sealed", { JsonEncoder::platformDefault(), JsonDecoder::platformDefault() } },
        { "wire", { JsonEncoder::timeTracker(kPlusEight), JsonDecoder::timeTracker(kPlusEight) } },
    };
    for (const auto& [label, coder] : coders) {
        SCOPED_TRACE(label);
        for (const OfflineTrackingState& state : { fullState(), bareState() }) {
            OfflineTrackingState expected = state;
            // The wire text keeps milliseconds.
            if (coder.first.context().dateForm == JsonDateForm::WireText) {
                expected.lastDeviceDate = Instant::fromUnix(1'709'629'800, 123'000'000);
                for (IdlePrompt& prompt : expected.idlePrompts)
                    prompt.detectedAt = Instant::fromUnix(1'709'630'000, 654'000'000);
            }
            expectSameState(coder.second.decode<OfflineTrackingState>(coder.first.encode(state)), expected);
        }
    }
}

TEST(OfflineTrackingState, TheSealedFormWritesNumbersForEveryDateAndLeavesAbsentFieldsOut)
{
    const QJsonObject full = JsonEncoder::platformDefault().encodeValue(fullState()).toObject();
    EXPECT_EQ(full.keys(),
        (QStringList {
            "batch", "following", "idlePrompts", "lastDeviceDate", "review", "sent", "serverOffset", "snapshot" }));
    EXPECT_DOUBLE_EQ(full["lastDeviceDate"].toDouble(), 1'709'629'800.123456 - 978'307'200);
    EXPECT_EQ(full["serverOffset"], -2.718281828);
    EXPECT_EQ(full["sent"], true);
    EXPECT_TRUE(full["snapshot"].toObject()["serverDate"].isDouble());
    EXPECT_TRUE(full["snapshot"].toObject()["current"].toObject()["startedAt"].isDouble());
    EXPECT_TRUE(full["batch"].toObject()["events"].toArray()[0].toObject()["at"].isDouble());
    EXPECT_TRUE(full["following"].toArray()[1].toObject()["at"].isDouble());
    EXPECT_TRUE(full["idlePrompts"].toArray()[0].toObject()["detectedAt"].isDouble());
    EXPECT_FALSE(JsonEncoder::platformDefault().encode(fullState()).contains('\n'));

    const QJsonObject bare = JsonEncoder::platformDefault().encodeValue(bareState()).toObject();
    EXPECT_EQ(bare.keys(),
        (QStringList { "following", "idlePrompts", "lastDeviceDate", "sent", "serverOffset", "snapshot" }));
    EXPECT_EQ(bare["following"], QJsonArray());
    EXPECT_EQ(bare["sent"], false);
}

TEST(OfflineTrackingState, AStoredStateThatDoesNotReadFailsWithoutDefaults)
{
    const QJsonObject stored = JsonEncoder::platformDefault().encodeValue(fullState()).toObject();
    const auto decode = [](const QJsonObject& object) {
        return JsonDecoder::platformDefault().decodeValue<OfflineTrackingState>(object);
    };

    QJsonObject nulls = stored;
    nulls["batch"] = QJsonValue::Null;
    nulls["review"] = QJsonValue::Null;
    nulls["unknown"] = "kept out";
    const OfflineTrackingState read = decode(nulls);
    EXPECT_EQ(read.batch, std::nullopt);
    EXPECT_EQ(read.review, std::nullopt);

    for (const char* key : { "snapshot", "following", "sent", "idlePrompts", "lastDeviceDate", "serverOffset" }) {
        SCOPED_TRACE(key);
        QJsonObject missing = stored;
        missing.remove(QLatin1String(key));
        EXPECT_THROW(decode(missing), DecodingError);
        missing[QLatin1String(key)] = QJsonValue::Null;
        EXPECT_THROW(decode(missing), DecodingError);
    }
    const std::pair<const char*, QJsonValue> wrong[] {
        { "sent", "true" },
        { "sent", 1 },
        { "serverOffset", "-2.7" },
        { "lastDeviceDate", "2024-03-05T09:00:00Z" },
        { "batch", QJsonArray() },
        { "review", false },
        { "following", QJsonObject() },
        { "idlePrompts", QJsonArray { QJsonObject { { "id", "x" } } } },
        { "snapshot", QJsonObject() },
    };
    for (const auto& [key, value] : wrong) {
        SCOPED_TRACE(key);
        QJsonObject changed = stored;
        changed[QLatin1String(key)] = value;
        EXPECT_THROW(decode(changed), DecodingError);
    }
    const QByteArray bytes = JsonEncoder::platformDefault().encode(fullState());
    for (const QByteArray& broken :
        { bytes.left(bytes.size() / 2), QByteArray("null"), QByteArray(), QByteArray("[]") }) {
        SCOPED_TRACE(broken.left(40).constData());
        EXPECT_THROW(JsonDecoder::platformDefault().decode<OfflineTrackingState>(broken), DecodingError);
    }
}

TEST(OfflineTrackingState, ABaselineHoldsNothingPendingAndMeasuresTheServerOffset)
{
    const Instant now = instantAt("2024-03-05T09:10:30Z");
    const OfflineTrackingState state = OfflineTrackingState::baseline(snapshot(), fullState().idlePrompts, now);
    EXPECT_EQ(state.snapshot, snapshot());
    EXPECT_EQ(state.batch, std::nullopt);
    EXPECT_TRUE(state.following.empty());
    EXPECT_FALSE(state.sent);
    EXPECT_EQ(state.review, std::nullopt);
    EXPECT_EQ(state.idlePrompts, fullState().idlePrompts);
    EXPECT_EQ(state.lastDeviceDate, now);
    EXPECT_DOUBLE_EQ(state.serverOffset, -29.5);
}

TEST(OfflineTrackingState, RecordedEventsGoToANewBatchTheOpenBatchOrFollowing)
{
    const Instant now = instantAt("2024-03-05T09:20:00Z");
    const QString firstID = canonicalUuidText(FakeUuidSource::nth(1));
    FakeUuidSource ids;
    OfflineTrackingState state = bareState();

    state.appendEvents({ event("E1"), event("E2", "start") }, "rev-1", now, ids);
    ASSERT_TRUE(state.batch);
    EXPECT_EQ(*state.batch,
        (OfflineBatch { .id = firstID, .revision = "rev-1", .events = { event("E1"), event("E2", "start") } }));
    EXPECT_EQ(state.lastDeviceDate, now);

    // Only opening a batch draws an id.
    state.appendEvents({ event("E3") }, "rev-other", now.addSeconds(qint64(5)), ids);
    EXPECT_EQ(state.batch->id, firstID);
    EXPECT_EQ(state.batch->revision, "rev-1");
    EXPECT_EQ(state.batch->events, (std::vector { event("E1"), event("E2", "start"), event("E3") }));
    EXPECT_EQ(state.lastDeviceDate, now.addSeconds(qint64(5)));

    state.sent = true;
    state.appendEvents({ event("E4"), event("E5", "resume") }, "rev-1", now.addSeconds(qint64(9)), ids);
    EXPECT_EQ(state.batch->events.size(), 3u);
    EXPECT_EQ(state.following, (std::vector { event("E4"), event("E5", "resume") }));
    EXPECT_EQ(state.lastDeviceDate, now.addSeconds(qint64(9)));
    EXPECT_EQ(state.pendingEvents(),
        (std::vector { event("E1"), event("E2", "start"), event("E3"), event("E4"), event("E5", "resume") }));
    EXPECT_EQ(ids.count(), 1u);
}

TEST(OfflineTrackingState, NoEventsChangeNothing)
{
    OfflineTrackingState open = fullState();
    open.sent = false;
    open.following.clear();
    const std::pair<const char*, OfflineTrackingState> cases[] {
        { "no batch", bareState() },
        { "open batch", open },
        { "batch sent", fullState() },
    };
    FakeUuidSource ids;
    for (const auto& [label, before] : cases) {
        SCOPED_TRACE(label);
        OfflineTrackingState state = before;
        state.appendEvents({}, "rev-1", instantAt("2024-03-05T11:00:00Z"), ids);
        // In particular no empty batch that would be uploaded.
        expectSameState(state, before);
    }
    EXPECT_EQ(ids.count(), 0u);
}

TEST(OfflineTrackingState, AReceiptTurnsTheFollowingEventsIntoTheNextBatch)
{
    OfflineTrackingState state = bareState();
    state.batch = OfflineBatch { .id = "B1", .revision = "rev-1", .events = { event("E1") } };
    state.sent = true;
    OfflineTrackingState withFollowing = state;
    withFollowing.following = { event("E2"), event("E3", "resume"), event("E4", "start") };

    FakeUuidSource ids;
    state.applyReceipt(OfflineReceipt { "rev-2" }, ids);
    EXPECT_EQ(ids.count(), 0u);
    EXPECT_EQ(state.batch, std::nullopt);
    EXPECT_TRUE(state.following.empty());
    EXPECT_FALSE(state.sent);
    EXPECT_EQ(state.snapshot.offlineRevision, "rev-2");

    withFollowing.applyReceipt(OfflineReceipt { "rev-2" }, ids);
    EXPECT_EQ(withFollowing.batch,
        (OfflineBatch { .id = canonicalUuidText(FakeUuidSource::nth(1)),
            .revision = "rev-2",
            .events = { event("E2"), event("E3", "resume"), event("E4", "start") } }));
    EXPECT_TRUE(withFollowing.following.empty());
    EXPECT_FALSE(withFollowing.sent);
    EXPECT_EQ(withFollowing.snapshot.offlineRevision, "rev-2");
    // The device time is that of the last recorded event, not of the receipt.
    EXPECT_EQ(withFollowing.lastDeviceDate, bareState().lastDeviceDate);
}
