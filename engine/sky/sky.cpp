// The sky object: fields, fog, fog and cloud storms, wind, the ghost update and the script methods.
//
// Clients draw no farther than MaxVisibleDistance (2000 units): the sky box sits at 0.95 of the
// visible distance inside the far plane, and the terrain's detail levels and the depth buffer's
// precision are set for that range. A larger value is capped when it is sent.
//
// Ghost update (bit stream; no base-class data):
//   flag init
//     string materialList (<= 255), F32 fogColor r g b, U32 numFogVolumes (a reader keeps <= 3),
//     U8 useSkyTextures, U8 renderBottomTexture, F32 SkySolidColor r g b, U8 windEffectPrecipitation,
//     flag noRenderBans,
//     per fog volume: F32 visible distance, min height, max height, colour r g b; U8 fogStormN
//     per cloud layer 0..2: string cloudText, F32 cloudHeightPer, F32 cloud speed
//     F32 wind x y z, S32 fogStormVolumeIndex
//     flag storm running: F32 start, F32 duration, S32 direction, U32 elapsed ms, F32 target
//   flag clouds shown: U8 stormCloudsOn
//   flag fog-storm shown (not with init): U8 stormFogActive
//   flag visibility: F32 visibleDistance, F32 fogDistance
//   flag cloud storm: S32 cloudStormState, F32 cloudStormDuration
//   flag fog storm (not with init): F32 target, F32 duration, S32 volume index
//   flag real fog: S32 realFogShow, F32 max, F32 min, F32 speed
//   flag wind: F32 x y z
//
// A reader takes the server's numbers as sent, the fog volumes and storms included; colours reach
// bytes through lowByte. A visible distance at or below 0.2
// is drawn as 1, one above MaxVisibleDistance as that, and the fog distance within it.
#include "sky/sky.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "console/core/console.h"
#include "console/builtins/mathTypes.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/textureManager.h"
#include "math/mathScalar.h"
#include "platform/platformString.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netConnection.h"

IMPLEMENT_CO_NETOBJECT_V1(Sky);

bool Sky::smCloudsOn = true;
S32 Sky::smNumCloudLayers = 3;
bool Sky::smSkyOn = true;

// The script fields of a fog volume write the first three floats of its record.
static_assert(offsetof(FogVolume, minHeight) == 4 && offsetof(FogVolume, maxHeight) == 8,
              "fogVolumeN writes visible distance, minimum and maximum height in a row");

namespace
{
   SkyEffectsHooks gEffectsHooks;

   bool isSkyObject(SceneObject* object)
   {
      return dynamic_cast<Sky*>(object) != nullptr;
   }

   TextureHandle getSkyEnvironmentTexture(SceneObject* sky)
   {
      return static_cast<Sky*>(sky)->getEnvironmentTexture();
   }

   bool isValidVolume(const FogVolume& volume)
   {
      return volume.visibleDistance != -1.0f && volume.visibleDistance != 0.0f;
   }

   U32 now()
   {
      return Sim::getCurrentTime();
   }

   /// The low byte of a colour channel's integer part (a byte holds no more of it).
   U8 lowByte(F32 value)
   {
      // A server's colour may be anything: a float outside the integer range has no defined conversion.
      if (!(std::fabs(value) < 9.0e18f))
         return 0;
      return U8(U64(S64(value)) & 0xFF);
   }
}

SkyEffectsHooks& Sky::effectsHooks()
{
   return gEffectsHooks;
}

void Sky::setEffectsHooks(const SkyEffectsHooks* hooks)
{
   gEffectsHooks = hooks ? *hooks : SkyEffectsHooks();
}

Sky::Sky()
{
   mTypeMask |= EnvironmentObjectType;
   mNetFlags |= ScopeAlways | Ghostable;
   for (FogVolume& volume : fogVolumes)
   {
      volume.visibleDistance = -1.0f;
      volume.percentage = 1.0f;
      volume.color = ColorF(fogColor.red, fogColor.green, fogColor.blue, 1.0f);
   }
}

Sky::~Sky()
{
   materials.free();
   for (S32 i = 5; i >= 0; i--)
      skyBoxTextures[i].unlock();
}

void Sky::declareFields()
{
   Parent::declareFields();
   addGroup("Media");
   addField("materialList", TypeFilename, Offset(materialList, Sky));
   endGroup("Media");
   addGroup("Clouds");
   addField("cloudText", TypeString, Offset(cloudText, Sky), MaxCloudLayers);
   addField("cloudHeightPer", TypeF32, Offset(cloudHeightPer, Sky), MaxCloudLayers);
   addField("cloudSpeed1", TypeF32, Offset(cloudSpeed[0], Sky));
   addField("cloudSpeed2", TypeF32, Offset(cloudSpeed[1], Sky));
   addField("cloudSpeed3", TypeF32, Offset(cloudSpeed[2], Sky));
   endGroup("Clouds");
   addGroup("Visibility");
   addField("visibleDistance", TypeF32, Offset(visibleDistance, Sky));
   endGroup("Visibility");
   addGroup("Fog");
   addField("fogDistance", TypeF32, Offset(fogDistance, Sky));
   addField("fogColor", TypeColorF, Offset(fogColor, Sky));
   addField("fogStorm1", TypeBool, Offset(fogStorms[0].enabled, Sky));
   addField("fogStorm2", TypeBool, Offset(fogStorms[1].enabled, Sky));
   addField("fogStorm3", TypeBool, Offset(fogStorms[2].enabled, Sky));
   addField("fogVolume1", TypePoint3F, Offset(fogVolumes[0], Sky));
   addField("fogVolume2", TypePoint3F, Offset(fogVolumes[1], Sky));
   addField("fogVolume3", TypePoint3F, Offset(fogVolumes[2], Sky));
   addField("fogVolumeColor1", TypeColorF, Offset(fogVolumes[0].color, Sky));
   addField("fogVolumeColor2", TypeColorF, Offset(fogVolumes[1].color, Sky));
   addField("fogVolumeColor3", TypeColorF, Offset(fogVolumes[2].color, Sky));
   endGroup("Fog");
   addGroup("Wind");
   addField("windVelocity", TypePoint3F, Offset(windVelocity, Sky));
   addField("windEffectPrecipitation", TypeBool, Offset(windEffectPrecipitation, Sky));
   endGroup("Wind");
   addGroup("Misc");
   addField("SkySolidColor", TypeColorF, Offset(skySolidColor, Sky));
   addField("useSkyTextures", TypeBool, Offset(useSkyTextures, Sky));
   addField("renderBottomTexture", TypeBool, Offset(renderBottomTexture, Sky));
   addField("noRenderBans", TypeBool, Offset(noRenderBans, Sky));
   endGroup("Misc");
}

void Sky::install()
{
   Con::addVariable("$pref::CloudsOn", TypeBool, &smCloudsOn);
   Con::addVariable("$pref::NumCloudLayers", TypeS32, &smNumCloudLayers);
   Con::addVariable("$pref::SkyOn", TypeBool, &smSkyOn);
   SceneEnvironmentHooks hooks = SceneGraph::getEnvironmentHooks();
   hooks.isSky = isSkyObject;
   hooks.getEnvironmentTexture = getSkyEnvironmentTexture;
   SceneGraph::setEnvironmentHooks(&hooks);
}

void Sky::remove()
{
   SceneEnvironmentHooks hooks = SceneGraph::getEnvironmentHooks();
   hooks.isSky = nullptr;
   hooks.getEnvironmentTexture = nullptr;
   SceneGraph::setEnvironmentHooks(&hooks);
   setEffectsHooks(nullptr);
}

//--- life ------------------------------------------------------------------------------------------

bool Sky::onAdd()
{
   if (!Parent::onAdd())
      return false;
   mObjBox = Box3F(-1e9f, -1e9f, -1e9f, 1e9f, 1e9f, 1e9f);
   updateWorldBox();
   countFogVolumes();
   for (U32 i = 0; i < numFogVolumes; i++)
      fogVolumes[i].percentage = fogStorms[i].enabled ? 0.0f : 1.0f;
   if (isGhost())
   {
      if (!loadMaterialList())
         return false;
      setupClouds();
   }
   else
   {
      setWindVelocity(windVelocity);
      assignName("Sky");
   }
   addToScene();
   applyFog();
   return true;
}

void Sky::onRemove()
{
   removeFromScene();
   Parent::onRemove();
}

void Sky::afterInspectorApply()
{
   countFogVolumes();
   markDirty(InitMask | VisibilityMask);
}

//--- fog -------------------------------------------------------------------------------------------

void Sky::countFogVolumes()
{
   numFogVolumes = 0;
   maxFogVolumeHeight = 0.0f;
   while (numFogVolumes < MaxFogVolumes && isValidVolume(fogVolumes[numFogVolumes]))
   {
      maxFogVolumeHeight = std::max(maxFogVolumeHeight, fogVolumes[numFogVolumes].maxHeight);
      numFogVolumes++;
   }
}

void Sky::handFogVolumes()
{
   if (SceneGraph* graph = getSceneManager())
      graph->setFogVolumes(numFogVolumes, fogVolumes);
}

F32 Sky::getDrawnVisibleDistance() const
{
   // A distance that is no number, or whose far plane (at the least $pref::visibleDistanceMod, 0.5)
   // is not beyond the camera's 0.1 near plane, gives a view of no depth, divided by nothing: the
   // scene is drawn to 1 then, and no farther than a server sends.
   return visibleDistance > 0.2f ? std::min(visibleDistance, MaxVisibleDistance) : 1.0f;
}

F32 Sky::getDrawnFogDistance() const
{
   // A fog below none is drawn as set; one that is no number would fog every distance with NaN.
   return std::isnan(fogDistance) ? 0.0f : std::min(fogDistance, getDrawnVisibleDistance());
}

void Sky::applyFog()
{
   SceneGraph* graph = getSceneManager();
   if (!graph)
      return;
   const F32 channels[3] = { fogColor.red, fogColor.green, fogColor.blue };
   for (U32 i = 0; i < 3; i++)
      fogColorBytes[i] = lowByte(std::ceil(channels[i] * 255.0f));
   fogColorBytes[3] = 255;
   ColorF handed = fogColor;
   if (TextureManager::prefs.force16BitTexture)
   {
      // What a 16-bit texture keeps of each channel: its top four bits, spread back to 0..255.
      for (U32 i = 0; i < 3; i++)
         fogColorBytes[i] = U8((fogColorBytes[i] / 16) * 17);
      handed = ColorF(fogColorBytes[0] / 255.0f, fogColorBytes[1] / 255.0f, fogColorBytes[2] / 255.0f, 1.0f);
   }
   graph->setFogColor(handed);
   skyColorBytes[0] = lowByte(skySolidColor.red * 255.0f);
   skyColorBytes[1] = lowByte(skySolidColor.green * 255.0f);
   skyColorBytes[2] = lowByte(skySolidColor.blue * 255.0f);
   graph->setFogDistance(getDrawnFogDistance());
   graph->setVisibleDistance(getDrawnVisibleDistance());
   handFogVolumes();
   forced16Bit = TextureManager::prefs.force16BitTexture;
   forcedPaletted = TextureManager::prefs.forcePalettedTexture;
}

//--- fog storms ------------------------------------------------------------------------------------

void Sky::stormFog(F32 percent, F32 duration)
{
   fogStormDuration = duration;
   if (fogStormTarget >= 0.0f)
   {
      fogStormDirection = fogStormTarget > percent ? 2 : 1;
      fogStormStart = fogStormTarget;
   }
   else
      fogStormDirection = fogStormStart > percent ? 2 : 1;
   fogStormTarget = percent;
   markDirty(StormFogMask);
}

void Sky::setStormRates(U32 first, U32 last, F32 target)
{
   const U32 n = numFogVolumes;
   const F32 ticks = fogStormDuration * 32.0f / F32(n);
   for (U32 i = first; i <= last; i++)
   {
      FogStorm& storm = fogStorms[i];
      const F32 percentage = fogVolumes[i].percentage;
      storm.rate = (target - percentage) / ticks;
      storm.direction = percentage > target ? 2 : 1;
      storm.target = storm.enabled ? target : percentage;
   }
}

void Sky::startFogStorm()
{
   const U32 n = numFogVolumes;
   if (fogStormDuration == 0.0f)
      return;
   if (stormFogActive)
      for (U32 i = 0; i < n; i++)
         fogVolumes[i].percentage = fogStorms[i].target;
   stormFogActive = true;
   if (fogStormVolumeIndex < 0)
   {
      // Every volume steps with the same rate per tick (a third of the duration each, for three).
      for (U32 i = 0; i < n; i++)
      {
         FogStorm& storm = fogStorms[i];
         const F32 percentage = fogVolumes[i].percentage;
         storm.rate = (fogStormStart - percentage) / (fogStormDuration * 32.0f / F32(n));
         storm.direction = percentage > fogStormStart ? 2 : 1;
         storm.target = storm.enabled ? fogStormStart : percentage;
      }
      // Without volumes there is no volume N - 1: reading it would read before the array.
      fogStormVolume = n != 0 && fogStorms[n - 1].direction == 1 ? 0 : S32(n) - 1;
   }
   else if (U32(fogStormVolumeIndex) < n)
   {
      const U32 i = U32(fogStormVolumeIndex);
      FogStorm& storm = fogStorms[i];
      const F32 percentage = fogVolumes[i].percentage;
      storm.rate = (fogStormStart - percentage) / (fogStormDuration * 32.0f / F32(n));
      storm.direction = percentage > fogStormStart ? 2 : 1;
      storm.target = fogStormStart;
      fogStormVolume = fogStormVolumeIndex;
   }
}

void Sky::updateFogStorm(U32 time)
{
   const S32 n = S32(numFogVolumes);
   if (!stormFogActive || fogStormVolume < 0 || fogStormVolume >= n)
      return;
   const F32 ticks = fogStormLastTime == 0 ? 1.0f : F32(time - fogStormLastTime) / 32.0f;
   Con::printf("OFFSET: %g", ticks);
   fogStormLastTime = time;
   S32 v = fogStormVolume;
   fogVolumes[v].percentage += ticks * fogStorms[v].rate;

   auto endStorm = [this]()
   {
      fogStormLastTime = 0;
      stormFogActive = false;
      Con::printf("FOG IS DONE");
   };
   for (;;)
   {
      FogVolume& volume = fogVolumes[v];
      FogStorm& storm = fogStorms[v];
      F32 carry;
      if (storm.direction == 1 && volume.percentage >= storm.target)
      {
         carry = volume.percentage - storm.target;
         volume.percentage = storm.target;
         storm.direction = 0;
         if (v + 1 < n)
            fogVolumes[++v].percentage += carry;
         else
            endStorm();
      }
      else if (storm.direction == 2 && volume.percentage <= storm.target)
      {
         carry = storm.target - volume.percentage;
         volume.percentage = storm.target;
         storm.direction = 0;
         if (v - 1 >= 0)
            fogVolumes[--v].percentage -= carry;
         else
            endStorm();
      }
      else
         break;
      if (!(carry > 0.0f) || !stormFogActive)
         break;
   }
   fogStormVolume = v;
   handFogVolumes();
}

void Sky::updateRealFog()
{
   for (U32 i = 0; i < numFogVolumes; i++)
   {
      FogStorm& storm = fogStorms[i];
      F32& percentage = fogVolumes[i].percentage;
      percentage += storm.rate;
      if ((storm.rate < 0.0f && percentage <= storm.target) || (storm.rate > 0.0f && percentage >= storm.target))
      {
         percentage = storm.target;
         std::swap(storm.target, storm.secondLimit);
         storm.rate = -storm.rate;
      }
   }
   handFogVolumes();
}

//--- clouds and wind -------------------------------------------------------------------------------

void Sky::stormClouds(bool show, F32 duration)
{
   cloudStormState = show ? 1 : 2;
   cloudStormDuration = duration;
   markDirty(StormCloudMask);
}

void Sky::realFog(bool show, F32 max, F32 min, F32 speed)
{
   realFogShow = show ? 1 : 0;
   realFogMax = max;
   realFogMin = min;
   realFogSpeed = speed;
   markDirty(StormRealFogMask);
}

void Sky::stormCloudsShow(bool show)
{
   stormCloudsOn = show;
   markDirty(StormCloudsOnMask);
}

void Sky::stormFogShow(bool show)
{
   stormFogActive = show;
   markDirty(StormFogOnMask);
}

void Sky::startCloudStorm()
{
   stormCloudsOn = true;
   CloudLayer::setStormState(cloudStormState);
   for (S32 i = 0; i < numCloudLayers; i++)
      cloudLayers[i].startStorm(cloudStormSpeed, cloudStormFadeSpeed);
}

void Sky::setWindVelocity(const Point3F& velocity)
{
   windVelocity = velocity;
   // Particles move with the wind every step: one that is no number would make them so.
   Point3F held = velocity;
   holdVelocity(held);
   if (gEffectsHooks.setGlobalWindVelocity)
      gEffectsHooks.setGlobalWindVelocity(held);
   if (!isGhost())
      markDirty(WindMask);
}

//--- the ghost update ------------------------------------------------------------------------------

U32 Sky::packUpdate(NetConnection*, U32 mask, BitStream* stream)
{
   const U32 time = now();
   if (stream->writeFlag(mask & InitMask))
   {
      stream->writeString(materialList ? materialList : "");
      stream->write(fogColor.red);
      stream->write(fogColor.green);
      stream->write(fogColor.blue);
      stream->write(numFogVolumes);
      stream->write(useSkyTextures);
      stream->write(renderBottomTexture);
      stream->write(skySolidColor.red);
      stream->write(skySolidColor.green);
      stream->write(skySolidColor.blue);
      stream->write(windEffectPrecipitation);
      stream->writeFlag(noRenderBans);
      for (U32 i = 0; i < numFogVolumes; i++)
      {
         const FogVolume& volume = fogVolumes[i];
         stream->write(volume.visibleDistance);
         stream->write(volume.minHeight);
         stream->write(volume.maxHeight);
         stream->write(volume.color.red);
         stream->write(volume.color.green);
         stream->write(volume.color.blue);
         stream->write(fogStorms[i].enabled);
      }
      for (U32 i = 0; i < MaxCloudLayers; i++)
      {
         stream->writeString(cloudText[i] ? cloudText[i] : "");
         stream->write(cloudHeightPer[i]);
         stream->write(cloudSpeed[i]);
      }
      stream->write(windVelocity.x);
      stream->write(windVelocity.y);
      stream->write(windVelocity.z);
      stream->write(fogStormVolumeIndex);
      const U32 elapsed = time - fogStormSendTime;
      if (stream->writeFlag(F32(elapsed) / 1000.0f < fogStormDuration))
      {
         stream->write(fogStormStart);
         stream->write(fogStormDuration);
         stream->write(fogStormDirection);
         stream->write(elapsed);
         stream->write(fogStormTarget);
         Con::printf("WRITE OFFSET: %g", F32(elapsed) / 32.0f);
      }
   }
   if (stream->writeFlag(mask & StormCloudsOnMask))
      stream->write(stormCloudsOn);
   if (stream->writeFlag((mask & StormFogOnMask) && !(mask & InitMask)))
      stream->write(stormFogActive);
   if (stream->writeFlag(mask & VisibilityMask))
   {
      if (visibleDistance > MaxVisibleDistance)
      {
         visibleDistance = MaxVisibleDistance;
         Con::errorf("Error: visibleDistance is capped at %g.", MaxVisibleDistance);
         Con::errorf("Error: raising the limit needs a change in the engine.");
         Con::errorf("Error: see the comment at the top of engine/sky/sky.cpp.");
      }
      stream->write(visibleDistance);
      stream->write(fogDistance);
   }
   if (stream->writeFlag(mask & StormCloudMask))
   {
      stream->write(cloudStormState);
      stream->write(cloudStormDuration);
   }
   if (stream->writeFlag((mask & StormFogMask) && !(mask & InitMask)))
   {
      stream->write(fogStormTarget);
      stream->write(fogStormDuration);
      stream->write(fogStormVolumeIndex);
      fogStormSendTime = time;
   }
   if (stream->writeFlag(mask & StormRealFogMask))
   {
      stream->write(realFogShow);
      stream->write(realFogMax);
      stream->write(realFogMin);
      stream->write(realFogSpeed);
   }
   if (stream->writeFlag(mask & WindMask))
   {
      stream->write(windVelocity.x);
      stream->write(windVelocity.y);
      stream->write(windVelocity.z);
   }
   return 0;
}

namespace
{
   /// Reads a wind vector; the sky takes it only when all three arrived.
   bool readWind(BitStream* stream, Point3F& wind)
   {
      bool ok = stream->read(&wind.x);
      ok = stream->read(&wind.y) && ok;
      ok = stream->read(&wind.z) && ok;
      return ok && stream->isValid();
   }
}

void Sky::unpackUpdate(NetConnection*, BitStream* stream)
{
   const U32 time = now();
   if (stream->readFlag())
   {
      char name[256];
      stream->readString(name);
      // The server names the file; it must stay inside the game tree.
      if (name[0] && !ResourceManager::isValidWriteFileName(name))
         name[0] = 0;
      materialList = gStringTable->insert(name, true);
      stream->read(&fogColor.red);
      stream->read(&fogColor.green);
      stream->read(&fogColor.blue);
      stream->read(&numFogVolumes);
      // A server may claim any number; the client holds three.
      if (numFogVolumes > MaxFogVolumes)
         numFogVolumes = MaxFogVolumes;
      stream->read(&useSkyTextures);
      stream->read(&renderBottomTexture);
      stream->read(&skySolidColor.red);
      stream->read(&skySolidColor.green);
      stream->read(&skySolidColor.blue);
      stream->read(&windEffectPrecipitation);
      noRenderBans = stream->readFlag();
      maxFogVolumeHeight = 0.0f;
      for (U32 i = 0; i < numFogVolumes; i++)
      {
         FogVolume& volume = fogVolumes[i];
         stream->read(&volume.visibleDistance);
         stream->read(&volume.minHeight);
         stream->read(&volume.maxHeight);
         stream->read(&volume.color.red);
         stream->read(&volume.color.green);
         stream->read(&volume.color.blue);
         stream->read(&fogStorms[i].enabled);
         maxFogVolumeHeight = std::max(maxFogVolumeHeight, volume.maxHeight);
      }
      for (U32 i = 0; i < MaxCloudLayers; i++)
      {
         stream->readString(name);
         cloudText[i] = gStringTable->insert(name, false);
         stream->read(&cloudHeightPer[i]);
         stream->read(&cloudSpeed[i]);
      }
      if (isProperlyAdded())
      {
         loadMaterialList();
         setupClouds();
      }
      Point3F wind;
      if (readWind(stream, wind))
         setWindVelocity(wind);
      stream->read(&fogStormVolumeIndex);
      if (stream->readFlag())
      {
         U32 elapsed = 0;
         F32 start = 0.0f, duration = 0.0f, target = 0.0f;
         stream->read(&start);
         stream->read(&duration);
         stream->read(&fogStormDirection);
         stream->read(&elapsed);
         stream->read(&target);
         fogStormStart = start;
         fogStormDuration = duration;
         fogStormTarget = target;
         const U32 n = numFogVolumes;
         if (fogStormDuration != 0.0f && stream->isValid())
         {
            Con::printf("Server Storm Time: %u", elapsed);
            Con::printf("Get Current Time: %u", time);
            stormFogActive = true;
            // The storm started before this client joined: its clock starts that far back, and
            // the next frame catches up.
            fogStormLastTime = time - elapsed;
            Con::printf("READ OFFSET: %g", F32(time - fogStormLastTime) / 32.0f);
            for (U32 i = 0; i < n; i++)
            {
               FogStorm& storm = fogStorms[i];
               if (storm.enabled)
                  fogVolumes[i].percentage = fogStormStart;
               storm.target = storm.enabled ? fogStormTarget : fogVolumes[i].percentage;
               storm.rate = (fogStormTarget - fogVolumes[i].percentage) / (fogStormDuration * 32.0f / F32(n));
               storm.direction = fogStormDirection;
            }
            fogStormVolume = fogStormDirection == 1 ? 0 : S32(n) - 1;
         }
      }
      fogVolumesDirty = true;
   }
   if (stream->readFlag())
      stream->read(&stormCloudsOn);
   if (stream->readFlag())
   {
      stream->read(&stormFogActive);
      if (!stormFogActive)
      {
         for (U32 i = 0; i < numFogVolumes; i++)
            if (fogStorms[i].enabled)
               fogVolumes[i].percentage = 0.0f;
         fogVolumesDirty = true;
      }
   }
   if (stream->readFlag())
   {
      F32 visible = 0.0f, fog = 0.0f;
      stream->read(&visible);
      stream->read(&fog);
      visibleDistance = visible;
      fogDistance = fog;
      if (isProperlyAdded())
         setupClouds();
   }
   if (stream->readFlag())
   {
      stream->read(&cloudStormState);
      F32 duration = 0.0f;
      stream->read(&duration);
      cloudStormDuration = duration;
      if (cloudStormDuration > 0.0f && stream->isValid())
      {
         const F32 n = F32(numCloudLayers);
         cloudStormSpeed = 2.0f * skyRadius * (n + 1.0f) / (cloudStormDuration * 32.0f);
         if (numCloudLayers != 0)
            cloudStormFadeSpeed = n * (n + 1.0f) / (cloudStormDuration * 32.0f);
         startCloudStorm();
      }
   }
   if (stream->readFlag())
   {
      F32 target = 0.0f, duration = 0.0f;
      stream->read(&target);
      stream->read(&duration);
      stream->read(&fogStormVolumeIndex);
      fogStormStart = target;
      fogStormDuration = duration;
      if (fogStormDuration != 0.0f && stream->isValid())
      {
         fogStormLastTime = time;
         startFogStorm();
      }
   }
   if (stream->readFlag())
   {
      stream->read(&realFogShow);
      F32 values[3] = { 0.0f, 0.0f, 0.0f };
      for (F32& value : values)
         stream->read(&value);
      realFogMax = values[0];
      realFogMin = values[1];
      realFogSpeed = values[2];
      if (realFogShow != 0)
      {
         const U32 n = numFogVolumes;
         for (U32 i = 0; i < n; i++)
         {
            const F32 k = F32(n - i);
            fogStorms[i].secondLimit = realFogMax;
            fogStorms[i].target = realFogMin;
            fogStorms[i].rate = -k * k * realFogSpeed;
         }
         std::swap(fogStorms[0].rate, fogStorms[1].rate);
      }
   }
   if (stream->readFlag())
   {
      Point3F wind;
      if (readWind(stream, wind))
         setWindVelocity(wind);
   }
}

//--- script methods --------------------------------------------------------------------------------

ConsoleMethod(Sky, stormClouds, void, 4, 4, "(bool show, float duration)")
{
   object->stormClouds(Str::toInt(argv[2]) != 0, F32(Str::toFloat(argv[3])));
}

ConsoleMethod(Sky, stormFog, void, 4, 4, "(float percent, float duration)")
{
   object->stormFog(F32(Str::toFloat(argv[2])), F32(Str::toFloat(argv[3])));
}

ConsoleMethod(Sky, realFog, void, 6, 6, "( bool show, float max, float min, float speed )")
{
   object->realFog(Str::toInt(argv[2]) != 0, F32(Str::toFloat(argv[3])), F32(Str::toFloat(argv[4])),
                   F32(Str::toFloat(argv[5])));
}

ConsoleMethod(Sky, getWindVelocity, const char*, 2, 2, "()")
{
   char* buffer = Con::getReturnBuffer(100);
   const Point3F& wind = object->getWindVelocity();
   Str::format(buffer, 100, "%g %g %g", wind.x, wind.y, wind.z);
   return buffer;
}

ConsoleMethod(Sky, applySkyChanges, void, 2, 2, "() - Apply any changes.")
{
   object->afterInspectorApply();
}

ConsoleMethod(Sky, setWindVelocity, void, 5, 5, "(float x, float y, float z)")
{
   if (object->isGhost())
      return;
   object->setWindVelocity(Point3F(F32(Str::toFloat(argv[2])), F32(Str::toFloat(argv[3])), F32(Str::toFloat(argv[4]))));
}

ConsoleMethod(Sky, stormCloudsShow, void, 3, 3, "(bool showClouds)")
{
   object->stormCloudsShow(Str::toBool(argv[2]));
}

ConsoleMethod(Sky, stormFogShow, void, 3, 3, "(bool show)")
{
   object->stormFogShow(Str::toBool(argv[2]));
}
