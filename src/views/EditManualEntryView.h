#pragma once

#include "EditManualEntryPresentation.h"
#include "EntryFormPanel.h"
#include "Instant.h"
#include "ModelSubscription.h"
#include "TimeEntry.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace tallyfern {

class SecondTicker;
class TrackerModel;

// The "Edit time entry" panel: changes one entry's project and task, duration, note, billable
// flag and work date, and sends them together through the model's edit command. A running
// entry's duration shows live and cannot be changed. Seeded once from the entry it is given; on a
// successful save `onSaved` receives the work date and the panel closes. `onClose` closes it;
// without one, the panel closes its window. The model and the ticker outlive it.
//
// The note, the billable flag, the work date, the choice and the typed duration are the panel's
// own until saved. 400 pixels wide; its height follows what it shows. A save that ends after the
// panel is gone reaches `onSaved` only while the callbacks' `saveContext` lives (without one, not at
// all), and never `onClose`.
class EditManualEntryView : public EntryFormPanel {
    Q_OBJECT

public:
    // What the host does after a save, on close and with the entry's work-item link. Each may be
    // empty.
    struct Callbacks {
        std::function<void(Instant workDate)> onSaved {};
        std::function<void()> onClose {};
        std::function<void(const QUrl&)> openUrl {};
        // What a save's follow-up lives as long as: a host whose `onSaved` must run even when the
        // panel (or the host itself) has closed before the save ended names an object that
        // outlives both, and gives an `onSaved` that needs neither. None: the panel.
        QPointer<QObject> saveContext {};
    };

    static constexpr int formWidth = 400;

    EditManualEntryView(
        TrackerModel& model, SecondTicker& ticker, TimeEntry entry, Callbacks callbacks, QWidget* parent = nullptr);
    ~EditManualEntryView() override;

    const TimeEntry& entry() const { return m_entry; }

    // The Save button's action, and the close button's: `onClose`, else closing the window.
    void saveChanges();
    void closeEditor();

    QLabel* errorLabel() const { return m_error; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    EditManualEntryView(TrackerModel& model, SecondTicker& ticker, const EditManualEntryPresentation::Seed& seed,
        TimeEntry&& entry, Callbacks&& callbacks, QWidget* parent);

    void build();
    void render();
    EditManualEntryInputs inputs() const;
    void applyColours();
    void tick(Instant now);
    void updateTicking();

    TrackerModel& m_model;
    SecondTicker& m_ticker;
    TimeEntry m_entry;
    Callbacks m_callbacks;
    // The panel's own state, seeded from the entry once.
    QString m_initialDurationText;
    // The note as the field read it back when seeded, to recognise a note the user left alone.
    QString m_seededNoteText;

    QLabel* m_error = nullptr;
    std::unique_ptr<ModelSubscription> m_subscription;
};

} // namespace tallyfern
