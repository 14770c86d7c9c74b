#include "WorkItem.h"

#include "RecordHash.h"

namespace tallyfern {

namespace {

// What the platform's URL reader accepts: a non-empty text with no character that is not allowed
// in an address (a blank, for example) and no broken percent escape.
std::optional<QUrl> urlFromText(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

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
    const QString url = reader.required<QString>("url");
    const auto parsed = urlFromText(url);
    if (!parsed)
        throw DecodingError::dataCorrupted(QStringLiteral("Invalid URL string.")).within(QStringLiteral("url"));
    item.url = *parsed;
    item.title = reader.optional<QString>("title");
    return item;
}

void WorkItem::toJson(JsonWriter& writer) const
{
    writer.put("provider", provider);
    writer.put("id", id);
    writer.put("url", url.toString(QUrl::FullyEncoded));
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
