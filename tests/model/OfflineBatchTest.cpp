#include "OfflineBatch.h"
#include "ModelTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

using namespace tallyfern;

namespace {

const OrganizationTimeSettings kPlusEight(QStringLiteral("Etc/GMT-8"), 0);

OfflineBatch batch()
{
    return OfflineBatch {
        .id = "B1",
        .revision = "rev-7",
        .events = { OfflineEvent { .id = "E1",
                        .kind = "stop",
                        .at = instantAt("2024-03-05T09:00:00Z"),
                        .entryId = "t1",
                        .expectedVersion = "v2" },
            OfflineEvent { .id = "E2",
                .kind = "resume",
                .at = instantAt("2024-03-05T09:05:00.25Z"),
                .entryId = "t1",
                .projectId = "p1" } },
    };
}

} // namespace

TEST(OfflineBatch, MakesUpNoIdOfItsOwn)
{
    EXPECT_TRUE(OfflineBatch {}.id.isEmpty());
    EXPECT_EQ((OfflineBatch { .revision = "r" }), (OfflineBatch { .revision = "r" }));
}

TEST(OfflineBatch, TheUploadBodyHoldsTheEventsInOrder)
{
    const QJsonObject body = JsonEncoder::timeTracker(kPlusEight).encodeValue(batch()).toObject();
    EXPECT_EQ(body.keys(), (QStringList { "events", "id", "revision" }));
    EXPECT_EQ(body["id"], "B1");
    EXPECT_EQ(body["revision"], "rev-7");
    const QJsonArray events = body["events"].toArray();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].toObject()["id"], "E1");
    EXPECT_EQ(events[1].toObject()["at"], "2024-03-05T09:05:00.250Z");
    EXPECT_EQ(events[1].toObject().keys(), (QStringList { "at", "entryId", "id", "kind", "projectId" }));

    EXPECT_EQ(JsonEncoder::timeTracker().encodeValue(OfflineBatch { .id = "B", .revision = "r" }).toObject(),
        (QJsonObject { { "id", "B" }, { "revision", "r" }, { "events", QJsonArray() } }));
}

TEST(OfflineBatch, RoundTripsThroughTheUploadAndTheSealedCoders)
{
    const std::pair<JsonEncoder, JsonDecoder> coders[] {
        { JsonEncoder::timeTracker(kPlusEight), JsonDecoder::timeTracker(kPlusEight) },
        { JsonEncoder::platformDefault(), JsonDecoder::platformDefault() },
    };
    for (const auto& [encoder, decoder] : coders) {
        const OfflineBatch back = decoder.decode<OfflineBatch>(encoder.encode(batch()));
        EXPECT_EQ(back, batch());
        EXPECT_EQ(qHash(back), qHash(batch()));
    }
}

TEST(OfflineBatch, ARecordThatDoesNotReadFails)
{
    const auto decoded
        = JsonDecoder::timeTracker().decode<OfflineBatch>(R"({"id":"B","revision":"r","events":[],"sent":true})");
    EXPECT_EQ(decoded, (OfflineBatch { .id = "B", .revision = "r" }));

    const QByteArray event = R"({"id":"E","kind":"stop","at":"2024-03-05T09:00:00Z","entryId":"t"})";
    for (const QByteArray& json : {
             QByteArray(R"({"revision":"r","events":[]})"),
             QByteArray(R"({"id":"B","events":[]})"),
             QByteArray(R"({"id":"B","revision":null,"events":[]})"),
             QByteArray(R"({"id":"B","revision":"r"})"),
             QByteArray(R"({"id":"B","revision":"r","events":null})"),
             QByteArray(R"({"id":"B","revision":"r","events":{}})"),
             R"({"id":"B","revision":"r","events":[)" + event + R"(,{"id":"E2","kind":"stop"}]})",
             R"({"id":"B","revision":"r","events":[)" + event + R"(,null]})",
         }) {
        SCOPED_TRACE(json.constData());
        EXPECT_THROW(JsonDecoder::timeTracker().decode<OfflineBatch>(json), DecodingError);
    }
}

TEST(OfflineBatch, EqualityAndHashFollowIdRevisionAndEventsInOrder)
{
    const std::pair<const char*, std::function<void(OfflineBatch&)>> changes[] {
        { "id", [](OfflineBatch& b) { b.id = "B2"; } },
        { "revision", [](OfflineBatch& b) { b.revision = "rev-8"; } },
        { "order", [](OfflineBatch& b) { std::swap(b.events[0], b.events[1]); } },
        { "one fewer", [](OfflineBatch& b) { b.events.pop_back(); } },
        { "an event's field", [](OfflineBatch& b) { b.events[1].taskId = "t"; } },
    };
    EXPECT_EQ(batch(), batch());
    EXPECT_EQ(qHash(batch()), qHash(batch()));
    for (const auto& [label, change] : changes) {
        SCOPED_TRACE(label);
        OfflineBatch changed = batch();
        change(changed);
        EXPECT_NE(changed, batch());
        EXPECT_NE(qHash(changed), qHash(batch()));
    }
}
