// TSLastDetail: a shape's coarsest details as billboards: pictures of the shape taken from a grid
// of directions at load, the one nearest the view drawn on a square turned to the camera.
#pragma once

#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "math/matrixF.h"
#include "math/point.h"
#include "platform/types.h"

class GBitmap;
class TSShapeInstance;

class TSLastDetail
{
public:
   /// The view grid; also what a billboard detail's packed objectDetail holds.
   struct Grid
   {
      U32 numEquatorSteps = 1; ///< pictures around the vertical axis
      U32 numPolarSteps = 0;   ///< pictures above and below the equator (each side) per direction
      F32 polarAngle = 0.0f;   ///< radians; views closer than this to the poles use the pole pictures
      bool includePoles = false;

      /// Pictures the grid takes: columns of 2 * numPolarSteps + 1, plus the two poles.
      U32 pictureCount() const { return numEquatorSteps * (2 * numPolarSteps + 1) + (includePoles ? 2 : 0); }
      /// The picture for a modelview (object to camera) and the roll of the square drawn with it.
      S32 choose(const MatrixF& modelview, const Point3F& center, F32* rotationAngle) const;
   };

   /// The detail's objectDetail: bits 0-6 equator steps, 7-12 polar steps, 13-18 polar angle in
   /// units of pi/128, 19-22 the detail photographed, 23-30 the picture size, 31 the poles.
   static void unpack(U32 packed, Grid& grid, S32& detail, S32& dimension);
   /// Pictures of every billboard together stay below this many bytes (the counts come from files).
   static constexpr U32 MaxPictureBytes = 16u << 20;

   Grid grid;
   Point3F center = Point3F(0.0f, 0.0f, 0.0f);
   S32 bitmapIndex = 0;
   F32 rotationAngle = 0.0f;
   Vector<GBitmap*> bitmaps; ///< owned by the texture manager once registered
   Vector<TextureHandle> textures;
   Point3F quad[4];

   /// Takes the pictures of `detail` with `instance`, each dimension pixels square.
   TSLastDetail(TSShapeInstance* instance, const Grid& grid, S32 detail, S32 dimension);
   ~TSLastDetail();
   TSLastDetail(const TSLastDetail&) = delete;
   TSLastDetail& operator=(const TSLastDetail&) = delete;

   /// Draws the billboard at the current modelview (the object's transform).
   void render(F32 alpha, bool fogOn);

private:
   void drawPlain(F32 alpha);
};
