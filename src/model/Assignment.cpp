#include "Assignment.h"

#include "DefaultNames.h"
#include "Json.h"
#include "RecordHash.h"
#include "Related.h"

#include <QCollator>

namespace tallyfern {

namespace {

// The locale whose collation orders names. The C locale (what a system without a language
// setting runs under) would order by code point, putting "Ångström" after "zebra" and every
// accented name after the plain ones: English collation orders them as a reader expects.
QLocale collationLocale()
{
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English) : locale;
}

// Building a collator is costly and a QCollator may not be shared between threads: keep one per
// thread and rebuild it when the default locale changes.
int compareLocalizedCaseInsensitive(const QString& a, const QString& b)
{
    thread_local std::optional<QCollator> collator;
    const QLocale locale = collationLocale();
    if (!collator || collator->locale() != locale) {
        collator.emplace(locale);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
    }
    return collator->compare(a, b);
}

} // namespace

QString Assignment::displayName() const
{
    return projectName + QStringLiteral(" \u00B7 ") + taskName;
}

QString Assignment::searchText() const
{
    return (clientName + QLatin1Char(' ') + projectName + QLatin1Char(' ') + taskName).toLower();
}

bool Assignment::sort(const Assignment& a, const Assignment& b)
{
    if (a.isFavorite != b.isFavorite)
        return a.isFavorite;
    // An absent instant orders before every present one: never used counts as the distant past.
    if (a.lastUsedAt != b.lastUsedAt)
        return a.lastUsedAt > b.lastUsedAt;
    return compareLocalizedCaseInsensitive(a.displayName(), b.displayName()) < 0;
}

Assignment Assignment::fromJson(const JsonReader& reader)
{
    const auto project = reader.optional<Related>("project");
    const auto client = reader.optional<Related>("client");
    const auto task = reader.optional<Related>("task");

    Assignment assignment;
    if (auto id = reader.optional<QString>("id")) {
        assignment.id = *id;
    } else {
        // The nested objects never stand in for the built id.
        assignment.id = reader.required<QString>("projectId") + QLatin1Char(':')
            + reader.optional<QString>("taskId").value_or(QString());
    }
    assignment.projectID = textOrRelated(reader, "projectId", project, &Related::id, QString());
    assignment.projectName = textOrRelated(reader, "projectName", project, &Related::name, DefaultNames::project);
    assignment.clientName = textOrRelated(reader, "clientName", client, &Related::name, DefaultNames::client);
    assignment.taskID = textOrRelated(reader, "taskId", task, &Related::id, QString());
    assignment.taskName = textOrRelated(reader, "taskName", task, &Related::name, DefaultNames::noTask);
    assignment.isFavorite = reader.firstOf<bool>({ "isFavorite", "favorite" }).value_or(false);
    assignment.lastUsedAt = reader.firstOf<Instant>({ "lastUsedAt", "lastUsed" });
    return assignment;
}

void Assignment::toJson(JsonWriter& writer) const
{
    writer.put("id", id);
    writer.put("projectId", projectID);
    writer.put("projectName", projectName);
    writer.put("clientName", clientName);
    writer.put("taskId", taskID);
    writer.put("taskName", taskName);
    writer.put("isFavorite", isFavorite);
    writer.putIfPresent("lastUsedAt", lastUsedAt);
}

size_t qHash(const Assignment& value, size_t seed)
{
    return RecordHash(seed)
        .add(value.id)
        .add(value.projectID)
        .add(value.projectName)
        .add(value.clientName)
        .add(value.taskID)
        .add(value.taskName)
        .add(value.isFavorite)
        .add(value.lastUsedAt)
        .value();
}

} // namespace tallyfern
