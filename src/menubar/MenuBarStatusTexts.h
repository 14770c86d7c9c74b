#pragma once

#include <QString>

namespace tallyfern {

struct MenuBarStatusState;

// The texts of the tray item for one state: what the time segment reads, the tooltip and the
// accessibility label. Compares equal when nothing the user sees or hears changed, so the tray
// item is only updated on a real change.
struct MenuBarStatusTexts {
    // "1:02" or "1:02:05"; dashes of the same shape when there is no time to show.
    QString timeText;
    QString toolTip;
    QString accessibleName;
    // The widest time text of the chosen shape, for panels that reserve room for a text label.
    QString labelGuide;

    static MenuBarStatusTexts describe(const MenuBarStatusState& state, bool showSeconds, bool isOffline);

    friend bool operator==(const MenuBarStatusTexts&, const MenuBarStatusTexts&) = default;
};

} // namespace tallyfern
