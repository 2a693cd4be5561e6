// The game objects' part in object shadows: what a shape carries joins its silhouette.
#pragma once

/// Installs the object shadows' hooks into the game's shapes; removeGameShadows takes them away.
void installGameShadows();
void removeGameShadows();
