#include "TimeEntry.h"

#include "DefaultNames.h"
#include "ElapsedSeconds.h"
#include "Json.h"
#include "OrganizationTimeSettings.h"
#include "RecordHash.h"
#include "Related.h"
#include "TimeTrackerDateCodec.h"

#include <algorithm>

namespace tallyfern {

TimeEntry::TimeEntry(Fields fields)
    : id(std::move(fields.id))
    , timerID(std::move(fields.timerID))
    , projectID(std::move(fields.projectID))
    , projectName(std::move(fields.projectName))
    , clientName(std::move(fields.clientName))
    , taskID(std::move(fields.taskID))
    , taskName(std::move(fields.taskName))
    , note(std::move(fields.note))
    , isBillable(fields.isBillable)
    , startedAt(fields.startedAt)
    , endedAt(fields.endedAt)
    , durationSeconds(std::max<qint64>(fields.durationSeconds, 0))
    , workDate(fields.workDate ? *fields.workDate
                               : OrganizationTimeSettings::serverDefault().calendar().startOfDay(fields.startedAt))
    , segments(std::move(fields.segments))
    , sourceStartedAt(std::move(fields.sourceStartedAt))
    , sourceEndedAt(std::move(fields.sourceEndedAt))
    , hasUnresolvedSourceTimestamps(fields.hasUnresolvedSourceTimestamps)
    , workItem(std::move(fields.workItem))
    , offlineVersion(std::move(fields.offlineVersion))
{ }

qint64 TimeEntry::elapsed(Instant now) const
{
    if (!isRunning())
        return durationSeconds;
    if (segments.empty())
        return elapsedSeconds(startedAt, now);
    qint64 total = 0;
    for (const TimeEntrySegment& segment : segments)
        total = addElapsedSeconds(total, segment.elapsed(now));
    return total;
}

bool TimeEntry::isMaterialization(const TimeEntry& other) const
{
    if (id == other.id)
        return true;
    return other.isRunning() && timerID && *timerID == other.presentationID();
}

Assignment TimeEntry::assignment() const
{
    return Assignment { .id = projectID + QLatin1Char(':') + taskID,
        .projectID = projectID,
        .projectName = projectName,
        .clientName = clientName,
        .taskID = taskID,
        .taskName = taskName,
        .isFavorite = false,
        .lastUsedAt = std::nullopt };
}

std::optional<Instant> TimeEntry::idleSegmentStartedAt() const
{
    if (!isRunning())
        return std::nullopt;
    if (segments.empty())
        return startedAt;
    const auto isOpen = [](const TimeEntrySegment& segment) { return !segment.endedAt; };
    const auto open = std::find_if(segments.begin(), segments.end(), isOpen);
    if (open == segments.end() || std::find_if(std::next(open), segments.end(), isOpen) != segments.end())
        return std::nullopt;
    return open->startedAt;
}

namespace {

struct Timing {
    std::optional<QString> sourceStartedAt;
    std::optional<QString> sourceEndedAt;
    Instant startedAt;
    std::optional<Instant> endedAt;
    qint64 durationSeconds = 0;
    Instant workDate;
    bool unresolved = false;
};

// The entry's times from whatever the record holds: explicit instants first, then the server's
// source texts, then the end minus the duration, and for want of anything the work date.
Timing readTiming(const JsonReader& reader)
{
    Timing timing;
    // The source texts are local times in the organisation's zone unless they name a zone.
    const QTimeZone zone = TimeTrackerDateCodec::organizationTimeZone(reader.context());
    timing.sourceStartedAt = reader.firstOf<QString>({ "sourceStartedAt", "source_started_at" });
    timing.sourceEndedAt = reader.firstOf<QString>({ "sourceEndedAt", "source_ended_at" });
    const auto parse = [&zone](const std::optional<QString>& raw) -> std::optional<Instant> {
        return raw ? TimeTrackerDateCodec::sourceTimestamp(*raw, zone) : std::nullopt;
    };
    const auto parsedStart = parse(timing.sourceStartedAt);
    const auto parsedEnd = parse(timing.sourceEndedAt);
    const auto explicitStart = reader.optional<Instant>("startedAt");
    const auto explicitEnd = reader.firstOf<Instant>({ "endedAt", "stoppedAt" });
    timing.durationSeconds
        = std::max<qint64>(reader.firstOf<qint64>({ "durationSeconds", "totalDurationSeconds" }).value_or(0), 0);

    const auto start = explicitStart ? explicitStart : parsedStart;
    timing.endedAt = explicitEnd ? explicitEnd : parsedEnd;
    if (auto stated = reader.optional<Instant>("workDate"))
        timing.workDate = *stated;
    else
        timing.workDate = OrganizationCalendar(zone, 2).startOfDay(start ? *start : timing.endedAt.value_or(Instant()));
    if (start)
        timing.startedAt = *start;
    else if (timing.endedAt)
        timing.startedAt = timing.endedAt->subtractSeconds(timing.durationSeconds);
    else
        timing.startedAt = timing.workDate;
    // The stored mark keeps what the writer knew: whether a local source time resolves depends on
    // the zone it is read in, and the stores read without the organisation's settings.
    timing.unresolved = (timing.sourceStartedAt && !parsedStart) || (timing.sourceEndedAt && !parsedEnd)
        || (!start && !timing.endedAt) || reader.optional<bool>("hasUnresolvedSourceTimestamps").value_or(false);
    return timing;
}

// Empty texts are written as null; the reader gives them their defaults again.
void putTextOrNull(JsonWriter& writer, const char* key, const QString& text)
{
    if (text.isEmpty())
        writer.putNull(key);
    else
        writer.put(key, text);
}

} // namespace

TimeEntry TimeEntry::fromJson(const JsonReader& reader)
{
    const auto project = reader.optional<Related>("project");
    const auto client = reader.optional<Related>("client");
    const auto task = reader.optional<Related>("task");
    std::optional<WorkItem> workItem;
    try {
        workItem = reader.optional<WorkItem>("workItem");
    } catch (const DecodingError&) {
        // A link that does not read is not worth losing the entry over.
    }
    auto offlineVersion = reader.optional<QString>("offlineVersion");
    QString id = reader.required<QString>("id");
    auto timerID = reader.firstOf<QString>({ "timerId", "timer_id" });
    QString projectID = textOrRelated(reader, "projectId", project, &Related::id, QString());
    QString projectName = textOrRelated(reader, "projectName", project, &Related::name, DefaultNames::project);
    QString clientName = textOrRelated(reader, "clientName", client, &Related::name, DefaultNames::client);
    QString taskID = textOrRelated(reader, "taskId", task, &Related::id, QString());
    QString taskName = textOrRelated(reader, "taskName", task, &Related::name, DefaultNames::noTask);
    QString note = reader.optional<QString>("note").value_or(QString());
    const bool isBillable = reader.optional<bool>("billable").value_or(true);

    Timing timing = readTiming(reader);
    auto segments
        = reader.optional<std::vector<TimeEntrySegment>>("segments").value_or(std::vector<TimeEntrySegment>());

    return TimeEntry({ .id = std::move(id),
        .timerID = std::move(timerID),
        .projectID = std::move(projectID),
        .projectName = std::move(projectName),
        .clientName = std::move(clientName),
        .taskID = std::move(taskID),
        .taskName = std::move(taskName),
        .note = std::move(note),
        .isBillable = isBillable,
        .startedAt = timing.startedAt,
        .endedAt = timing.endedAt,
        .durationSeconds = timing.durationSeconds,
        .workDate = timing.workDate,
        .segments = std::move(segments),
        .sourceStartedAt = std::move(timing.sourceStartedAt),
        .sourceEndedAt = std::move(timing.sourceEndedAt),
        .hasUnresolvedSourceTimestamps = timing.unresolved,
        .workItem = std::move(workItem),
        .offlineVersion = std::move(offlineVersion) });
}

void TimeEntry::toJson(JsonWriter& writer) const
{
    writer.putIfPresent("workItem", workItem);
    writer.putIfPresent("offlineVersion", offlineVersion);
    writer.put("id", id);
    writer.putIfPresent("timerId", timerID);
    writer.put("projectId", projectID);
    writer.put("projectName", projectName);
    writer.put("clientName", clientName);
    putTextOrNull(writer, "taskId", taskID);
    putTextOrNull(writer, "taskName", taskName);
    putTextOrNull(writer, "note", note);
    writer.put("billable", isBillable);
    writer.put("startedAt", startedAt);
    writer.putIfPresent("endedAt", endedAt);
    writer.put("durationSeconds", durationSeconds);
    writer.put("workDate", workDate);
    // The reader derives the mark from the source texts, but a marked entry must never read back as
    // running or editable: the written "startedAt" would resolve an entry that was marked for
    // having no time at all, and a local source time that a daylight-saving change skips in the
    // organisation's zone may well exist in the zone of a reader without settings. The mark is
    // therefore written when set; readers that do not know the key still see an empty source start
    // on an entry without source texts.
    if (hasUnresolvedSourceTimestamps && !sourceStartedAt && !sourceEndedAt)
        writer.put("sourceStartedAt", QString());
    else
        writer.putIfPresent("sourceStartedAt", sourceStartedAt);
    writer.putIfPresent("sourceEndedAt", sourceEndedAt);
    if (!segments.empty())
        writer.put("segments", segments);
    if (hasUnresolvedSourceTimestamps)
        writer.put("hasUnresolvedSourceTimestamps", true);
}

size_t qHash(const TimeEntry& value, size_t seed)
{
    return RecordHash(seed)
        .add(value.id)
        .add(value.timerID)
        .add(value.projectID)
        .add(value.projectName)
        .add(value.clientName)
        .add(value.taskID)
        .add(value.taskName)
        .add(value.note)
        .add(value.isBillable)
        .add(value.startedAt)
        .add(value.endedAt)
        .add(value.durationSeconds)
        .add(value.workDate)
        .add(value.segments)
        .add(value.sourceStartedAt)
        .add(value.sourceEndedAt)
        .add(value.hasUnresolvedSourceTimestamps)
        .add(value.workItem)
        .add(value.offlineVersion)
        .value();
}

} // namespace tallyfern
