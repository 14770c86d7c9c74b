/*
 * Tests SavedIdleReview::entry, which picks the time entry a saved idle prompt refers to or throws
 * a validation APIError with a fixed message. All entries start at the same noon instant, and the
 * duration tells apart entries that share an id. A helper turns each answer into "id/duration" or
 * the error text, so every row compares one string.
 */
#include "SavedIdleReview.h"

#include "APIError.h"
#include "IdlePrompt.h"
#include "TimeEntry.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tallyfern {
namespace {

const Instant kNoon = Instant::fromUnix(1'700'000'000);

TimeEntry entry(const char* id, std::optional<QString> timerID = std::nullopt, qint64 seconds = 0)
{
    // An entry with the given id, optional timer id and duration, all starting at noon.
    return TimeEntry({ .id = id, .timerID = std::move(timerID), .startedAt = kNoon, .durationSeconds = seconds });
}

const QString kTimer = QStringLiteral("T-1");
const QString kNotFound = QStringLiteral(
    "We couldn\u2019t find the entry for this saved review. It may have changed, been removed, or no longer be "
    "accessible.");
const QString kSpans
    = QStringLiteral("This timer spans multiple entries. Your saved review has been kept for support to check.");

// The answer's id and duration (which tells entries of one id apart), or the refusal's text.
QString outcome(const IdlePrompt& prompt, const std::vector<TimeEntry>& entries)
{
    try {
        const TimeEntry found = SavedIdleReview::entry(prompt, entries);
        return found.id + QLatin1Char('/') + QString::number(found.durationSeconds);
    } catch (const APIError& error) {
        // Any error that isn't a validation error becomes "other error", so it can never match an
        // expected message.
        return error.kind() == APIError::Kind::validation ? error.errorDescription() : QStringLiteral("other error");
    }
}

struct LookupCase {
    const char* name;
    std::vector<TimeEntry> entries;
    QString outcome;
};

TEST(SavedIdleReview, PicksTheEntryByIdElseTheOnlyEntryOfTheTimer)
{
    // Per the rows, an entry whose id equals the prompt's timer id wins, and the first such entry
    // wins if there are several. Otherwise exactly one entry with that timer id is picked. None
    // gives the not-found message and two or more give the spans message. Matching is
    // case-sensitive, since "t-1" doesn't match.
    const LookupCase cases[] = {
        { "id match after a timer match", { entry("E-2", kTimer), entry("T-1", QStringLiteral("T-9")) }, "T-1/0" },
        { "id match beats several timer matches",
            { entry("E-2", kTimer), entry("E-3", kTimer), entry("T-1", kTimer, 60) }, "T-1/60" },
        { "first of two id matches", { entry("T-1", std::nullopt, 60), entry("T-1", std::nullopt, 120) }, "T-1/60" },
        { "the one timer match", { entry("E-1"), entry("E-2", kTimer), entry("E-3", QStringLiteral("T-2")) }, "E-2/0" },
        { "no entries", {}, kNotFound },
        { "no match", { entry("E-1"), entry("E-2", QStringLiteral("t-1")) }, kNotFound },
        { "two timer matches", { entry("E-1", kTimer), entry("E-2"), entry("E-3", kTimer) }, kSpans },
    };
    // The prompt names timer T-1, 600 seconds, at noon.
    const IdlePrompt prompt(QUuid::createUuid(), kTimer, 600, kNoon);
    for (const LookupCase& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(outcome(prompt, item.entries), item.outcome);
    }
}

// An entry without a timer never matches a prompt by its timer, not even a prompt without an entry id.
TEST(SavedIdleReview, EntriesWithoutATimerDoNotMatchAnEmptyEntryId)
{
    // The prompt's timer id is an empty string, while both entries have no timer at all.
    const IdlePrompt prompt(QUuid::createUuid(), QString(), 600, kNoon);
    EXPECT_EQ(outcome(prompt, { entry("E-1"), entry("E-2") }), kNotFound);
}

} // namespace
} // namespace tallyfern
