#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

namespace tallyfern {

// The Qt platform to start on when the desktop's choice does not suit a tray application: on a
// Wayland session that also offers X11 (DISPLAY set), X11, where a window may place itself at
// the tray item; nothing when the user chose a platform (QT_QPA_PLATFORM) or there is no X11.
// `environment` reads a variable, empty when unset.
std::optional<QByteArray> preferredDisplayPlatform(const std::function<QByteArray(const char*)>& environment);

// Applies that choice to this process; before the application object is made.
void choosePreferredDisplayPlatform();

} // namespace tallyfern
