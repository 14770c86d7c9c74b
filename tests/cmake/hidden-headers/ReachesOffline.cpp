// A view that reaches the sync machinery through the model class itself.
#include "TrackerAppModel.h"
