#include "PathSegment.h"

#include "APIError.h"

#include <QUrl>

namespace tallyfern {

QString pathSegment(const QString& identifier)
{
    if (identifier.isEmpty() || identifier == QLatin1String(".") || identifier == QLatin1String(".."))
        throw APIError::validation(QStringLiteral("The identifier \"%1\" cannot name a record.").arg(identifier));
    return QString::fromLatin1(QUrl::toPercentEncoding(identifier));
}

} // namespace tallyfern
