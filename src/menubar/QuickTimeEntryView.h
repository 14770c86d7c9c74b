#pragma once

#include "Instant.h"

#include <QWidget>

#include <functional>

namespace tallyfern {

class TrackerModel;

// The small form with which the user starts a timer, or adds a finished block of typed
// duration, on a chosen project and task for a chosen work date, without leaving the popover.
// Without a duration it reads "Start timer"; with one, "Add time" and "Save". Both run the
// model's start command; on success `onComplete` receives the work date, on failure the form
// stays with the user's input and the model's error says why. The note and the billable flag are
// the model's own. The model outlives the form.
class QuickTimeEntryView : public QWidget {
    Q_OBJECT

public:
    QuickTimeEntryView(TrackerModel& model, Instant initialWorkDate, std::function<void(Instant workDate)> onComplete,
        std::function<void()> onClose, QWidget* parent = nullptr);
    ~QuickTimeEntryView() override;

private:
    TrackerModel& m_model;
    std::function<void(Instant)> m_onComplete;
    std::function<void()> m_onClose;
};

} // namespace tallyfern
