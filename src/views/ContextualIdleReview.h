#pragma once

#include "Assignment.h"
#include "IdleDecisionAction.h"
#include "IdleDecisionPanel.h"
#include "IdlePrompt.h"
#include "ModelSubscription.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace tallyfern {

class TrackerModel;

// The idle decision panel fed from the model: the running entry's project and task, the
// assignments, whether time may be edited now and whether a command runs, re-read at every change
// of the model. A decision becomes the model's idle command. The error a decision ended with stays
// shown, even once the model has cleared it, until the next decision; without one, the model's
// current error shows. The model outlives the view; a command that ends after the view is gone
// changes nothing of it.
class ContextualIdleReview : public QWidget {
    Q_OBJECT

public:
    ContextualIdleReview(TrackerModel& model, IdlePrompt prompt, QWidget* parent = nullptr);
    ~ContextualIdleReview() override;

    const IdlePrompt& prompt() const { return m_prompt; }
    IdleDecisionPanel* panel() const { return m_panel; }
    const std::optional<QString>& actionError() const { return m_actionError; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    IdleDecisionPanel::Inputs inputs() const;
    void render();
    void decide(IdleDecisionAction action, std::optional<Assignment> assignment);

    TrackerModel& m_model;
    IdlePrompt m_prompt;
    std::optional<QString> m_actionError;
    IdleDecisionPanel* m_panel = nullptr;
    std::unique_ptr<ModelSubscription> m_subscription;
};

} // namespace tallyfern
