#include "UrlQueryEncoded.h"

#include <QUrl>

namespace tallyfern {

QString urlQueryEncoded(const QString& text)
{
    if (!text.isValidUtf16())
        return {};
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace tallyfern
