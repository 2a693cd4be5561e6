// Start-up and shutdown of the terrain library: the ".ter" resource type and the terrain's part of
// the scene graph's environment hooks.
#pragma once

void installTerrain();
void removeTerrain();
