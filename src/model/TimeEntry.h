#pragma once

#include "Assignment.h"
#include "Instant.h"
#include "TimeEntrySegment.h"
#include "WorkItem.h"

#include <QString>

#include <optional>
#include <vector>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// One block of tracked time on a project and task. A running timer is an entry without an end.
// `id`, `timerID`, the two source texts and `hasUnresolvedSourceTimestamps` describe where the
// entry came from and are not meant to change once it is built.
struct TimeEntry {
    // The values an entry is built from (designated initialisers name them); the absent ones may
    // be left out.
    struct Fields {
        QString id {};
        std::optional<QString> timerID {};
        QString projectID {};
        QString projectName {};
        QString clientName {};
        QString taskID {};
        QString taskName {};
        QString note {};
        bool isBillable = false;
        Instant startedAt {};
        std::optional<Instant> endedAt {};
        qint64 durationSeconds = 0;
        std::optional<Instant> workDate {};
        std::vector<TimeEntrySegment> segments {};
        std::optional<QString> sourceStartedAt {};
        std::optional<QString> sourceEndedAt {};
        bool hasUnresolvedSourceTimestamps = false;
        std::optional<WorkItem> workItem {};
        std::optional<QString> offlineVersion {};
    };

    // Stores a negative duration as 0, and without a work date the start of `startedAt`'s day
    // in the server-default organisation calendar; everything else as given.
    explicit TimeEntry(Fields fields);

    // A server id, or a local id while the offline layer holds the entry.
    QString id;
    // The server timer the entry belongs to.
    std::optional<QString> timerID;
    // May be empty.
    QString projectID;
    QString projectName;
    QString clientName;
    // May be empty.
    QString taskID;
    QString taskName;
    QString note;
    bool isBillable;
    Instant startedAt;
    // Absent while the timer runs.
    std::optional<Instant> endedAt;
    // The recorded tracked seconds, never negative.
    qint64 durationSeconds;
    // The start of the work day (in the organisation's zone) the entry counts for.
    Instant workDate;
    std::vector<TimeEntrySegment> segments;
    // The server's source times exactly as written there, unparsed.
    std::optional<QString> sourceStartedAt;
    std::optional<QString> sourceEndedAt;
    // The entry's times could not be resolved: it is then neither running nor editable.
    bool hasUnresolvedSourceTimestamps;
    std::optional<WorkItem> workItem;
    // The offline version of the server timer behind the entry.
    std::optional<QString> offlineVersion;

    bool isRunning() const { return !endedAt && !hasUnresolvedSourceTimestamps; }
    bool isEditable() const { return !hasUnresolvedSourceTimestamps; }
    // `timerID` when present, else `id`: what a running entry and its later server record share.
    const QString& presentationID() const { return timerID ? *timerID : id; }

    // Whole seconds tracked as of `now`: the recorded duration unless running; while running the
    // sum of the segments, or the time since the start when there are none. Never below 0.
    qint64 elapsed(Instant now) const;
    // Whether this entry is the (server's) record of `other`: the same id, or, while `other`
    // runs, a timer id equal to `other`'s presentation id.
    bool isMaterialization(const TimeEntry& other) const;
    // The assignment the entry was tracked on ("projectID:taskID", not a favourite, never used).
    Assignment assignment() const;
    // Where the running entry's open stretch began: its start without segments, the start of the
    // one open segment, otherwise (stopped, or not exactly one open segment) absent.
    std::optional<Instant> idleSegmentStartedAt() const;

    // Reads the stored and the server's shapes tolerantly (camelCase first, a few snake_case and
    // alternate keys, nested project/client/task objects, defaults for missing names), fills a
    // missing start, end and work date from what there is, and marks an entry whose times cannot
    // be resolved. A work item that does not read is dropped. Writes the canonical keys only.
    static TimeEntry fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const TimeEntry&, const TimeEntry&) = default;
};

size_t qHash(const TimeEntry& value, size_t seed = 0);

} // namespace tallyfern
