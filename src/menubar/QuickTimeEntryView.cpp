/*
 * Stores the model and the two callbacks, and fixes the widget at 390 by 420 pixels whatever its
 * parent's layout asks.
 */
#include "QuickTimeEntryView.h"

namespace tallyfern {

// Placeholder until the form lands.
QuickTimeEntryView::QuickTimeEntryView(TrackerModel& model, Instant, std::function<void(Instant)> onComplete,
    std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_onComplete(std::move(onComplete))
    , m_onClose(std::move(onClose))
{
    setFixedSize(390, 420);
}

QuickTimeEntryView::~QuickTimeEntryView() = default;

} // namespace tallyfern
