// LensFlare: textured sprites drawn along the line from the view centre towards a light.
#pragma once

#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "math/color.h"
#include "math/matrixF.h"
#include "math/point.h"

struct LensFlareElement
{
   ColorF color = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   TextureHandle texture;
   F32 size = 0.0f; ///< side of the drawn square, screen pixels
   /// Along the flare line: 0.5 at the view centre, 0 one unit away from the light, 1 one unit
   /// towards it.
   F32 position = 0.0f;
};

class LensFlare
{
public:
   LensFlare() = default;
   ~LensFlare();
   LensFlare(const LensFlare&) = delete;
   LensFlare& operator=(const LensFlare&) = delete;

   /// Keeps a copy of the element (one more reference to its texture).
   void addElement(const LensFlareElement& element);

   /// `camera` is the camera's transform (its position in column 3, its view direction, +y, in
   /// column 1); the current GL matrices and dgl's viewport are the 3D view the light is seen
   /// through. Each element is a square about its projected point, drawn with its colour and
   /// texture in 2D over the viewport; texturing and blending are the caller's. Both matrices
   /// are as before afterwards.
   void render(const MatrixF& camera, const Point3F& light);

   U32 getElementCount() const { return elements.size(); }
   const LensFlareElement& getElement(U32 index) const { return *elements[index]; }

private:
   Vector<LensFlareElement*> elements;
};
