/*
 * Builds the tray item's time text, label guide, tooltip and accessibility name from a status
 * state. The wording depends on whether a direct action exists and whether a timer runs. When
 * offline, a notice is put in front of both the shown and the spoken text.
 */
#include "MenuBarStatusTexts.h"

#include "DurationFormatter.h"
#include "MenuBarStatusState.h"

namespace tallyfern {

namespace {

QString timeTextOf(const MenuBarStatusState& state, bool showSeconds)
{
    if (state.displaySeconds)
        return DurationFormatter::shortClock(*state.displaySeconds, showSeconds);
    // The dashes take the same shape as the clock text, for example "--:--" for the short form.
    return showSeconds ? QStringLiteral("--:--:--") : QStringLiteral("--:--");
}

} // namespace

MenuBarStatusTexts MenuBarStatusTexts::describe(const MenuBarStatusState& state, bool showSeconds, bool isOffline)
{
    MenuBarStatusTexts texts;
    texts.timeText = timeTextOf(state, showSeconds);
    texts.labelGuide = showSeconds ? QStringLiteral("00:00:00") : QStringLiteral("00:00");

    if (state.isActionAvailable() && state.isRunning) {
        texts.toolTip = QStringLiteral("Stop timer, or click the time to open Tallyfern");
        texts.accessibleName = QStringLiteral("Stop timer; current time ") + texts.timeText;
    } else if (state.isActionAvailable()) {
        texts.toolTip = QStringLiteral("Resume timer, or click the time to open Tallyfern");
        texts.accessibleName = QStringLiteral("Resume timer; last time ") + texts.timeText;
    } else if (state.isRunning) {
        texts.toolTip = QStringLiteral("Timer update in progress; click to open Tallyfern");
        texts.accessibleName = QStringLiteral("Timer update in progress; current time ") + texts.timeText;
    } else {
        texts.toolTip = QStringLiteral("Open Tallyfern to choose a timer");
        texts.accessibleName = QStringLiteral("Open Tallyfern; no recent timer");
    }

    // Prepended so the offline notice is read before everything else.
    if (isOffline) {
        texts.toolTip.prepend(QStringLiteral("Offline - Time saved on this computer. "));
        texts.accessibleName.prepend(QStringLiteral("Offline; "));
    }
    return texts;
}

} // namespace tallyfern
