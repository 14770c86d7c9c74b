#pragma once

#include "UrlOpener.h"

#include <QUrl>

#include <vector>

namespace tallyfern {

// Records every address it is asked to open; answers `succeeds`.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        opened.push_back(url);
        return succeeds;
    }

    std::vector<QUrl> opened;
    bool succeeds = true;
};

} // namespace tallyfern
