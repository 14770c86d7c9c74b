// A view that sees only the view interface and the values.
#include "DurationFormatter.h"
#include "TrackerModel.h"
