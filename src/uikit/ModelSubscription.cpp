#include "ModelSubscription.h"

#include <QCoreApplication>

namespace tallyfern {

ModelSubscription::~ModelSubscription()
{
    QObject::disconnect(m_connection);
}

void ModelSubscription::renderNow()
{
    m_state->dirty = true;
    // Holds the state, so that a render that destroys this subscription finishes on live data.
    renderIfDirty(std::shared_ptr<State>(m_state));
}

std::shared_ptr<ModelSubscription::State> ModelSubscription::makeState(
    const QObject* source, QObject* receiver, Render render)
{
    auto state = std::make_shared<State>();
    state->source = source;
    state->receiver = receiver;
    state->render = std::move(render);
    return state;
}

void ModelSubscription::markDirty(const std::weak_ptr<State>& weakState)
{
    const auto state = weakState.lock();
    if (!state || state->dirty)
        return;
    state->dirty = true;
    // Queued on the application object rather than the receiver: a render that deletes its view
    // then does not delete the object whose event is being delivered. The weak reference and the
    // two guarded pointers end the render when anything it needs is gone.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [weakState] { renderIfDirty(weakState.lock()); }, Qt::QueuedConnection);
}

void ModelSubscription::renderIfDirty(const std::shared_ptr<State>& state)
{
    if (!state || !state->dirty)
        return;
    // Cleared first: an emission during the render queues another render rather than being lost.
    state->dirty = false;
    if (!state->source || !state->receiver || !state->render)
        return;
    state->render();
}

} // namespace tallyfern
