#include "EventLoopTurn.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tallyfern {

void nextEventLoopTurn::await_suspend(std::coroutine_handle<> waiter) const
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

} // namespace tallyfern
