// The game's part of the scene relight: its connection and mission CRC, the canvas repaint, the
// mission lighting filters, and the callers of a relight (the "lightScene" script function, demo
// playback, the interior light maps after a display change).
#pragma once

void installGameSceneLighting();
void removeGameSceneLighting();
