// Triangle meshes of the unit sphere by subdivision of a tetrahedron, octahedron or icosahedron.
#pragma once

#include "core/tVector.h"
#include "math/point.h"

class Sphere
{
public:
   struct Triangle
   {
      Point3F c0, c1, c2;
      Point3F normal;  ///< (c1 - c0) x (c2 - c0), not normalised
   };

   struct Mesh
   {
      U32 numTriangles;
      Triangle* triangles;
   };

   enum
   {
      Tetrahedron = 4,
      Octahedron = 8,
      Icosahedron = 20,
      MaxLevel = 5,
   };

   /// `base` is 4, 8 or 20: the polyhedron of level 0, shared by every sphere of that base.
   explicit Sphere(U32 base = Icosahedron);
   ~Sphere();
   Sphere(const Sphere&) = delete;
   Sphere& operator=(const Sphere&) = delete;

   /// Builds the missing levels up to `level` (at most 5) and returns that level's mesh.
   const Mesh* getMesh(U32 level = 0);

private:
   static void calcNormals(Mesh* mesh);
   static Mesh* subdivide(const Mesh* mesh);
   static const Mesh* baseMesh(U32 base);

   Vector<const Mesh*> mMeshes;
};
