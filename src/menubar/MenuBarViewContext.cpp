/*
 * Day navigation shared by all bands. Both moves go through the organisation calendar and write
 * the date only through updateViewState, so the root reacts and re-renders.
 */
#include "MenuBarViewContext.h"

#include "Clock.h"

namespace tallyfern {

void MenuBarViewContext::moveSelectedDay(int days)
{
    const std::optional<Instant> moved = calendar().startOfDayAdding(viewState().selectedDate, days);
    // A move the calendar cannot make leaves the selection as it is.
    if (!moved)
        return;
    updateViewState([&](MenuBarViewState& state) { state.selectedDate = *moved; });
}

void MenuBarViewContext::goToToday()
{
    const Instant today = calendar().startOfDay(clock().now());
    updateViewState([&](MenuBarViewState& state) { state.selectedDate = today; });
}

} // namespace tallyfern
