#include "EditManualEntryView.h"

namespace tallyfern {

// Placeholder until the panel lands.
EditManualEntryView::EditManualEntryView(
    TrackerModel& model, SecondTicker& ticker, TimeEntry entry, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_ticker(ticker)
    , m_entry(std::move(entry))
    , m_callbacks(std::move(callbacks))
{
    setFixedSize(400, 440);
}

EditManualEntryView::~EditManualEntryView() = default;

} // namespace tallyfern
