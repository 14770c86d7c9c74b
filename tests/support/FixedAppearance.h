#pragma once

#include "DesktopAppearance.h"

namespace tallyfern {

// Fixes the application's appearance for the life of the object, then lets it follow the desktop
// again, so that views draw the same whatever desktop runs the tests.
class FixedAppearance {
public:
    explicit FixedAppearance(Appearance appearance) { set(appearance); }
    ~FixedAppearance() { DesktopAppearance::instance().setOverride(std::nullopt); }
    FixedAppearance(const FixedAppearance&) = delete;
    FixedAppearance& operator=(const FixedAppearance&) = delete;

    void set(Appearance appearance) { DesktopAppearance::instance().setOverride(appearance); }
};

} // namespace tallyfern
