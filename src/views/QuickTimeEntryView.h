#pragma once

#include "FormPanel.h"
#include "Instant.h"
#include "ModelSubscription.h"

#include <QWidget>

#include <functional>
#include <memory>

class QPlainTextEdit;

namespace tallyfern {

class DurationReading;
class DurationTextField;
class DurationWarning;
class FormFooter;
class FormHeader;
class ProjectTaskPicker;
class TrackerModel;
class VioletCheckBox;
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
class QuickTimeEntryView : public FormPanel {
    Q_OBJECT

public:
    static constexpr int formWidth = 390;

    QuickTimeEntryView(TrackerModel& model, Instant initialWorkDate, std::function<void(Instant workDate)> onComplete,
        std::function<void()> onClose, QWidget* parent = nullptr);
    ~QuickTimeEntryView() override;

    // The chosen assignment's id and the work date: the form's own state.
    const QString& assignmentID() const { return m_assignmentID; }
    Instant workDate() const { return m_workDate; }

    FormHeader* header() const { return m_header; }
    ProjectTaskPicker* picker() const { return m_picker; }
    QPlainTextEdit* noteField() const { return m_note; }
    DurationTextField* durationField() const { return m_duration; }
    DurationReading* reading() const { return m_reading; }
    DurationWarning* warning() const { return m_warning; }
    VioletCheckBox* billableBox() const { return m_billable; }
    FormFooter* footer() const { return m_footer; }

private:
    void build();
    void render();
    QuickTimeEntryInputs inputs() const;
    void submit();

    TrackerModel& m_model;
    std::function<void(Instant)> m_onComplete;
    std::function<void()> m_onClose;
    QString m_assignmentID;
    Instant m_workDate;

    FormHeader* m_header = nullptr;
    ProjectTaskPicker* m_picker = nullptr;
    QPlainTextEdit* m_note = nullptr;
    DurationTextField* m_duration = nullptr;
    DurationReading* m_reading = nullptr;
    DurationWarning* m_warning = nullptr;
    VioletCheckBox* m_billable = nullptr;
    FormFooter* m_footer = nullptr;
    std::unique_ptr<ModelSubscription> m_subscription;
};

} // namespace tallyfern
