// Start-up and shutdown of the special effects: the particle pool and the seams of the game
// framework and the sky that effects fill.
#pragma once

void installEffects();
void removeEffects();
