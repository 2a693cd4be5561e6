// The light objects' view of emitter nodes: a light coloured by a node reads its particles here.
#pragma once

void installLightEmitterHooks();
void removeLightEmitterHooks();
