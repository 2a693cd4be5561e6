// The console, the object system and the script engine, started once for every AI test.
#include "support/objectSystemEnvironment.h"

namespace
{
   ::testing::Environment* const gScriptEnvironment =
      ::testing::AddGlobalTestEnvironment(new ObjectSystemEnvironment(true));
}
