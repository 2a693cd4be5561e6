// Start-up and shutdown of the editors: what the world objects and the sound emitters ask of the
// edit manager's flag.
#pragma once

/// Call after the world objects' drawing is installed (it copies their hooks).
void installEditor();
void removeEditor();
