// The scene's side of markers and decals: their render images, their drawing, and decal textures.
#pragma once

class DecalManager;
class SceneObject;

/// Installs the world objects' render images, drawing and texture loading (WorldObjects::setHooks);
/// removed at shutdown.
void installWorldObjectRender();
void removeWorldObjectRender();

/// Draws every decal in batches under the current matrices (the scene sets the projection first).
void drawDecals(DecalManager* manager);
/// Draws a marker's green wire pyramid under the current matrices.
void drawMarker(SceneObject* marker);
