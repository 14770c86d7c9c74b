#pragma once

#include "IdlePrompt.h"
#include "ModelSubscription.h"
#include "SavedIdleReviewCardPresentation.h"
#include "TimeEntry.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace tallyfern {

class TrackerModel;

// The card of one saved idle period in the saved-time review: it loads the entry the period
// belongs to, shows its recorded duration beside the idle time, and offers to keep the recorded
// time, to edit the entry (through `edit`, which the review window answers) or to dismiss the
// reminder after a confirmation. When the entry cannot be loaded it says why and offers a retry
// and a diagnostics export.
//
// The load starts when the card is made. Its result reaches the card only while the card lives
// and no later load has started; a card that goes away drops whatever its load still brings. The
// keep and dismiss commands run on without it; what they change shows through the model.
class SavedIdleReviewCard : public QWidget {
    Q_OBJECT

public:
    using Edit = std::function<void(const TimeEntry& entry)>;

    SavedIdleReviewCard(TrackerModel& model, IdlePrompt prompt, Edit edit, QWidget* parent = nullptr);
    ~SavedIdleReviewCard() override;

    const IdlePrompt& prompt() const { return m_prompt; }
    // The same saved period, as the model now holds it; a prompt for another entry loads again.
    void setPrompt(IdlePrompt prompt);

    // Loads the entry again; a load still running is superseded.
    void load();

    // What the card shows since its last render.
    const SavedIdleReviewCardPresentation& presentation() const { return *m_shown; }
    // The dismissal confirmation while it is open.
    QMessageBox* confirmation() const { return m_confirmation; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void render();
    void apply(const SavedIdleReviewCardPresentation& shown);
    void applyColours();
    void confirmDismissal();

    TrackerModel& m_model;
    IdlePrompt m_prompt;
    const Edit m_edit;
    // The card's own state: the loaded entry or why it could not be loaded.
    bool m_loading = true;
    std::optional<TimeEntry> m_entry;
    std::optional<QString> m_error;
    // Only the latest load may answer.
    quint64 m_loadGeneration = 0;
    std::optional<SavedIdleReviewCardPresentation> m_shown;

    QLabel* m_start = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_entryBlock = nullptr;
    QLabel* m_entryTitle = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_durations = nullptr;
    QPushButton* m_keep = nullptr;
    QPushButton* m_editButton = nullptr;
    QLabel* m_explanation = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_share = nullptr;
    QPushButton* m_dismiss = nullptr;
    QPointer<QMessageBox> m_confirmation;
    std::unique_ptr<ModelSubscription> m_subscription;
};

} // namespace tallyfern
