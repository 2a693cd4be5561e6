// Scene lighting of an interior instance: one planar light map per surface rectangle (and per
// static-mesh primitive), lit with every accepted light together and added into the instance's
// own copy of its light map. The cache keeps only the difference from the interior's base maps
// (byte by byte, modulo 256) and the vertex colours.
#include <algorithm>
#include <cmath>

#include "core/crc.h"
#include "dgl/gBitmap.h"
#include "dgl/textureHandle.h"
#include "interior/constructorSimpleMesh.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "lighting/lightManager.h"
#include "lighting/sceneLightingProxies.h"
#include "lighting/vgLightingModels.h"
#include "sceneGraph/shadowVolumeBSP.h"
#include "sim/container.h"

namespace
{
   /// 0x3B807FED: the least ambient share that lights a surface from behind.
   constexpr F32 MinAmbientShare = 0.0039215f;
   /// The outside-visible surface flag.
   constexpr U8 SurfaceOutsideVisible = 0x10;

   // Lets the texel-mapping code pick coefficients by an axis number found at run time: 0 is x, 1
   // is y and any other value reads z.
   F32 axisOf(const PlaneF& p, U32 axis)
   {
      return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
   }

   /// An object-space point of an instance in the world: scaled, then transformed.
   Point3F toWorld(const InteriorInstance* instance, const Point3F& p)
   {
      const Point3F& s = instance->getScale();
      Point3F out(p.x * s.x, p.y * s.y, p.z * s.z);
      instance->getTransform().mulP(out);
      return out;
   }

   // Takes a difference between two points rather than a point, so it is scaled and rotated but
   // not translated. The lexel steps need this: adding the instance's position to each step would
   // throw every lexel after the first far off the surface.
   Point3D toWorldVector(const InteriorInstance* instance, const Point3D& v)
   {
      const Point3F& s = instance->getScale();
      Point3F out(F32(v.x * s.x), F32(v.y * s.y), F32(v.z * s.z));
      instance->getTransform().mulV(out);
      return Point3D(out);
   }

   /// A plane of object space (with the instance's scale) in the world.
   PlaneF planeToWorld(const InteriorInstance* instance, const PlaneF& plane)
   {
      // Normals take the inverse of the scale so that they stay perpendicular to the stretched
      // surface. With scale (2, 1, 1), a normal along (1, 1, 0) becomes (0.5, 1, 0), which is
      // still at right angles to the surface's edge (1, -1, 0) after that edge has stretched to
      // (2, -1, 0).
      const Point3F s = instance->getInvertibleScale();
      Point3F normal(plane.x / s.x, plane.y / s.y, plane.z / s.z);
      // Normal times -d is a point of the plane only while the normal has unit length, since n·(-d
      // n) + d is then zero. It is carried over as a point, with the ordinary scale, and fixes the
      // new plane's distance.
      const Point3F onPlane = Point3F(plane.x, plane.y, plane.z) * -plane.d;
      instance->getTransform().mulV(normal);
      normal.normalize();
      const Point3F point = toWorld(instance, onPlane);
      return PlaneF(point, normal);
   }

   // The direction is the way the light travels, so a surface facing it has a negative dot
   // product. The -0.01 margin also leaves out surfaces the light merely grazes, which would cast
   // a volume of almost no thickness.
   bool surfaceFacesLight(const PlaneF& plane, const LightInfo* light)
   {
      return mDot(Point3F(plane.x, plane.y, plane.z), light->direction) <= -0.01f;
   }

   /// The light-map bitmap's width (a 0 counts as 1) of a detail level's map.
   U32 baseBitmapWidth(Interior* detail, U32 index)
   {
      const GBitmap* base = detail->lmHandle != InteriorLMManager::NoHandle
                               ? InteriorLMManager::getBitmap(detail->lmHandle, 0, index)
                               : nullptr;
      // Never returns 0, because placeLexelGrid divides by the width. A detail level without a
      // light-map handle, or a missing bitmap, also gives 1.
      return base && base->getWidth() ? base->getWidth() : 1;
   }

   /// The record's lexel grid in the world, from its light-map planes (offsets sD and tD, slopes S
   /// and T along sAxis and tAxis; u the axis neither reads) and its object-space plane. One lexel
   /// size from the bitmap's width serves both axes; the grid starts at the rectangle's corner.
   void placeLexelGrid(SceneLighting::InteriorProxy::SurfaceRecord& record, const InteriorInstance* instance,
                       const PlaneF& objectPlane, F64 sD, F64 tD, U32 sAxis, U32 tAxis, U32 u, F32 S, F32 T,
                       U32 bitmapWidth)
   {
      // k is the object-space length of one lexel, from the mapping lexel / width = S * p + sD.
      // With width 256 and S = 1/32, k is 1/8 unit. For x = 16 and sD = 0.25, ps is 16/8 - 0.25 *
      // 32 = -6, and putting it back gives -6/32 + 0.25 = 0.0625, which is 16/256.
      const F64 k = 1.0 / (F64(bitmapWidth) * S);
      const F64 ps = (F64(record.x) * k * S - sD) / S;
      const F64 pt = (F64(record.y) * k * T - tD) / T;
      const F64 ns = axisOf(objectPlane, sAxis), nt = axisOf(objectPlane, tAxis), nu = axisOf(objectPlane, u);
      F64 corner[3], stepS[3] = { 0, 0, 0 }, stepT[3] = { 0, 0, 0 };
      corner[sAxis] = ps;
      corner[tAxis] = pt;
      // The third coordinate follows from the plane equation, so the corner lies on the surface
      // itself. nu must not be zero; both record builders reject such a surface before calling.
      corner[u] = -(ns * ps + nt * pt + objectPlane.d) / nu;
      stepS[sAxis] = k;
      // Moving k along the s axis must shift u by this much to stay on the plane. stepT does the
      // same for the t axis, so origin + i * stepS + j * stepT stays on the surface for each lexel
      // (i, j).
      stepS[u] = -ns / nu * k;
      stepT[tAxis] = k;
      stepT[u] = -nt / nu * k;
      record.origin = Point3D(toWorld(instance, Point3F(F32(corner[0]), F32(corner[1]), F32(corner[2]))));
      record.stepS = toWorldVector(instance, Point3D(stepS[0], stepS[1], stepS[2]));
      record.stepT = toWorldVector(instance, Point3D(stepT[0], stepT[1], stepT[2]));
   }
}

// The owner is kept because readFromChunk asks it for the interior mode captured when the relight
// began.
SceneLighting::InteriorProxy::InteriorProxy(InteriorInstance* instance, SceneLighting* inOwner)
   : ObjectProxy(instance), owner(inOwner)
{
}

// The records are held by raw pointer and belong to this proxy; buildRecords is the other place
// that frees them.
SceneLighting::InteriorProxy::~InteriorProxy()
{
   for (SurfaceRecord* record : records)
      delete record;
}

// Null once the object has been deleted, which can happen between slices. Entry points such as
// acceptLight and applyLight test for that; buildRecords and the record builders rely on their
// caller having done so.
InteriorInstance* SceneLighting::InteriorProxy::getInstance() const
{
   return static_cast<InteriorInstance*>(object);
}

// Fails unless detail level 0 and the instance both have light-map handles, since the pair is what
// names the maps to load.
bool SceneLighting::InteriorProxy::loadObjectResources()
{
   InteriorInstance* instance = getInstance();
   if (!instance || !instance->getResource() || instance->getNumDetailLevels() == 0)
      return false;
   Interior* detail = instance->getDetailLevel(0);
   if (detail->lmHandle == InteriorLMManager::NoHandle || instance->getLightMapHandle() == InteriorLMManager::NoHandle)
      return false;
   return InteriorLMManager::loadBaseLightmaps(detail->lmHandle, instance->getLightMapHandle());
}

void SceneLighting::InteriorProxy::prepare()
{
   InteriorInstance* instance = getInstance();
   if (!instance)
      return;
   for (U32 d = 0; d < instance->getNumDetailLevels(); d++)
   {
      Interior* detail = instance->getDetailLevel(d);
      if (detail->lmHandle != InteriorLMManager::NoHandle)
         InteriorLMManager::clearLightmaps(detail->lmHandle, instance->getLightMapHandle());
   }
}

U32 SceneLighting::InteriorProxy::computeValidation()
{
   InteriorInstance* instance = getInstance();
   if (!instance)
      return 0;
   // Placement and scale too: an interior moved in the editor would otherwise load its old light map.
   const U32 crc = instance->getCRC();
   // The three CRCs are chained, each seeding the next, so a change in the interior, its transform
   // or its scale changes the result.
   U32 value = calculateCRC(&crc, sizeof(crc));
   value = calculateCRC(instance->getTransform().m, sizeof(F32) * 16, value);
   value = calculateCRC(&instance->getScale(), sizeof(Point3F), value);
   // 0 is reserved for "cannot be computed", so a CRC that happens to be 0 is reported as 1.
   return value ? value : 1;
}

// The result says whether the object takes part in the relight, not whether this light was kept. A
// light that cannot reach the box still returns true but is not added to acceptedLights; false
// means that the instance is gone or outside the relight filter.
bool SceneLighting::InteriorProxy::acceptLight(LightInfo* light)
{
   InteriorInstance* instance = getInstance();
   if (!instance || !LightManager::objectInRelightFilter(instance->getWorldBox(), false))
      return false;
   vgLightingModel* model = vgLightingModel::findModel(light);
   // The model holds the light only for the box test, and clearLight runs before either return so
   // that no pointer to it stays behind.
   model->setLight(light);
   const bool reaches = model->canLightBox(instance->getWorldBox());
   model->clearLight();
   if (!reaches)
      return true;
   acceptedLights.push_back(light);
   // Occluders and records do not depend on which light came first, so they are built once, on the
   // first accepted light, and reused for later ones. An interior that no light reaches never pays
   // for them.
   if (acceptedLights.size() == 1)
   {
      LightingStatistics::current.interiorObjectIncludedCount++;
      if (instance->getContainer())
         vgPlanarLightMap::collectPotentialOccluders(instance->getContainer());
      buildRecords();
   }
   // Recomputed with each accepted light, so the final value fits the full count. The division
   // rounds down: 100 records and 3 lights give 33, and 2 records with 5 lights give 0, which
   // applyLight raises to 1.
   recordsPerLight = records.size() / acceptedLights.size();
   return true;
}

// Starts from nothing each time: old records are freed and nextRecord returns to 0, since an old
// position would skip records of the new list. A builder may return false with a record half
// filled, so the record is deleted here and never enters the list.
void SceneLighting::InteriorProxy::buildRecords()
{
   for (SurfaceRecord* record : records)
      delete record;
   records.clear();
   nextRecord = 0;
   InteriorInstance* instance = getInstance();
   for (U32 d = 0; d < instance->getNumDetailLevels(); d++)
   {
      Interior* detail = instance->getDetailLevel(d);
      for (U32 s = 0; s < detail->surfaces.size(); s++)
      {
         SurfaceRecord* record = new SurfaceRecord;
         if (buildSurfaceRecord(*record, detail, s))
            records.push_back(record);
         else
            delete record;
      }
      for (ConstructorSimpleMesh* mesh : detail->staticMeshes)
         for (U32 p = 0; p < mesh->primitives.size(); p++)
         {
            SurfaceRecord* record = new SurfaceRecord;
            if (buildMeshRecord(*record, detail, mesh, p))
               records.push_back(record);
            else
               delete record;
         }
   }
}

bool SceneLighting::InteriorProxy::buildSurfaceRecord(SurfaceRecord& record, Interior* detail, U32 s)
{
   InteriorInstance* instance = getInstance();
   const InteriorSurface& surface = detail->surfaces[s];
   // Both arrays are indexed by surface number below, so a surface beyond either one has no light
   // map to fill. Fewer than three winding points make no polygon.
   if (s >= detail->lmTexGens.size() || s >= detail->normalLMapIndices.size() || surface.windingCount < 3)
      return false;
   record.detail = detail;
   record.surface = S32(s);
   const PlaneF objectPlane = detail->getPlane(surface.planeIndex);
   record.worldPlane = planeToWorld(instance, objectPlane);
   // Decides in lightRecord whether directional lights are applied to this surface at all.
   record.sunFlag = (surface.surfaceFlags & SurfaceOutsideVisible) != 0;
   record.lightMapIndex = detail->normalLMapIndices[s];

   // texMatIndices runs parallel to windings, one entry per winding point, so it can be indexed by
   // k only when the sizes agree. Otherwise each vertex takes the plane's normal.
   const bool vertexNormals = detail->texMatIndices.size() == detail->windings.size() && !detail->texMatrices.empty();
   for (U32 k = surface.windingStart; k < surface.windingStart + surface.windingCount; k++)
   {
      vgPlanarLightMap::Vertex vertex;
      vertex.position = toWorld(instance, detail->getPoint(detail->windings[k]));
      Point3F normal(objectPlane.x, objectPlane.y, objectPlane.z);
      if (vertexNormals)
      {
         const S32 n = detail->texMatrices[detail->texMatIndices[k]].N;
         // A negative or out-of-range N leaves the plane's normal in place for this vertex.
         if (n >= 0 && U32(n) < detail->normals.size())
            normal = detail->normals[n];
      }
      instance->getTransform().mulV(normal);
      vertex.normal = normal;
      record.vertices.push_back(vertex);
   }

   // Light-map texels of the surface: one plane per texture axis, each with one non-zero
   // coefficient; the projection axis is the one neither plane reads.
   const InteriorTexGen& texGen = detail->lmTexGens[s];
   // Example: if planeX reads only x and planeY reads only z, axis 1 (y) is the one left out, so u
   // is 1 and the two texture axes are 0 and 2.
   S32 u = -1;
   for (U32 a = 0; a < 3 && u < 0; a++)
      if (axisOf(texGen.planeX, a) == 0 && axisOf(texGen.planeY, a) == 0)
         u = S32(a);
   // Planes that leave no axis out map no lexels; a surface edge-on to the axis left out would
   // divide by zero.
   if (u < 0 || axisOf(objectPlane, U32(u)) == 0)
      return false;
   U32 others[2], n = 0;
   for (U32 a = 0; a < 3; a++)
      if (S32(a) != u)
         others[n++] = a;
   // The s axis is whichever remaining axis planeX reads, and t gets the other. If planeX reads z
   // in the example above, sAxis is 2 and tAxis 0.
   const U32 sAxis = axisOf(texGen.planeX, others[0]) != 0 ? others[0] : others[1];
   const U32 tAxis = sAxis == others[0] ? others[1] : others[0];
   // T comes out zero when both planes read the same axis, and S when planeX reads neither. Such a
   // mapping covers no area, and both slopes are divided by or scaled with later.
   const F32 S = axisOf(texGen.planeX, sAxis), T = axisOf(texGen.planeY, tAxis);
   if (S == 0 || T == 0)
      return false;

   const U32 bitmapWidth = baseBitmapWidth(detail, record.lightMapIndex);
   // The interior stream carries no light-map border: a surface's rectangle is its own lexels.
   const S32 border = 0;
   record.x = S32(surface.mapOffsetX) - border;
   record.y = S32(surface.mapOffsetY) - border;
   record.width = surface.mapSizeX + 2 * border;
   record.height = surface.mapSizeY + 2 * border;
   if (record.width == 0 || record.height == 0 || record.width > 4096 || record.height > 4096)
      return false;

   placeLexelGrid(record, instance, objectPlane, texGen.planeX.d, texGen.planeY.d, sAxis, tAxis, U32(u), S, T,
                  bitmapWidth);
   return true;
}

// The counterpart of buildSurfaceRecord for a static-mesh primitive: it fills the same fields, so
// lightRecord can treat both alike. The differences are that points pass through the mesh's own
// transform first and the texture planes come from the primitive.
bool SceneLighting::InteriorProxy::buildMeshRecord(SurfaceRecord& record, Interior* detail, ConstructorSimpleMesh* mesh,
                                                   U32 p)
{
   InteriorInstance* instance = getInstance();
   const ConstructorSimpleMesh::Primitive& primitive = mesh->primitives[p];
   if (primitive.count < 3 || primitive.start + primitive.count > U32(mesh->indices.size()))
      return false;
   record.detail = detail;
   // Surface records hold an index of 0 or more here, so -2 cannot be mistaken for one; the mesh
   // pointer identifies the geometry instead.
   record.surface = -2;
   record.mesh = mesh;
   // Mesh primitives are not tested for an outside-visible flag, so directional lights are always
   // applied to them.
   record.sunFlag = true;
   record.lightMapIndex = primitive.lightMapIndex;
   MatrixF meshToObject = mesh->transform;
   meshToObject.scale(mesh->scale);
   for (U32 k = 0; k < primitive.count; k++)
   {
      const U32 index = mesh->indices[primitive.start + k];
      // One bad index rejects the whole primitive. This check also covers the three vertices read
      // again further down for the object-space plane.
      if (index >= mesh->verts.size())
         return false;
      vgPlanarLightMap::Vertex vertex;
      Point3F point = mesh->verts[index];
      meshToObject.mulP(point);
      vertex.position = toWorld(instance, point);
      Point3F normal = index < mesh->norms.size() ? mesh->norms[index] : Point3F(0, 0, 1);
      mesh->transform.mulV(normal);
      instance->getTransform().mulV(normal);
      vertex.normal = normal;
      record.vertices.push_back(vertex);
   }
   // Built from the first three points. If they give a normal of zero length, the test that
   // follows drops the primitive, because no side of the plane could be told from the other.
   record.worldPlane = PlaneF(record.vertices[0].position, record.vertices[1].position, record.vertices[2].position);
   if (mDot(Point3F(record.worldPlane.x, record.worldPlane.y, record.worldPlane.z),
            Point3F(record.worldPlane.x, record.worldPlane.y, record.worldPlane.z)) == 0)
      return false;
   // The primitive's texels are placed by its own planes, like a surface's.
   const PlaneF& sPlane = primitive.lightMapEquationX;
   const PlaneF& tPlane = primitive.lightMapEquationY;
   S32 u = -1;
   for (U32 a = 0; a < 3 && u < 0; a++)
      if (axisOf(sPlane, a) == 0 && axisOf(tPlane, a) == 0)
         u = S32(a);
   if (u < 0)
      return false;
   U32 others[2], n = 0;
   for (U32 a = 0; a < 3; a++)
      if (S32(a) != u)
         others[n++] = a;
   const U32 sAxis = axisOf(sPlane, others[0]) != 0 ? others[0] : others[1];
   const U32 tAxis = sAxis == others[0] ? others[1] : others[0];
   const F32 S = axisOf(sPlane, sAxis), T = axisOf(tPlane, tAxis);
   // The primitive's plane in mesh space, from its first three points.
   Point3F a = mesh->verts[mesh->indices[primitive.start]], b = mesh->verts[mesh->indices[primitive.start + 1]],
           c = mesh->verts[mesh->indices[primitive.start + 2]];
   // The three points move from the mesh's space into the interior's object space. placeLexelGrid
   // expects that space, as it applies the instance's scale and transform itself.
   meshToObject.mulP(a);
   meshToObject.mulP(b);
   meshToObject.mulP(c);
   const PlaneF objectPlane(a, b, c);
   const F64 nu = axisOf(objectPlane, U32(u));
   // nu is zero when the primitive is edge-on to the axis left out, and placeLexelGrid divides by
   // it, as it does by S and T.
   if (S == 0 || T == 0 || nu == 0)
      return false;
   const U32 bitmapWidth = baseBitmapWidth(detail, record.lightMapIndex);
   record.x = primitive.lightMapOffset.x;
   record.y = primitive.lightMapOffset.y;
   // The size is signed here, so a negative one is raised to 0 before the cast; without that it
   // would turn into a huge unsigned width. The test below then rejects the 0.
   record.width = U32(std::max(primitive.lightMapSize.x, 0));
   record.height = U32(std::max(primitive.lightMapSize.y, 0));
   if (record.width == 0 || record.height == 0 || record.width > 4096 || record.height > 4096)
      return false;
   placeLexelGrid(record, instance, objectPlane, sPlane.d, tPlane.d, sAxis, tAxis, U32(u), S, T, bitmapWidth);
   return true;
}

// Does a share of the records per call instead of lighting them with the given light: lightRecord
// applies all accepted lights to a record at once. The argument only tells whether this is the
// last accepted light. With 100 records and 3 accepted lights, each applied once in order, the
// calls handle 33, 33 and 34.
void SceneLighting::InteriorProxy::applyLight(LightInfo* light)
{
   LightingStatistics::current.interiorObjectIlluminationCount++;
   InteriorInstance* instance = getInstance();
   if (!instance || acceptedLights.empty())
      return;
   const bool last = light == acceptedLights.last();
   U32 done = 0;
   // The last light ignores the share and drains the list, so the remainder of the rounded-down
   // division is not lost. nextRecord lives on between calls, so each record is lit once.
   while (nextRecord < records.size() && (last || done < std::max(recordsPerLight, 1u)))
   {
      lightRecord(*records[nextRecord]);
      nextRecord++;
      done++;
   }
}

void SceneLighting::InteriorProxy::lightRecord(SurfaceRecord& record)
{
   InteriorInstance* instance = getInstance();
   vgPlanarLightMap map(record.width, record.height, instance, record.detail, record.surface, record.mesh,
                        record.worldPlane, record.vertices);
   // The grid is filled in before setupSurface and processLight, so that both see this record's
   // values.
   map.origin = record.origin;
   map.stepS = record.stepS;
   map.stepT = record.stepT;
   map.setupSurface();
   for (LightInfo* light : acceptedLights)
   {
      bool apply;
      if (light->type == LightInfo::Vector)
         apply = record.sunFlag;
      else
      {
         // A light that is not directional counts when its centre lies in front of the surface's
         // plane. One with double-sided ambient above the minimum share counts from behind as
         // well.
         apply = (light->localAmbientAmount > MinAmbientShare && light->doubleSidedAmbient) ||
                 record.worldPlane.distToPlane(light->pos) > 0;
         // Vertex normals can lean away from the plane's normal, so a smoothed surface may face a
         // light that its flat plane does not. One such vertex is enough, and the loop is skipped
         // when the light already applies.
         for (U32 v = 0; v < record.vertices.size() && !apply; v++)
            apply = mDot(light->pos - record.vertices[v].position, record.vertices[v].normal) > 0;
      }
      if (apply)
         map.processLight(light);
   }
   // Tested before the instance's copy is requested, so a surface that no light touched does not
   // cause its map to be duplicated.
   if (!map.isLit() || record.detail->lmHandle == InteriorLMManager::NoHandle)
      return;
   // The light goes into the instance's own copy; the base map belongs to the interior and is what
   // writeToChunk measures the difference against.
   TextureHandle* own = InteriorLMManager::duplicateBaseLightmap(record.detail->lmHandle, instance->getLightMapHandle(),
                                                                 record.lightMapIndex);
   GBitmap* bitmap = own ? own->getBitmap() : nullptr;
   if (bitmap)
      map.mergeIntoBitmap(bitmap, record.x, record.y);
}

void SceneLighting::InteriorProxy::endLighting(bool rebuild)
{
   if (rebuild && getInstance())
      getInstance()->rebuildVertexColors();
}

// Lays the chunk out as flat lists in detail-level order, with one count per level to split them
// again. readFromChunk walks the lists in the same order, so the two must change together.
bool SceneLighting::InteriorProxy::writeToChunk(PersistInfo::PersistChunk* chunk)
{
   InteriorInstance* instance = getInstance();
   PersistInfo::InteriorChunk* interiorChunk = dynamic_cast<PersistInfo::InteriorChunk*>(chunk);
   if (!instance || !interiorChunk || !ObjectProxy::writeToChunk(chunk))
      return false;
   const S32 instanceHandle = instance->getLightMapHandle();
   for (U32 d = 0; d < instance->getNumDetailLevels(); d++)
   {
      Interior* detail = instance->getDetailLevel(d);
      U32 stored = 0;
      if (detail->lmHandle != InteriorLMManager::NoHandle && instanceHandle != InteriorLMManager::NoHandle)
      {
         Vector<TextureHandle*>& own = InteriorLMManager::getHandles(detail->lmHandle, instanceHandle);
         for (U32 j = 0; j < own.size(); j++)
         {
            // Only maps with a bitmap of their own and the same size and format as the base are
            // stored. The rest are skipped, and the reader leaves those maps untouched.
            const GBitmap* mine = own[j] && own[j]->getObject() ? own[j]->getBitmap() : nullptr;
            const GBitmap* base = InteriorLMManager::getBitmap(detail->lmHandle, 0, j);
            if (!mine || !base || mine == base || mine->getWidth() != base->getWidth() ||
                mine->getHeight() != base->getHeight() || mine->getBytesPerPixel() != base->getBytesPerPixel())
               continue;
            // The difference is RGB whatever the base's format, and a zero dimension is raised to
            // 1 so that a bitmap can still be made. The reader applies the same rounding when it
            // compares sizes.
            GBitmap* difference =
               new GBitmap(std::max(base->getWidth(), 1u), std::max(base->getHeight(), 1u), false, RGB);
            const U32 pixels = base->getWidth() * base->getHeight(), bpp = base->getBytesPerPixel();
            U8* out = difference->getWritableBits();
            // The subtraction wraps: 10 over a base of 250 stores 16, and reading back adds 250 +
            // 16 = 266, which wraps to 10. With fewer than three bytes per pixel the last one is
            // repeated; a fourth byte is not stored.
            for (U32 i = 0; i < pixels; i++)
               for (U32 c = 0; c < 3; c++)
                  out[i * 3 + c] = U8(mine->getBits()[i * bpp + std::min(c, bpp - 1)] -
                                      base->getBits()[i * bpp + std::min(c, bpp - 1)]);
            interiorChunk->lightMapIndices.push_back(j);
            interiorChunk->lightMaps.push_back(difference);
            stored++;
         }
      }
      // Written even when it is 0, because the reader requires exactly one count per detail level.
      interiorChunk->lightMapCounts.push_back(stored);
   }
   // Detail level 0 speaks for all levels, so the chunk has alarm colours for every level or for
   // none.
   interiorChunk->hasAlarmColors = instance->getNumDetailLevels() > 0 && instance->getDetailLevel(0)->hasAlarmState;
   for (U32 d = 0; d < instance->getNumDetailLevels(); d++)
   {
      const Vector<ColorI>* normal = instance->getVertexColors(d, false);
      const Vector<ColorI>* alarm = instance->getVertexColors(d, true);
      const U32 count = normal ? normal->size() : 0;
      interiorChunk->vertexColorCounts.push_back(count);
      for (U32 i = 0; i < count; i++)
      {
         interiorChunk->vertexColorsNormal.push_back((*normal)[i]);
         // A missing alarm colour is filled with the normal one, which keeps both lists the same
         // length. The reader uses a single offset for the two.
         if (interiorChunk->hasAlarmColors)
            interiorChunk->vertexColorsAlarm.push_back(alarm && i < alarm->size() ? (*alarm)[i] : (*normal)[i]);
      }
   }
   return true;
}

// Restores the vertex colours first and then, unless the interior mode is vertex lighting, the
// light maps. A false result means the chunk does not fit this instance.
bool SceneLighting::InteriorProxy::readFromChunk(PersistInfo::PersistChunk* chunk)
{
   InteriorInstance* instance = getInstance();
   PersistInfo::InteriorChunk* interiorChunk = dynamic_cast<PersistInfo::InteriorChunk*>(chunk);
   if (!instance || !interiorChunk || !ObjectProxy::readFromChunk(chunk))
      return false;
   const U32 details = instance->getNumDetailLevels();
   // The preference may have changed since the relight began. The captured mode decides below
   // whether light maps are read, so a mismatch refuses the chunk.
   if (owner->getVertexLightingMode() != Con::getBoolVariable("$pref::Interior::VertexLighting", false) ||
       interiorChunk->vertexColorCounts.size() != details)
      return false;

   // Running offset into the flat colour lists: with counts 4 and 6, level 0 starts at 0 and level
   // 1 at 4.
   U32 start = 0;
   for (U32 d = 0; d < details; d++)
   {
      const U32 count = interiorChunk->vertexColorCounts[d];
      instance->setVertexColors(
         d, interiorChunk->vertexColorsNormal.address() + start,
         interiorChunk->hasAlarmColors ? interiorChunk->vertexColorsAlarm.address() + start : nullptr, count);
      start += count;
   }
   // In vertex-lighting mode the colours are all that is needed, so the light-map part of the
   // chunk is not looked at.
   if (owner->getVertexLightingMode())
      return true;

   if (interiorChunk->lightMapCounts.size() != details)
      return false;
   U32 stored = 0;
   for (U32 d = 0; d < details; d++)
   {
      Interior* detail = instance->getDetailLevel(d);
      const U32 count = interiorChunk->lightMapCounts[d];
      const U32 available = detail->lmHandle != InteriorLMManager::NoHandle
                               ? InteriorLMManager::getHandles(detail->lmHandle, instance->getLightMapHandle()).size()
                               : 0;
      // A level may not claim more maps than the instance has handles for, nor run past the maps
      // the chunk holds. stored carries on across levels, since the maps are in one list.
      if (count > available || stored + count > interiorChunk->lightMaps.size())
         return false;
      for (U32 k = 0; k < count; k++, stored++)
      {
         const U32 index = interiorChunk->lightMapIndices[stored];
         const GBitmap* difference = interiorChunk->lightMaps[stored];
         const GBitmap* base = index < available ? InteriorLMManager::getBitmap(detail->lmHandle, 0, index) : nullptr;
         if (!base || !difference || std::max(base->getWidth(), 1u) != difference->getWidth() ||
             std::max(base->getHeight(), 1u) != difference->getHeight())
            return false;
         TextureHandle* own =
            InteriorLMManager::duplicateBaseLightmap(detail->lmHandle, instance->getLightMapHandle(), index);
         GBitmap* mine = own ? own->getBitmap() : nullptr;
         // Writing into the base itself would destroy the values that the differences are relative
         // to, so a copy that is no copy is refused.
         if (!mine || mine == base)
            return false;
         // Base plus difference, wrapped to a byte, undoes the writer's subtraction. At most three
         // bytes per pixel are written, so a fourth keeps the value the copy already has.
         const U32 pixels = base->getWidth() * base->getHeight(), bpp = base->getBytesPerPixel();
         for (U32 i = 0; i < pixels; i++)
            for (U32 c = 0; c < std::min(bpp, 3u); c++)
               mine->getWritableBits()[i * bpp + c] =
                  U8(base->getBits()[i * bpp + c] + difference->getBits()[i * 3 + c]);
      }
   }
   return true;
}

// Adds the interior's outside surfaces that face a directional light to a shadow volume. An
// interior with no reference to zone 0, the outside, adds nothing.
void SceneLighting::InteriorProxy::addTerrainOccluders(ShadowVolumeBSP* volume, const LightInfo* light, S32 detailIndex)
{
   InteriorInstance* instance = getInstance();
   if (!instance || light->type != LightInfo::Vector || instance->getNumDetailLevels() == 0)
      return;
   bool outside = false;
   for (const SceneObjectRef* ref = instance->mZoneRefHead; ref && !outside; ref = ref->nextInObj)
      outside = ref->zone == 0;
   if (!outside)
      return;
   // A negative or too large index picks the last level: with 3 levels, both -1 and 5 give level
   // 2.
   const U32 levels = instance->getNumDetailLevels();
   Interior* detail =
      instance->getDetailLevel(detailIndex < 0 || U32(detailIndex) >= levels ? levels - 1 : U32(detailIndex));
   Vector<bool> taken;
   taken.setSize(detail->surfaces.size());
   for (const InteriorZone& zone : detail->zones)
      for (U32 z = 0; z < zone.surfaceCount; z++)
      {
         const U32 zoneSurface = zone.surfaceStart + z;
         if (zoneSurface >= detail->zoneSurfaces.size())
            continue;
         const U32 s = detail->zoneSurfaces[zoneSurface];
         if (s >= detail->surfaces.size() || taken[s])
            continue;
         // A surface can be listed by more than one zone; marking it here keeps its polygon from
         // being inserted twice.
         taken[s] = true;
         const InteriorSurface& surface = detail->surfaces[s];
         if (!(surface.surfaceFlags & SurfaceOutsideVisible))
            continue;
         const PlaneF plane = planeToWorld(instance, detail->getPlane(surface.planeIndex));
         if (!surfaceFacesLight(plane, light))
            continue;
         U32 corners[Interior::MaxWindingPoints], count = 0;
         detail->fanFromSurface(surface, corners, count);
         if (count < 3)
            continue;
         // The volume's side planes face inward only when the polygon turns clockwise as the
         // light sees it.
         Point3F points[Interior::MaxWindingPoints], turn(0, 0, 0);
         for (U32 k = 0; k < count; k++)
            points[k] = toWorld(instance, detail->getPoint(corners[k]));
         // The sum of the cross products points along the polygon's normal by its turning sense,
         // wherever the origin is. A unit square run counter-clockwise as seen from above gives
         // (0, 0, 2); with light travelling along (0, 0, -1) the dot product is -2, so the points
         // are added in reverse.
         for (U32 k = 0; k < count; k++)
            turn += mCross(points[k], points[(k + 1) % count]);
         const bool reverse = mDot(turn, light->direction) < 0;
         ShadowVolumeBSP::SVPoly* poly = volume->createPoly();
         for (U32 k = 0; k < count; k++)
            poly->addPoint(points[reverse ? count - 1 - k : k]);
         // The surface faces the light, so its plane is negated to point along the light's travel.
         // All four terms change sign, which keeps the same points on the plane.
         poly->plane = PlaneF(-plane.x, -plane.y, -plane.z, -plane.d);
         volume->buildPolyVolume(poly, light);
         volume->insertPoly(&volume->mRoot, poly);
      }
}
