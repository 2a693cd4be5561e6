// The game's drawing of markers and decals and its loading of decal textures, installed into the world objects.
#pragma once

class DecalManager;
class SceneObject;

/// Installs the world objects' texture loading and drawing (WorldObjects::setHooks); removed at
/// shutdown.
void installWorldObjectRender();
void removeWorldObjectRender();

/// Draws every decal in batches under the current matrices (the scene sets the projection first).
void drawDecals(DecalManager* manager);
/// Draws a marker's green wire pyramid under the current matrices.
void drawMarker(SceneObject* marker);
