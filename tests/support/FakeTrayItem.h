#pragma once

#include "TrayItem.h"

#include <vector>

namespace tallyfern {

// A tray item that keeps every appearance it was given; tests click it through its signals.
class FakeTrayItem final : public TrayItem {
public:
    using TrayItem::TrayItem;

    void setAppearance(const Appearance& appearance) override { shown.push_back(appearance); }
    const Appearance& current() const { return shown.back(); }

    std::vector<Appearance> shown;
};

} // namespace tallyfern
