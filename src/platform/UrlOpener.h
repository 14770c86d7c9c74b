#pragma once

#include <QUrl>

namespace tallyfern {

// Opens an address in the desktop's default handler (the browser for web addresses). The folders
// below the user interface have no Qt Gui, so they reach the desktop only through this interface.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when the desktop refused or could not start a handler. Main thread.
    virtual bool open(const QUrl& url) = 0;
};

} // namespace tallyfern
