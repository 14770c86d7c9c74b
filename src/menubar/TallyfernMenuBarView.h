#pragma once

#include "IdlePrompt.h"
#include "MenuBarDerivations.h"
#include "MenuBarViewContext.h"
#include "MenuBarViewState.h"
#include "ModelSubscription.h"
#include "OrganizationTimeSettings.h"
#include "PopoverOverlays.h"
#include "SecondTicker.h"
#include "Spawn.h"

#include <QSize>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tallyfern {

class Clock;
class OfflineSyncStatusView;
class DayHeaderBand;
class EntryListArea;
class FooterBand;
class MenuBarPresentation;
class StatusAreaBand;
class TrackerModel;
class WeekStripBand;

// The popover's content: chooses between the signed-out screen, the idle decision and the tracker
// screen, owns what the popover's views hold between redraws (the selected day, what is open over
// the tracker, hover, selection, focus), hands its bands the day's and the week's entries, has its
// overlays show what the state opens over the tracker, keeps its size and tells the tray item's
// controller about it, and resets what a change of the model makes stale. Main thread only; the
// model, the presentation and the clock outlive it.
class TallyfernMenuBarView : public QWidget, public MenuBarViewContext {
    Q_OBJECT

public:
    // What the popover asks of its host. Each may be empty.
    struct Callbacks {
        std::function<void()> dismissMenuBarPopover {};
        std::function<void(bool presented)> auxiliaryPresentationChanged {};
        // Hands an outside address to the desktop.
        std::function<void(const QUrl&)> openUrl {};
        // Brings the settings window forward; the popover has been asked to close first.
        std::function<void()> showSettings {};
        std::function<void()> quitApplication {};
    };
    // What the host makes for the popover: the signed-out screen, the idle decision, and the
    // saved-time review, which calls `dismiss` to close itself. Without the signed-out screen the
    // popover shows nothing in its place; without the idle decision the tracker stays; without the
    // review the offline banner offers none.
    struct Screens {
        std::function<QWidget*(QWidget* parent)> signedOut {};
        std::function<QWidget*(const IdlePrompt& prompt, QWidget* parent)> idleDecision {};
        PopoverOverlays::SavedReviewFactory savedReview {};
    };

    TallyfernMenuBarView(TrackerModel& model, MenuBarPresentation& presentation, Clock& clock, Callbacks callbacks,
        Screens screens, QWidget* parent = nullptr);
    ~TallyfernMenuBarView() override;

    // Receives every new size of the popover's content.
    void setContentSizeChanged(std::function<void(QSize)> callback);

    MenuBarScreen currentScreen() const { return m_screen; }
    QSize sizeHint() const override;

    // The bands, for tests.
    DayHeaderBand& dayHeader() const { return *m_header; }
    WeekStripBand& weekStrip() const { return *m_strip; }
    StatusAreaBand& statusArea() const { return *m_status; }
    EntryListArea& entryList() const { return *m_list; }
    FooterBand& footer() const { return *m_footer; }
    OfflineSyncStatusView& offlineBanner() const { return *m_banner; }
    // What shows over the tracker, while it shows.
    QuickTimeEntryView* composer() const { return m_overlays->composer(); }
    EditManualEntryView* editor() const { return m_overlays->editor(); }
    DeleteEntryConfirmationView* deletePrompt() const { return m_overlays->deletePrompt(); }
    StartDayChoiceView* startDayPrompt() const { return m_overlays->startDayPrompt(); }
    // The dimmed layer under a prompt card.
    PopoverModalLayer* promptLayer() const { return m_overlays->promptLayer(); }
    QWidget* savedReview() const { return m_overlays->savedReview(); }

    // Moves the keyboard selection `delta` entries along the selected day's list.
    void moveEntrySelection(int delta);
    // Stops the selected entry when it runs, otherwise continues it; false when nothing was done
    // (nothing selected, or a command runs, or the selected entry's start still waits, or it is
    // not the timer that runs now).
    bool toggleSelectedEntryTimer();

    // MenuBarViewContext
    TrackerModel& model() const override { return m_model; }
    Clock& clock() const override { return m_clock; }
    SecondTicker& ticker() const override { return *m_ticker; }
    const MenuBarViewState& viewState() const override { return m_state; }
    void updateViewState(const std::function<void(MenuBarViewState&)>& change) override;
    OrganizationCalendar calendar() const override;
    std::vector<TimeEntry> visibleWeekEntries() const override;
    std::vector<TimeEntry> selectedEntries() const override;
    bool isAuxiliaryPresented() const override;
    void focusList() override;
    void openUrl(const QUrl& url) override;
    void showSettings() override;
    void quitApplication() override;
    void requestComposer() override;
    void requestEditor(const TimeEntry& entry) override;
    void requestDeletion(const TimeEntry& entry) override;
    void requestStartChoice(const TimeEntry& entry) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void render();
    MenuBarWatchedValues watch(const MenuBarViewState& state) const;
    bool showsIdleDecision(const MenuBarViewState& state) const;
    void applyFocus(bool focused);
    void showScreen(MenuBarScreen screen);
    // Puts a screen made by its factory on the stack; the popover follows its own height changes.
    QWidget* placeScreen(QWidget* screen);
    void applySize();
    void followDayChanges();
    void followCalendarChanges();

    TrackerModel& m_model;
    Clock& m_clock;
    Callbacks m_callbacks;
    Screens m_screens;
    std::function<void(QSize)> m_contentSizeChanged;
    std::unique_ptr<SecondTicker> m_ticker;

    MenuBarViewState m_state;
    // The organisation's settings the selected day was last placed in.
    OrganizationTimeSettings m_placedIn;
    MenuBarWatchedValues m_watched;
    MenuBarScreen m_screen = MenuBarScreen::tracker;
    QSize m_size;
    bool m_rendering = false;
    bool m_renderAgain = false;
    // The view is being destroyed.
    bool m_closing = false;

    QWidget* m_tracker = nullptr;
    DayHeaderBand* m_header = nullptr;
    WeekStripBand* m_strip = nullptr;
    StatusAreaBand* m_status = nullptr;
    EntryListArea* m_list = nullptr;
    FooterBand* m_footer = nullptr;
    OfflineSyncStatusView* m_banner = nullptr;
    QWidget* m_signedOut = nullptr;
    QWidget* m_idle = nullptr;
    std::optional<QUuid> m_idlePromptID;
    // What opens over the tracker; made once the bands it hangs from are.
    std::unique_ptr<PopoverOverlays> m_overlays;

    // Wakes the views when the organisation's day changes, so "today" never goes stale.
    std::optional<Instant> m_nextDayStart;
    TaskHandle m_dayChange;

    std::unique_ptr<ModelSubscription> m_subscription;
};

} // namespace tallyfern
