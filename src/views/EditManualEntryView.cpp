#include "EditManualEntryView.h"

namespace tallyfern {

// Placeholder until the panel lands.
EditManualEntryView::EditManualEntryView(TrackerModel& model, SecondTicker& ticker, TimeEntry entry,
    std::function<void(Instant)> onSaved, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_ticker(ticker)
    , m_entry(std::move(entry))
    , m_onSaved(std::move(onSaved))
    , m_onClose(std::move(onClose))
{
    setFixedSize(400, 440);
}

EditManualEntryView::~EditManualEntryView() = default;

} // namespace tallyfern
