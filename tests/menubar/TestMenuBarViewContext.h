#pragma once

#include "FakeClock.h"
#include "FakeTrackerModel.h"
#include "MenuBarDerivations.h"
#include "MenuBarViewContext.h"
#include "SecondTicker.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace tallyfern {

// A stand-in for the popover's root view: the view state, the derived lists and the requests over
// a fake model and clock. Each change of the state renders the band under test again (never
// inside its own render, as the root does); the requests are recorded.
class TestMenuBarViewContext final : public MenuBarViewContext {
public:
    TestMenuBarViewContext(FakeTrackerModel& model, FakeClock& clock)
        : m_model(model)
        , m_clock(clock)
        , m_ticker(clock)
    {
        state.selectedDate = calendar().startOfDay(clock.now());
    }

    // The band's render, called after every change of the state.
    std::function<void()> onRender;

    MenuBarViewState state;
    // What was asked of the root, by name ("composer", "editor", "deletion", "startChoice",
    // "focus", "settings", "quit"), the entry of the last request, and the addresses opened.
    QStringList requests;
    std::optional<TimeEntry> requestedEntry;
    std::vector<QUrl> openedUrls;

    void render()
    {
        if (m_rendering) {
            m_renderAgain = true;
            return;
        }
        m_rendering = true;
        do {
            m_renderAgain = false;
            if (onRender)
                onRender();
        } while (m_renderAgain);
        m_rendering = false;
    }

    TrackerModel& model() const override { return m_model; }
    Clock& clock() const override { return m_clock; }
    SecondTicker& ticker() const override { return m_ticker; }
    const MenuBarViewState& viewState() const override { return state; }
    void updateViewState(const std::function<void(MenuBarViewState&)>& change) override
    {
        change(state);
        render();
    }
    OrganizationCalendar calendar() const override { return m_model.state().organizationTimeSettings.calendar(); }
    std::vector<TimeEntry> visibleWeekEntries() const override
    {
        return menuBarVisibleWeekEntries(m_model.presentedCurrentEntry(), m_model.state().weekEntries);
    }
    std::vector<TimeEntry> selectedEntries() const override
    {
        return menuBarEntriesOfDay(visibleWeekEntries(), calendar(), state.selectedDate);
    }
    bool isAuxiliaryPresented() const override { return menuBarIsAuxiliaryPresented(state); }
    void focusList() override
    {
        requests.append(QStringLiteral("focus"));
        state.isLogListFocused = true;
    }
    void openUrl(const QUrl& url) override { openedUrls.push_back(url); }
    void showSettings() override { requests.append(QStringLiteral("settings")); }
    void quitApplication() override { requests.append(QStringLiteral("quit")); }
    void requestComposer() override { request(QStringLiteral("composer"), std::nullopt); }
    void requestEditor(const TimeEntry& entry) override { request(QStringLiteral("editor"), entry); }
    void requestDeletion(const TimeEntry& entry) override { request(QStringLiteral("deletion"), entry); }
    void requestStartChoice(const TimeEntry& entry) override { request(QStringLiteral("startChoice"), entry); }

private:
    void request(const QString& what, std::optional<TimeEntry> entry)
    {
        requests.append(what);
        requestedEntry = std::move(entry);
    }

    FakeTrackerModel& m_model;
    FakeClock& m_clock;
    mutable SecondTicker m_ticker;
    bool m_rendering = false;
    bool m_renderAgain = false;
};

} // namespace tallyfern
