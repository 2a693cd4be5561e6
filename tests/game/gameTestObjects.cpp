// The game framework's test objects.
#include "gameTestObjects.h"

IMPLEMENT_CO_NETOBJECT_V1(TestTicker);
IMPLEMENT_CO_NETOBJECT_V1(TestControlObject);

std::vector<std::string> TestTicker::log;
