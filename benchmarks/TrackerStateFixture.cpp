#include "TrackerStateFixture.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace tallyfern {

namespace {

QString stamp(qint64 secondsSinceEpoch)
{
    return QString::fromLatin1(
        QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC).toString(Qt::ISODateWithMs).toLatin1());
}

QJsonObject reference(const QString& kind, int index)
{
    return QJsonObject { { QStringLiteral("id"), QStringLiteral("%1-%2").arg(kind).arg(index) },
        { QStringLiteral("name"), QStringLiteral("%1 number %2").arg(kind).arg(index) } };
}

QJsonObject entry(int index, qint64 dayStart)
{
    const qint64 start = dayStart + 3600 + (index % 20) * 1200;
    QJsonArray segments;
    for (int segment = 0; segment < 2; ++segment) {
        const qint64 from = start + segment * 600;
        segments.append(QJsonObject { { QStringLiteral("id"), QStringLiteral("seg-%1-%2").arg(index).arg(segment) },
            { QStringLiteral("sequence"), segment }, { QStringLiteral("startedAt"), stamp(from) },
            { QStringLiteral("endedAt"), stamp(from + 300) }, { QStringLiteral("durationSeconds"), 300 } });
    }
    QJsonObject object {
        { QStringLiteral("id"),
            QStringLiteral("7d3f%1-0b7d-4c55-9a51-1f0e4b2d7c10").arg(index, 4, 16, QLatin1Char('0')) },
        { QStringLiteral("timerId"), QStringLiteral("timer-%1").arg(index) },
        { QStringLiteral("projectId"), QStringLiteral("project-%1").arg(index % 40) },
        { QStringLiteral("taskId"), QStringLiteral("task-%1").arg(index % 90) },
        { QStringLiteral("workDate"), QDateTime::fromSecsSinceEpoch(dayStart, Qt::UTC).date().toString(Qt::ISODate) },
        { QStringLiteral("startedAt"), stamp(start) },
        { QStringLiteral("endedAt"), stamp(start + 900) },
        { QStringLiteral("durationSeconds"), 600 },
        { QStringLiteral("title"), QStringLiteral("Entry %1").arg(index) },
        { QStringLiteral("note"), QStringLiteral("Worked on item %1 with the team").arg(index) },
        { QStringLiteral("billable"), index % 3 != 0 },
        { QStringLiteral("project"), reference(QStringLiteral("project"), index % 40) },
        { QStringLiteral("client"), reference(QStringLiteral("client"), index % 12) },
        { QStringLiteral("task"), reference(QStringLiteral("task"), index % 90) },
        { QStringLiteral("timing"), QJsonObject { { QStringLiteral("segments"), segments } } },
    };
    if (index % 2 == 0)
        object.insert(QStringLiteral("workItem"),
            QJsonObject {
                { QStringLiteral("provider"), index % 4 == 0 ? QStringLiteral("jira") : QStringLiteral("clickup") },
                { QStringLiteral("id"), QStringLiteral("TF-%1").arg(index) },
                { QStringLiteral("url"), QStringLiteral("https://tracker.example/browse/TF-%1").arg(index) },
                { QStringLiteral("title"), QStringLiteral("Ticket %1").arg(index) } });
    return object;
}

} // namespace

QByteArray trackerStateFixture(int entryCount)
{
    const qint64 today = 1'733'961'600; // 2024-12-12T00:00:00Z
    QJsonArray todayEntries;
    QJsonArray weekEntries;
    for (int index = 0; index < entryCount; ++index) {
        const qint64 day = today - (index % 7) * 86400;
        (index % 7 == 0 ? todayEntries : weekEntries).append(entry(index, day));
    }
    QJsonArray assignments;
    for (int index = 0; index < 90; ++index)
        assignments.append(
            QJsonObject { { QStringLiteral("id"), QStringLiteral("project-%1:task-%2").arg(index % 40).arg(index) },
                { QStringLiteral("projectId"), QStringLiteral("project-%1").arg(index % 40) },
                { QStringLiteral("projectName"), QStringLiteral("Project %1").arg(index % 40) },
                { QStringLiteral("clientName"), QStringLiteral("Client %1").arg(index % 12) },
                { QStringLiteral("taskId"), QStringLiteral("task-%1").arg(index) },
                { QStringLiteral("taskName"), QStringLiteral("Task %1").arg(index) },
                { QStringLiteral("isFavorite"), index % 9 == 0 } });
    const QJsonObject timer {
        { QStringLiteral("id"), QStringLiteral("timer-running") },
        { QStringLiteral("entryId"), QStringLiteral("entry-running") },
        { QStringLiteral("projectId"), QStringLiteral("project-1") },
        { QStringLiteral("taskId"), QStringLiteral("task-1") },
        { QStringLiteral("status"), QStringLiteral("running") },
        { QStringLiteral("billable"), true },
        { QStringLiteral("startedAt"), stamp(today + 30000) },
        { QStringLiteral("totalDurationSeconds"), 120 },
        { QStringLiteral("workDate"), QStringLiteral("2024-12-12") },
        { QStringLiteral("project"), reference(QStringLiteral("project"), 1) },
        { QStringLiteral("segments"), QJsonArray {} },
    };
    const QJsonObject state {
        { QStringLiteral("offlineRevision"), QStringLiteral("rev-42") },
        { QStringLiteral("current"), timer },
        { QStringLiteral("todayEntries"), todayEntries },
        { QStringLiteral("weekEntries"), weekEntries },
        { QStringLiteral("assignments"), assignments },
        { QStringLiteral("serverDate"), stamp(today + 30120) },
        { QStringLiteral("todayDate"), QStringLiteral("2024-12-12") },
        { QStringLiteral("weekStart"), QStringLiteral("2024-12-09") },
        { QStringLiteral("weekEnd"), QStringLiteral("2024-12-15") },
        { QStringLiteral("organizationSettings"),
            QJsonObject { { QStringLiteral("timezone"), QStringLiteral("Europe/Berlin") },
                { QStringLiteral("weekStartsOn"), 1 } } },
    };
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

} // namespace tallyfern
