#include "WebAddress.h"

namespace tallyfern {

bool isOpenableWebAddress(const QUrl& address)
{
    return address.isValid() && address.scheme() == QLatin1String("https") && !address.host().isEmpty()
        && address.userInfo().isEmpty();
}

} // namespace tallyfern
