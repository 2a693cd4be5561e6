// The installed lighting seam.
#include "sceneGraph/lightManagerHooks.h"

namespace
{
   LightManagerHooks gLightManagerHooks;
}

void setLightManagerHooks(const LightManagerHooks* hooks)
{
   // The table is copied, so the caller's may go away afterwards; null puts every hook back to
   // null.
   gLightManagerHooks = hooks ? *hooks : LightManagerHooks();
}

const LightManagerHooks& getLightManagerHooks()
{
   return gLightManagerHooks;
}
