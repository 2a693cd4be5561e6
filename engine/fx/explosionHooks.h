// The shape layer's seams that explosions, debris and splashes fill: what projectiles, destroyed
// shapes and fired images show, and the overlay under water.
#pragma once

struct ShapeBaseHooks;

void fillExplosionHooks(ShapeBaseHooks& hooks);
void clearExplosionHooks(ShapeBaseHooks& hooks);
/// The world render's overlay under a liquid surface.
void installUnderwaterOverlay();
void removeUnderwaterOverlay();
