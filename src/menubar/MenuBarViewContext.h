#pragma once

#include "MenuBarViewState.h"
#include "OrganizationCalendar.h"
#include "TimeEntry.h"

#include <QUrl>

#include <functional>
#include <vector>

namespace tallyfern {

class Clock;
class SecondTicker;
class TrackerModel;

// What the popover's root view gives the bands it hosts: the model, the view state they share,
// the derived lists, and the requests that open something over the tracker. Bands read it at
// each render the root asks of them and change the state only through `updateViewState`, which
// runs the root's reactions and re-renders.
class MenuBarViewContext {
public:
    virtual ~MenuBarViewContext() = default;

    virtual TrackerModel& model() const = 0;
    virtual Clock& clock() const = 0;
    virtual SecondTicker& ticker() const = 0;

    virtual const MenuBarViewState& viewState() const = 0;
    virtual void updateViewState(const std::function<void(MenuBarViewState&)>& change) = 0;

    // The organisation calendar, read from the model now.
    virtual OrganizationCalendar calendar() const = 0;
    // The week's entries with the current entry merged in, and the selected day's rows.
    virtual std::vector<TimeEntry> visibleWeekEntries() const = 0;
    virtual std::vector<TimeEntry> selectedEntries() const = 0;
    // A composer, review, editor or prompt shows over the tracker.
    virtual bool isAuxiliaryPresented() const = 0;

    // Moves the selected day by whole days of the organisation calendar (months and years carry
    // over), or to the organisation's today.
    void moveSelectedDay(int days);
    void goToToday();

    // Gives the popover the keyboard focus, so the list keys reach it.
    virtual void focusList() = 0;
    // Opens an outside address (a work item) on the desktop; the caller has checked it.
    virtual void openUrl(const QUrl& url) = 0;
    // Closes the popover and brings the settings window forward.
    virtual void showSettings() = 0;
    // Ends the application at once, a running timer included.
    virtual void quitApplication() = 0;

    // What opens over the tracker: each sets the matching state field.
    virtual void requestComposer() = 0;
    virtual void requestEditor(const TimeEntry& entry) = 0;
    virtual void requestDeletion(const TimeEntry& entry) = 0;
    virtual void requestStartChoice(const TimeEntry& entry) = 0;
};

} // namespace tallyfern
