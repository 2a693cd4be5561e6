// Polyhedron: a convex volume of corner points, outward face planes and the edges joining them.
#pragma once

#include "core/tVector.h"
#include "math/box3F.h"
#include "math/matrixF.h"
#include "math/planeF.h"

class Polyhedron
{
public:
   struct Edge
   {
      U32 face[2];   ///< the two faces meeting at the edge (indices into planeList)
      U32 vertex[2]; ///< indices into pointList
   };

   Vector<Point3F> pointList;
   Vector<PlaneF> planeList;
   Vector<Edge> edgeList;

   /// 8 points, 6 planes, 12 edges. Corners: 0 = o, 1 = o+y, 2 = o+x+y, 3 = o+x, 4..7 the same
   /// plus z, where o is the transformed min corner and x, y, z the transform's columns scaled by
   /// the box's extents. Faces: -x, +y, +x, -y, -z, +z.
   void buildBox(const MatrixF& transform, const Box3F& box);

   /// Debug drawing of the edges and the face normals.
   void render() const;
   /// Debug drawing of the volume swept along a direction.
   void renderExtruded(const Point3F& direction, F32 length) const;
};
