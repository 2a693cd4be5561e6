// Placeholder until the assertion reporter lands.
#include "platform/platformAssert.h"
