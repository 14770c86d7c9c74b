#pragma once

#include "Instant.h"
#include "TimeEntry.h"

#include <QUrl>
#include <QWidget>

#include <functional>

namespace tallyfern {

class SecondTicker;
class TrackerModel;

// The "Edit time entry" panel: changes one entry's project and task, duration, note, billable
// flag and work date, and sends them together through the model's edit command. A running
// entry's duration shows live and cannot be changed. Seeded once from the entry it is given; on a
// successful save `onSaved` receives the work date and the panel closes. `onClose` closes it;
// without one, the panel closes its window. The model and the ticker outlive it.
class EditManualEntryView : public QWidget {
    Q_OBJECT

public:
    // What the host does after a save, on close and with the entry's work-item link. Each may be
    // empty.
    struct Callbacks {
        std::function<void(Instant workDate)> onSaved {};
        std::function<void()> onClose {};
        std::function<void(const QUrl&)> openUrl {};
    };

    EditManualEntryView(
        TrackerModel& model, SecondTicker& ticker, TimeEntry entry, Callbacks callbacks, QWidget* parent = nullptr);
    ~EditManualEntryView() override;

    const TimeEntry& entry() const { return m_entry; }

private:
    TrackerModel& m_model;
    SecondTicker& m_ticker;
    TimeEntry m_entry;
    Callbacks m_callbacks;
};

} // namespace tallyfern
