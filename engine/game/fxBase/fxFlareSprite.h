// The camera-facing flare sprite the fx light and the sun light draw: the set-up in the scene's base
// projection, their blend modes, the quad, and the state put back.
#pragma once

#include "math/color.h"
#include "math/matrixF.h"
#include "math/rect.h"

class SceneState;
class ShapeBase;

namespace fxFlareSprite
{
   /// Pushes the scene's base projection and the model view; returns the viewport for end().
   RectI begin(SceneState* state);
   /// Moves to `at` with its rotation dropped, so that the sprite faces the camera; blending and
   /// textures on.
   void faceCameraAt(const MatrixF& at);
   /// 0 adds, 1 blends by alpha, 2 adds whole; another mode is refused with a console error naming
   /// `owner` and drawn as 0.
   void setBlendMode(S32 mode, const char* owner);
   /// How bright a colour looks: a flare linked to its light's colour scales by it.
   inline F32 luminance(const ColorF& c)
   {
      return 0.212671f * c.red + 0.71516f * c.green + 0.072169f * c.blue;
   }
   /// The quad of half-size `size`, turned `rotation` degrees about the view axis (the render
   /// object's square too).
   void drawQuad(F32 size, F32 rotation);
   /// The local client's control object and its eye when a flare may be seen from there: a camera,
   /// player or vehicle, in first person or with `thirdPerson` allowed; null otherwise.
   ShapeBase* viewer(bool thirdPerson, Point3F* eye);
   /// Textures back to replace, depth test on, blending and textures off, the matrices popped and
   /// `viewport` set again.
   void end(const RectI& viewport);
}
