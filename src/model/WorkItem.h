#pragma once

#include "Json.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace tallyfern {

// An item in an outside work tracker that a time entry links to.
struct WorkItem {
    enum class Provider { jira, clickup, other };

    Provider provider = Provider::other;
    // The item's key in its tracker.
    QString id {};
    QUrl url {};
    std::optional<QString> title {};

    // "Jira", "ClickUp", or for other trackers the host of the address ("Link" without one).
    QString providerName() const;
    // "Open in " and the provider name.
    QString openActionTitle() const;
    // "Jira KEY-1", "ClickUp abc", or the bare id for other trackers.
    QString label() const;

    // "provider", "id" and "url" are required; the address must be a valid URL.
    static WorkItem fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const WorkItem&, const WorkItem&) = default;
};

size_t qHash(const WorkItem& value, size_t seed = 0);

// Any text other than "jira" and "clickup" (compared exactly) reads as `other`.
template <> struct JsonCodec<WorkItem::Provider> {
    static WorkItem::Provider read(const QJsonValue& value, const JsonContext&);
    static QJsonValue write(WorkItem::Provider value, const JsonContext&);
};

} // namespace tallyfern
