#pragma once

#include "UrlOpener.h"

namespace tallyfern {

// Opens addresses with the desktop's default handler through Qt Gui. Main thread only.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

} // namespace tallyfern
