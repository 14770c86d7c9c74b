#include "ContextualIdleReview.h"

#include "IdleDecisionPresentation.h"
#include "RunCommand.h"
#include "TrackerModel.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tallyfern {

ContextualIdleReview::ContextualIdleReview(TrackerModel& model, IdlePrompt prompt, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_prompt(std::move(prompt))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_panel = new IdleDecisionPanel(
        inputs(),
        [this](
            IdleDecisionAction action, std::optional<Assignment> assignment) { decide(action, std::move(assignment)); },
        this);
    column->addWidget(m_panel);
    m_subscription = std::make_unique<ModelSubscription>(&m_model, &TrackerModel::changed, this, [this] { render(); });
}

ContextualIdleReview::~ContextualIdleReview() = default;

QSize ContextualIdleReview::sizeHint() const
{
    return m_panel->sizeHint();
}

QSize ContextualIdleReview::minimumSizeHint() const
{
    return m_panel->minimumSizeHint();
}

IdleDecisionPanel::Inputs ContextualIdleReview::inputs() const
{
    const TrackerState& state = m_model.state();
    return IdleDecisionPanel::Inputs {
        .prompt = m_prompt,
        .taskName = IdleDecisionPresentation::taskName(state.currentEntry),
        .assignments = state.assignments,
        .canEdit = m_model.canEditTime(),
        .isBusy = state.isActionBusy || state.isResolvingIdle,
        .error = m_actionError ? m_actionError : state.lastError,
    };
}

void ContextualIdleReview::render()
{
    // The same idle period as the model holds it now: once the user is back it has its end, and
    // the idle time reads up to that moment.
    const std::optional<IdlePrompt> active = m_model.activeIdlePrompt();
    if (active && active->id == m_prompt.id)
        m_prompt = *active;
    m_panel->setInputs(inputs());
}

void ContextualIdleReview::decide(IdleDecisionAction action, std::optional<Assignment> assignment)
{
    // The last decision's error goes before the next command starts.
    m_actionError.reset();
    render();
    const IdleDecisionPresentation::Command command = IdleDecisionPresentation::command(action, assignment);
    runCommand(this, m_model.resolveIdle(command.resolution, command.stopTimer, command.replacement),
        [alive = QPointer<ContextualIdleReview>(this)] {
            if (!alive)
                return;
            // Kept even once the model clears it: the user should read why the decision failed.
            alive->m_actionError = alive->m_model.state().lastError;
            alive->render();
        });
}

} // namespace tallyfern
