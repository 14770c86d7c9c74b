#include "DecodingError.h"

namespace tallyfern {

namespace {

std::string message(const QString& description, const QString& path)
{
    if (path.isEmpty())
        return description.toStdString();
    return (description + QStringLiteral(" (at ") + path + QStringLiteral(")")).toStdString();
}

} // namespace

DecodingError::DecodingError(const QString& description, const QString& path)
    : std::runtime_error(message(description, path))
    , m_description(description)
    , m_path(path)
{ }

DecodingError DecodingError::missingKey(const QString& key)
{
    return DecodingError(QStringLiteral("No value for the key \"%1\".").arg(key));
}

DecodingError DecodingError::typeMismatch(const char* expected)
{
    return DecodingError(QStringLiteral("Expected %1.").arg(QLatin1String(expected)));
}

DecodingError DecodingError::dataCorrupted(const QString& description)
{
    return DecodingError(description);
}

DecodingError DecodingError::within(const QString& component) const
{
    QString path = component;
    if (!m_path.isEmpty())
        path += m_path.startsWith(QLatin1Char('[')) ? m_path : QLatin1Char('.') + m_path;
    return DecodingError(m_description, path);
}

} // namespace tallyfern
