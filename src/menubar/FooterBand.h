#pragma once

#include "AccountMenuPresentation.h"
#include "Instant.h"
#include "MenuBarViewState.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;

namespace tallyfern {

class AccountMenuButton;
class HoverTrackingView;
class MenuBarViewContext;
class VioletIconButton;

// The popover's bottom bar on the chrome colour: the start button, the selected day's total,
// refresh, preferences and the account menu. The total counts every second while a timer of the
// selected day runs. Entering the refresh button turns its symbol by half a turn.
class FooterBand : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 52;

    explicit FooterBand(MenuBarViewContext& context, QWidget* parent = nullptr);
    ~FooterBand() override;

    // Re-reads the enabled rules, the total and the hover.
    void render();

    VioletIconButton* startButton() const { return m_start; }
    QLabel* totalLabel() const { return m_total; }
    VioletIconButton* refreshButton() const { return m_refresh; }
    VioletIconButton* preferencesButton() const { return m_preferences; }
    AccountMenuButton* accountButton() const { return m_account; }
    // The account menu while it is open, built afresh from the model each time it opens.
    QMenu* accountMenu() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void track(QWidget* control, FooterControl which);
    void openAccountMenu();
    void perform(AccountMenuItem::Action action);
    void applyColours();
    void tick(Instant now);
    void updateTicking();

    MenuBarViewContext& m_context;
    VioletIconButton* m_start = nullptr;
    QLabel* m_total = nullptr;
    VioletIconButton* m_refresh = nullptr;
    VioletIconButton* m_preferences = nullptr;
    AccountMenuButton* m_account = nullptr;
    // Deleted when it closes.
    QPointer<QMenu> m_menu;
    // A timer of the selected day runs.
    bool m_counting = false;
    // The controls' hover watchers; they outlive this band's own part of its destruction.
    std::vector<HoverTrackingView*> m_hoverTrackers;
};

} // namespace tallyfern
