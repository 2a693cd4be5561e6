// Light-map builders. A planar map keeps two lists of lexel records: inner lexels (inside a
// triangle of the surface, plus probes at its centroids and corners) and border lexels. Inner
// records are lit first so that the occluders they meet are known when the border is lit: a
// border lexel is darkened by an occluder that touches the surface only at one point when that
// occluder also darkened an inner lexel or probe.
#include "lighting/lightMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "interior/constructorSimpleMesh.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "lighting/lightManager.h"
#include "lighting/segmentTriangle.h"
#include "lighting/vgLightingModels.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "sim/collision.h"
#include "sim/container.h"
#include "terrain/terrainBlock.h"

namespace
{
   /// A channel below one step of a byte lights nothing.
   constexpr F32 MinChannel = 0.0039215f;
   /// How far a vector light's shadow segments start from the lexel.
   constexpr F32 SunSegmentLength = 100.0f;

   // The corners are kept in double for the segment test in meshHit; the unit normal comes from
   // the winding after the strip's flips and decides which side of the triangle can block light.
   struct MeshTriangle
   {
      Point3D vertex[3];
      Point3F normal;
      Box3F box;
   };
   /// A static mesh's triangles in mesh space, built on first use in a run.
   struct MeshShadowInfo
   {
      MatrixF worldToMesh; ///< the inverse of the mesh's own transform
      Box3F box;
      Vector<MeshTriangle> triangles;
      vgBinaryVolumePartitionTree<U32> tree; ///< of triangle indices
   };

   /// Triangles for one segment test; kept at the largest size seen.
   std::vector<U32> gCandidateTriangles;

   /// Per-run state, shared by every planar map of the run. Keyed by the full mesh pointer, and
   /// occluders kept by id, so that nothing deleted between slices is touched.
   std::map<const ConstructorSimpleMesh*, MeshShadowInfo*> gMeshInfo;
   Vector<SimObjectId> gPotentialOccluders;
   // Numbers the exported files from 0. resetSharedState leaves it alone, so a later run goes on
   // counting and does not overwrite the earlier images.
   U32 gExportCount = 0;

   // One channel above the threshold is enough, and alpha is not looked at. A channel that is no
   // number compares false and so counts as dark.
   bool anyChannel(const ColorF& c)
   {
      return c.red > MinChannel || c.green > MinChannel || c.blue > MinChannel;
   }

   /// The sampling step of "$pref::LightManager::vgLightingProfileQuality": 1, 2 or 4.
   U32 qualityStep()
   {
      // Quality 1 gives step 2 and quality 2 gives step 4; 0 and any other value fall back to step
      // 1, which samples every lexel. The step must stay a power of two, because replicateQuality
      // masks with it.
      const S32 q = LightManager::smLightingProfileQuality;
      return q == 1 ? 2 : q == 2 ? 4 : 1;
   }

   F32 axisOf(const Point3F& p, U32 axis)
   {
      return (&p.x)[axis];
   }

   // Ties go to the lower axis: (1, 1, 0) gives 0 and (0, 1, 1) gives 1.
   U32 largestAxis(const Point3D& v)
   {
      const F64 a[3] = { std::fabs(v.x), std::fabs(v.y), std::fabs(v.z) };
      return a[0] >= a[1] && a[0] >= a[2] ? 0 : a[1] >= a[2] ? 1 : 2;
   }

   /// The largest component's lead over the next one, and that next axis.
   F64 leadOf(const Point3D& v, U32 largest, U32* next)
   {
      const F64 a[3] = { std::fabs(v.x), std::fabs(v.y), std::fabs(v.z) };
      // Starts at the lowest axis that is not the largest; the strict comparison below keeps it on
      // a tie, so the answer does not depend on rounding between equal components.
      U32 second = largest == 0 ? 1 : 0;
      for (U32 i = 0; i < 3; i++)
         if (i != largest && a[i] > a[second])
            second = i;
      *next = second;
      return a[largest] - a[second];
   }

   /// Into an object's own space: its world-to-object transform, then its scale divided out.
   Point3F toObjectSpace(const SceneObject* object, const Point3F& p)
   {
      Point3F out;
      object->getWorldToObj().mulP(p, &out);
      const Point3F s = object->getInvertibleScale();
      return Point3F(out.x / s.x, out.y / s.y, out.z / s.z);
   }

   F32 distanceToSegment(const Point3F& p, const Point3F& a, const Point3F& b)
   {
      const Point3F ab = b - a;
      const F32 len2 = mDot(ab, ab);
      // Clamping keeps the foot of the perpendicular between a and b, and a segment of zero length
      // is measured as the point a instead of dividing by zero.
      const F32 t = len2 > 0 ? std::clamp(mDot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
      return (p - (a + ab * t)).len();
   }

   /// The root does not split across the axis whose middle plane cuts most of the triangles, when
   /// that is more than half of them: those would all stay in the root.
   void buildMeshTree(MeshShadowInfo& info)
   {
      const U32 count = info.triangles.size();
      U32 parentAxis = vgBinaryVolumePartitionTree<U32>::NoAxis, most = 0;
      for (U32 axis = 0; axis < 3; axis++)
      {
         const F32 middle = ((&info.box.min.x)[axis] + (&info.box.max.x)[axis]) * 0.5f;
         U32 cut = 0;
         // A triangle is cut when its box's low and high ends fall on different sides of the
         // middle plane. A box that only touches the plane from below is not cut, since an end
         // exactly on the plane counts as the lower side.
         for (const MeshTriangle& triangle : info.triangles)
            cut += ((&triangle.box.min.x)[axis] - middle > 0) != ((&triangle.box.max.x)[axis] - middle > 0);
         if (cut > most)
         {
            most = cut;
            parentAxis = axis;
         }
      }
      // Exactly half is not enough: of 10 triangles, 5 cut leaves the root free to split on any
      // axis, while 6 cut bars that axis.
      if (most * 2 <= count)
         parentAxis = vgBinaryVolumePartitionTree<U32>::NoAxis;
      info.tree.reset(info.box, parentAxis);
      for (U32 i = 0; i < count; i++)
         info.tree.insert(i, info.triangles[i].box);
   }

   // The result belongs to gMeshInfo and stays valid until resetSharedState deletes it. A mesh
   // changed after its first use keeps its old triangles until then.
   MeshShadowInfo* meshShadowInfo(ConstructorSimpleMesh* mesh)
   {
      auto found = gMeshInfo.find(mesh);
      if (found != gMeshInfo.end())
         return found->second;
      MeshShadowInfo* info = new MeshShadowInfo;
      gMeshInfo[mesh] = info;
      info->worldToMesh = mesh->transform;
      info->worldToMesh.inverse();
      info->box = mesh->bounds;
      const U32 vertexCount = mesh->verts.size();
      for (const ConstructorSimpleMesh::Primitive& primitive : mesh->primitives)
      {
         // Primitives marked alpha cast no shadow here. The other two tests drop strips too short
         // to hold a triangle and strips that would read past the index list.
         if (primitive.alpha || primitive.count < 3 || primitive.start + primitive.count > U32(mesh->indices.size()))
            continue;
         const U16* strip = mesh->indices.address() + primitive.start;
         bool flip = false;
         // The first triangle faces the average of its vertex normals; the strip alternates.
         if (mesh->norms.size() == vertexCount && strip[0] < vertexCount && strip[1] < vertexCount &&
             strip[2] < vertexCount)
         {
            const Point3F a = mesh->verts[strip[0]], b = mesh->verts[strip[1]], c = mesh->verts[strip[2]];
            const Point3F average = mesh->norms[strip[0]] + mesh->norms[strip[1]] + mesh->norms[strip[2]];
            flip = mDot(mCross(b - a, c - a), average) < 0;
         }
         // The flip toggles in the loop header so that it also happens after each continue.
         // Toggling it only for stored triangles would turn every later normal of the strip the
         // wrong way round after one skipped triangle.
         for (U32 k = 2; k < primitive.count; k++, flip = !flip)
         {
            U32 i0 = strip[k - 2], i1 = strip[k - 1], i2 = strip[k];
            if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
               continue;
            // Swapping two corners reverses the winding, and with it the normal computed below,
            // which meshHit relies on to tell front from back.
            if (flip)
               std::swap(i1, i2);
            const Point3F a = mesh->verts[i0], b = mesh->verts[i1], c = mesh->verts[i2];
            Point3F normal = mCross(b - a, c - a);
            // Repeated or collinear corners span no area, so there is no direction to normalize
            // and nothing that could block light.
            if (normal.isZero())
               continue;
            normal.normalize();
            MeshTriangle triangle;
            triangle.vertex[0] = Point3D(a);
            triangle.vertex[1] = Point3D(b);
            triangle.vertex[2] = Point3D(c);
            triangle.normal = normal;
            triangle.box = Box3F(a, a);
            triangle.box.extend(b);
            triangle.box.extend(c);
            info->triangles.push_back(triangle);
         }
      }
      buildMeshTree(*info);
      return info;
   }
}

//------------------------------------------------------------------------------

vgLightMap::vgLightMap(U32 inWidth, U32 inHeight) : width(inWidth), height(inHeight)
{
   // The product is widened before multiplying so that the allocation size is not cut to 32 bits.
   // The map owns the array; smooth replaces it with another.
   lexels = new ColorF[size_t(width) * height];
   for (U32 i = 0; i < width * height; i++)
      lexels[i] = ColorF(0, 0, 0, 0);
}

vgLightMap::~vgLightMap()
{
   delete[] lexels;
}

// Runs a 3 by 3 weighted average over the interior lexels. The outermost rows and columns lack
// neighbours and are only copied. Each call blurs further, and the lexel array is replaced, so
// pointers or references into the old one are dead afterwards.
void vgLightMap::smooth()
{
   if (width < 3 || height < 3)
      return;
   ColorF* out = new ColorF[size_t(width) * height];
   std::memcpy(static_cast<void*>(out), lexels, sizeof(ColorF) * width * height);
   // The weights add up to 1 (4 x 0.1 + 4 x 0.125 + 0.1), so an evenly lit area keeps its
   // brightness.
   static const F32 weights[3][3] = { { 0.1f, 0.125f, 0.1f }, { 0.125f, 0.1f, 0.125f }, { 0.1f, 0.125f, 0.1f } };
   for (U32 y = 1; y + 1 < height; y++)
      for (U32 x = 1; x + 1 < width; x++)
      {
         // The sum reads the old array and is written to the copy. Writing in place would feed
         // lexels already smoothed into their right and lower neighbours.
         ColorF sum(0, 0, 0, 0);
         for (U32 j = 0; j < 3; j++)
            for (U32 i = 0; i < 3; i++)
            {
               const ColorF& c = lexels[(y + j - 1) * width + (x + i - 1)];
               const F32 w = weights[j][i];
               sum.red += c.red * w;
               sum.green += c.green * w;
               sum.blue += c.blue * w;
               sum.alpha += c.alpha * w;
            }
         sum.alpha += 1.0f;
         out[y * width + x] = sum;
      }
   delete[] lexels;
   lexels = out;
}

bool vgLightMap::exportBitmap() const
{
   GBitmap bitmap(width, height, false, RGBA);
   U8* bits = bitmap.getWritableBits();
   for (U32 i = 0; i < width * height; i++)
   {
      // Channels are rounded to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. Values above 1 are
      // held at 255.
      const F32 c[4] = { lexels[i].red, lexels[i].green, lexels[i].blue, lexels[i].alpha };
      for (U32 k = 0; k < 4; k++)
         // A channel that is no number counts as 0: converted to a byte it would be undefined.
         bits[i * 4 + k] = U8(c[k] > 0.0f ? std::min(c[k] * 255.0f + 0.5f, 255.0f) : 0.0f);
   }
   char name[64];
   // The counter advances before the file is opened, so a failed export still uses up its number.
   Str::format(name, sizeof(name), "lightmaps/lightmap_%d.png", gExportCount++);
   FileStream stream;
   if (!gResourceManager || !gResourceManager->openFileForWrite(stream, name))
      return false;
   const bool ok = bitmap.writePNG(stream);
   stream.close();
   return ok;
}

// Frees the cached mesh triangles and forgets the occluder ids. After this,
// collectPotentialOccluders must run again, or collectOccluders finds no other objects to cast
// shadows.
void vgLightMap::resetSharedState()
{
   for (auto& entry : gMeshInfo)
      delete entry.second;
   gMeshInfo.clear();
   gPotentialOccluders.clear();
}

//------------------------------------------------------------------------------
// Planar maps

vgPlanarLightMap::vgPlanarLightMap(U32 inWidth, U32 inHeight, InteriorInstance* inInstance, Interior* inDetail,
                                   S32 inSurface, ConstructorSimpleMesh* inMesh, const PlaneF& worldPlane,
                                   const Vector<Vertex>& inVertices)
   : vgLightMap(inWidth, inHeight), instance(inInstance), detail(inDetail), surface(inSurface), mesh(inMesh),
     plane(worldPlane), vertices(inVertices)
{
}

// Takes a snapshot of the container's shadow receivers for all planar maps of the run, replacing
// the previous one. Objects added later are not seen until it is called again.
void vgPlanarLightMap::collectPotentialOccluders(Container* container)
{
   gPotentialOccluders.clear();
   const Container::Link* end = container->getEnd();
   for (Container::Link* link = container->getStart()->next; link != end; link = link->next)
   {
      SceneObject* object = static_cast<SceneObject*>(link);
      // A non-zero collision count leaves the object out. collectOccluders repeats this test for
      // each light, because the count may have changed since the snapshot.
      if ((object->getTypeMask() & ShadowReceiverObjectType) && object->getCollisionCount() == 0)
         gPotentialOccluders.push_back(object->getId());
   }
}

// Interpolates linearly from corner 0 along the two axes chosen in setupSurface, then normalizes.
// With zero gradients it returns corner 0's normal. Points outside the triangle are extrapolated,
// which border lexels make use of.
Point3F vgPlanarLightMap::normalAt(const Triangle& triangle, const Point3F& p) const
{
   const Point3F d = p - triangle.position[0];
   Point3F n = triangle.normal[0] + triangle.gradientU * axisOf(d, axisU) + triangle.gradientV * axisOf(d, axisV);
   n.normalize();
   return n;
}

// Turns the vertices into triangles and the lexel grid into the inner and border records that
// processLight walks. The origin and both steps must be set before the call, and the call must
// come before any light is processed. Fewer than three vertices add no records.
void vgPlanarLightMap::setupSurface()
{
   const U32 start = Platform::getRealMilliseconds();
   LightingStatistics& stats = LightingStatistics::current;
   stats.interiorSurfaceSetupCount++;
   const U32 n = vertices.size();
   if (n < 3)
      return;

   const Point3F m = vertices[0].normal + vertices[1].normal + vertices[2].normal;
   // Negating all four coefficients describes the same plane seen from the other side. Afterwards
   // it faces the way the vertex normals do, which the flat lexel normals and the inside tests
   // below depend on.
   if (mDot(Point3F(plane.x, plane.y, plane.z), m) < 0)
      plane = PlaneF(-plane.x, -plane.y, -plane.z, -plane.d);
   const Point3F planeNormal(plane.x, plane.y, plane.z);
   // For unit normals 0.999 is an angle of about 2.6 degrees. If every normal is closer than that
   // to the first, the surface is lit as flat, with the plane's normal.
   for (U32 i = 1; i < n && !smoothed; i++)
      smoothed = mDot(vertices[i].normal, vertices[0].normal) < 0.999f;

   axisU = largestAxis(stepS);
   axisV = largestAxis(stepT);
   // The gradient solve needs two different axes; with the same one twice its determinant is zero.
   // The step with the smaller lead gives way: for steps (3, 1, 0) and (2, 1.5, 0) the leads are 2
   // and 0.5, so U keeps x and V takes y.
   if (axisU == axisV)
   {
      U32 nextU, nextV;
      const F64 leadU = leadOf(stepS, axisU, &nextU), leadV = leadOf(stepT, axisV, &nextV);
      if (leadU < leadV)
         axisU = nextU;
      else
         axisV = nextV;
   }

   surfaceBox = Box3F(vertices[0].position, vertices[0].position);
   for (const Vertex& v : vertices)
      surfaceBox.extend(v.position);

   // Splits the polygon into a fan around vertex 0, at most n - 2 triangles. The fan covers the
   // polygon exactly only when it is convex.
   for (U32 i = 1; i + 1 < n; i++)
   {
      const Vertex* corner[3] = { &vertices[0], &vertices[i], &vertices[i + 1] };
      // Collinear corners enclose nothing, so there would be no inside for insideSign to find.
      if (mCross(corner[1]->position - corner[0]->position, corner[2]->position - corner[0]->position).isZero())
         continue;
      Triangle triangle;
      for (U32 k = 0; k < 3; k++)
      {
         triangle.position[k] = corner[k]->position;
         triangle.edge[k] = corner[(k + 1) % 3]->position - corner[k]->position;
         triangle.normal[k] = corner[k]->normal;
      }
      // Which side of its edges the inside lies on depends on the winding against the plane.
      const Point3F centroid = (triangle.position[0] + triangle.position[1] + triangle.position[2]) / 3.0f;
      // The centroid is certainly inside, so the side it lies on gives the sign that makes every
      // inside test positive, whichever way the vertices are wound.
      triangle.insideSign =
         mDot(mCross(centroid - triangle.position[0], triangle.edge[0]), planeNormal) < 0 ? -1.0f : 1.0f;
      triangle.gradientU = triangle.gradientV = Point3F(0, 0, 0);
      if (smoothed)
      {
         // Solve N(p) = N0 + du Gu + dv Gv through the other two corners, per component.
         const Point3F d1 = triangle.position[1] - triangle.position[0],
                       d2 = triangle.position[2] - triangle.position[0];
         const F32 u1 = axisOf(d1, axisU), v1 = axisOf(d1, axisV), u2 = axisOf(d2, axisU), v2 = axisOf(d2, axisV);
         const F32 det = u1 * v2 - u2 * v1;
         // A triangle seen almost edge-on along these axes cannot be solved. Its gradients stay
         // zero and normalAt gives corner 0's normal across it.
         if (std::fabs(det) > 1e-9f)
         {
            // Cramer's rule on n1 = u1 Gu + v1 Gv and n2 = u2 Gu + v2 Gv. With corners at (2, 0)
            // and (0, 4) the determinant is 8, so Gu = n1 / 2 and Gv = n2 / 4, which gives back
            // each corner's normal exactly.
            const Point3F n1 = triangle.normal[1] - triangle.normal[0], n2 = triangle.normal[2] - triangle.normal[0];
            triangle.gradientU = (n1 * v2 - n2 * v1) / det;
            triangle.gradientV = (n2 * u1 - n1 * u2) / det;
         }
      }
      triangles.push_back(triangle);
   }

   const U32 step = qualityStep();
   // At reduced quality only the first lexel of each step by step block gets a record;
   // replicateQuality later copies it over the rest.
   for (U32 row = 0; row < height; row += step)
      for (U32 column = 0; column < width; column += step)
      {
         stats.interiorLexelCount++;
         const Point3D world = origin + stepS * F64(column) + stepT * F64(row);
         LexelRecord record;
         record.column = column;
         record.row = row;
         record.position = world.toPoint3F();
         const Triangle* inside = nullptr;
         for (const Triangle& triangle : triangles)
         {
            bool in = true;
            for (U32 k = 0; k < 3 && in; k++)
            {
               // The value is the distance from the edge times the edge's length. It must reach
               // 0.001, so a lexel lying exactly on an edge, including one shared by two
               // triangles, fails the test.
               const F32 side = mDot(mCross(record.position - triangle.position[k], triangle.edge[k]), planeNormal);
               in = side * triangle.insideSign >= 0.001f;
            }
            if (in)
            {
               inside = &triangle;
               break;
            }
         }
         const Triangle* nearest = inside;
         // A border lexel borrows the triangle with the closest edge, so that a smoothed surface
         // carries its shading on past its outline. Without any triangle this stays null and the
         // plane's normal is used.
         if (!nearest)
         {
            F32 best = 0;
            for (const Triangle& triangle : triangles)
               for (U32 k = 0; k < 3; k++)
               {
                  const F32 d =
                     distanceToSegment(record.position, triangle.position[k], triangle.position[k] + triangle.edge[k]);
                  if (!nearest || d < best)
                  {
                     nearest = &triangle;
                     best = d;
                  }
               }
         }
         record.normal = smoothed && nearest ? normalAt(*nearest, record.position) : planeNormal;
         (inside ? inner : border).push_back(record);
      }

   for (U32 t = 0; t < triangles.size(); t++)
   {
      const Triangle& triangle = triangles[t];
      // Tops the list up to five records with copies of the centroid. A surface too small to
      // contain a lexel thus still has points that can note occluders in the map before the border
      // is lit.
      while (inner.size() < 5)
      {
         LexelRecord probe;
         probe.probe = true;
         probe.position = (triangle.position[0] + triangle.position[1] + triangle.position[2]) * 0.3333333f;
         probe.normal = triangle.normal[0] + triangle.normal[1] + triangle.normal[2];
         probe.normal.normalize();
         inner.push_back(probe);
      }
      const U32 corners = t + 1 == triangles.size() ? 3 : 1;
      for (U32 k = 0; k < corners; k++)
      {
         LexelRecord probe;
         probe.probe = true;
         probe.position = triangle.position[k];
         probe.normal = triangle.normal[k];
         inner.push_back(probe);
      }
   }

   stats.interiorSurfaceIncludedCount++;
   if (smoothed)
   {
      stats.interiorSurfaceSmoothedCount++;
      stats.interiorSurfaceSmoothedLexelCount += inner.size() + border.size();
   }
   stats.interiorSurfaceSetupTime += Platform::getRealMilliseconds() - start;
}

// Counts the distinct winding points of a that b also uses: 0 means apart, 1 a single shared
// point, 2 or more usually a shared edge. Points are compared by index, not by position. An index
// out of range, such as the -1 of an unknown hit, gives 0.
S32 vgPlanarLightMap::surfaceAdjacency(S32 a, S32 b) const
{
   if (a < 0 || b < 0 || !detail || U32(a) >= detail->surfaces.size() || U32(b) >= detail->surfaces.size())
      return 0;
   const InteriorSurface& sa = detail->surfaces[a];
   const InteriorSurface& sb = detail->surfaces[b];
   S32 common = 0;
   for (U32 i = 0; i < sa.windingCount; i++)
   {
      const U32 p = detail->windings[sa.windingStart + i];
      bool seen = false;
      for (U32 j = 0; j < i && !seen; j++)
         seen = detail->windings[sa.windingStart + j] == p;
      // A winding may list a point more than once; counting it again would make a touch at one
      // point look like a shared edge.
      if (seen)
         continue;
      for (U32 j = 0; j < sb.windingCount; j++)
         if (detail->windings[sb.windingStart + j] == p)
         {
            common++;
            break;
         }
   }
   return common;
}

// An inner record notes the occluder and is darkened at once; a border record only asks whether a
// note exists. The answer therefore depends on all inner records of the light having gone first.
// The lookup uses count so that asking does not create an entry.
bool vgPlanarLightMap::byOccluderMap(const void* object, S32 hitSurface, bool innerRecord)
{
   const OccluderKey key(object, hitSurface);
   if (innerRecord)
   {
      occluderMap[key] = true;
      return true;
   }
   return occluderMap.count(key) != 0;
}

// Tells whether the world-space segment strikes a front face of the mesh. The owner is the
// instance that holds the mesh, whose transform and scale are undone before the mesh's own.
bool vgPlanarLightMap::meshHit(ConstructorSimpleMesh* hitMesh, InteriorInstance* owner, const Point3F& start,
                               const Point3F& end)
{
   LightingStatistics& stats = LightingStatistics::current;
   stats.staticMeshCastRayMeshCount++;
   MeshShadowInfo* info = meshShadowInfo(hitMesh);
   // World, then the instance's space, then the mesh's own.
   Point3F s = toObjectSpace(owner, start), e = toObjectSpace(owner, end);
   info->worldToMesh.mulP(s);
   info->worldToMesh.mulP(e);
   // The mesh's scale is divided out last because its stored vertices are unscaled: going
   // outwards, scale comes first, then the mesh transform, then the instance.
   const Point3F& ms = hitMesh->scale;
   s = Point3F(s.x / ms.x, s.y / ms.y, s.z / ms.z);
   e = Point3F(e.x / ms.x, e.y / ms.y, e.z / ms.z);
   const Point3F dir = e - s;
   const Point3D start3(s), dir3(dir);
   // The scratch list is shared by all maps, so a nested or concurrent call would destroy the
   // candidates being walked.
   gCandidateTriangles.clear();
   info->tree.query(s, e, gCandidateTriangles);
   stats.staticMeshPotentialOccluderCount += gCandidateTriangles.size();
   for (U32 index : gCandidateTriangles)
   {
      const MeshTriangle& triangle = info->triangles[index];
      // Only triangles facing the start of the segment block it. Faces met from behind are passed
      // over, as are all faces when the segment has no length.
      if (mDot(dir, triangle.normal) >= 0)
         continue;
      stats.staticMeshSurfaceOccluderCount++;
      if (intersectSegmentTriangleD(start3, dir3, triangle.vertex[0], triangle.vertex[1], triangle.vertex[2]))
         return true;
   }
   return false;
}

// Rebuilds, for one light, the objects to ray cast against and the tree of their static meshes. It
// keeps only what overlaps the box holding the surface and its shadow segments.
void vgPlanarLightMap::collectOccluders(LightInfo* light, const Box3F& shadowBox)
{
   occluderObjects.clear();
   Vector<MeshOccluder> entries;
   for (SimObjectId id : gPotentialOccluders)
   {
      SceneObject* object = dynamic_cast<SceneObject*>(Sim::findObjectById(id));
      // An id whose object is gone resolves to null and is skipped. The map's own instance is left
      // out because isShadowed tests it separately, with exceptions for touching surfaces.
      if (!object || object == instance || object->getCollisionCount() != 0 ||
          !object->getWorldBox().isOverlapped(shadowBox))
         continue;
      occluderObjects.push_back(object);
      InteriorInstance* other = dynamic_cast<InteriorInstance*>(object);
      if (!other || !other->getResource() || other->getNumDetailLevels() == 0)
         continue;
      for (ConstructorSimpleMesh* staticMesh : other->getDetailLevel(0)->staticMeshes)
      {
         // The bounds go from mesh space to the instance and then to the world, so that they can
         // be compared with the world-space shadow box.
         Box3F box = staticMesh->bounds;
         MatrixF meshToObject = staticMesh->transform;
         meshToObject.scale(staticMesh->scale);
         meshToObject.mul(box);
         MatrixF objectToWorld = other->getTransform();
         objectToWorld.scale(other->getScale());
         objectToWorld.mul(box);
         if (box.isOverlapped(shadowBox))
            entries.push_back({ box, staticMesh, other });
      }
   }
   meshOccluders.clear();
   if (entries.empty())
      return;
   // The tree needs bounds that cover every entry before the first insertion, hence the two passes
   // over the list.
   Box3F all = entries[0].box;
   for (const MeshOccluder& entry : entries)
   {
      all.extend(entry.box.min);
      all.extend(entry.box.max);
   }
   meshOccluders.reset(all);
   for (const MeshOccluder& entry : entries)
      meshOccluders.insert(entry, entry.box);
}

// Runs from the light towards the lexel and stops at the first blocker: other objects, then the
// instance's own detail, its other static meshes, the static meshes of other instances, and last
// the lit mesh itself. Since inner records also leave notes in the occluder map, the order decides
// which notes are made.
bool vgPlanarLightMap::isShadowed(const Point3F& start, const Point3F& end, bool innerRecord)
{
   RayInfo info;
   for (SceneObject* object : occluderObjects)
   {
      info = RayInfo();
      if (object->castRay(toObjectSpace(object, start), toObjectSpace(object, end), &info))
         return true;
   }

   if (instance && detail)
   {
      info = RayInfo();
      if (detail->castRay(toObjectSpace(instance, start), toObjectSpace(instance, end), &info))
      {
         // The surface hit is known only at full quality or while a static mesh is lit.
         const bool surfaceKnown = LightManager::smLightingProfileQuality == 0 || mesh;
         // An unknown surface becomes -1, which has no points in common with anything, so the test
         // below treats the hit as a separate occluder.
         const S32 hit = !surfaceKnown || info.face == U32(-1) ? -1 : S32(info.face);
         const S32 common = surfaceAdjacency(surface, hit);
         // A surface that shares nothing with this one darkens it outright. One shared point goes
         // through the occluder map, and two or more shared points cast no shadow here, since the
         // lexels along a common edge would otherwise be darkened by their neighbour.
         if (common == 0 && hit != surface)
            return true;
         if (common == 1 && byOccluderMap(detail, hit, innerRecord))
            return true;
      }
   }

   // Static meshes are tested triangle by triangle only at quality 0; at the other settings the
   // two ray casts above decide alone.
   if (LightManager::smLightingProfileQuality != 0 || !instance || !detail)
      return false;
   // The hit test must come before byOccluderMap, which notes the mesh for an inner record without
   // checking anything. The -2 keeps these keys apart from those with surface indices and from the
   // unknown -1.
   for (ConstructorSimpleMesh* other : detail->staticMeshes)
      if (other != mesh && meshHit(other, instance, start, end) && byOccluderMap(other, -2, innerRecord))
         return true;
   occluderCandidates.clear();
   meshOccluders.query(start, end, occluderCandidates);
   // Meshes of other instances darken the lexel directly, without the occluder map, because they
   // are not part of the lit surface's own detail.
   for (const MeshOccluder& occluder : occluderCandidates)
      if (meshHit(occluder.mesh, occluder.instance, start, end))
         return true;
   return mesh && meshHit(mesh, instance, start, end) && byOccluderMap(mesh, -2, innerRecord);
}

// Adds one light to the map; call it once per light after setupSurface. Light that the zones, the
// model or the shadows rule out leaves the lexels unchanged, and lit is set only when something
// was really added.
void vgPlanarLightMap::processLight(LightInfo* light)
{
   const U32 started = Platform::getRealMilliseconds();
   LightingStatistics& stats = LightingStatistics::current;
   stats.interiorSurfaceIlluminationCount++;

   bool inZone = false;
   // Zone 0 is the outside and does not count here. One interior zone of the instance that the
   // light reaches is enough.
   for (const SceneObjectRef* ref = instance ? instance->mZoneRefHead : nullptr; ref && !inZone; ref = ref->nextInObj)
      inZone = ref->zone >= 1 && light->isInZone(S32(ref->zone));
   if (!inZone && instance && detail && surface != -2)
      inZone = light->isInZone(instance->getSurfaceZone(surface, detail));
   const bool diffuseAllowed = !light->diffuseRestrictZone || inZone;
   const bool ambientAllowed = !light->ambientRestrictZone || inZone;
   if (!diffuseAllowed && !ambientAllowed)
      return;

   vgLightingModel* model = vgLightingModel::findModel(light);
   // The model holds the light until clearLight. Every way out from here on has to call it, as the
   // early return below does.
   model->setLight(light);
   if (!model->canLightBox(surfaceBox))
   {
      model->clearLight();
      return;
   }
   model->prepareLexelLighting();

   const bool vector = light->type == LightInfo::Vector;
   Box3F shadowBox = surfaceBox;
   // Stretches the box back along the light by the same length as the shadow segments, so that an
   // occluder anywhere along a segment is collected. For other lights the segment starts at the
   // light, so adding its position is enough.
   if (vector)
      for (const Vertex& v : vertices)
         shadowBox.extend(v.position - light->direction * SunSegmentLength);
   else
      shadowBox.extend(light->pos);
   const bool shadows = light->castsShadows && LightManager::smLightingProfileAllowShadows;
   occluderObjects.clear();
   meshOccluders.clear();
   if (shadows)
      collectOccluders(light, shadowBox);

   stats.interiorSurfaceIlluminatedCount++;
   stats.interiorLexelIlluminationCount += inner.size() + border.size();
   // Notes hold for one light only: an occluder that darkens inner lexels under one light says
   // nothing about the next.
   occluderMap.clear();

   for (U32 list = 0; list < 2; list++)
      for (const LexelRecord& record : list == 0 ? inner : border)
      {
         // A probe's lexel is the one at its column and row, (0, 0): it decides whether the probe is
         // skipped, though the probe adds nothing to it.
         const ColorF& stored = lexel(U32(record.column), U32(record.row));
         // Once all three channels have reached 1, more light could not show in the bitmap, so the
         // record is skipped with its shadow test and notes no occluder.
         if (stored.red >= 1 && stored.green >= 1 && stored.blue >= 1)
            continue;
         ColorF* target = record.probe ? nullptr : &lexel(U32(record.column), U32(record.row));
         ColorF diffuse(0, 0, 0, 1), ambient(0, 0, 0, 1);
         Point3F lightVector;
         model->lightLexel(record.position, record.normal, &diffuse, &ambient, &lightVector);
         if (diffuseAllowed && anyChannel(diffuse))
         {
            stats.interiorLexelDiffuseCount++;
            const Point3F from = vector ? record.position - light->direction * SunSegmentLength : light->pos;
            // This runs for probes too, although they have no target: their use is the notes
            // isShadowed makes. Testing the target first would lose them.
            const bool shadowed = shadows && isShadowed(from, record.position, list == 0);
            if (target && !shadowed)
            {
               *target += diffuse;
               lit = true;
            }
         }
         // Ambient light ignores shadows and is added even where the diffuse part was blocked.
         if (target && ambientAllowed && anyChannel(ambient))
         {
            *target += ambient;
            lit = true;
         }
      }

   model->clearLight();
   occluderMap.clear();
   stats.interiorLexelIlluminationTime += Platform::getRealMilliseconds() - started;
}

// Fills each block from its first lexel. With step 4, x = 7 masks to 4 and x = 4 to itself, so the
// sources are not changed while copying in place. The quality setting must be the same as when
// setupSurface chose the samples.
void vgPlanarLightMap::replicateQuality()
{
   const U32 step = qualityStep();
   if (step == 1)
      return;
   for (U32 y = 0; y < height; y++)
      for (U32 x = 0; x < width; x++)
         lexel(x, y) = lexel(x & ~(step - 1), y & ~(step - 1));
}

// Finishes the map and adds it to the bitmap at (x, y). Replication has to precede smoothing, or
// the unsampled black lexels would be blended in. Both steps change the lexels, so a second call
// would blur the map again and add its light twice.
void vgPlanarLightMap::mergeIntoBitmap(GBitmap* bitmap, S32 x, S32 y)
{
   const U32 started = Platform::getRealMilliseconds();
   LightingStatistics::current.interiorSurfaceMergeCount++;
   replicateQuality();
   smooth();
   const U32 bpp = bitmap->getBytesPerPixel();
   const S32 bw = S32(bitmap->getWidth()), bh = S32(bitmap->getHeight());
   if (bpp >= 3)
      for (U32 r = 0; r < height; r++)
         for (U32 c = 0; c < width; c++)
         {
            const S32 px = x + S32(c), py = y + S32(r);
            // Parts of the map that hang over the bitmap's edge are dropped, so the position may
            // be negative.
            if (px < 0 || py < 0 || px >= bw || py >= bh)
               continue;
            U8* pixel = bitmap->getWritableBits() + (size_t(py) * bw + px) * bpp;
            const ColorF& l = lexel(c, r);
            const F32 channels[3] = { l.red, l.green, l.blue };
            for (U32 k = 0; k < 3; k++)
            {
               // A channel that is no number or beyond 1 (the sum is held at 255) would convert undefined.
               const F32 channel = channels[k] > 0.0f ? std::min(channels[k], 1.0f) : 0.0f;
               // Light is added to what the pixel already holds and stopped at 255: 0.5 becomes
               // 127, and on a pixel of 200 the sum 327 is stored as 255.
               const S32 value = S32(channel * 255.0f) + pixel[k];
               pixel[k] = U8(std::min(value, 255));
            }
         }
   LightingStatistics::current.interiorSurfaceMergeTime += Platform::getRealMilliseconds() - started;
}

//------------------------------------------------------------------------------
// Terrain maps

vgTerrainLightMap::vgTerrainLightMap(U32 inWidth, U32 inHeight, TerrainBlock* inTerrain)
   : vgLightMap(inWidth, inHeight), terrain(inTerrain)
{
}

// Lights the terrain's lexels directly, without inner and border lists: each takes its normal and
// height from the terrain and is tested against the container with one ray.
void vgTerrainLightMap::processLight(LightInfo* light)
{
   if (!terrain)
      return;
   const U32 started = Platform::getRealMilliseconds();
   // Terrain lies in the outside zone 0, so a zone-restricted light reaches it only if one of its
   // two zones is 0.
   const bool outside = light->zone == 0 || light->secondZone == 0;
   const bool diffuseAllowed = !light->diffuseRestrictZone || outside;
   const bool ambientAllowed = !light->ambientRestrictZone || outside;
   if (!diffuseAllowed && !ambientAllowed)
      return;

   // Half the side of a block of 256 squares: a square size of 8 gives 1024. It converts between
   // world positions and the terrain's own coordinates, which start at the block's corner.
   const F64 h = F64(terrain->getSquareSize()) * 256.0 / 2.0;
   vgLightingModel* model = vgLightingModel::findModel(light);
   model->setLight(light);
   model->prepareLexelLighting();

   S32 x0 = 0, y0 = 0, x1 = S32(width) - 1, y1 = S32(height) - 1;
   // A light with a position only visits the lexels its range can cover; a vector light keeps the
   // whole map.
   if (light->type != LightInfo::Vector)
   {
      const F32 range = model->effectiveRange(false, false);
      const Point3F low = light->pos - Point3F(range, range, range);
      const Point3F high = light->pos + Point3F(range, range, range);
      // A lexel index of no number has no integer (such an end stays the map's); past the S32 range
      // it is held at its end, which the map's own ends cut anyway.
      auto toLexel = [](F32 corner, F64 o, F64 s, S32 outside)
      {
         const F64 l = (F64(corner) - o) / s;
         return std::isnan(l) ? outside : S32(std::clamp(l, -2147483648.0, 2147483647.0));
      };
      // With origin -1024, step 8, a light at x = 0 and range 100, the ends are 115.5 and 140.5,
      // so columns 115 to 140 are lit. A light wholly beside the map leaves the low end above the
      // high one and the loops do not run.
      x0 = std::max(x0, toLexel(low.x, origin.x, stepS.x, x0));
      y0 = std::max(y0, toLexel(low.y, origin.y, stepT.y, y0));
      x1 = std::min(x1, toLexel(high.x, origin.x, stepS.x, x1));
      y1 = std::min(y1, toLexel(high.y, origin.y, stepT.y, y1));
   }
   const bool shadows = light->castsShadows && LightManager::smLightingProfileAllowShadows;
   Container* container = terrain->getContainer();
   for (S32 row = y0; row <= y1; row++)
      for (S32 column = x0; column <= x1; column++)
      {
         LightingStatistics::current.terrainLexelCount++;
         const Point3D p = origin + Point3D(h, h, 0) + stepS * F64(column) + stepT * F64(row);
         const Point2F blockPos(F32(p.x), F32(p.y));
         F32 height = 0;
         Point3F normal(0, 0, 1);
         // An empty square has no ground to light.
         if (!terrain->getNormalAndHeight(blockPos, &normal, &height, true))
            continue;
         // Takes the half side off again, since the light model and the ray work in world space
         // while the height lookup above did not.
         const Point3F point(F32(p.x - h), F32(p.y - h), height);
         ColorF diffuse(0, 0, 0, 1), ambient(0, 0, 0, 1);
         Point3F lightVector(0, 0, 0);
         model->lightLexel(point, normal, &diffuse, &ambient, &lightVector);
         if (!diffuseAllowed || !anyChannel(diffuse))
            continue;
         if (shadows && container)
         {
            const Point3F from =
               light->type == LightInfo::Vector ? point - light->direction * SunSegmentLength : light->pos;
            RayInfo info;
            if (container->castRay(from, point + lightVector * 0.5f, ShadowReceiverObjectType, &info))
               continue;
         }
         lexel(U32(column), U32(row)) += diffuse;
      }
   model->clearLight();
   LightingStatistics::current.terrainLexelTime += Platform::getRealMilliseconds() - started;
}

// Smooths the map and adds it to the caller's buffer, which must hold width x height colours in
// the same row order. Sums are not limited here, and since each call smooths again, it should be
// called once per map.
void vgTerrainLightMap::addInto(ColorF* buffer)
{
   smooth();
   for (U32 i = 0; i < width * height; i++)
      buffer[i] += lexels[i];
}
