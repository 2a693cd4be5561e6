// Scene objects' lighting: the ambient colour sampled from the interior surface or terrain light
// map under an object and faded in over time, and the ghost indices of the lights it names.
#include <cmath>

#include "console/objects/simSet.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "platform/profiler.h"
#include "sim/netConnection.h"
#include "sim/sceneObject.h"

bool SceneObject::smAmbientQuery = false;

namespace
{
   SceneLightingHooks gLightingHooks;

   /// How far below an object's centre the sampling looks.
   constexpr F32 kSampleDepth = 100.0f;
   /// Largest change of a channel per virtual millisecond.
   constexpr F32 kFadePerMs = 0.01f * 0.2f;
   /// The light map is 512 x 512 texels.
   constexpr S32 kLightMapSize = 512;

   F32 clamp01(F32 v)
   {
      return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
   }

   /// The two coordinates other than the normal's largest component.
   void projectAxes(const Point3F& n, U32& u, U32& v)
   {
      const F32 ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
      if (ax >= ay && ax >= az)
         u = 1, v = 2;
      else if (ay >= az)
         u = 0, v = 2;
      else
         u = 0, v = 1;
   }

   /// For every edge a to b of the triangle, ((p - a) x (b - a)) . n is not negative.
   bool triangleContains(const Point3F& a, const Point3F& b, const Point3F& c, const Point3F& p, const Point3F& n)
   {
      const Point3F* corners[3] = { &a, &b, &c };
      for (U32 i = 0; i < 3; i++)
      {
         const Point3F& from = *corners[i];
         const Point3F& to = *corners[(i + 1) % 3];
         if (mDot(mCross(p - from, to - from), n) < 0.0f)
            return false;
      }
      return true;
   }

   /// The channel's value at p on the plane through the corners' (u, v, value) points.
   F32 planeValue(const Point3F* corners[3], const F32 values[3], const Point3F& p, U32 u, U32 v)
   {
      const Point3F e1((*corners[1])[u] - (*corners[0])[u], (*corners[1])[v] - (*corners[0])[v], values[1] - values[0]);
      const Point3F e2((*corners[2])[u] - (*corners[0])[u], (*corners[2])[v] - (*corners[0])[v], values[2] - values[0]);
      const Point3F plane = mCross(e1, e2);
      // A triangle with no extent in the projection gives no plane: its corners' mean stands in.
      if (std::fabs(plane.z) < 1e-12f)
         return (values[0] + values[1] + values[2]) / 3.0f;
      const F32 du = p[u] - (*corners[0])[u];
      const F32 dv = p[v] - (*corners[0])[v];
      return values[0] - (plane.x * du + plane.y * dv) / plane.z;
   }

   /// The colour at p of the first strip triangle that holds it; false when none does.
   bool sampleSurface(const AmbientSurface& surface, const Point3F& p, ColorF& out)
   {
      U32 u, v;
      projectAxes(surface.normal, u, v);
      auto colorOf = [&surface](U32 i)
      {
         return surface.colors ? ColorF(surface.colors[i].red / 255.0f, surface.colors[i].green / 255.0f,
                                        surface.colors[i].blue / 255.0f, 1.0f)
                               : ColorF(1.0f, 1.0f, 1.0f, 1.0f);
      };
      for (U32 i = 2; i < surface.count; i += 2)
      {
         // The second triangle of a pair needs a point after i, which an odd count lacks at the end.
         const U32 triangles[2][3] = { { i - 2, i - 1, i }, { i, i - 1, i + 1 } };
         for (U32 t = 0; t < 2; t++)
         {
            const U32* tri = triangles[t];
            if (tri[2] >= surface.count)
               continue;
            const Point3F* corners[3] = { &surface.points[tri[0]], &surface.points[tri[1]], &surface.points[tri[2]] };
            if (!triangleContains(*corners[0], *corners[1], *corners[2], p, surface.normal))
               continue;
            const ColorF c[3] = { colorOf(tri[0]), colorOf(tri[1]), colorOf(tri[2]) };
            const F32 reds[3] = { c[0].red, c[1].red, c[2].red };
            const F32 greens[3] = { c[0].green, c[1].green, c[2].green };
            const F32 blues[3] = { c[0].blue, c[1].blue, c[2].blue };
            out.set(clamp01(planeValue(corners, reds, p, u, v)), clamp01(planeValue(corners, greens, p, u, v)),
                    clamp01(planeValue(corners, blues, p, u, v)), 1.0f);
            return true;
         }
      }
      return false;
   }

   /// The light map bilinearly at the world point; false where the point cannot be placed on it.
   bool sampleTerrain(const SceneObject* terrain, const AmbientTerrain& map, const Point3F& p, ColorF& out)
   {
      const F32 half = map.squareSize * 0.5f;
      if (!map.getTexel || !(half > 0.0f))
         return false;
      const F32 gx = (p.x - map.translation.x) / half;
      const F32 gy = (p.y - map.translation.y) / half;
      // An endless column has no texel, and its conversion is undefined.
      if (!std::isfinite(gx) || !std::isfinite(gy))
         return false;
      const F32 fx = std::floor(gx), fy = std::floor(gy);
      const F32 ax = gx - fx, ay = gy - fy;
      // Wrapped before the conversion, so that far points cannot overflow it.
      const S32 col = S32(std::fmod(fx, F32(kLightMapSize)));
      const S32 row = S32(std::fmod(fy, F32(kLightMapSize)));
      F32 texel[2][2][3];
      for (S32 b = 0; b < 2; b++)
         for (S32 a = 0; a < 2; a++)
         {
            U8 rgb[3] = { 0, 0, 0 };
            map.getTexel(terrain, U32((col + a) & (kLightMapSize - 1)), U32((row + b) & (kLightMapSize - 1)), rgb);
            for (U32 ch = 0; ch < 3; ch++)
               texel[b][a][ch] = clamp01(rgb[ch] / 31.0f);
         }
      F32 rgb[3];
      for (U32 ch = 0; ch < 3; ch++)
      {
         const F32 lower = texel[0][0][ch] + (texel[0][1][ch] - texel[0][0][ch]) * ax;
         const F32 upper = texel[1][0][ch] + (texel[1][1][ch] - texel[1][0][ch]) * ax;
         rgb[ch] = clamp01(lower + (upper - lower) * ay);
      }
      // The light map has no alpha: the sampled colour is opaque.
      out.set(rgb[0], rgb[1], rgb[2], 1.0f);
      return true;
   }
}

void SceneObject::setLightingHooks(const SceneLightingHooks* hooks)
{
   gLightingHooks = hooks ? *hooks : SceneLightingHooks();
}

const SceneLightingHooks& SceneObject::getLightingHooks()
{
   return gLightingHooks;
}

void SceneObject::sampleAmbientColor()
{
   AmbientLightingInfo& info = mAmbientLighting;
   info.dirty = false;
   info.valid = false;
   disableCollision();

   const Point3F start = mRenderWorldBox.getCenter();
   const Point3F end = start - Point3F(0.0f, 0.0f, kSampleDepth);
   RayInfo hit;
   smAmbientQuery = true;
   const bool found = gClientContainer.castRay(start, end, TerrainObjectType | InteriorObjectType, &hit);
   smAmbientQuery = false;

   if (found && hit.object)
   {
      SceneObject* object = hit.object;
      AmbientSurface surface;
      AmbientTerrain terrain;
      if ((object->getTypeMask() & InteriorObjectType) && hit.face != U32(-1) && gLightingHooks.getInteriorSurface &&
          gLightingHooks.getInteriorSurface(object, hit.face, surface))
      {
         Point3F local;
         object->getWorldToObj().mulP(hit.point, &local);
         const Point3F scale = object->getInvertibleScale();
         local.set(local.x / scale.x, local.y / scale.y, local.z / scale.z);
         sampleSurface(surface, local, info.sampled);
         info.valid = true;
      }
      else if ((object->getTypeMask() & TerrainObjectType) && gLightingHooks.getTerrainLightMap &&
               gLightingHooks.getTerrainLightMap(object, terrain))
         info.valid = sampleTerrain(object, terrain, hit.point, info.sampled);
   }
   enableCollision();
}

bool SceneObject::getLightingAmbientColor(ColorF* color)
{
   PROFILE_SCOPE("GetLightingAmbientColor");
   AmbientLightingInfo& info = mAmbientLighting;
   if (info.dirty)
      sampleAmbientColor();

   if (!info.valid)
   {
      info.hasLast = false;
      *color = info.last;
      return true;
   }

   ColorF answer = mReceiveLMLighting ? info.sampled : ColorF(0.0f, 0.0f, 0.0f, 1.0f);
   const U32 now = Platform::getVirtualMilliseconds();
   if (info.hasLast)
   {
      const F32 step = F32(now - info.lastTime) * kFadePerMs;
      F32* channels[3] = { &answer.red, &answer.green, &answer.blue };
      const F32 lasts[3] = { info.last.red, info.last.green, info.last.blue };
      for (U32 i = 0; i < 3; i++)
      {
         F32& c = *channels[i];
         if (c > lasts[i])
            c = getMax(getMin(c, lasts[i] + step), 0.0f);
         else
            c = getMax(c, getMin(lasts[i] - step, 1.0f));
      }
   }
   info.hasLast = true;
   info.lastTime = now;
   info.last = answer;
   *color = answer;
   return true;
}

void SceneObject::collectLightGhostIndices(NetConnection* connection)
{
   mLightGhostIndices.clear();
   if (!mLightGroupName || !mLightGroupName[0] || !gLightingHooks.isLightObject)
      return;

   auto addLight = [this, connection](SimObject* object)
   {
      NetObject* light = dynamic_cast<NetObject*>(object);
      if (!light || !gLightingHooks.isLightObject(light))
         return;
      const S32 index = connection->getGhostIndex(light);
      if (index >= 0)
         mLightGhostIndices.push_back(index);
   };

   const char* names = mLightGroupName;
   while (*names)
   {
      const char* split = Str::findChar(names, ';');
      const U32 length = split ? U32(split - names) : Str::length(names);
      char name[256];
      if (length > 0 && length < sizeof(name))
      {
         Str::copyN(name, names, length);
         name[length] = '\0';
         SimObject* object = Sim::findObject(name);
         if (SimGroup* group = dynamic_cast<SimGroup*>(object))
         {
            for (SimObject* member : *group)
               addLight(member);
         }
         else if (object)
            addLight(object);
      }
      names += length;
      if (*names == ';')
         names++;
   }
}
