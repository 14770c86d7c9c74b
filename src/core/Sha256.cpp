#include "Sha256.h"

#include <QCryptographicHash>

namespace tallyfern {

QByteArray Sha256::digest(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QString Sha256::hex(QByteArrayView bytes)
{
    return QString::fromLatin1(digest(bytes).toHex());
}

QString Sha256::hexOfUtf8(QStringView text)
{
    return hex(text.toUtf8());
}

} // namespace tallyfern
