#pragma once

#include <QUrl>

#include <functional>

namespace tallyfern {

// Opens an address in the desktop's default handler (the browser for web addresses). The folders
// below the user interface have no Qt Gui, so they reach the desktop only through this interface.
class UrlOpener {
public:
    // How a handler that was started ended: true when it reports that it opened the address.
    using HandlerEnded = std::function<void(bool opened)>;

    virtual ~UrlOpener() = default;
    // False when the desktop refused or could not start a handler. Main thread.
    virtual bool open(const QUrl& url) = 0;
    // Opens as open() does, and tells `ended` later, once and on the main thread, how the handler
    // ended, where the handler can be followed (a desktop without a browser starts the handler,
    // which then fails). Never calls `ended` when it returns false, or when it cannot follow the
    // handler; by default it cannot.
    virtual bool openAndFollow(const QUrl& url, HandlerEnded ended)
    {
        Q_UNUSED(ended);
        return open(url);
    }
};

} // namespace tallyfern
