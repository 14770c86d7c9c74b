#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <concepts>
#include <functional>
#include <memory>

namespace tallyfern {

// How a view follows a model's change signal. The model emits after every write of a published
// value, many times during one refresh; a view wants to re-read and re-render once, after the
// writes are done. So an emission only marks the view dirty, and the render runs as a queued call
// on a later turn of the event loop: once for all the emissions of one turn, never inside the
// emitter's call.
//
// The subscription ends when it is destroyed or when the source or the receiver is: after that no
// render runs, also none that was already queued. Main thread only, with an application object.
// The render may destroy the subscription (or its view).
class ModelSubscription {
public:
    using Render = std::function<void()>;

    // `changed` is a signal without arguments of the source, for example &TrackerModel::changed.
    template <std::derived_from<QObject> SignalOwner, std::derived_from<SignalOwner> Source>
    ModelSubscription(const Source* source, void (SignalOwner::*changed)(), QObject* receiver, Render render)
        : m_state(makeState(source, receiver, std::move(render)))
    {
        // Direct, so that the mark is set as the value is written; the render itself is queued.
        m_connection = QObject::connect(
            source, changed, receiver, [state = std::weak_ptr<State>(m_state)] { markDirty(state); },
            Qt::DirectConnection);
    }
    ~ModelSubscription();

    ModelSubscription(const ModelSubscription&) = delete;
    ModelSubscription& operator=(const ModelSubscription&) = delete;

    // Renders at once, for the first paint, when source and receiver are both alive; a render
    // already queued then has nothing left to do.
    void renderNow();

private:
    struct State {
        QPointer<const QObject> source;
        QPointer<QObject> receiver;
        Render render;
        bool dirty = false;
    };

    static std::shared_ptr<State> makeState(const QObject* source, QObject* receiver, Render render);
    static void markDirty(const std::weak_ptr<State>& state);
    static void renderIfDirty(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
    QMetaObject::Connection m_connection;
};

} // namespace tallyfern
