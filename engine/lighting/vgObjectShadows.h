// vgObjectShadows: the dynamic shadows of one shape-based object, one Shadow per light of the client
// scene, updated and drawn when the object renders and dropped once unused for six seconds.
#pragma once

#include <map>

#include "core/tVector.h"
#include "math/point.h"

class SceneObject;
class Shadow;
class TSShapeInstance;
struct LightInfo;

/// What the shadows need of the game objects above them; each does nothing until installed.
struct ObjectShadowHooks
{
   /// Draws the parts an object carries (images, the first mounted object, wheels) into the
   /// shadow's silhouette after the object's own shape.
   void (*drawCarriedParts)(SceneObject* object, Shadow* shadow, F32 distance, const Point3F& centre) = nullptr;
   /// Whether the object is a wheeled vehicle, whose shadow centre moves one unit toward the light.
   bool (*isWheeledVehicle)(SceneObject* object) = nullptr;
};

class vgObjectShadows
{
public:
   static constexpr U32 SweepIntervalMs = 2000;
   static constexpr U32 TimeoutMs = 6000;
   static constexpr U32 DirectionIntervalMs = 20;

   vgObjectShadows() = default;
   ~vgObjectShadows();
   vgObjectShadows(const vgObjectShadows&) = delete;
   vgObjectShadows& operator=(const vgObjectShadows&) = delete;

   /// Updates and draws the object's shadows from the client scene's lights.
   void render(SceneObject* object, TSShapeInstance* instance, F32 distance, F32 fog, F32 blobLevel, F32 minLevel,
               S32 shadowNode, bool canMove, bool canAnimate);
   /// Deletes every shadow and leaves the list of live records.
   void clearAll();
   /// Drops the shadows unused for the timeout, or all of them when the object stopped rendering.
   void dropStale(U32 now);

   /// From the time event every frame; sweeps the live records at most every SweepIntervalMs.
   static void updateTimeouts();

   /// The millisecond tick count: the virtual clock that the time events advance, replaceable by tests.
   static U32 getTickCount();
   static void setTickCountSource(U32 (*source)());
   static void setHooks(const ObjectShadowHooks* hooks);
   static const ObjectShadowHooks& getHooks();
   static const Vector<vgObjectShadows*>& getLiveRecords() { return smLiveRecords; }
   /// Back to the first sweep (tests).
   static void resetSweep() { smLastSweep = 0; }

   bool isRegistered() const { return mRegistered; }
   U32 getLastRenderTime() const { return mLastRenderTime; }
   /// The shadow of a light, or null (none yet, or dropped).
   Shadow* findShadow(const LightInfo* light) const;
   U32 getShadowCount() const;
   /// Records its shadow for a light, making it when needed.
   Shadow* findOrCreateShadow(const LightInfo* light);

private:
   Point3F smoothLightDirection(Shadow* shadow, SceneObject* object);
   void registerSet();
   void unregisterSet();

   bool mRegistered = false;
   U32 mLastRenderTime = 0;
   /// Keyed by the whole light pointer; a dropped shadow leaves its entry with null.
   std::map<const LightInfo*, Shadow*> mShadows;

   static Vector<vgObjectShadows*> smLiveRecords;
   static U32 smLastSweep;
};

/// True (last = now) once `interval` has passed since `last`; a clock that went back (wrapped)
/// sets last to 0 and answers false.
bool intervalElapsed(U32 now, U32& last, U32 interval);
