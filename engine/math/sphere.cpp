// Sphere meshes: the three base solids and their subdivision onto the unit sphere.
#include "math/sphere.h"

#include "platform/platformAssert.h"

namespace
{
   // Indices into the vertex array given to buildMesh; the largest base has 12 vertices, so a byte
   // is enough.
   struct Face
   {
      U8 a, b, c;
   };

   // Builds a base mesh from its vertices and faces. The meshes live as long as the program.
   Sphere::Mesh* buildMesh(const Point3F* vertices, const Face* faces, U32 faceCount)
   {
      Sphere::Mesh* mesh = new Sphere::Mesh;
      mesh->numTriangles = faceCount;
      mesh->triangles = new Sphere::Triangle[faceCount];
      // Corners are copied into each triangle, so the callers' local arrays may go out of scope.
      // The normals stay unset until calcNormals runs.
      for (U32 i = 0; i < faceCount; i++)
      {
         mesh->triangles[i].c0 = vertices[faces[i].a];
         mesh->triangles[i].c1 = vertices[faces[i].b];
         mesh->triangles[i].c2 = vertices[faces[i].c];
      }
      return mesh;
   }

   Sphere::Mesh* buildTetrahedron()
   {
      // 1 / sqrt(3), which puts (s, s, s) at distance 1 from the centre.
      const F32 s = 0.57735026f;
      const Point3F v[] = { { s, s, s }, { -s, -s, s }, { -s, s, -s }, { s, -s, -s } };
      const Face f[] = { { 0, 1, 2 }, { 0, 3, 1 }, { 2, 1, 3 }, { 3, 0, 2 } };
      return buildMesh(v, f, 4);
   }

   Sphere::Mesh* buildOctahedron()
   {
      enum { XP, XN, YP, YN, ZP, ZN };
      const Point3F v[] = { { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 } };
      const Face f[] = {
         { XP, ZP, YP }, { YP, ZP, XN }, { XN, ZP, YN }, { YN, ZP, XP },
         { XP, YP, ZN }, { YP, XN, ZN }, { XN, YN, ZN }, { YN, XP, ZN },
      };
      return buildMesh(v, f, 8);
   }

   Sphere::Mesh* buildIcosahedron()
   {
      // a^2 + b^2 = 0.2764 + 0.7236 = 1, so each vertex lies on the unit sphere.
      const F32 a = 0.5257311f, b = 0.8506508f;
      const Point3F v[] = {
         { b, a, 0 }, { -b, a, 0 }, { -b, -a, 0 }, { b, -a, 0 }, { a, 0, b }, { a, 0, -b },
         { -a, 0, -b }, { -a, 0, b }, { 0, b, a }, { 0, -b, a }, { 0, -b, -a }, { 0, b, -a },
      };
      const Face f[] = {
         { 4, 8, 7 }, { 4, 7, 9 }, { 5, 6, 11 }, { 5, 10, 6 }, { 0, 4, 3 }, { 0, 3, 5 }, { 2, 7, 1 },
         { 2, 1, 6 }, { 8, 0, 11 }, { 8, 11, 1 }, { 9, 10, 3 }, { 9, 2, 10 }, { 8, 4, 0 }, { 11, 0, 5 },
         { 4, 9, 3 }, { 5, 3, 10 }, { 7, 8, 1 }, { 6, 1, 11 }, { 7, 2, 9 }, { 6, 10, 2 },
      };
      return buildMesh(v, f, 20);
   }

   Point3F midpoint(const Point3F& a, const Point3F& b)
   {
      Point3F m = (a + b) * 0.5f;
      // The average of two points on the sphere lies inside it: (1, 0, 0) and (0, 1, 0) give (0.5,
      // 0.5, 0), which is pushed out to (0.707, 0.707, 0).
      MathKernel::normalizePoint3F(&m);
      return m;
   }
}

Sphere::Sphere(U32 base)
{
   const Mesh* level0 = baseMesh(base);
   AssertFatal(level0, "Sphere - the base must be 4, 8 or 20");
   // An unknown base leaves the list empty, and getMesh then returns null.
   if (level0)
      mMeshes.push_back(level0);
}

Sphere::~Sphere()
{
   // Level 0 is the shared base mesh.
   for (U32 i = 1; i < mMeshes.size(); i++)
   {
      // Mesh has no destructor, so its array must be freed before the mesh that points to it.
      delete[] mMeshes[i]->triangles;
      delete mMeshes[i];
   }
}

const Sphere::Mesh* Sphere::getMesh(U32 level)
{
   if (mMeshes.empty())
      return nullptr;
   if (level > MaxLevel)
      level = MaxLevel;
   // The index in mMeshes is the level, and each level is made from the one before, so none can be
   // skipped. An icosahedron at level 5 has 20 * 4^5 = 20480 triangles. The returned meshes stay
   // valid until the Sphere is destroyed.
   while (mMeshes.size() <= level)
      mMeshes.push_back(subdivide(mMeshes.last()));
   return mMeshes[level];
}

const Sphere::Mesh* Sphere::baseMesh(U32 base)
{
   // The first call builds all three solids, whichever base it asks for; later calls return the
   // same meshes.
   static Mesh* const tetrahedron = [] { Mesh* m = buildTetrahedron(); calcNormals(m); return m; }();
   static Mesh* const octahedron = [] { Mesh* m = buildOctahedron(); calcNormals(m); return m; }();
   static Mesh* const icosahedron = [] { Mesh* m = buildIcosahedron(); calcNormals(m); return m; }();
   switch (base)
   {
      case Tetrahedron: return tetrahedron;
      case Octahedron:  return octahedron;
      case Icosahedron: return icosahedron;
      default:          return nullptr;
   }
}

void Sphere::calcNormals(Mesh* mesh)
{
   for (U32 i = 0; i < mesh->numTriangles; i++)
   {
      Triangle& t = mesh->triangles[i];
      // The length of this vector is twice the triangle's area, so scale it before using it as a
      // unit normal.
      t.normal = mCross(t.c1 - t.c0, t.c2 - t.c0);
   }
}

// Replaces each triangle by three corner ones and a middle one. The new mesh belongs to the
// caller; getMesh stores it for the destructor to free.
Sphere::Mesh* Sphere::subdivide(const Mesh* source)
{
   Mesh* mesh = new Mesh;
   mesh->numTriangles = source->numTriangles * 4;
   mesh->triangles = new Triangle[mesh->numTriangles];
   Triangle* out = mesh->triangles;
   for (U32 i = 0; i < source->numTriangles; i++)
   {
      const Triangle& t = source->triangles[i];
      // A neighbour computes the midpoint of a shared edge from the same two ends, so both get the
      // same point and no crack opens.
      const Point3F m01 = midpoint(t.c0, t.c1);
      const Point3F m12 = midpoint(t.c1, t.c2);
      const Point3F m02 = midpoint(t.c0, t.c2);
      // All four keep the corner order of the source triangle, so their normals stay on the same
      // side.
      out[0].c0 = t.c0; out[0].c1 = m01;  out[0].c2 = m02;
      out[1].c0 = m01;  out[1].c1 = t.c1; out[1].c2 = m12;
      out[2].c0 = m02;  out[2].c1 = m01;  out[2].c2 = m12;
      out[3].c0 = m02;  out[3].c1 = m12;  out[3].c2 = t.c2;
      out += 4;
   }
   calcNormals(mesh);
   return mesh;
}
