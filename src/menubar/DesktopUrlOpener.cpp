#include "DesktopUrlOpener.h"

#include <QDesktopServices>

namespace tallyfern {

bool DesktopUrlOpener::open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace tallyfern
