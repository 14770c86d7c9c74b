#include "DiagnosticReductions.h"

#include "APIError.h"
#include "CanonicalUuid.h"
#include "Sha256.h"
#include "TransportError.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <array>

namespace tallyfern {

namespace {

constexpr std::array<const char*, 19> kAllowedSegments = {
    "api",
    "v1",
    "time",
    "state",
    "offline",
    "timers",
    "time-entries",
    "start",
    "stop",
    "restart",
    "manual",
    "idle-resolution",
    "reminders",
    "tracking-preferences",
    "preferences",
    "assignments",
    "search",
    "events",
    "me",
};

constexpr std::array<const char*, 8> kCategories = {
    "offline",
    "unauthorized",
    "conflict",
    "validation",
    "rate-limited",
    "server",
    "invalid-response",
    "unknown",
};

constexpr qsizetype kMaxRouteSegments = 8;

// The whole text must match ("$" alone would also accept a final line break). Each pattern is
// compiled once per thread: the history is used from more than one.
QRegularExpression wholeText(const char* pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(pattern)));
}

bool matches(const QRegularExpression& pattern, const QString& text)
{
    return pattern.match(text).hasMatch();
}

bool isAllowedSegment(const QString& segment)
{
    return std::ranges::any_of(
        kAllowedSegments, [&](const char* allowed) { return segment == QLatin1String(allowed); });
}

// The path of a URL reference with its escapes decoded; empty when the text is no URL reference.
// Runs of slashes are folded first, so that a leading "//" reads as a path rather than a host;
// empty segments are dropped afterwards anyway.
QString decodedPath(const QString& text)
{
    qsizetype end = text.size();
    for (const QChar mark : { QChar(u'?'), QChar(u'#') }) {
        const qsizetype index = text.indexOf(mark);
        if (index >= 0)
            end = std::min(end, index);
    }
    QString head = text.left(end);
    thread_local const QRegularExpression slashes(QStringLiteral("/{2,}"));
    head.replace(slashes, QStringLiteral("/"));
    const QUrl url(head + text.mid(end), QUrl::StrictMode);
    if (!url.isValid())
        return {};
    return url.path(QUrl::FullyDecoded);
}

} // namespace

std::optional<QString> DiagnosticReductions::ownerKey(const std::optional<QString>& owner)
{
    if (!owner)
        return std::nullopt;
    return Sha256::hexOfUtf8(*owner);
}

bool DiagnosticReductions::isOwnerKey(const QString& text)
{
    thread_local const QRegularExpression pattern = wholeText("[a-f0-9]{64}");
    return matches(pattern, text);
}

QString DiagnosticReductions::route(const QString& path)
{
    const QStringList segments = decodedPath(path).split(u'/', Qt::SkipEmptyParts);
    QStringList reduced;
    for (const QString& segment : segments) {
        if (reduced.size() == kMaxRouteSegments)
            break;
        reduced.append(isAllowedSegment(segment) ? segment : QStringLiteral(":id"));
    }
    return u'/' + reduced.join(u'/');
}

QString DiagnosticReductions::category(const std::exception* error)
{
    if (const auto* apiError = dynamic_cast<const APIError*>(error)) {
        switch (apiError->kind()) {
        case APIError::Kind::conflict:
            return QStringLiteral("conflict");
        case APIError::Kind::validation:
            return QStringLiteral("validation");
        case APIError::Kind::rateLimited:
            return QStringLiteral("rate-limited");
        case APIError::Kind::server:
            return QStringLiteral("server");
        case APIError::Kind::offline:
            return QStringLiteral("offline");
        case APIError::Kind::unauthorized:
            return QStringLiteral("unauthorized");
        case APIError::Kind::malformedResponse:
            return QStringLiteral("invalid-response");
        }
    }
    if (const auto* transportError = dynamic_cast<const TransportError*>(error))
        return QStringLiteral("url-error-%1").arg(transportError->code());
    return QStringLiteral("unknown");
}

bool DiagnosticReductions::isKnownCategory(const QString& category)
{
    if (std::ranges::any_of(kCategories, [&](const char* known) { return category == QLatin1String(known); }))
        return true;
    thread_local const QRegularExpression pattern = wholeText("url-error--?[0-9]{1,5}");
    return matches(pattern, category);
}

std::optional<QString> DiagnosticReductions::correlation(const std::optional<QString>& id)
{
    if (!id)
        return std::nullopt;
    if (isCanonicalUuidText(*id))
        return id->toLower();
    thread_local const QRegularExpression token = wholeText("req-[a-z0-9]{1,16}");
    if (matches(token, *id))
        return *id;
    return std::nullopt;
}

QString DiagnosticReductions::serverLabel(const QUrl& url, const QStringList& knownServiceHosts)
{
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    const bool known = !host.isEmpty()
        && std::ranges::any_of(knownServiceHosts, [&](const QString& known) { return known.toLower() == host; });
    if (known && url.scheme() == QLatin1String("https"))
        return QStringLiteral("https://") + host;
    return QStringLiteral("custom-server-") + ownerKey(host)->left(12);
}

QString DiagnosticReductions::version(const QVariant& value)
{
    thread_local const QRegularExpression pattern = wholeText("[0-9.]{1,32}");
    if (value.typeId() == QMetaType::QString && matches(pattern, value.toString()))
        return value.toString();
    return QStringLiteral("unknown");
}

std::optional<DiagnosticEvent> DiagnosticReductions::sanitized(DiagnosticEvent event)
{
    if (event.owner) {
        if (!isOwnerKey(*event.owner))
            return std::nullopt;
        if (event.route)
            event.route = route(*event.route);
        event.requestID = correlation(event.requestID);
        event.serverRequestID = correlation(event.serverRequestID);
        if (event.category && !isKnownCategory(*event.category))
            event.category = QStringLiteral("unknown");
    } else {
        switch (event.kind) {
        case DiagnosticKind::launch:
        case DiagnosticKind::cleanExit:
        case DiagnosticKind::previousSessionInterrupted:
            break;
        default:
            if (!isMarkerKind(event.kind))
                return std::nullopt;
        }
        event.route.reset();
        event.category.reset();
        event.requestID.reset();
        event.serverRequestID.reset();
    }
    if (event.status && (*event.status < 100 || *event.status > 599))
        event.status.reset();
    event.occurrences = std::clamp<qint64>(event.occurrences, 1, DiagnosticEvent::maxOccurrences);
    return event;
}

} // namespace tallyfern
