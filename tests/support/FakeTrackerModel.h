#pragma once

#include "ServerDeployment.h"
#include "TrackerModel.h"

#include <QCoroSignal>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tallyfern {

// A TrackerModel for view tests: any state and readiness can be set, and every command is
// recorded by name (with the arguments views pass) instead of running. Commands answer
// `commandAnswer` at once, or, while `holdCommands` is set, when releaseCommands() is called.
class FakeTrackerModel : public TrackerModel {
    Q_OBJECT

public:
    // The readiness queries' answers.
    struct Readiness {
        bool requiresSignIn = false;
        bool canAccessRemoteAPI = true;
        bool offlineOwnerReady = true;
        bool canUseTracker = true;
        bool canEditTime = true;
        bool canResumeTimer = true;
        std::optional<QString> resumeUnavailableReason;
        std::optional<QString> workspaceSwitchBlockReason;
        bool canStartToday = true;
        std::optional<IdlePrompt> activeIdlePrompt;
    };
    // The service values views read.
    struct Services {
        ServerConfiguration serverConfiguration = ServerConfiguration::production(ServerDeployment {
            .productionHost = QStringLiteral("time.fernbrook.example"),
            .secondPublicHost = QStringLiteral("public.fernbrook.example"),
            .stagingHost = QStringLiteral("preview.fernbrook.example"),
            .productionAppIdentifier = QStringLiteral("example.fernbrook.Time"),
            .stagingAppIdentifier = QStringLiteral("example.fernbrook.Time.preview"),
        });
        bool isSigningOut = false;
        bool isSignInWaiting = false;
        bool launchesAtLogin = false;
        bool canCheckForUpdates = true;
        std::optional<QString> updaterStatus;
        QString shortcutDisplayText = QStringLiteral("\u2325\u2318S");
        bool shortcutWorksInOtherApplications = true;
        NotificationSettings notificationSettings;
    };

    using TrackerModel::TrackerModel;

    // Replaces what the model shows and tells its observers, as one write of the real model does.
    void setState(TrackerState state)
    {
        m_state = std::move(state);
        emit changed();
    }
    // Changes what the model shows through `change`, as one write of the real model does.
    void changeState(const std::function<void(TrackerState&)>& change)
    {
        TrackerState state = m_state;
        change(state);
        setState(std::move(state));
    }
    void setReadiness(Readiness readiness)
    {
        m_readiness = std::move(readiness);
        emit changed();
    }
    void setServices(Services services)
    {
        m_services = std::move(services);
        emit changed();
    }

    // The commands called so far, by name, in order.
    QStringList calls;
    // What the last command of each kind was given.
    std::optional<TimeEntry> lastEntry;
    std::optional<Instant> lastWorkDate;
    std::optional<qint64> lastDurationSeconds;
    std::optional<IdlePrompt> lastPrompt;
    std::optional<IdleResolution> lastResolution;
    bool lastStopTimer = false;
    std::optional<Assignment> lastAssignment;
    std::optional<QueueConflict> lastConflict;
    QString lastText;
    std::optional<qint64> lastNumber;
    std::optional<bool> lastFlag;
    // The answer of every command that answers.
    bool commandAnswer = true;
    IdleReviewEntry idleReviewAnswer = QStringLiteral("Reconnect to load this saved entry.");
    // While set, a command started is recorded at once and ends only at the next
    // releaseCommands(), so a test can look at a view while the command runs.
    bool holdCommands = false;
    void releaseCommands() { emit commandsReleased(); }
    // When set, every command that ends throws it, as a faulty command would.
    std::exception_ptr commandFailure;

    const TrackerState& state() const override { return m_state; }
    bool requiresSignIn() const override { return m_readiness.requiresSignIn; }
    bool canAccessRemoteAPI() const override { return m_readiness.canAccessRemoteAPI; }
    bool offlineOwnerReady() const override { return m_readiness.offlineOwnerReady; }
    bool canUseTracker() const override { return m_readiness.canUseTracker; }
    bool canEditTime() const override { return m_readiness.canEditTime; }
    bool canResumeTimer() const override { return m_readiness.canResumeTimer; }
    std::optional<QString> resumeUnavailableReason() const override { return m_readiness.resumeUnavailableReason; }
    std::optional<QString> workspaceSwitchBlockReason() const override
    {
        return m_readiness.workspaceSwitchBlockReason;
    }
    bool canStartToday(const TimeEntry&) const override { return m_readiness.canStartToday; }
    std::optional<TimeEntry> presentedCurrentEntry() const override { return m_state.currentEntry; }
    std::optional<IdlePrompt> activeIdlePrompt() const override { return m_readiness.activeIdlePrompt; }
    bool isPendingStart() const override { return m_state.pendingStartActionID.has_value(); }

    const ServerConfiguration& serverConfiguration() const override { return m_services.serverConfiguration; }
    bool isSigningOut() const override { return m_services.isSigningOut; }
    bool isSignInWaiting() const override { return m_services.isSignInWaiting; }
    bool launchesAtLogin() const override { return m_services.launchesAtLogin; }
    bool canCheckForUpdates() const override { return m_services.canCheckForUpdates; }
    std::optional<QString> updaterStatus() const override { return m_services.updaterStatus; }
    QString shortcutDisplayText() const override { return m_services.shortcutDisplayText; }
    bool shortcutWorksInOtherApplications() const override { return m_services.shortcutWorksInOtherApplications; }
    // Recorded and held like the commands; the answer is read when the call ends.
    QCoro::Task<NotificationSettings> notificationSettings() override
    {
        calls.append(QStringLiteral("notificationSettings"));
        if (holdCommands)
            co_await qCoro(this, &FakeTrackerModel::commandsReleased);
        co_return m_services.notificationSettings;
    }
    QCoro::Task<bool> requestNotificationPermission() override
    {
        return answer(QStringLiteral("requestNotificationPermission"));
    }

    QCoro::Task<void> signIn() override { return record(QStringLiteral("signIn")); }
    QCoro::Task<void> signOut() override { return record(QStringLiteral("signOut")); }
    void cancelSignIn() override { calls.append(QStringLiteral("cancelSignIn")); }
    QCoro::Task<void> switchWorkspace() override { return record(QStringLiteral("switchWorkspace")); }

    QCoro::Task<bool> startTimer(std::optional<Instant> workDate, std::optional<qint64> initialDurationSeconds) override
    {
        lastWorkDate = workDate;
        lastDurationSeconds = initialDurationSeconds;
        return answer(QStringLiteral("startTimer"));
    }
    QCoro::Task<void> stopTimer() override { return record(QStringLiteral("stopTimer")); }
    QCoro::Task<bool> resumeTimer(TimeEntry entry) override
    {
        lastEntry = std::move(entry);
        return answer(QStringLiteral("resumeTimer"));
    }
    QCoro::Task<bool> startToday(TimeEntry entry, Instant now) override
    {
        lastEntry = std::move(entry);
        lastWorkDate = now;
        return answer(QStringLiteral("startToday"));
    }
    QCoro::Task<bool> deleteEntry(TimeEntry entry) override
    {
        lastEntry = std::move(entry);
        return answer(QStringLiteral("deleteEntry"));
    }
    QCoro::Task<bool> updateManualEntry(QString entryID, Assignment assignment, std::optional<qint64> durationSeconds,
        QString note, bool isBillable, std::optional<Instant> workDate) override
    {
        lastText = std::move(entryID);
        lastAssignment = std::move(assignment);
        lastDurationSeconds = durationSeconds;
        lastEditNote = std::move(note);
        lastFlag = isBillable;
        lastWorkDate = workDate;
        return answer(QStringLiteral("updateManualEntry"));
    }
    // The note the last edit was given.
    QString lastEditNote;

    void freezeIdleDecision(Instant date) override
    {
        lastWorkDate = date;
        calls.append(QStringLiteral("freezeIdleDecision"));
    }
    QCoro::Task<void> resolveIdle(
        IdleResolution resolution, bool stopTimer, std::optional<Assignment> replacement) override
    {
        lastResolution = resolution;
        lastStopTimer = stopTimer;
        lastAssignment = std::move(replacement);
        return record(QStringLiteral("resolveIdle"));
    }
    QCoro::Task<IdleReviewEntry> entryForIdleReview(IdlePrompt prompt) override
    {
        lastPrompt = std::move(prompt);
        calls.append(QStringLiteral("entryForIdleReview"));
        // Held like the other commands; the answer is read when the load ends.
        if (holdCommands)
            co_await qCoro(this, &FakeTrackerModel::commandsReleased);
        co_return idleReviewAnswer;
    }
    QCoro::Task<void> keepReviewedIdle(IdlePrompt prompt) override
    {
        lastPrompt = std::move(prompt);
        return record(QStringLiteral("keepReviewedIdle"));
    }
    QCoro::Task<void> dismissSavedIdleReview(IdlePrompt prompt) override
    {
        lastPrompt = std::move(prompt);
        return record(QStringLiteral("dismissSavedIdleReview"));
    }

    QCoro::Task<void> refresh() override { return record(QStringLiteral("refresh")); }
    QCoro::Task<void> resolveConflict(QueueConflict conflict) override
    {
        lastConflict = std::move(conflict);
        return record(QStringLiteral("resolveConflict"));
    }
    QCoro::Task<void> archiveOfflineReview() override { return record(QStringLiteral("archiveOfflineReview")); }
    QCoro::Task<void> exportOfflineDetails(bool share) override
    {
        lastFlag = share;
        return record(QStringLiteral("exportOfflineDetails"));
    }
    void openWebTimesheet() override { calls.append(QStringLiteral("openWebTimesheet")); }

    // The preference setters store as the real model does (the shortcut parsed, the minutes kept
    // within their bounds) and tell the observers; while `refusePreferences` is set they store
    // nothing and leave a text in `lastError`, as a refusing model does.
    bool refusePreferences = false;
    void setLaunchAtLogin(bool enabled) override
    {
        lastFlag = enabled;
        calls.append(QStringLiteral("setLaunchAtLogin"));
        storePreference([&] { m_services.launchesAtLogin = enabled; });
    }
    void setShowTimerSeconds(bool show) override
    {
        lastFlag = show;
        calls.append(QStringLiteral("setShowTimerSeconds"));
        storePreference([&] { m_state.preferences.showTimerSeconds = show; });
    }
    void setGlobalShortcut(const QString& text) override
    {
        lastText = text;
        calls.append(QStringLiteral("setGlobalShortcut"));
        const std::optional<ShortcutBinding> binding = ShortcutBinding::parse(text);
        if (!binding) {
            m_state.lastError = QStringLiteral("Use a shortcut such as \u2325\u2318S.");
            emit changed();
            return;
        }
        storePreference([&] {
            m_state.preferences.globalShortcut = *binding;
            m_services.shortcutDisplayText = binding->displayValue();
        });
    }
    void setIdleSettings(qint64 thresholdMinutes) override
    {
        lastNumber = thresholdMinutes;
        calls.append(QStringLiteral("setIdleSettings"));
        storePreference([&] {
            m_state.preferences.idleThresholdSeconds
                = AppPreferences::clampedIdleThresholdSeconds(thresholdMinutes * 60);
        });
    }
    void setLongTimerMinutes(qint64 minutes) override
    {
        lastNumber = minutes;
        calls.append(QStringLiteral("setLongTimerMinutes"));
        storePreference(
            [&] { m_state.preferences.longTimerMinutes = AppPreferences::clampedLongTimerMinutes(minutes); });
    }
    void checkForUpdates() override { calls.append(QStringLiteral("checkForUpdates")); }

    // Written as the real model writes them: stored, then told.
    void setSelectedAssignment(std::optional<Assignment> assignment) override
    {
        m_state.selectedAssignment = std::move(assignment);
        emit changed();
    }
    void setNote(QString note) override
    {
        m_state.note = std::move(note);
        emit changed();
    }
    void setIsBillable(bool billable) override
    {
        m_state.isBillable = billable;
        emit changed();
    }
    void clearError() override
    {
        m_state.lastError.reset();
        emit changed();
    }

signals:
    void commandsReleased();

private:
    void storePreference(const std::function<void()>& store)
    {
        if (refusePreferences)
            m_state.lastError = QStringLiteral("A preference change is syncing. Refresh before changing it again.");
        else
            store();
        emit changed();
    }
    QCoro::Task<void> record(QString name)
    {
        calls.append(std::move(name));
        co_await ending();
    }
    QCoro::Task<bool> answer(QString name)
    {
        calls.append(std::move(name));
        co_await ending();
        co_return commandAnswer;
    }
    QCoro::Task<void> ending()
    {
        if (holdCommands)
            co_await qCoro(this, &FakeTrackerModel::commandsReleased);
        if (commandFailure)
            std::rethrow_exception(commandFailure);
    }

    TrackerState m_state;
    Readiness m_readiness;
    Services m_services;
};

} // namespace tallyfern
