// A view that goes past the door to a part of the model's machinery.
#include "ReconcileLoop.h"
