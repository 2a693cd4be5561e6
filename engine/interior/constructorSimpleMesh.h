// ConstructorSimpleMesh: a static triangle-strip mesh embedded in an interior detail level, with
// two sets of texture coordinates, per-strip material, wrap modes and light-map placement, and
// optionally its own materials with their bitmaps stored inline.
#pragma once

#include "core/tVector.h"
#include "math/box3F.h"
#include "math/matrixF.h"
#include "math/planeF.h"
#include "math/point.h"

class Stream;
class TSMaterialList;

class ConstructorSimpleMesh
{
public:
   struct Primitive
   {
      bool alpha;        ///< translucent
      U32 texS, texT;    ///< GL wrap modes
      U32 diffuseIndex;  ///< material
      U32 lightMapIndex; ///< light map of the interior
      U32 start, count;  ///< strip indices
      PlaneF lightMapEquationX, lightMapEquationY;
      Point2I lightMapOffset, lightMapSize;
   };

   ConstructorSimpleMesh();
   ~ConstructorSimpleMesh();
   ConstructorSimpleMesh(const ConstructorSimpleMesh&) = delete;
   ConstructorSimpleMesh& operator=(const ConstructorSimpleMesh&) = delete;

   /// Reads the record; false with a console error for a short stream, a texture count above the
   /// material count, or an index outside its table. The stored bounds are replaced by the
   /// vertices' bounds.
   bool read(Stream& stream);
   bool write(Stream& stream) const;
   /// Strips inside the indices, indices inside the vertices, per-vertex arrays as long as the
   /// vertices, materials inside the list.
   bool validate() const;
   void computeBounds();

   /// Draws the strips whose alpha is `alphaPass`, the material texture on unit 0 and the light
   /// map (from the light-map manager) on unit 1, or the reverse with `swapUnits`; the caller
   /// has set the modelview and texture environments.
   void render(bool alphaPass, bool textureOn, bool lightMapOn, bool swapUnits, S32 interiorLightMapHandle,
               S32 instanceLightMapHandle) const;

   bool hasSolid = false;
   bool hasTranslucency = false;
   Box3F bounds = Box3F(-1, -1, -1, 1, 1, 1);
   MatrixF transform = MatrixF(true);
   Point3F scale = Point3F(1.0f, 1.0f, 1.0f);
   Vector<Primitive> primitives;
   Vector<U16> indices;
   Vector<Point3F> verts;
   Vector<Point3F> norms;
   Vector<Point2F> diffuseUVs;
   Vector<Point2F> lightmapUVs;
   TSMaterialList* materialList = nullptr;
};
