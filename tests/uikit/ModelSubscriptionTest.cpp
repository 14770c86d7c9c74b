/*
 * Checks ModelSubscription, which connects a model's change signal to a render callback on a
 * receiver. All emissions within one event-loop turn are folded into a single render on the next
 * turn, and renderNow renders at once in place of a pending render. The subscription stops
 * rendering when its receiver, its source or the subscription itself goes away, even when this
 * happens from inside a render.
 */
#include "ModelSubscription.h"
#include "ProcessEvents.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace tallyfern;

namespace {

class CountingModel : public QObject {
    Q_OBJECT
public:
    void write(int newValue)
    {
        value = newValue;
        emit changed();
    }

    int value = 0;

signals:
    void changed();
};

// A model type whose change signal is declared in its base, as the application model's is.
class DerivedModel : public CountingModel { };

// Lets every call queued so far run: the marker is queued behind them on the same loop.
void finishQueuedCalls()
{
    bool reached = false;
    // The marker is queued behind every call already posted, so all earlier queued calls have run
    // once it runs; ASSERT_TRUE returns from this function if the loop never reaches it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(processEventsUntil([&reached] { return reached; }));
}

struct Subscribed {
    // model and view are declared before subscription, so the subscription is destroyed first when
    // a Subscribed goes away.
    std::unique_ptr<DerivedModel> model = std::make_unique<DerivedModel>();
    std::unique_ptr<QObject> view = std::make_unique<QObject>();
    std::vector<int> renders;
    std::optional<ModelSubscription> subscription;

    Subscribed()
    {
        subscription.emplace(
            model.get(), &DerivedModel::changed, view.get(), [this] { renders.push_back(model ? model->value : -1); });
    }
};

TEST(ModelSubscription, RendersOnceOnTheNextTurnForAllEmissionsOfATurn)
{
    Subscribed s;
    for (int i = 1; i <= 20; ++i) {
        s.model->write(i);
        EXPECT_TRUE(s.renders.empty()) << "rendered inside the emission";
    }
    finishQueuedCalls();
    // Twenty writes in one turn give a single render, and that render sees the last value.
    EXPECT_EQ(s.renders, std::vector<int>({ 20 }));

    // Each later turn with writes gets one render of its own, and a quiet turn none.
    s.model->write(21);
    finishQueuedCalls();
    // The second call is a quiet turn with no writes, so it adds no render.
    finishQueuedCalls();
    s.model->write(22);
    s.model->write(23);
    finishQueuedCalls();
    EXPECT_EQ(s.renders, std::vector<int>({ 20, 21, 23 }));
}

TEST(ModelSubscription, RenderNowTakesThePlaceOfTheQueuedRender)
{
    Subscribed s;
    s.subscription->renderNow();
    EXPECT_EQ(s.renders, std::vector<int>({ 0 }));
    s.model->write(1);
    s.subscription->renderNow();
    finishQueuedCalls();
    // renderNow replaced the render that write(1) had queued, so the value 1 is recorded only
    // once.
    EXPECT_EQ(s.renders, std::vector<int>({ 0, 1 }));
}

TEST(ModelSubscription, EndsWithTheReceiverTheSourceOrItself)
{
    enum class Ending { Receiver, Source, Subscription };
    for (const Ending ending : { Ending::Receiver, Ending::Source, Ending::Subscription }) {
        SCOPED_TRACE(static_cast<int>(ending));
        Subscribed s;
        s.model->write(1);
        switch (ending) {
        case Ending::Receiver:
            s.view.reset();
            break;
        case Ending::Source:
            s.model.reset();
            break;
        case Ending::Subscription:
            s.subscription.reset();
            break;
        }
        if (s.model)
            s.model->write(2);
        finishQueuedCalls();
        // Whatever ended the subscription, no render follows for the write before the ending or
        // for any write after it.
        EXPECT_TRUE(s.renders.empty());
        if (s.subscription)
            s.subscription->renderNow();
        // renderNow on the subscription that outlived its receiver or its source does nothing.
        EXPECT_TRUE(s.renders.empty());
    }
}

TEST(ModelSubscription, ARenderMayEndItsOwnSubscription)
{
    CountingModel model;
    QObject view;
    int renders = 0;
    std::optional<ModelSubscription> subscription;
    subscription.emplace(&model, &CountingModel::changed, &view, [&] {
        ++renders;
        // The subscription is destroyed inside its own callback, and the write after that must not
        // schedule another render.
        subscription.reset();
        model.write(2);
    });
    model.write(1);
    finishQueuedCalls();
    finishQueuedCalls();
    EXPECT_EQ(renders, 1);
}

} // namespace

#include "ModelSubscriptionTest.moc"
