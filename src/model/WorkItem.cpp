#include "WorkItem.h"

#include "RecordHash.h"

namespace tallyfern {

QString WorkItem::providerName() const
{
    switch (provider) {
    case Provider::jira:
        return QStringLiteral("Jira");
    case Provider::clickup:
        return QStringLiteral("ClickUp");
    case Provider::other:
        break;
    }
    const QString host = url.host();
    return host.isEmpty() ? QStringLiteral("Link") : host;
}

QString WorkItem::openActionTitle() const
{
    return QStringLiteral("Open in ") + providerName();
}

QString WorkItem::label() const
{
    switch (provider) {
    case Provider::jira:
        return QStringLiteral("Jira ") + id;
    case Provider::clickup:
        return QStringLiteral("ClickUp ") + id;
    case Provider::other:
        break;
    }
    return id;
}

WorkItem WorkItem::fromJson(const JsonReader& reader)
{
    WorkItem item;
    item.provider = reader.required<Provider>("provider");
    item.id = reader.required<QString>("id");
    item.url = reader.required<QUrl>("url");
    item.title = reader.optional<QString>("title");
    return item;
}

void WorkItem::toJson(JsonWriter& writer) const
{
    writer.put("provider", provider);
    writer.put("id", id);
    writer.put("url", url);
    writer.putIfPresent("title", title);
}

size_t qHash(const WorkItem& value, size_t seed)
{
    return RecordHash(seed).add(int(value.provider)).add(value.id).add(value.url).add(value.title).value();
}

WorkItem::Provider JsonCodec<WorkItem::Provider>::read(const QJsonValue& value, const JsonContext&)
{
    if (!value.isString())
        throw DecodingError::typeMismatch("a text");
    const QString text = value.toString();
    if (text == QLatin1String("jira"))
        return WorkItem::Provider::jira;
    if (text == QLatin1String("clickup"))
        return WorkItem::Provider::clickup;
    return WorkItem::Provider::other;
}

QJsonValue JsonCodec<WorkItem::Provider>::write(WorkItem::Provider value, const JsonContext&)
{
    switch (value) {
    case WorkItem::Provider::jira:
        return QStringLiteral("jira");
    case WorkItem::Provider::clickup:
        return QStringLiteral("clickup");
    case WorkItem::Provider::other:
        break;
    }
    return QStringLiteral("other");
}

} // namespace tallyfern
