#pragma once

#include "IdlePrompt.h"
#include "TimeEntry.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace tallyfern {

// What a saved idle review card reads: its prompt, its own load state and the model's readiness.
struct SavedIdleReviewCardInputs {
    IdlePrompt prompt;
    bool loading = true;
    std::optional<TimeEntry> entry {};
    std::optional<QString> error {};
    bool canUseTracker = false;
    bool canEditTime = false;
    bool isActionBusy = false;
    bool showTimerSeconds = false;
    QLocale locale {};
    QTimeZone timeZone {};
};

// The loaded entry as the card shows it, with the keep and edit choices.
struct SavedIdleReviewEntryBlock {
    // "Project · Task".
    QString title {};
    // None for an empty note.
    std::optional<QString> note {};
    // "Recorded: 1:30 · Idle detected: 0:10".
    QString durations {};
    bool keepEnabled = false;
    bool editEnabled = false;
    // Why the entry cannot be corrected now; none when it can.
    std::optional<QString> explanation {};

    friend bool operator==(const SavedIdleReviewEntryBlock&, const SavedIdleReviewEntryBlock&) = default;
};

struct SavedIdleReviewCardPresentation {
    static const QString title;
    static const QString loadingText;
    static const QString instruction;
    static const QString runningExplanation;
    static const QString offlineExplanation;

    // When the idle period began, as a short date and time of day.
    QString startText {};
    bool showsProgress = false;
    std::optional<SavedIdleReviewEntryBlock> entry {};
    // The load failure, shown with "Try again" and "Share diagnostics with support…".
    std::optional<QString> error {};
    bool showsDismiss = false;
    bool dismissEnabled = false;

    friend bool operator==(const SavedIdleReviewCardPresentation&, const SavedIdleReviewCardPresentation&) = default;

    static SavedIdleReviewCardPresentation present(const SavedIdleReviewCardInputs& inputs);
};

} // namespace tallyfern
