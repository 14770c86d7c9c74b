/*
 * Turns an owner id into the text a settings key carries, escaping one character at a time.
 */
#include "OwnerSettingsKey.h"

namespace tallyfern {

QString OwnerSettingsKey::escapedOwnerID(const QString& ownerID)
{
    QString escaped;
    escaped.reserve(ownerID.size());
    for (const QChar character : ownerID) {
        // For example, "a/b" gives "a%2Fb", while "a%2Fb" gives "a%252Fb", so the two keys differ.
        if (character == u'%')
            escaped += QLatin1String("%25");
        else if (character == u'/')
            escaped += QLatin1String("%2F");
        else if (character == u'\\')
            escaped += QLatin1String("%5C");
        else
            escaped += character;
    }
    return escaped;
}

} // namespace tallyfern
