/*
 * Builds the desktop services; each one gets the clock and URL opener already resolved to the ones
 * given or to the system's own.
 */
#include "DesktopServices.h"

#include "SystemIdleTimeSource.h"
#include "XdgAutostartService.h"

#include <memory>

namespace tallyfern {

// Later members get this->clock and this->urlOpener, not the parameters, which may be null.
// systemClock and browserOpener are declared first, so they exist when these references bind.
DesktopServices::DesktopServices(UrlOpener* urlOpener, Clock* clock)
    : clock(clock ? *clock : systemClock)
    , urlOpener(urlOpener ? *urlOpener : browserOpener)
    , exchange(this->clock)
    , browser(exchange, this->urlOpener, random, uuids)
    , launchAtLogin(std::make_shared<XdgAutostartService>(XdgAutostartService::forThisApplication()))
    , keyGrabber(QByteArray(), X11KeyGrabber::isWaylandSession())
    , shortcuts(ShortcutBinding::defaultBinding(), keyGrabber, &applicationKeys)
    , idleMonitor(300, 30, std::make_shared<SystemIdleTimeSource>(), this->clock)
    , updater(this->clock)
    , exportDialogs(this->urlOpener)
{ }

} // namespace tallyfern
