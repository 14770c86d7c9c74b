#include "QueueConflict.h"
#include "ModelTestSupport.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

QueueConflict conflict()
{
    const QueuedAction refused { .id = QUuid::fromString(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301")),
        .kind = ActionKind::deleteEntry,
        .createdAt = instantAt("2024-03-05T09:30:00.123Z"),
        .requestData = R"({"entryId":"e1"})",
        .expectedEntryID = "e1",
        .ownerUserID = std::nullopt,
        .attempts = 3 };
    return QueueConflict { .id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-00000000000a")),
        .action = refused,
        .message = QStringLiteral("The entry was changed on another device – review it."),
        .detectedAt = instantAt("2024-03-05T09:31:00Z") };
}

} // namespace

TEST(QueueConflict, RoundTripsThroughThePlainAndThePlatformCoder)
{
    EXPECT_EQ(
        JsonDecoder::timeTracker().decode<QueueConflict>(JsonEncoder::timeTracker().encode(conflict())), conflict());
    EXPECT_EQ(JsonDecoder::platformDefault().decode<QueueConflict>(JsonEncoder::platformDefault().encode(conflict())),
        conflict());
    const QJsonObject written = JsonEncoder::timeTracker().encodeValue(conflict()).toObject();
    EXPECT_EQ(written["id"], "00000000-0000-4000-8000-00000000000A");
    EXPECT_EQ(written["action"].toObject()["kind"], "deleteEntry");
}

TEST(QueueConflict, EveryKeyIsRequiredAndABadActionFailsTheConflict)
{
    const QJsonObject whole = JsonEncoder::timeTracker().encodeValue(conflict()).toObject();
    for (const char* key : { "id", "action", "message", "detectedAt" }) {
        SCOPED_TRACE(key);
        QJsonObject without = whole;
        without.remove(QLatin1String(key));
        EXPECT_THROW(JsonDecoder::timeTracker().decodeValue<QueueConflict>(without), DecodingError);
    }
    QJsonObject unknownKind = whole;
    QJsonObject action = whole["action"].toObject();
    action["kind"] = "archive";
    unknownKind["action"] = action;
    EXPECT_THROW(JsonDecoder::timeTracker().decodeValue<QueueConflict>(unknownKind), DecodingError);
}
