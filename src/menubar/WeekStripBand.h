#pragma once

#include "Instant.h"

#include <QWidget>

#include <array>
#include <memory>

namespace tallyfern {

class DayCellButton;
class HoverTrackingView;
class MenuBarViewContext;

// The week of the selected day, one cell per day with its total, on the chrome colour. A click
// selects the day. While a timer of the week runs, the totals count up every second.
class WeekStripBand : public QWidget {
    Q_OBJECT

public:
    explicit WeekStripBand(MenuBarViewContext& context, QWidget* parent = nullptr);
    ~WeekStripBand() override;

    // Re-reads the week, the selection, the hover and the totals.
    void render();

    DayCellButton* cell(int index) const { return m_cells.at(size_t(index)); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick(Instant now);
    void updateTicking();

    MenuBarViewContext& m_context;
    std::array<DayCellButton*, 7> m_cells {};
    // Destroyed with this band's members, before the cells they watch: a cell under the pointer,
    // told the pointer left as it goes, reaches no one.
    std::array<std::unique_ptr<HoverTrackingView>, 7> m_hover;
    // A timer of the shown week runs.
    bool m_running = false;
};

} // namespace tallyfern
