// Start-up and shutdown of the editors: what the world objects, the sound emitters and the relight
// filter ask of the edit manager and the editor view.
#pragma once

/// Call after the world objects' drawing is installed (it copies their hooks).
void installEditor();
void removeEditor();
