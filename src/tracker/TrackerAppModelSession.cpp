#include "TrackerAppModel.h"

#include "AuthManager.h"
#include "CancelToken.h"
#include "Clock.h"
#include "EventLoopTurn.h"
#include "IdleMonitor.h"

#include <chrono>

// The sign-in and sign-out commands.

namespace tallyfern {

namespace {

const QString incompatibleConfigurationText
    = QStringLiteral("This sign-in configuration does not match the app server.");

} // namespace

QCoro::Task<void> TrackerAppModel::waitForAuthStatePropagation()
{
    const QPointer<TrackerAppModel> self(this);
    for (int iteration = 0; iteration < 100; ++iteration) {
        if (m_writer.state().authState == m_auth->state()) {
            co_await nextEventLoopTurn();
            if (!self)
                co_return;
            if (m_writer.state().authState == m_auth->state())
                co_return;
        }
        // Never cancelled by anyone: a cancellation would only shorten the bound, so it is ignored.
        try {
            co_await m_clock.sleep(std::chrono::milliseconds(1));
        } catch (const Cancelled&) { }
        if (!self)
            co_return;
    }
}

QCoro::Task<void> TrackerAppModel::signIn()
{
    if (!m_context->authConfigurationIsCompatible()) {
        m_writer.setLastError(incompatibleConfigurationText);
        co_return;
    }
    m_context->invalidate();
    const QPointer<TrackerAppModel> self(this);
    co_await m_auth->signIn(false);
    if (!self)
        co_return;
    co_await waitForAuthStatePropagation();
}

QCoro::Task<void> TrackerAppModel::signOut()
{
    if (!m_context->authConfigurationIsCompatible()) {
        m_writer.setLastError(incompatibleConfigurationText);
        co_return;
    }
    m_context->invalidate();
    const QPointer<TrackerAppModel> self(this);
    const SignOutResult result = co_await m_auth->signOut();
    if (!self)
        co_return;
    co_await waitForAuthStatePropagation();
    if (!self)
        co_return;
    co_await syncAccessToken(m_auth->state());
    if (!self)
        co_return;
    m_writer.setPendingStartActionID(std::nullopt);
    m_ledger->dropPendingStartPlaceholder();
    co_await m_savedActions->updateQueueState(std::nullopt);
    if (!self)
        co_return;
    switch (result) {
    case SignOutResult::serverConfirmed:
        m_writer.setLastError(std::nullopt);
        break;
    case SignOutResult::localOnly:
        m_writer.setLastError(QStringLiteral(
            "Signed out on this computer. The server could not be reached, so its session will expire normally."));
        break;
    case SignOutResult::failed:
        m_writer.setLastError(QStringLiteral("Could not clear the saved sign-in session. Try signing out again."));
        break;
    }
}

} // namespace tallyfern
