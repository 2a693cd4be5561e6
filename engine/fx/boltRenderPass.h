// The drawing state lightning bolts share: additive, textured quads in the object's own projection
// that write no depth.
#pragma once

#include "math/rect.h"

class SceneObject;
class SceneState;

/// Set up for one object's render call; puts the projection, the viewport and the state back when
/// it ends. Until begin() the projection matrix is current, for a caller that moves its far plane.
class BoltRenderPass
{
public:
   BoltRenderPass(SceneState* state, SceneObject* object);
   ~BoltRenderPass();
   BoltRenderPass(const BoltRenderPass&) = delete;
   BoltRenderPass& operator=(const BoltRenderPass&) = delete;

   /// Switches to the model view with additive blending, modulated textures and depth writes off.
   void begin();

private:
   RectI mViewport;
};
