#pragma once

#include "HoverField.h"
#include "Instant.h"
#include "TimeEntry.h"

#include <QString>

#include <optional>

namespace tallyfern {

// The footer's controls that take hover.
enum class FooterControl { add, refresh, settings, account };

// What the popover's own views hold between redraws: the selected day, what is open over the
// tracker, hover, keyboard selection and focus. Everything else is read from the model at each
// redraw. The popover's root view owns the one instance; its bands read and write it.
struct MenuBarViewState {
    // Always the start of a day in the organisation calendar.
    Instant selectedDate;
    bool showingEntryComposer = false;
    bool showingSavedReview = false;
    std::optional<TimeEntry> editingEntry;
    std::optional<TimeEntry> entryPendingDeletion;
    std::optional<TimeEntry> entryPendingStartChoice;
    // The day cell under the pointer (a day start).
    HoverField<Instant> hoveredDay;
    // The row under the pointer, by the entry's `id`.
    HoverField<QString> hoveredEntryID;
    // The keyboard and click selection, by the entry's `presentationID`.
    std::optional<QString> selectedEntryID;
    // The entry whose stop command runs, by its `id`.
    std::optional<QString> stoppingEntryID;
    HoverField<FooterControl> hoveredFooterControl;
    double refreshRotation = 0;
    bool isLogListFocused = false;

    friend bool operator==(const MenuBarViewState&, const MenuBarViewState&) = default;
};

} // namespace tallyfern
