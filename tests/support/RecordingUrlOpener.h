#pragma once

#include "UrlOpener.h"

#include <QUrl>

#include <utility>
#include <vector>

namespace tallyfern {

// Records every address it is asked to open; answers `succeeds`. Of an address it follows it keeps
// how to report the handler's end, for the test to call (endHandler()).
class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        opened.push_back(url);
        return succeeds;
    }

    bool openAndFollow(const QUrl& url, HandlerEnded ended) override
    {
        if (!open(url))
            return false;
        followed.push_back(std::move(ended));
        return true;
    }

    // Reports the end of the handler of the last followed address, as the desktop would.
    void endHandler(bool opened)
    {
        if (!followed.empty() && followed.back())
            std::exchange(followed.back(), nullptr)(opened);
    }

    std::vector<QUrl> opened;
    std::vector<HandlerEnded> followed;
    bool succeeds = true;
};

} // namespace tallyfern
