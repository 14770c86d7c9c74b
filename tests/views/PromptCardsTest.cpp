/*
 * Tests the start-day choice card and the delete-entry prompt. Each card is built with callbacks
 * that log their names into a Raised, and the tests check its texts, enabled states, focus and
 * default-button settings, and which callbacks fire from clicks and from the key entry points
 * cancel() and startToday(). Busy is toggled on the same card to check that it re-renders without
 * losing its other inputs. A last test renders each card light and dark into the build folder and
 * checks that no label or button is clipped and that the panel colour shows near the card's top.
 */
#include "DeleteEntryConfirmationView.h"
#include "DesktopAppearance.h"
#include "FixedAppearance.h"
#include "StartDayChoiceView.h"
#include "TallyfernColors.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace tallyfern;

namespace {

// The callbacks a card raised, in order.
struct Raised {
    std::vector<QString> calls;
    // Each recorder captures this, so the Raised must stay at the same address and outlive the
    // card holding its callbacks; each test that uses one declares it before the card, so the card
    // is destroyed first.
    std::function<void()> record(const char* name)
    {
        return [this, name] { calls.push_back(QString::fromLatin1(name)); };
    }
};

// Passes the callbacks in the constructor's order (cancel, original day, today), so each logged
// name matches the button that fired it.
std::unique_ptr<StartDayChoiceView> startDayCard(
    Raised& raised, const QString& dayLabel, bool canStartToday, bool isBusy)
{
    return std::make_unique<StartDayChoiceView>(dayLabel, canStartToday, isBusy, raised.record("cancel"),
        raised.record("original day"), raised.record("today"));
}

// findChildren searches recursively by default, so this returns every push button anywhere inside
// the card, not only its direct children.
QList<QPushButton*> buttonsOf(QWidget& card)
{
    return card.findChildren<QPushButton*>();
}

} // namespace

TEST(StartDayChoiceView, ExplanationNamesTheDayInBothWordings)
{
    // explanation is static and takes only the day label and whether today is allowed, so the
    // wording can be checked without building a card.
    EXPECT_EQ(StartDayChoiceView::explanation(QStringLiteral("Yesterday"), true),
        QStringLiteral("Start on Yesterday adds to that entry and keeps the time on that day. Start today records it "
                       "under today instead, carrying on from today's entry for this work if there already is one."));
    EXPECT_EQ(StartDayChoiceView::explanation(QStringLiteral("Jan 6"), false),
        QStringLiteral("Its project or task is no longer assigned to you, so this entry can only continue on Jan 6."));

    Raised raised;
    auto card = startDayCard(raised, QStringLiteral("Yesterday"), true, false);
    EXPECT_EQ(card->startOnOriginalDayButton()->text(), QStringLiteral("Start on Yesterday"));
    // The card's message must hold explanation() for the card's current day label and flag.
    EXPECT_EQ(card->message()->text(), card->explanation());
    // Changing the flag after construction must rewrite the message, not leave the earlier
    // wording.
    card->setCanStartToday(false);
    EXPECT_EQ(card->message()->text(), StartDayChoiceView::explanation(QStringLiteral("Yesterday"), false));
    EXPECT_EQ(card->title()->text(), QStringLiteral("Which day is this time for?"));
}

TEST(StartDayChoiceView, ButtonsFollowBusyAndWhetherTodayIsAllowed)
{
    struct Case {
        const char* name;
        bool canStartToday;
        bool isBusy;
        bool cancelEnabled;
        bool originalDayEnabled;
        bool todayEnabled;
        std::vector<QString> raisedByKeys;
    };
    // Only the today button depends on canStartToday, while busy disables all three. In the "not
    // assigned any more" row startToday() is refused because today is disabled, so only "cancel"
    // is logged. While busy, neither key entry point raises anything.
    const Case cases[] = {
        { "ready", true, false, true, true, true, { "cancel", "today" } },
        { "not assigned any more", false, false, true, true, false, { "cancel" } },
        { "busy", true, true, false, false, false, {} },
        { "busy and not assigned", false, true, false, false, false, {} },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Raised raised;
        auto card = startDayCard(raised, QStringLiteral("Friday"), test.canStartToday, test.isBusy);
        EXPECT_EQ(card->cancelButton()->isEnabled(), test.cancelEnabled);
        EXPECT_EQ(card->startOnOriginalDayButton()->isEnabled(), test.originalDayEnabled);
        EXPECT_EQ(card->startTodayButton()->isEnabled(), test.todayEnabled);
        // What Escape and Return will do.
        card->cancel();
        card->startToday();
        EXPECT_EQ(raised.calls, test.raisedByKeys);

        // The same card re-rendered from the opposite busy state and back.
        card->setBusy(!test.isBusy);
        card->setBusy(test.isBusy);
        EXPECT_EQ(card->cancelButton()->isEnabled(), test.cancelEnabled);
        EXPECT_EQ(card->startTodayButton()->isEnabled(), test.todayEnabled);
    }
}

TEST(StartDayChoiceView, ButtonsRaiseTheirCallbacksAndNeverTakeTheFocus)
{
    Raised raised;
    auto card = startDayCard(raised, QStringLiteral("Friday"), true, false);
    card->cancelButton()->click();
    card->startOnOriginalDayButton()->click();
    card->startTodayButton()->click();
    // Each click raises its own callback, logged in click order.
    EXPECT_EQ(raised.calls, (std::vector<QString> { "cancel", "original day", "today" }));
    // No button may take the focus or become default on focus; the today button alone is the
    // default one.
    for (QPushButton* button : buttonsOf(*card)) {
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(button->autoDefault());
        EXPECT_EQ(button->isDefault(), button == card->startTodayButton());
    }
}

TEST(DeleteEntryConfirmationView, ButtonsRaiseTheirCallbacksUnlessBusy)
{
    Raised raised;
    // The constructor takes busy first, then the cancel and delete callbacks; cancel() raises the
    // same callback as the cancel button.
    DeleteEntryConfirmationView card(false, raised.record("cancel"), raised.record("delete"));
    EXPECT_EQ(card.title()->text(), QStringLiteral("Delete time entry?"));
    EXPECT_EQ(
        card.message()->text(), QStringLiteral("This removes the selected stopped entry. This cannot be undone."));
    card.cancelButton()->click();
    card.deleteButton()->click();
    card.cancel();
    EXPECT_EQ(raised.calls, (std::vector<QString> { "cancel", "delete", "cancel" }));
    // Return has nothing to press: no button is a default one, none takes the focus.
    for (QPushButton* button : buttonsOf(card)) {
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }

    // Cleared so that the empty check below sees only what is raised while busy.
    raised.calls.clear();
    card.setBusy(true);
    // Busy disables every button, and cancel() is ignored too, so Escape does nothing while busy.
    for (QPushButton* button : buttonsOf(card))
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    card.cancel();
    card.cancelButton()->click();
    card.deleteButton()->click();
    EXPECT_TRUE(raised.calls.empty());

    // Leaving busy must re-enable both buttons.
    card.setBusy(false);
    EXPECT_TRUE(card.cancelButton()->isEnabled());
    EXPECT_TRUE(card.deleteButton()->isEnabled());
}

// Screenshots for people to look at, under screenshots/ in the build folder: each card on a
// canvas that leaves room for its shadow, light and dark.
TEST(PromptCards, Screenshots)
{
    // TALLYFERN_BUILD_DIR is a string literal macro joined to the path at compile time;
    // mkpath(".") creates the folder itself if it is missing.
    const QDir folder(QStringLiteral(TALLYFERN_BUILD_DIR "/screenshots"));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    struct Shot {
        const char* name;
        std::function<QWidget*(QWidget* host)> make;
    };
    const Shot shots[] = {
        { "prompt-delete-entry", [](QWidget* host) { return new DeleteEntryConfirmationView(false, {}, {}, host); } },
        { "prompt-start-day",
            [](QWidget* host) {
                return new StartDayChoiceView(QStringLiteral("Yesterday"), true, false, {}, {}, {}, host);
            } },
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        // appearance is declared before host, so the host and its card are destroyed first when
        // the iteration ends.
        FixedAppearance appearance(Appearance::light);
        QWidget host;
        DesktopAppearance::follow(&host);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(30, 24, 30, 40);
        QWidget* card = shot.make(&host);
        layout->addWidget(card);
        // Sized to its hint, so the clipping checks below test the layout the card asks for.
        host.resize(host.sizeHint());
        host.show();
        // keepLightAndDark gives back the light image, the dark image and whether they were kept.
        const auto [light, dark, kept] = keepLightAndDark(host, appearance, folder, QLatin1String(shot.name));
        EXPECT_TRUE(kept);
        // No text is cut: the card is as tall as its wrapped message needs, the title and the
        // buttons as wide as their texts.
        for (QLabel* label : card->findChildren<QLabel*>()) {
            // Wrapped labels are checked by their height for their current width, and all other
            // labels by their width against their hint.
            if (label->wordWrap())
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            else
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
        for (QPushButton* button : buttonsOf(*card))
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        // A point 4 px below the card's top edge, halfway across, should lie on the card's own
        // panel rather than on the canvas or on any text.
        const QPoint inside = card->geometry().topLeft() + QPoint(card->width() / 2, 4);
        EXPECT_EQ(QColor(light.pixel(inside)).rgb(), tallyfernPanelColors().light.rgb());
        EXPECT_EQ(QColor(dark.pixel(inside)).rgb(), tallyfernPanelColors().dark.rgb());
    }
}
