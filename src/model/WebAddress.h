#pragma once

#include <QUrl>

namespace tallyfern {

// Whether an address from outside (the server, a stored record) may be handed to the desktop to
// open: a valid https address with a host and no user information.
bool isOpenableWebAddress(const QUrl& address);

} // namespace tallyfern
