#include "TimeEntry.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tallyfern;

namespace {

const Instant kNow = instantAt("2024-03-05T10:00:00Z");

TimeEntry entry(
    const char* id, std::optional<QString> timerID = std::nullopt, std::optional<Instant> endedAt = std::nullopt)
{
    return TimeEntry({ .id = QString::fromLatin1(id),
        .timerID = std::move(timerID),
        .projectID = "p1",
        .projectName = "Website",
        .clientName = "Acme",
        .taskID = "t1",
        .taskName = "Design",
        .isBillable = true,
        .startedAt = instantAt("2024-03-05T09:00:00Z"),
        .endedAt = endedAt,
        .durationSeconds = 1800 });
}

TimeEntry withSegments(std::vector<TimeEntrySegment> segments)
{
    TimeEntry running = entry("e1");
    running.segments = std::move(segments);
    return running;
}

} // namespace

TEST(TimeEntry, ConstructorClampsTheDurationAndFillsTheWorkDate)
{
    // 01:30 on 6 March in Singapore.
    const TimeEntry built({ .id = "e1", .startedAt = instantAt("2024-03-05T17:30:00Z"), .durationSeconds = -30 });
    EXPECT_EQ(built.durationSeconds, 0);
    EXPECT_EQ(built.workDate, instantAt("2024-03-05T16:00:00Z"));

    const TimeEntry dated({ .id = "e1", .startedAt = kNow, .workDate = instantAt("2024-01-01T00:00:00Z") });
    EXPECT_EQ(dated.workDate, instantAt("2024-01-01T00:00:00Z"));
}

TEST(TimeEntry, RunningEditableAndElapsed)
{
    struct Case {
        const char* label;
        std::optional<Instant> endedAt;
        bool unresolved;
        bool running;
        qint64 elapsed;
    };
    const Case cases[] {
        { "running: seconds since the start", std::nullopt, false, true, 3600 },
        { "stopped: the recorded duration, whatever the instants", instantAt("2024-03-05T09:00:01Z"), false, false,
            1800 },
        { "unresolved without an end", std::nullopt, true, false, 1800 },
        { "unresolved with an end", kNow, true, false, 1800 },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        TimeEntry subject = entry("e1", std::nullopt, testCase.endedAt);
        subject.hasUnresolvedSourceTimestamps = testCase.unresolved;
        EXPECT_EQ(subject.isRunning(), testCase.running);
        EXPECT_EQ(subject.isEditable(), !testCase.unresolved);
        EXPECT_EQ(subject.elapsed(kNow), testCase.elapsed);
    }

    TimeEntry stoppedAtZero = entry("e1", std::nullopt, kNow);
    stoppedAtZero.durationSeconds = 0;
    EXPECT_EQ(stoppedAtZero.elapsed(kNow), 0);
    EXPECT_EQ(entry("e1").elapsed(instantAt("2024-03-05T08:00:00Z")), 0);
}

TEST(TimeEntry, RunningElapsedSumsTheSegments)
{
    TimeEntry running = withSegments({
        TimeEntrySegment("s1", instantAt("2024-03-05T08:00:00Z"), instantAt("2024-03-05T08:10:00Z")),
        TimeEntrySegment("s2", instantAt("2024-03-05T09:59:30Z")),
    });
    running.startedAt = instantAt("2024-03-01T00:00:00Z");
    EXPECT_EQ(running.elapsed(kNow), 630);

    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    const TimeEntry absurd
        = withSegments({ TimeEntrySegment("s1", kNow, kNow, largest), TimeEntrySegment("s2", kNow, kNow, largest) });
    EXPECT_EQ(absurd.elapsed(kNow), largest);
}

TEST(TimeEntry, Materialization)
{
    const TimeEntry server = entry("E5", "T1", kNow);
    const TimeEntry local = entry("L1", "T1");
    const TimeEntry timerOnly = entry("T1");
    struct Case {
        const char* label;
        TimeEntry subject;
        TimeEntry other;
        bool expected;
    };
    const Case cases[] {
        { "of a running entry with the same timer", server, local, true },
        { "of a running entry whose id is the timer id", server, timerOnly, true },
        { "not of that entry once it stopped", server, entry("L1", "T1", kNow), false },
        { "of a stopped entry with the same id", server, entry("E5", "T9", kNow), true },
        { "of a running entry with the same id", entry("L1"), local, true },
        { "not without a timer id of its own", entry("E5"), timerOnly, false },
        { "timer ids compare exactly", entry("E5", "t1"), local, false },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        EXPECT_EQ(testCase.subject.isMaterialization(testCase.other), testCase.expected);
    }
    EXPECT_EQ(local.presentationID(), "T1");
    EXPECT_EQ(timerOnly.presentationID(), "T1");
}

TEST(TimeEntry, AssignmentOfTheEntry)
{
    TimeEntry subject = entry("e1");
    subject.taskID.clear();
    EXPECT_EQ(subject.assignment(), (Assignment { "p1:", "p1", "Website", "Acme", "", "Design", false, std::nullopt }));
}

TEST(TimeEntry, IdleSegmentStart)
{
    const Instant ten = instantAt("2024-03-05T10:00:00Z");
    const TimeEntrySegment closed("s1", instantAt("2024-03-05T08:00:00Z"), instantAt("2024-03-05T09:00:00Z"));
    struct Case {
        const char* label;
        TimeEntry subject;
        std::optional<Instant> expected;
    };
    TimeEntry unresolved = entry("e1");
    unresolved.hasUnresolvedSourceTimestamps = true;
    const Case cases[] {
        { "running without segments: its start", entry("e1"), instantAt("2024-03-05T09:00:00Z") },
        { "the one open segment", withSegments({ closed, TimeEntrySegment("s2", ten) }), ten },
        { "two open segments", withSegments({ TimeEntrySegment("s2", ten), TimeEntrySegment("s3", ten) }),
            std::nullopt },
        { "no open segment", withSegments({ closed }), std::nullopt },
        { "stopped", entry("e1", std::nullopt, ten), std::nullopt },
        { "unresolved", unresolved, std::nullopt },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        EXPECT_EQ(testCase.subject.idleSegmentStartedAt(), testCase.expected);
    }
}

TEST(TimeEntry, WritesTheCanonicalForm)
{
    TimeEntry subject = entry("e1", "T1", kNow);
    subject.taskID.clear();
    subject.taskName.clear();
    subject.workDate = instantAt("2024-03-04T16:00:00Z");
    subject.sourceStartedAt = QStringLiteral("2024-03-05 17:00");
    EXPECT_EQ(JsonEncoder::timeTracker().encodeValue(subject).toObject(),
        (QJsonObject { { "id", "e1" }, { "timerId", "T1" }, { "projectId", "p1" }, { "projectName", "Website" },
            { "clientName", "Acme" }, { "taskId", QJsonValue::Null }, { "taskName", QJsonValue::Null },
            { "note", QJsonValue::Null }, { "billable", true }, { "startedAt", "2024-03-05T09:00:00.000Z" },
            { "endedAt", "2024-03-05T10:00:00.000Z" }, { "durationSeconds", 1800 },
            { "workDate", "2024-03-04T16:00:00.000Z" }, { "sourceStartedAt", "2024-03-05 17:00" } }));

    subject.note = QStringLiteral("Review");
    subject.offlineVersion = QStringLiteral("v3");
    subject.workItem = WorkItem { WorkItem::Provider::other, "X-1", QUrl("https://x.example/1"), std::nullopt };
    subject.segments = { TimeEntrySegment("s1", kNow) };
    const QJsonObject written = JsonEncoder::timeTracker().encodeValue(subject).toObject();
    EXPECT_EQ(written.value("note"), QJsonValue("Review"));
    EXPECT_EQ(written.value("offlineVersion"), QJsonValue("v3"));
    EXPECT_EQ(written.value("workItem").toObject().value("provider"), QJsonValue("other"));
    EXPECT_EQ(written.value("segments").toArray().size(), 1);
}
