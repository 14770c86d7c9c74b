#include "IdleDecision.h"

#include "../model/ModelTestSupport.h"
#include "TimeEntry.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <variant>

namespace tallyfern {

void PrintTo(const IdleDecisionRefusal& refusal, std::ostream* out)
{
    *out << refusal.message.toStdString();
    if (refusal.reviewedPrompt) {
        *out << " showing ";
        PrintTo(*refusal.reviewedPrompt, out);
    }
}

namespace {

using Outcome = std::variant<IdleResolutionRequest, IdleDecisionRefusal>;

const Instant kIdleStart = instantAt("2024-03-05T10:00:00Z");
const Instant kDetected = instantAt("2024-03-05T10:10:00Z");
const Instant kReturned = instantAt("2024-03-05T10:12:30Z");
const Instant kNow = instantAt("2024-03-05T10:15:00Z");
const QString kVersion = QStringLiteral("v1");

const QString kTimerChanged
    = QStringLiteral("The timer changed elsewhere. Review the updated task before correcting idle time.");
const QString kChooseFirst = QStringLiteral("Choose the assignment for the idle time first.");
const QString kTooShort = QStringLiteral("This idle period is too short to correct. Refresh and review again.");
const QString kNoVersion = QStringLiteral("Refresh to load the current timer before reviewing idle time.");

template <class T, class Change> T with(T value, Change change)
{
    change(value);
    return value;
}

// Idle from ten o'clock, detected ten minutes later, the user back at 10:12:30, made on the
// timer's version v1.
IdlePrompt prompt()
{
    IdlePrompt made(
        QUuid(QStringLiteral("{6f1c2a7e-0000-4000-8000-000000000001}")), QStringLiteral("E-1"), 600, kDetected);
    made.observedFrom = kIdleStart;
    made.returnedAt = kReturned;
    made.timerVersion = kVersion;
    return made;
}

TimeEntry entry(std::optional<QString> version = kVersion, std::optional<QString> timerID = std::nullopt)
{
    return TimeEntry({ .id = QStringLiteral("E-1"),
        .timerID = std::move(timerID),
        .startedAt = instantAt("2024-03-05T09:00:00Z"),
        .offlineVersion = std::move(version) });
}

const Assignment kReplacement { .projectID = QStringLiteral("P-2"), .taskID = QStringLiteral("K-3") };

// The 750 seconds from ten o'clock to the user's return, against version v1.
IdleResolutionRequest sent(IdleResolution resolution, bool stopTimer)
{
    IdleResolutionRequest request(QStringLiteral("E-1"), 750, resolution);
    request.expectedVersion = kVersion;
    request.idleStartedAt = kIdleStart;
    request.idleEndedAt = kReturned;
    request.stopTimer = stopTimer;
    return request;
}

IdleDecisionRefusal refused(QString message)
{
    return IdleDecisionRefusal { std::move(message) };
}

struct Case {
    const char* name;
    IdlePrompt prompt;
    TimeEntry entry;
    IdleResolution resolution;
    bool stopTimer;
    std::optional<Assignment> replacement;
    bool requiresTimerVersion;
    Outcome expected;
};

TEST(IdleDecision, BuildsTheRequestOrRefusesWithItsSentence)
{
    using enum IdleResolution;
    const auto noVersion = [](IdlePrompt& p) { p.timerVersion.reset(); };
    const auto returnedAt = [](Instant at) { return [at](IdlePrompt& p) { p.returnedAt = at; }; };
    const Case cases[] = {
        { "keep, the timer runs on", prompt(), entry(), keep, false, std::nullopt, true, sent(keep, false) },
        { "remove and stop the timer", prompt(), entry(), remove, true, std::nullopt, true, sent(remove, true) },
        { "move to the replacement", prompt(), entry(), reassign, true, kReplacement, true,
            with(sent(reassign, true),
                [](IdleResolutionRequest& r) {
                    r.replacementProjectID = QStringLiteral("P-2");
                    r.replacementTaskID = QStringLiteral("K-3");
                }) },
        { "a replacement counts only for a move", prompt(), entry(), keep, false, kReplacement, true,
            sent(keep, false) },
        { "not back yet: the period ends now", with(prompt(), [](IdlePrompt& p) { p.returnedAt.reset(); }), entry(),
            remove, false, std::nullopt, true,
            with(sent(remove, false),
                [](IdleResolutionRequest& r) {
                    r.idleSeconds = 900;
                    r.idleEndedAt = kNow;
                }) },
        { "the timer's id names the entry", prompt(), entry(kVersion, QStringLiteral("T-7")), keep, false, std::nullopt,
            true, with(sent(keep, false), [](IdleResolutionRequest& r) { r.entryID = QStringLiteral("T-7"); }) },
        { "a prompt made without a version takes the timer's", with(prompt(), noVersion), entry(QStringLiteral("v2")),
            keep, false, std::nullopt, true,
            with(sent(keep, false), [](IdleResolutionRequest& r) { r.expectedVersion = QStringLiteral("v2"); }) },
        { "an injected interface may go without a version", with(prompt(), noVersion), entry(std::nullopt), keep, false,
            std::nullopt, false, with(sent(keep, false), [](IdleResolutionRequest& r) { r.expectedVersion.reset(); }) },

        { "the timer changed elsewhere", prompt(), entry(QStringLiteral("v2")), keep, false, std::nullopt, true,
            IdleDecisionRefusal {
                kTimerChanged, with(prompt(), [](IdlePrompt& p) { p.timerVersion = QStringLiteral("v2"); }) } },
        { "the timer lost its version", prompt(), entry(std::nullopt), keep, false, std::nullopt, false,
            IdleDecisionRefusal { kTimerChanged, with(prompt(), noVersion) } },
        { "a changed timer is told before a missing assignment", prompt(), entry(QStringLiteral("v2")), reassign, false,
            std::nullopt, true,
            IdleDecisionRefusal {
                kTimerChanged, with(prompt(), [](IdlePrompt& p) { p.timerVersion = QStringLiteral("v2"); }) } },
        { "a move without an assignment", prompt(), entry(), reassign, true, std::nullopt, true,
            refused(kChooseFirst) },
        { "less than a whole second", with(prompt(), returnedAt(kIdleStart.addNanoseconds(999'000'000))), entry(), keep,
            false, std::nullopt, true, refused(kTooShort) },
        { "back before the period began", with(prompt(), returnedAt(kIdleStart.addNanoseconds(-1'000'000'000))),
            entry(), keep, false, std::nullopt, true, refused(kTooShort) },
        { "a start the server cannot read",
            with(prompt(), [](IdlePrompt& p) { p.observedFrom = Instant::fromUnix(Instant::kMaxSeconds + 1); }),
            entry(), keep, false, std::nullopt, true, refused(kTooShort) },
        { "no version where the server matches one", with(prompt(), noVersion), entry(std::nullopt), keep, false,
            std::nullopt, true, refused(kNoVersion) },
        { "a short period is told before a missing version", with(with(prompt(), noVersion), returnedAt(kIdleStart)),
            entry(std::nullopt), keep, false, std::nullopt, true, refused(kTooShort) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idleResolutionRequest(
                      c.prompt, c.entry, c.resolution, c.stopTimer, c.replacement, kNow, c.requiresTimerVersion),
            c.expected);
    }
}

} // namespace

} // namespace tallyfern
