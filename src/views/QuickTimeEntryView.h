#pragma once

#include "EntryFormPanel.h"
#include "Instant.h"
#include "ModelSubscription.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace tallyfern {

class TrackerModel;
struct QuickTimeEntryInputs;

// The small form with which the user starts a timer, or adds a finished block of typed
// duration, on a chosen project and task for a chosen work date, without leaving the popover.
// Without a duration it reads "Start timer"; with one, "Add time" and "Save". Both run the
// model's start command; on success `onComplete` receives the work date, on failure the form
// stays with the user's input and the model's error says why. The note and the billable flag are
// the model's own. The model outlives the form.
//
// It starts with the model's selected assignment (else the first listed one) and the start of the
// day of `initialWorkDate` in the organisation calendar. 390 pixels wide; its height follows what
// it shows.
class QuickTimeEntryView : public EntryFormPanel {
    Q_OBJECT

public:
    static constexpr int formWidth = 390;

    QuickTimeEntryView(TrackerModel& model, Instant initialWorkDate, std::function<void(Instant workDate)> onComplete,
        std::function<void()> onClose, QWidget* parent = nullptr);
    ~QuickTimeEntryView() override;

private:
    void connectFields();
    void render();
    QuickTimeEntryInputs inputs() const;
    void submit();

    TrackerModel& m_model;
    std::function<void(Instant)> m_onComplete;
    std::function<void()> m_onClose;
    std::unique_ptr<ModelSubscription> m_subscription;
};

} // namespace tallyfern
