/*
 * Checks the pure presentation of one saved idle review card. present() turns the prompt, the
 * loaded entry or its error, the model's readiness and the display preferences into the flags,
 * texts and optional entry row the card shows. Each test starts from loaded(), changes one or two
 * fields and compares the result, with no widget or model involved.
 */
#include "SavedIdleReviewCardPresentation.h"

#include "../menubar/PresenterTestSupport.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

// A saved prompt detected at 10:00 UTC after idleSeconds of idleness, whose idle period was
// observed from 9:20 UTC; the start-line test relies on both instants.
IdlePrompt savedPrompt(qint64 idleSeconds = 600)
{
    IdlePrompt prompt(QUuid::createUuid(), QStringLiteral("e1"), idleSeconds, instantAt("2025-01-13T10:00:00Z"));
    prompt.observedFrom = instantAt("2025-01-13T09:20:00Z");
    return prompt;
}

// Inputs for a finished load of entry with every permission granted, US English and UTC, so
// formatted dates and times do not depend on the machine running the tests.
SavedIdleReviewCardInputs loaded(const TimeEntry& entry)
{
    return SavedIdleReviewCardInputs {
        .prompt = savedPrompt(),
        .loading = false,
        .entry = entry,
        .canUseTracker = true,
        .canEditTime = true,
        .locale = QLocale(QLocale::English, QLocale::UnitedStates),
        .timeZone = QTimeZone::utc(),
    };
}

TEST(SavedIdleReviewCardPresentationTest, KeepEditAndTheExplanationMirrorTheModelsGuards)
{
    const QString running = SavedIdleReviewCardPresentation::runningExplanation;
    const QString offline = SavedIdleReviewCardPresentation::offlineExplanation;
    struct Case {
        const char* name;
        EntryShape entry;
        bool canEditTime;
        bool busy;
        bool keep;
        bool edit;
        std::optional<QString> explanation;
    };
    // Running wins over blocked edits: with canEditTime false, a running entry still gets the
    // running explanation, and only a stopped one gets the offline one. Unresolved source times
    // keep Keep but block Edit without any text, and a running command disables both actions and
    // shows no explanation.
    const Case cases[] = {
        { "stopped, editable", {}, true, false, true, true, std::nullopt },
        { "running", { .running = true }, true, false, false, false, running },
        { "running while edits wait", { .running = true }, false, false, false, false, running },
        { "stopped while edits wait", {}, false, false, false, false, offline },
        { "unresolved source times", { .unresolved = true }, true, false, true, false, std::nullopt },
        { "a command runs", {}, true, true, false, false, std::nullopt },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SavedIdleReviewCardInputs inputs = loaded(makeEntry(test.entry));
        inputs.canEditTime = test.canEditTime;
        inputs.isActionBusy = test.busy;
        const SavedIdleReviewCardPresentation shown = SavedIdleReviewCardPresentation::present(inputs);
        ASSERT_TRUE(shown.entry.has_value());
        EXPECT_EQ(shown.entry->keepEnabled, test.keep);
        EXPECT_EQ(shown.entry->editEnabled, test.edit);
        EXPECT_EQ(shown.entry->explanation, test.explanation);
        EXPECT_EQ(shown.dismissEnabled, !test.busy);
    }
}

TEST(SavedIdleReviewCardPresentationTest, DurationsFollowTheSecondsPreferenceAndAnEmptyNoteShowsNothing)
{
    struct Case {
        bool showSeconds;
        const char* note;
        const char* durations;
        std::optional<QString> shownNote;
    };
    // 5430 seconds is 1 h 30 min 30 s, so it shows as 1:30:30, and the prompt's 600 idle seconds
    // show as 0:10:00. Without seconds the trailing 30 s is dropped, giving 1:30 rather than 1:31,
    // and 0:10. An empty note yields no note at all, not an empty string.
    const Case cases[] = {
        { true, "", "Recorded: 1:30:30 \u00b7 Idle detected: 0:10:00", std::nullopt },
        { false, "Sign-up form", "Recorded: 1:30 \u00b7 Idle detected: 0:10", QStringLiteral("Sign-up form") },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.durations);
        SavedIdleReviewCardInputs inputs = loaded(makeEntry({ .seconds = 5430, .note = test.note }));
        inputs.showTimerSeconds = test.showSeconds;
        const SavedIdleReviewCardPresentation shown = SavedIdleReviewCardPresentation::present(inputs);
        ASSERT_TRUE(shown.entry.has_value());
        EXPECT_EQ(shown.entry->title, QStringLiteral("Website \u00b7 Design"));
        EXPECT_EQ(shown.entry->durations, QString::fromUtf8(test.durations));
        EXPECT_EQ(shown.entry->note, test.shownNote);
    }
}

TEST(SavedIdleReviewCardPresentationTest, LoadingAndFailureShowNoEntryAndOnlyAFinishedLoadOffersDismissal)
{
    SavedIdleReviewCardInputs inputs = loaded(makeEntry({}));
    inputs.loading = true;
    SavedIdleReviewCardPresentation shown = SavedIdleReviewCardPresentation::present(inputs);
    EXPECT_TRUE(shown.showsProgress);
    EXPECT_FALSE(shown.entry.has_value());
    // While loading, the card shows only progress: no entry row and no dismiss button.
    EXPECT_FALSE(shown.showsDismiss);

    inputs.loading = false;
    inputs.entry.reset();
    inputs.error = QStringLiteral("Your account changed. Reopen the review.");
    // Withdrawing tracker use along with the error leaves dismissal shown but disabled.
    inputs.canUseTracker = false;
    shown = SavedIdleReviewCardPresentation::present(inputs);
    EXPECT_FALSE(shown.showsProgress);
    EXPECT_FALSE(shown.entry.has_value());
    EXPECT_EQ(shown.error, inputs.error);
    EXPECT_TRUE(shown.showsDismiss);
    EXPECT_FALSE(shown.dismissEnabled);
}

TEST(SavedIdleReviewCardPresentationTest, TheStartLineShowsWhereTheIdlePeriodBeganElseWhenItWasDetected)
{
    SavedIdleReviewCardInputs inputs = loaded(makeEntry({}));
    QString shown = SavedIdleReviewCardPresentation::present(inputs).startText;
    // With observedFrom at 9:20 UTC, the line names where the idle period began, both date and
    // time, rather than the 10:00 detection.
    EXPECT_TRUE(shown.contains(QStringLiteral("Jan 13"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("9:20"))) << shown.toStdString();

    inputs.prompt.observedFrom.reset();
    shown = SavedIdleReviewCardPresentation::present(inputs).startText;
    // With observedFrom cleared, the line falls back to the prompt's 10:00 detection instant.
    EXPECT_TRUE(shown.contains(QStringLiteral("10:00"))) << shown.toStdString();
}

} // namespace
