#include "IdlePrompt.h"
#include "IdleResolution.h"
#include "ModelTestSupport.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace tallyfern;

namespace {

const QUuid kPromptId = QUuid::fromString(QStringLiteral("9b2f3c1e-0d4a-4e5b-8c6d-7e8f9a0b1c2d"));
const Instant kDetected = instantAt("2024-03-05T10:20:00Z");

IdlePrompt prompt(qint64 idleSeconds = 600)
{
    return IdlePrompt(kPromptId, QStringLiteral("e1"), idleSeconds, kDetected);
}

// A running entry whose open stretch began at `openedAt` (one closed segment before it).
TimeEntry running(QString id, Instant openedAt, std::optional<QString> timerID = std::nullopt)
{
    return TimeEntry({ .id = std::move(id),
        .timerID = std::move(timerID),
        .startedAt = instantAt("2024-03-05T08:00:00Z"),
        .segments = { TimeEntrySegment("s1", instantAt("2024-03-05T08:00:00Z"), instantAt("2024-03-05T09:00:00Z")),
            TimeEntrySegment("s2", openedAt) } });
}

} // namespace

TEST(IdleResolution, TextsAndOrder)
{
    EXPECT_EQ(
        kAllIdleResolutions, (std::array { IdleResolution::keep, IdleResolution::remove, IdleResolution::reassign }));
    for (IdleResolution resolution : kAllIdleResolutions)
        EXPECT_EQ(idleResolutionFromText(idleResolutionText(resolution)), resolution);
    EXPECT_EQ(idleResolutionText(IdleResolution::reassign), QStringLiteral("reassign"));
    EXPECT_EQ(idleResolutionFromText(QStringLiteral("Keep")), std::nullopt);
}

TEST(IdlePrompt, ConstructorClampsTheIdleTimeAndLeavesTheRestAbsent)
{
    const IdlePrompt built = prompt(-30);
    EXPECT_EQ(built.idleSeconds, 0);
    EXPECT_EQ(built.id, kPromptId);
    EXPECT_EQ(built.observedFrom, std::nullopt);
    EXPECT_EQ(built.returnedAt, std::nullopt);
    EXPECT_EQ(built.timerVersion, std::nullopt);
    EXPECT_NE(IdlePrompt(QUuid::createUuid(), "e1", 5, kDetected), IdlePrompt(QUuid::createUuid(), "e1", 5, kDetected));
}

TEST(IdlePrompt, AppliesOnlyToTheSameRunningStretch)
{
    struct Case {
        const char* label;
        std::optional<TimeEntry> entry;
        std::optional<Instant> observedFrom;
        std::optional<Instant> returnedAt;
        bool applies;
    };
    const Instant idleStart = instantAt("2024-03-05T10:10:00Z");
    TimeEntry stopped = running("e1", idleStart);
    stopped.endedAt = kDetected;
    const Case cases[] {
        { "no entry", std::nullopt, std::nullopt, std::nullopt, false },
        { "another entry", running("e2", idleStart), std::nullopt, std::nullopt, false },
        { "stretch opened at the idle start", running("e1", idleStart), std::nullopt, std::nullopt, true },
        { "stretch opened earlier", running("e1", instantAt("2024-03-05T09:30:00Z")), std::nullopt, std::nullopt,
            true },
        { "stretch opened one second later", running("e1", instantAt("2024-03-05T10:10:01Z")), std::nullopt,
            std::nullopt, false },
        { "observed start before the stretch", running("e1", idleStart), instantAt("2024-03-05T10:09:59Z"),
            std::nullopt, false },
        { "returned at the idle start", running("e1", idleStart), std::nullopt, idleStart, false },
        { "returned one second later", running("e1", idleStart), std::nullopt, instantAt("2024-03-05T10:10:01Z"),
            true },
        { "entry not running", stopped, std::nullopt, std::nullopt, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        IdlePrompt candidate = prompt();
        candidate.observedFrom = c.observedFrom;
        candidate.returnedAt = c.returnedAt;
        EXPECT_EQ(candidate.applies(c.entry), c.applies);
    }
}

TEST(IdlePrompt, AbsurdStoredIdleTimesNeitherTrapNorApply)
{
    const TimeEntry entry = running("e1", instantAt("2024-03-05T10:10:00Z"));
    for (qint64 seconds : { std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max() }) {
        IdlePrompt stored = prompt();
        stored.idleSeconds = seconds;
        EXPECT_FALSE(stored.applies(entry));
    }
}

TEST(IdlePrompt, ReminderTimerIdIsTheChosenTextWhenItIsAUuid)
{
    const Instant opened = instantAt("2024-03-05T10:00:00Z");
    const QString upper = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    const QString lower = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    IdlePrompt byUuid = prompt();
    byUuid.entryID = upper;
    struct Case {
        const char* label;
        const IdlePrompt& prompt;
        TimeEntry entry;
        std::optional<QString> expected;
    };
    const Case cases[] {
        { "timer id", prompt(), running("e1", opened, upper), upper },
        { "lower-case timer id unchanged", prompt(), running("e1", opened, lower), lower },
        { "entry id without timer id", byUuid, running(upper, opened), upper },
        { "timer id not a UUID, entry id is", byUuid, running(upper, opened, "t1"), std::nullopt },
        { "braced UUID", prompt(), running("e1", opened, "{" + lower + "}"), std::nullopt },
        { "prompt does not apply", prompt(), running("e1", instantAt("2024-03-05T10:15:00Z"), upper), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.prompt.reminderTimerID(c.entry), c.expected);
    }
}

TEST(IdlePrompt, JsonKeepsStoredValuesThroughEveryCoder)
{
    IdlePrompt stored = prompt();
    stored.idleSeconds = -45;
    stored.observedFrom = instantAt("2024-03-05T10:09:30.123Z");
    stored.returnedAt = instantAt("2024-03-05T10:21:00Z");
    stored.timerVersion = "v7";
    const std::pair<JsonEncoder, JsonDecoder> coders[] {
        { JsonEncoder::timeTracker(), JsonDecoder::timeTracker() },
        { JsonEncoder::platformDefault(), JsonDecoder::platformDefault() },
    };
    for (const auto& [encoder, decoder] : coders) {
        EXPECT_EQ(decoder.decode<IdlePrompt>(encoder.encode(stored)), stored);
        EXPECT_EQ(decoder.decode<IdlePrompt>(encoder.encode(prompt())), prompt());
    }
    const QJsonObject written = JsonEncoder::timeTracker().encodeValue(prompt()).toObject();
    EXPECT_EQ(written.keys(), (QStringList { "detectedAt", "entryID", "id", "idleSeconds" }));
    EXPECT_EQ(written["id"], "9B2F3C1E-0D4A-4E5B-8C6D-7E8F9A0B1C2D");
}

TEST(IdlePrompt, RequiredKeysAndTypes)
{
    const QJsonObject whole = JsonEncoder::timeTracker().encodeValue(prompt()).toObject();
    for (const char* key : { "id", "entryID", "idleSeconds", "detectedAt" }) {
        SCOPED_TRACE(key);
        QJsonObject without = whole;
        without.remove(QLatin1String(key));
        EXPECT_THROW(JsonDecoder::timeTracker().decodeValue<IdlePrompt>(without), DecodingError);
    }
    QJsonObject wrong = whole;
    wrong["timerVersion"] = 3;
    EXPECT_THROW(JsonDecoder::timeTracker().decodeValue<IdlePrompt>(wrong), DecodingError);
    wrong = whole;
    wrong["observedFrom"] = QJsonValue::Null;
    EXPECT_EQ(JsonDecoder::timeTracker().decodeValue<IdlePrompt>(wrong), prompt());
}
