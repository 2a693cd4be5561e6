// Object shadows: which lights cast a shadow of an object, the smoothed light direction, the
// silhouette of what the object carries, and the sweep that drops unused shadows.
#include "lighting/vgObjectShadows.h"

#include <algorithm>
#include <cmath>

#include "lighting/lightManager.h"
#include "lighting/shadow.h"
#include "lighting/vgLightingModels.h"
#include "platform/platformTimer.h"
#include "sim/sceneObject.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace
{
   // Held by value: setHooks copies the caller's struct, so that struct need not outlive the call.
   // Its pointers start null, so render tests each one before calling it.
   ObjectShadowHooks gObjectShadowHooks;
   U32 (*gTickCountSource)() = nullptr;
   // Working list of one render call. smoothLightDirection reads it to rank the lights, so it must
   // be filled before that call.
   Vector<LightInfo*> gLights;

   F32 largestScale(const Point3F& p)
   {
      return std::max(p.x, std::max(p.y, p.z));
   }

   /// Inside an interior the sun falls straight down.
   Point3F sunLikeDirection(const LightInfo* light, const SceneObject* object, bool multiple)
   {
      const SceneObjectRef* first = object->mZoneRefHead;
      // Only the first zone reference counts; zone 0, or no reference, goes on to the light's
      // direction.
      if (first && first->zone != 0)
         return Point3F(0.0f, 0.0f, -1.0f);
      // This case must come before the light is read, since smoothLightDirection passes a null
      // light with it.
      if (multiple)
      {
         LightManager* manager = LightManager::getClient();
         return manager ? manager->getSpecialLight(0)->direction : Point3F(0.0f, 0.0f, -1.0f);
      }
      return light->direction;
   }

   Point3F directionFrom(const LightInfo* light, const SceneObject* object)
   {
      if (light->isSunLike())
         return sunLikeDirection(light, object, false);
      Point3F d = object->getPosition() - light->pos;
      d.normalize();
      return d;
   }

   // Ranks lights for the blended direction, with sun-like and static lights weighted down: raw
   // scores of 600 for a sun and 400 for a static light both give 100. A negative score becomes 0,
   // as converting it to unsigned would be undefined.
   U32 smoothingScore(const LightInfo* light)
   {
      F32 score = F32(light->score);
      if (light->isSunLike())
         score /= 6.0f;
      else if (light->isStatic())
         score /= 4.0f;
      return score > 0.0f ? U32(score) : 0u;
   }
}

Vector<vgObjectShadows*> vgObjectShadows::smLiveRecords;
U32 vgObjectShadows::smLastSweep = 0;

bool intervalElapsed(U32 now, U32& last, U32 interval)
{
   // With last 5000, now 100 and interval 2000, last becomes 0 and the first true answer comes
   // once now reaches 2000.
   if (now < last)
   {
      last = 0;
      return false;
   }
   if (now - last >= interval)
   {
      last = now;
      return true;
   }
   return false;
}

U32 vgObjectShadows::getTickCount()
{
   // The journaled clock, so that a replay refreshes shadows at the same frames on any machine.
   return gTickCountSource ? gTickCountSource() : Platform::getVirtualMilliseconds();
}

void vgObjectShadows::setTickCountSource(U32 (*source)())
{
   // Null brings back the platform's virtual clock.
   gTickCountSource = source;
}

void vgObjectShadows::setHooks(const ObjectShadowHooks* hooks)
{
   gObjectShadowHooks = hooks ? *hooks : ObjectShadowHooks();
}

const ObjectShadowHooks& vgObjectShadows::getHooks()
{
   return gObjectShadowHooks;
}

vgObjectShadows::~vgObjectShadows()
{
   clearAll();
}

void vgObjectShadows::registerSet()
{
   if (mRegistered)
      return;
   mRegistered = true;
   smLiveRecords.push_back(this);
}

void vgObjectShadows::unregisterSet()
{
   if (!mRegistered)
      return;
   mRegistered = false;
   // mRegistered keeps a record from being listed twice, so the search can stop at its first
   // match.
   for (U32 i = 0; i < smLiveRecords.size(); i++)
      if (smLiveRecords[i] == this)
      {
         smLiveRecords.erase_fast(i);
         break;
      }
}

void vgObjectShadows::clearAll()
{
   // The keys stay with null values, which findShadow reports as no shadow and findOrCreateShadow
   // fills again. Leaving the static list here also keeps a destroyed record from being swept.
   for (auto& entry : mShadows)
   {
      delete entry.second;
      entry.second = nullptr;
   }
   unregisterSet();
}

Shadow* vgObjectShadows::findShadow(const LightInfo* light) const
{
   auto found = mShadows.find(light);
   return found == mShadows.end() ? nullptr : found->second;
}

U32 vgObjectShadows::getShadowCount() const
{
   U32 count = 0;
   for (const auto& entry : mShadows)
      count += entry.second != nullptr;
   return count;
}

Shadow* vgObjectShadows::findOrCreateShadow(const LightInfo* light)
{
   // The map inserts null for a new key, so one test covers both a light never seen and one whose
   // shadow was dropped. The reference writes the new shadow straight into the map.
   Shadow*& shadow = mShadows[light];
   if (!shadow)
      shadow = new Shadow;
   return shadow;
}

void vgObjectShadows::dropStale(U32 now)
{
   if (now < mLastRenderTime)
   {
      mLastRenderTime = 0;
      return;
   }
   // The object itself has not rendered for the timeout, so everything goes and the record leaves
   // the list until render registers it again.
   if (now - mLastRenderTime > TimeoutMs)
   {
      clearAll();
      return;
   }
   for (auto& entry : mShadows)
      if (entry.second && intervalElapsed(now, entry.second->lastUsedTime, TimeoutMs))
      {
         delete entry.second;
         entry.second = nullptr;
      }
}

void vgObjectShadows::updateTimeouts()
{
   const U32 now = getTickCount();
   // Sweeps are coarser than the timeout. A shadow last used at 1000 survives a sweep at 6000
   // (5000 ms unused) and goes at 8000 (7000 ms).
   if (!intervalElapsed(now, smLastSweep, SweepIntervalMs))
      return;
   // clearAll takes a record out of the list: walk from the end.
   for (U32 i = smLiveRecords.size(); i-- > 0;)
      if (i < smLiveRecords.size())
         smLiveRecords[i]->dropStale(now);
}

Point3F vgObjectShadows::smoothLightDirection(Shadow* shadow, SceneObject* object)
{
   const U32 now = getTickCount();
   // Calls within 20 ms reuse the last direction, which bounds the smoothing rate at high frame
   // rates. If the clock goes back, the unsigned difference wraps to a large value and the
   // direction is refreshed.
   if (now - shadow->lastDirectionTime < DirectionIntervalMs)
      return shadow->smoothedDirection;
   shadow->lastDirectionTime = now;

   Point3F target(0.0f, 0.0f, -1.0f);
   if (LightManager::smMultipleDynamicShadows)
      target = sunLikeDirection(nullptr, object, true);
   else
   {
      // The two best lights by score; an equal later score does not displace the first.
      const LightInfo* best[2] = { nullptr, nullptr };
      U32 scores[2] = { 0, 0 };
      for (const LightInfo* light : gLights)
      {
         const U32 score = smoothingScore(light);
         if (!best[0] || score > scores[0])
         {
            best[1] = best[0];
            scores[1] = scores[0];
            best[0] = light;
            scores[0] = score;
         }
         else if (!best[1] || score > scores[1])
         {
            best[1] = light;
            scores[1] = score;
         }
      }
      if (best[0] && best[1])
      {
         const U32 sum = scores[0] + scores[1];
         // Scores of 30 and 10 give t = 0.75, so the stronger light supplies three quarters of the
         // direction. Two zero scores share evenly instead of dividing by zero.
         const F32 t = sum ? F32(scores[0]) / F32(sum) : 0.5f;
         target = directionFrom(best[0], object) * t + directionFrom(best[1], object) * (1.0f - t);
      }
      else if (best[0])
         target = directionFrom(best[0], object);
   }
   // Each refresh weighs the old direction 0.8 and the target 0.2, so a change of lights turns the
   // shadow gradually. The sum is shorter than a unit vector when the two differ, hence the
   // normalize.
   shadow->smoothedDirection += (target - shadow->smoothedDirection) * 0.2f;
   shadow->smoothedDirection.normalize();
   return shadow->smoothedDirection;
}

void vgObjectShadows::render(SceneObject* object, TSShapeInstance* instance, F32 distance, F32 fog, F32 blobLevel,
                             F32 minLevel, S32 shadowNode, bool canMove, bool canAnimate)
{
   // The early returns come before the render time is stamped, so an object that stops qualifying
   // ages out through dropStale.
   if (!LightManager::smUseDynamicShadows || Shadow::globalDetailLevel < minLevel || !instance)
      return;
   const TSShape* shape = instance->getShape();
   // The counts are tested before element 0 is read. Equal first indices mean that no objects
   // precede the translucent ones, and such a shape casts no shadow.
   if (shape->subshapeFirstTranslucent.count <= 0 || shape->subshapeFirstObject.count <= 0 ||
       shape->subshapeFirstTranslucent[0] == shape->subshapeFirstObject[0])
      return;
   LightManager* manager = LightManager::getClient();
   if (!manager)
      return;

   registerSet();
   mLastRenderTime = getTickCount();

   gLights = manager->getRegisteredLights();
   // Moves the first sun-like light to the end, so that the other lights' shadows are counted in
   // drawn before its strength is divided. The list is a copy, so the manager's order is
   // untouched.
   for (U32 i = 0; i < gLights.size(); i++)
      if (gLights[i]->isSunLike())
      {
         std::swap(gLights[i], gLights[gLights.size() - 1]);
         break;
      }

   const Point3F scale = object->getScale();
   Point3F centre = shape->center;
   if (Shadow::globalDetailLevel < blobLevel)
      centre *= 0.5f;
   // The centre follows the node's shift from its default place in x and y only. This happens in
   // shape space, so it must precede the scale and the render transform.
   if (shadowNode >= 0 && shadowNode < S32(instance->nodeTransforms.size()) &&
       shadowNode < shape->defaultTranslations.count)
   {
      const Point3F moved =
         instance->getNodeTransform(shadowNode).getPosition() - shape->defaultTranslations[shadowNode];
      centre.x += moved.x;
      centre.y += moved.y;
   }
   centre *= scale;
   object->getRenderTransform().mulP(centre);

   const F32 shadowLength = 10.0f * shape->radius;
   const bool multiple = LightManager::smMultipleDynamicShadows;
   const bool receiver = (object->getTypeMask() & ShadowReceiverObjectType) != 0;
   const bool wheeled = gObjectShadowHooks.isWheeledVehicle && gObjectShadowHooks.isWheeledVehicle(object);
   U32 drawn = 0;

   for (U32 i = 0; i < gLights.size(); i++)
   {
      LightInfo* light = gLights[i];
      // Without multiple shadows only sun-like lights pass.
      if (!light->castsShadows || !(multiple || light->isSunLike()))
         continue;
      if (receiver && (light->type == LightInfo::Vector || light->isStatic()))
         continue;

      Shadow* shadow = findOrCreateShadow(light);
      shadow->useBlob = Shadow::globalDetailLevel < blobLevel;
      shadow->cannotMove = !canMove;
      shadow->cannotAnimate = !canAnimate;

      F32 strength = 3.0f;
      Point3F direction;
      if (multiple && light->isSunLike())
      {
         direction = smoothLightDirection(shadow, object);
         // After two other shadows the sun's strength is 3 / 3 = 1, after one it is 1.5.
         if (drawn > 0)
            strength = 3.0f / F32(drawn + 1);
      }
      else if (multiple)
      {
         direction = object->getPosition() - light->pos;
         // A light exactly at the object's position gives no direction to normalize.
         if (direction.lenSquared() == 0.0f)
            continue;
         direction.normalize();
         // findModel falls back to the default model for an unknown name. Models are shared and
         // hold one light at a time, so clearLight must follow the query.
         vgLightingModel* model = vgLightingModel::findModel(light);
         model->setLight(light);
         strength = model->attenuationAtPoint(light, object->getPosition());
         model->clearLight();
      }
      else
         direction = smoothLightDirection(shadow, object);

      F32 intensity = light->particleLight
                         ? strength * 0.5f
                         : std::max(light->color.red, std::max(light->color.green, light->color.blue)) * strength;
      // A brightest channel of 0.5 at strength 0.2 gives 0.15 and is drawn; at strength 0.1 it
      // gives 0.075 and is skipped, without counting towards drawn.
      intensity = std::min(intensity * 1.5f, 1.0f);
      if (intensity <= 0.1f)
         continue;
      Shadow::shadowIntensity = intensity;
      drawn++;

      if (wheeled)
         centre -= direction;

      shadow->computeRadius(instance, scale);
      if (!shadow->update(centre, direction, shadowLength, scale, distance, fog, instance))
         continue;

      // The mask is redrawn only on demand. Carried parts go in after the shape and before the
      // upload, so that they share its silhouette.
      if (shadow->needsRender())
      {
         shadow->clearMask();
         Shadow::pickShapeDetail(instance, distance, largestScale(scale), -1);
         shadow->drawShapeIntoMask(instance, object->getRenderTransform(), centre, scale);
         if (gObjectShadowHooks.drawCarriedParts)
            gObjectShadowHooks.drawCarriedParts(object, shadow, distance, centre);
         shadow->uploadMask();
      }
      shadow->draw();
      // Lights skipped above keep their old stamp, so their shadows time out even while the object
      // goes on rendering.
      shadow->lastUsedTime = mLastRenderTime;
      // Reached only after a shadow was drawn: a sun-like light that was too faint lets the next
      // one try.
      if (!multiple)
         break;
   }
   // No light pointers are kept between renders, when lights may be removed.
   gLights.clear();
}
