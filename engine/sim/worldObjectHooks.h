// What markers and decals need of the scene graph, the textures and the mission editor above them.
#pragma once

#include "platform/types.h"

class DecalManager;
class SceneObject;
class SceneState;

/// The render image sort types (SceneRenderImage's) that these objects queue with.
enum WorldImageSort : U32
{
   WorldSortNormal = 2,
   WorldSortFirst = 6,
};

/// Installed once at start-up by the libraries above; without them nothing is queued, drawn or
/// loaded, and the mission editor counts as inactive.
struct WorldObjectHooks
{
   /// Whether the state draws the object (SceneState::isObjectRendered).
   bool (*isObjectRendered)(SceneState* state, SceneObject* object) = nullptr;
   /// Queues one render image of the object with its sort type (SceneRenderImage::SortType).
   void (*insertRenderImage)(SceneState* state, SceneObject* object, bool translucent, U32 sortType) = nullptr;
   /// Draws a marker's wire pyramid under the state's projection.
   void (*renderMarker)(SceneState* state, SceneObject* marker) = nullptr;
   /// Draws every decal of the manager in batches of one texture and blend mode.
   void (*renderDecals)(SceneState* state, DecalManager* manager) = nullptr;
   /// A decal texture by name (texture kind 4), null when it cannot be loaded; freed by
   /// releaseTexture.
   void* (*loadTexture)(const char* name) = nullptr;
   void (*releaseTexture)(void* texture) = nullptr;
   /// True while the mission editor is active.
   bool (*isMissionEditorActive)() = nullptr;
};

namespace WorldObjects
{
   void setHooks(const WorldObjectHooks* hooks);
   /// The installed hooks, or a set of nulls.
   const WorldObjectHooks& hooks();
}
