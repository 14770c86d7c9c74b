#include "TrackerAppModel.h"

// The handlers the model installs on its services while it is built. A handler whose feature the
// model does not offer yet receives its value and changes nothing; each gets its body in the file
// of that feature.

namespace tallyfern {

void TrackerAppModel::shortcutPressed() { }

void TrackerAppModel::idleThresholdReached(qint64) { }

void TrackerAppModel::idleSecondsChanged(qint64) { }

} // namespace tallyfern
