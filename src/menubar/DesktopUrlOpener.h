#pragma once

#include "UrlOpener.h"

#include <QObject>

namespace tallyfern {

// Opens addresses with the desktop's default handler through Qt Gui. Main thread only.
//
// openAndFollow() runs the desktop's opener, xdg-open, itself, so that its exit status tells
// whether a handler took the address: xdg-open starts happily on a desktop without a browser and
// only then fails. The address is its one argument (no shell); what it prints is dropped, as it
// repeats the address. Without xdg-open on the path it opens as open() does, without following.
// An opener still running when this object goes is stopped; a browser it started stays.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
    bool openAndFollow(const QUrl& url, HandlerEnded ended) override;

private:
    // The parent of the openers that run.
    QObject m_running;
};

} // namespace tallyfern
