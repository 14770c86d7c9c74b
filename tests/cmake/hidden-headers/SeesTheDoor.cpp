// A view that sees only the door to the model and the values.
#include "DiagnosticsExportDialogs.h"
#include "DurationFormatter.h"
#include "TrackerModel.h"
#include "TrackerState.h"
