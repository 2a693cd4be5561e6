// The test-only vehicle class's registration.
#include "vehicleTestWorld.h"

IMPLEMENT_CO_NETOBJECT_V1(FallingVehicle);
