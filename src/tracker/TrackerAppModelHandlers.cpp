#include "TrackerAppModel.h"

#include "Spawn.h"

// The handlers the model installs while it is built.

namespace tallyfern {

void TrackerAppModel::shortcutPressed()
{
    // Every press is its own command; one that arrives while another runs ends at that
    // command's busy test.
    spawn([model = QPointer<TrackerAppModel>(this)](CancelToken) -> QCoro::Task<void> {
        if (model)
            co_await model->toggleTimerFromShortcut();
    });
}

} // namespace tallyfern
