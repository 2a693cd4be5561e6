// The instance's render path: the detail choice, the light-map refresh of animated lights and the
// GL state set around the surface passes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "console/core/console.h"
#include "core/crc.h"
#include "core/frameAllocator.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/textureHandle.h"
#include "dgl/textureManager.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "platform/profiler.h"
#include "sceneGraph/lightInfo.h"
#include "sceneGraph/sceneGraph.h"

namespace
{
   /// The surfaces one light reaches on one detail level of one instance.
   struct DynamicLightRecord
   {
      // Keeps a fresh record from counting as a hit: its stamp of 0 could equal a light's
      // changeCount of 0, so dynamicLightSurfaces also asks for this flag.
      bool valid = false;
      // The light's changeCount when the list was built; a differing count makes
      // dynamicLightSurfaces build it again.
      U32 lightStamp = 0;
      const Interior* interior = nullptr;
      U32 lightHash = 0;
      Vector<U32> surfaces;
   };
   /// Keyed by the instance and the light themselves, so two pairs never share a record; an
   /// instance's records go with it.
   std::map<std::pair<const void*, const void*>, DynamicLightRecord> gDynamicLightCache;

   // Held by value and empty until set; the render code tests a hook pointer for null before the
   // pass that needs it.
   InteriorRenderHooks gRenderHooks;
   /// The rectangle of one surface's light map while its lights are added in.
   U8 gLightMapScratch[256 * 256 * 3];
}

// Copies the table, so the caller's struct need not outlive the call, but later edits to it have
// no effect until it is set again. Null puts back the empty table.
void InteriorInstance::setRenderHooks(const InteriorRenderHooks* hooks)
{
   gRenderHooks = hooks ? *hooks : InteriorRenderHooks();
}

const InteriorRenderHooks& InteriorInstance::getRenderHooks()
{
   return gRenderHooks;
}

// Level 0 is the finest. A valid forced level wins, then a camera inside the object box gets level
// 0, and otherwise the projected size of the building in pixels is held against each level's
// minPixels.
S32 InteriorInstance::chooseDetailLevel(SceneState* state, const Point3F& cameraPosition)
{
   // Clamped before the first return, so the shared setting is brought into range even for a
   // building with a single level.
   smDetailAdjust = std::clamp(smDetailAdjust, 0.3f, 1.0f);
   const U32 count = getNumDetailLevels();
   if (count <= 1)
      return 0;
   // A forced level past the end is ignored rather than clamped, and the normal choice goes on.
   if (forcedDetailLevel >= 0 && U32(forcedDetailLevel) < count)
      return forcedDetailLevel;

   Point3F p;
   mRenderWorldToObj.mulP(cameraPosition, &p);
   const Point3F scale = getInvertibleScale();
   // The render transform carries no scale, as renderObject applies it separately with glScalef,
   // so it is divided out here to reach the space of mObjBox and the bounding spheres.
   p = Point3F(p.x / scale.x, p.y / scale.y, p.z / scale.z);
   if (p.x >= mObjBox.min.x && p.x < mObjBox.max.x && p.y >= mObjBox.min.y && p.y < mObjBox.max.y &&
       p.z >= mObjBox.min.z && p.z < mObjBox.max.z)
      return 0;

   // Starts inverted so that the first rendered zone replaces both ends; the loop then widens the
   // frustum and the viewport to cover every rendered zone the object is in.
   F64 left = 1e10, right = -1e10;
   RectI viewport;
   bool any = false;
   for (SceneObjectRef* ref = mZoneRefHead; ref; ref = ref->nextInObj)
   {
      if (ref->zone >= state->getNumZones() || !state->getZoneState(ref->zone).render)
         continue;
      const ZoneState& zone = state->getZoneState(ref->zone);
      left = std::min(left, zone.frustum[0]);
      right = std::max(right, zone.frustum[1]);
      if (!any)
         viewport = zone.viewport;
      else
      {
         const S32 x0 = std::min(viewport.point.x, zone.viewport.point.x);
         const S32 y0 = std::min(viewport.point.y, zone.viewport.point.y);
         const S32 x1 = std::max(viewport.point.x + viewport.extent.x, zone.viewport.point.x + zone.viewport.extent.x);
         const S32 y1 = std::max(viewport.point.y + viewport.extent.y, zone.viewport.point.y + zone.viewport.extent.y);
         viewport.set(Point2I(x0, y0), Point2I(x1 - x0, y1 - y0));
      }
      any = true;
   }
   // Seen through no zone: no frustum to measure by, so the finest level.
   if (!any || right <= left)
      return 0;

   // The coarsest level's sphere stands for the building at every level, so the measure does not
   // jump when the chosen level changes.
   const SphereF& sphere = getDetailLevel(count - 1)->boundingSphere;
   const F32 distance = (sphere.center - p).len();
   if (distance <= 0.0f)
      return 0;
   const F32 maxScale = std::max({ std::fabs(mObjScale.x), std::fabs(mObjScale.y), std::fabs(mObjScale.z) });
   // Radius over distance, times the pixels per unit at distance one. With radius 20, distance
   // 100, a viewport 640 wide, near plane 0.1 and frustum width 0.2, that is 0.2 * 320 = 64 pixels
   // at scale 1. A smDetailAdjust of 0.5 halves it to 32 and so favours coarser levels.
   const F32 pixels = sphere.radius / distance * F32(viewport.extent.x * state->getNearPlane() / (right - left)) *
                      maxScale * smDetailAdjust;
   // Takes the first level whose minPixels lies below the size: with minimums of 100, 50 and 10, a
   // size of 64 gives level 1. The last level is not tested, because it is the fallback.
   for (U32 i = 0; i + 1 < count; i++)
      if (F32(getDetailLevel(i)->minPixels) < pixels)
         return S32(i);
   return S32(count - 1);
}

// Walks Interior::activeSurfaces, so that list must already be built for this detail level. A
// changed surface that is not in it keeps its flag and is refreshed in a later frame that lists
// it.
void InteriorInstance::downloadLightMaps(SceneState*, Interior* detail, InteriorLightInfo& info)
{
   for (U16 s : Interior::activeSurfaces)
      if (s < info.surfaceInvalid.size() && info.surfaceInvalid[s])
      {
         updateLightMap(detail, info, s);
         info.surfaceInvalid[s] = false;
      }
}

// Starts from the unlit texels of the bitmap in memory, adds every running light of the surface in
// the scratch buffer and uploads the result. The bitmap itself is not written, so repeated
// refreshes do not pile light upon light.
void InteriorInstance::updateLightMap(Interior* detail, InteriorLightInfo& info, U32 surfaceIndex)
{
   const InteriorSurface& surface = detail->surfaces[surfaceIndex];
   if (surface.lightCount == 0 || detail->lmHandle == InteriorLMManager::NoHandle ||
       lightMapHandle == InteriorLMManager::NoHandle)
      return;
   const Vector<U32>& indices =
      alarmState && detail->hasAlarmState ? detail->alarmLMapIndices : detail->normalLMapIndices;
   const U32 index = indices[surfaceIndex];
   // The index comes from the detail level's tables, so it is checked against this instance's
   // handle list before it is used.
   if (index >= InteriorLMManager::getHandles(detail->lmHandle, lightMapHandle).size())
      return;
   TextureHandle* texture = InteriorLMManager::getHandle(detail->lmHandle, lightMapHandle, index);
   GBitmap* bitmap = texture && texture->getObject() ? texture->getBitmap() : nullptr;
   // Without texels in memory there is nothing to add the lights to.
   if (!bitmap || bitmap->getFormat() != RGB)
      return;
   const U32 x0 = surface.mapOffsetX, y0 = surface.mapOffsetY, w = surface.mapSizeX, h = surface.mapSizeY;
   // The 256 limits match the size of gLightMapScratch, and the other two keep the rectangle
   // inside the bitmap; the copies below rely on both.
   if (w == 0 || h == 0 || w > 256 || h > 256 || x0 + w > bitmap->getWidth() || y0 + h > bitmap->getHeight())
      return;

   // Rows are packed at w * 3 bytes in the scratch buffer, whatever the row length of the bitmap,
   // so that texel t of the rectangle lines up with intensityMap[t].
   for (U32 y = 0; y < h; y++)
      std::memcpy(gLightMapScratch + y * w * 3, bitmap->getAddress(x0, y0 + y), w * 3);
   for (U32 i = 0; i < surface.lightCount; i++)
   {
      // The lights of a surface hold consecutive entries of the state table, beginning at
      // lightStateInfoStart.
      const U32 entry = surface.lightStateInfoStart + i;
      if (entry >= info.stateDataInfo.size())
         break;
      const InteriorStateDataInfo& state = info.stateDataInfo[entry];
      // An entry without an intensity map adds nothing, and only the lights of the set that
      // matches the current alarm state count.
      if (!state.intensityMap || state.alarm != alarmState)
         continue;
      const U32 colour[3] = { state.curColor.red, state.curColor.green, state.curColor.blue };
      for (U32 t = 0; t < w * h; t++)
         for (U32 c = 0; c < 3; c++)
         {
            // Adding 128 before the shift rounds the product. Colour 200 at intensity 128 gives
            // (25600 + 128) >> 8 = 100; on a texel of 180 that makes 280, which is held at 255
            // instead of wrapping round to 24.
            const U32 value = gLightMapScratch[t * 3 + c] + ((colour[c] * state.intensityMap[t] + 128) >> 8);
            gLightMapScratch[t * 3 + c] = U8(std::min(value, 255u));
         }
   }

   glBindTexture(GL_TEXTURE_2D, texture->getGLName());
   if (!Con::getBoolVariable("$pref::OpenGL::disableSubImage"))
   {
      // Rows of w * 3 bytes need not be multiples of four: at w = 5 a row has 15 bytes, and GL's
      // default alignment of 4 would step 16 and skew the image.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x0), GLint(y0), GLsizei(w), GLsizei(h), GL_RGB, GL_UNSIGNED_BYTE,
                      gLightMapScratch);
      return;
   }
   // The whole level goes up from a copy, so that the bitmap keeps its unlit texels for the next
   // refresh.
   GBitmap lit(*bitmap);
   for (U32 y = 0; y < h; y++)
      std::memcpy(lit.getAddress(x0, y0 + y), gLightMapScratch + y * w * 3, w * 3);
   glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
   glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, GLsizei(lit.getWidth()), GLsizei(lit.getHeight()), 0, GL_RGB,
                GL_UNSIGNED_BYTE, lit.getBits());
}

// Works out the camera in object space, collects the active surfaces, refreshes their light maps
// and then draws. The matrices pushed for the solid pass stay in place for the dynamic lights and
// static meshes and are popped at the very end, so a return added in between would leave the GL
// stacks unbalanced.
void InteriorInstance::renderObject(SceneState* state, SceneRenderImage* baseImage)
{
   if (!OpenGL::isLoaded() || !getNumDetailLevels())
      return;
   InteriorRenderImage* image = static_cast<InteriorRenderImage*>(baseImage);
   PROFILE_SCOPE("InteriorRenderObject");
   // The world editor hides a building by its "hidden" field; the game itself draws it.
   if (isMissionEditorActive() && isHidden())
      return;
   // The cast turns a negative level into a huge number, so one test sends both negative and too
   // large levels to level 0.
   const U32 levelIndex = U32(image->detailLevel) < getNumDetailLevels() ? U32(image->detailLevel) : 0;
   Interior* detail = getDetailLevel(levelIndex);
   if (!detail->preparedForRender)
      return;

   PROFILE_START("IRO_GetZones");
   FrameAllocatorMarker frameMark;
   gGLState.metricsSlot = 2;
   Point3F camera;
   mRenderWorldToObj.mulP(state->getCameraPosition(), &camera);
   const Point3F heldScale = getInvertibleScale();
   camera = Point3F(camera.x / heldScale.x, camera.y / heldScale.y, camera.z / heldScale.z);
   MatrixF cameraTransform;
   // Read before the instance's own matrix is multiplied in, so its inverse is the camera's
   // transform in the world; column 1 is the camera's forward axis.
   dgl::getModelview(cameraTransform);
   cameraTransform.inverse();
   Point3F forward, up;
   mRenderWorldToObj.mulV(cameraTransform.getColumn(1), &forward);
   // Points are divided by the scale but these two directions are multiplied by it, so that their
   // dot product with an unscaled object point still measures along the world direction.
   forward = forward * mObjScale;
   forward.normalizeSafe();
   mRenderWorldToObj.mulV(Point3F(0, 0, 1), &up);
   // Left at its length on purpose of the height it measures: unrotated at z scale 2, up is (0, 0,
   // 2), and a point at z = 5 gives 10, which added to the transform's z is its world height.
   up = up * mObjScale;
   // The first zone that is rendered this frame wins; if none is, the object's first zone serves,
   // or 0 when it is in no zone.
   U32 startZone = mZoneRefHead ? mZoneRefHead->zone : 0;
   for (SceneObjectRef* ref = mZoneRefHead; ref; ref = ref->nextInObj)
      if (ref->zone < state->getNumZones() && state->getZoneState(ref->zone).render)
      {
         startZone = ref->zone;
         break;
      }
   PROFILE_END();

   {
      PROFILE_SCOPE("IRO_ComputeActivePolys");
      InteriorZoneVisitor visitor;
      visitor.state = state;
      visitor.zoneRangeStart = mZoneRangeStart == 0xFFFFFFFF ? 0 : mZoneRangeStart;
      visitor.baseZone = startZone;
      if (levelIndex != 0)
      {
         detail->prepareTraversal(state, mZoneRefHead ? mZoneRefHead->zone : 0, 0, mRenderObjToWorld, heldScale,
                                  state->isFlipCull());
         visitor.mode = 1;
      }
      detail->setupActivePolyList(visitor, state, camera, forward, up, mRenderObjToWorld.getPosition().z, heldScale);
   }
   // Has to follow setupActivePolyList, whose surfaces are the ones refreshed, and to come before
   // the solid pass that draws with the light maps. Vertex lighting skips the refresh.
   if (!smVertexLighting && levelIndex < U32(lightInfo.size()))
   {
      PROFILE_SCOPE("IRO_UpdateAnimatedLights");
      downloadLightMaps(state, detail, lightInfo[levelIndex]);
   }

   // The flag is shared by all textures, so its value is kept here and put back at the end.
   const bool smallBefore = TextureManager::useSmallTextures;
   const RectI viewport = dgl::getViewport();
   {
      PROFILE_SCOPE("IRO_RenderSolids");
      if (renderGLLighting && gRenderHooks.setupGLLights)
         gRenderHooks.setupGLLights(this);
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      dgl::multMatrix(mRenderObjToWorld);
      glScalef(mObjScale.x, mObjScale.y, mObjScale.z);
      glEnable(GL_BLEND);
      glDisable(GL_CULL_FACE);
      glEnable(GL_TEXTURE_2D);

      const Box3F& box = getRenderWorldBox();
      // Clamping the camera to the world box gives the nearest point of the building. With the
      // camera inside, the distance is 0 and the full-size textures stay in use.
      Point3F nearest = state->getCameraPosition();
      nearest.setMax(box.min);
      nearest.setMin(box.max);
      const F32 distance = (nearest - state->getCameraPosition()).len();
      // The reciprocal of the density is the size of a texel, 0.125 for a density of 8. When that
      // projects to less than a sixteenth of a pixel at the nearest point, the small textures are
      // enough.
      if (distance > 0.0f && detail->averageTexelDensity > 0.0f &&
          dgl::projectRadius(distance, 1.0f / detail->averageTexelDensity) < 0.0625f)
         TextureManager::useSmallTextures = true;

      Interior::setupFog(state);
      Interior::renderCameraPoint = camera;
      Interior::renderFogTexture = mSceneManager ? mSceneManager->getFogTexture().getGLName() : 0;
      // Zone 0 of the building is the outside and has no scene zone of its own, hence the minus
      // one: base zone 3 with a range starting at 10 is scene zone 12.
      if (image->baseZone != 0)
         state->setupZoneProjection(mZoneRangeStart + image->baseZone - 1);
      else
         state->setupObjectProjection(this);

      // An empty list means the colours have not been sampled yet, so they are built at the first
      // draw, before the lists are handed to render.
      if (levelIndex < U32(vertexColorsNormal.size()) && vertexColorsNormal[levelIndex]->empty())
         rebuildVertexColors();
      if (renderGLLighting)
         detail->renderWithGLLighting();
      else if (levelIndex < U32(vertexColorsNormal.size()))
         detail->render(alarmState, materialMaps[levelIndex], lightMapHandle, vertexColorsNormal[levelIndex],
                        vertexColorsAlarm[levelIndex]);
      Interior::clearFog();
      if (renderGLLighting && gRenderHooks.resetGLLights)
         gRenderHooks.resetGLLights();
   }
   if (smDynamicLights && gRenderHooks.chooseDynamicLights)
   {
      PROFILE_SCOPE("IRO_RenderDynamicLights");
      renderDynamicLights(detail);
   }
   if (!renderGLLighting && !detail->staticMeshes.empty())
   {
      PROFILE_SCOPE("IRO_RenderStaticMeshes");
      detail->renderStaticMeshes(this);
   }

   glDisable(GL_BLEND);
   if (gGLState.multitexture && !gRendererPrefs.disableARBMultitexture)
   {
      // Unit 1 is reset first and unit 0 made active again, so that the calls below act on unit 0
      // and later drawing finds it selected.
      glActiveTextureARB(GL_TEXTURE1_ARB);
      glDisable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glActiveTextureARB(GL_TEXTURE0_ARB);
   }
   glDisable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   dgl::setViewport(viewport);
   glPopMatrix();
   gGLState.metricsSlot = 0;
   TextureManager::useSmallTextures = smallBefore;
}

//--- dynamic lights -------------------------------------------------------------------------------------

U32 InteriorInstance::dynamicLightHash(const LightInfo* light)
{
   // Named fields one by one: a record's padding and addresses say nothing about the light.
   const F32 floats[] = { light->pos.x, light->pos.y, light->pos.z, light->radius };
   const S32 words[] = { S32(light->type), light->zone, light->secondZone, light->diffuseRestrictZone ? 1 : 0 };
   U32 crc = calculateCRC(floats, sizeof(floats));
   // The first checksum seeds the second, so the result depends on both arrays.
   return calculateCRC(words, sizeof(words), crc);
}

// Returns a reference into the cache. It stays valid while other records are added, but a later
// call for the same light may refill the list and forgetDynamicLights destroys it.
const Vector<U32>& InteriorInstance::dynamicLightSurfaces(Interior* detail, const LightInfo* light,
                                                          const Box3F& lightBox)
{
   DynamicLightRecord& record = gDynamicLightCache[{ this, light }];
   const U32 hash = dynamicLightHash(light);
   if (record.interior != detail || record.lightHash != hash)
   {
      record.valid = false;
      record.interior = detail;
      record.lightHash = hash;
      record.surfaces.clear();
   }
   // A light that is not cacheable fails this test every time, so its list is built anew at each
   // call.
   if (record.valid && record.lightStamp == light->changeCount && light->cacheable)
      return record.surfaces;
   record.valid = true;
   record.surfaces.clear();
   record.lightStamp = light->changeCount;
   Vector<S32> found;
   detail->surfacesInBox(found, lightBox);
   for (S32 surface : found)
      if (!light->diffuseRestrictZone || light->isInZone(getSurfaceZone(surface, detail)))
         record.surfaces.push_back(U32(surface));
   return record.surfaces;
}

// Calls chooseDynamicLights without a test, so the caller must have checked that hook, as
// renderObject does.
void InteriorInstance::renderDynamicLights(Interior* detail)
{
   constexpr U32 MaxLights = 32;
   LightInfo* lights[MaxLights];
   // The count is capped again in case the hook reports more lights than the array holds.
   const U32 count = std::min(gRenderHooks.chooseDynamicLights(this, lights, MaxLights), MaxLights);
   for (U32 i = 0; i < count; i++)
   {
      const LightInfo* light = lights[i];
      if (!light || light->type != LightInfo::Point)
         continue;
      Point3F centre;
      mRenderWorldToObj.mulP(light->pos, &centre);
      const Point3F scale = getInvertibleScale();
      centre = Point3F(centre.x / scale.x, centre.y / scale.y, centre.z / scale.z);
      const Point3F reach(light->radius, light->radius, light->radius);
      const Box3F lightBox(centre - reach, centre + reach);
      if (!lightBox.isOverlapped(mObjBox))
         continue;
      const Vector<U32>& surfaces = dynamicLightSurfaces(detail, light, lightBox);
      if (surfaces.empty())
         continue;
      // The drawing gets its own copy: the cached list stays as it is.
      Vector<U32> list = surfaces;
      detail->renderLight(light, mRenderWorldToObj, getInvertibleScale(), list.size(), list.address());
   }
   if (gRenderHooks.resetGLLights)
      gRenderHooks.resetGLLights();
}

// Must run before the instance's address can be used again, or a new instance there would find the
// old one's records.
void InteriorInstance::forgetDynamicLights()
{
   // Keys sort by instance first and a null light sorts ahead of the others, so this finds the
   // instance's first record and the rest follow it without a gap.
   auto first = gDynamicLightCache.lower_bound({ this, nullptr });
   auto last = first;
   while (last != gDynamicLightCache.end() && last->first.first == this)
      ++last;
   gDynamicLightCache.erase(first, last);
}
