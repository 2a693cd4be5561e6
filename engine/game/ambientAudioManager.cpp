// The ambient audio manager.
#include "game/ambientAudioManager.h"

#include "audio/openAL.h"
#include "console/core/console.h"
#include "game/audioEmitter.h"
#include "game/gameConnection.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/container.h"
#include "water/waterBlock.h"

AmbientAudioManager gAmbientAudioManager;

namespace
{
   AmbientAudioHooks gHooks;

   /// One tick ahead, as the camera will be when the sound is heard.
   constexpr F32 LookAhead = 0.032f;
   /// An interior surface that belongs to the outside (a courtyard floor, an awning).
   constexpr U8 OutsideSurfaceFlag = 0x10;

   bool describeInterior(SceneObject* object, S32 surface, const Point3F& point, AmbientInterior* out)
   {
      return (gHooks.describeInterior ? gHooks.describeInterior : describeInteriorInstance)(object, surface, point,
                                                                                            out);
   }

   bool getCameraPosition(Point3F* position)
   {
      if (gHooks.getCameraPosition)
         return gHooks.getCameraPosition(position);
      GameConnection* connection = GameConnection::getConnectionToServer();
      MatrixF camera;
      if (!connection || !connection->getControlCameraTransform(LookAhead, &camera))
         return false;
      *position = camera.getPosition();
      return true;
   }
}

bool describeInteriorInstance(SceneObject* object, S32 surface, const Point3F& point, AmbientInterior* out)
{
   auto* interior = dynamic_cast<InteriorInstance*>(object);
   if (!interior)
      return false;
   out->audioProfile = interior->getAudioProfile();
   out->audioEnvironment = interior->getAudioEnvironment();
   out->alarm = interior->getAlarmState();
   out->transform = interior->getTransform();
   out->outsideSurface = false;
   if (surface >= 0 && interior->getNumDetailLevels())
   {
      const Interior* level = interior->getDetailLevel(0);
      out->outsideSurface =
         U32(surface) < level->surfaces.size() && (level->surfaces[surface].surfaceFlags & OutsideSurfaceFlag);
   }
   out->insideScale = 1.0f;
   interior->getPointInsideScale(point, &out->insideScale);
   return true;
}

void AmbientAudioManager::setHooks(const AmbientAudioHooks* hooks)
{
   gHooks = hooks ? *hooks : AmbientAudioHooks();
}

void AmbientAudioManager::addEmitter(AudioEmitter* emitter)
{
   mEmitters.push_back(emitter);
   updateEmitter(emitter);
}

void AmbientAudioManager::removeEmitter(AudioEmitter* emitter)
{
   for (U32 i = 0; i < mEmitters.size(); i++)
      if (mEmitters[i] == emitter)
      {
         mEmitters.erase(i);
         return;
      }
}

void AmbientAudioManager::updateEmitter(AudioEmitter* emitter)
{
   if (emitter->isOutsideAmbient() && emitter->getAudioHandle())
      alxSourcef(emitter->getAudioHandle(), AL_GAIN_LINEAR, emitter->getVolume() * mOutsideScale);
}

void AmbientAudioManager::stopInteriorAudio()
{
   alxStop(mInteriorHandle);
   alxStop(mPowerHandle);
   mInteriorHandle = 0;
   mPowerHandle = 0;
   mInterior = nullptr;
}

void AmbientAudioManager::setPowerAudioProfiles(AudioProfile* powerUp, AudioProfile* powerDown)
{
   mPowerUpProfile = powerUp;
   mPowerDownProfile = powerDown;
}

void AmbientAudioManager::reset()
{
   stopInteriorAudio();
   mOutsideScale = 1.0f;
   mEmitters.clear();
   mEnvironment = nullptr;
   mEnvironmentScale = 0.0f;
   mAlarmState = false;
   mPowerUpProfile = nullptr;
   mPowerDownProfile = nullptr;
}

bool AmbientAudioManager::getOutsideScale(F32* scale, SceneObject** interior, AmbientInterior* info)
{
   Point3F p;
   if (!getCameraPosition(&p))
      return false;
   RayInfo hit;
   if (!gClientContainer.castRay(p, p - Point3F(0.0f, 0.0f, RayLength), InteriorObjectType, &hit))
   {
      *scale = 1.0f;
      *interior = nullptr;
      return true;
   }
   if (S32(hit.face) == -1)
   {
      // No surface: as before.
      *scale = mOutsideScale;
      *interior = mInterior;
      if (mInterior)
         describeInterior(mInterior, -1, p, info);
      return true;
   }
   if (!describeInterior(hit.object, S32(hit.face), p, info))
   {
      Con::errorf("AmbientAudioManager::getOutsideScale: invalid interior on collision");
      return false;
   }
   if (info->outsideSurface)
   {
      *scale = 1.0f;
      *interior = nullptr;
      return true;
   }
   *scale = 1.0f - info->insideScale;
   *interior = hit.object;
   return true;
}

void AmbientAudioManager::update()
{
   if (!mInterior && mInteriorHandle)
      stopInteriorAudio();

   F32 scale = mOutsideScale;
   SceneObject* interior = nullptr;
   AmbientInterior info;
   if (!getOutsideScale(&scale, &interior, &info))
   {
      stopInteriorAudio();
      interior = nullptr;
   }

   if (interior)
   {
      if (mInterior && mInterior != interior)
         stopInteriorAudio();
      if (interior == mInterior)
      {
         if (info.audioProfile)
         {
            if (info.alarm != mAlarmState)
            {
               if (!info.alarm)
               {
                  mAlarmState = false;
                  if (mPowerUpProfile)
                     mPowerHandle = alxPlayProfile(mPowerUpProfile, &info.transform);
               }
               else
               {
                  alxStop(mInteriorHandle);
                  mInteriorHandle = 0;
                  mAlarmState = true;
                  if (mPowerDownProfile)
                     mPowerHandle = alxPlayProfile(mPowerDownProfile, &info.transform);
               }
            }
            if (!mInteriorHandle && !mPowerHandle && !mAlarmState)
               mInteriorHandle = alxPlayProfile(info.audioProfile, &info.transform);
            alxSourcef(mInteriorHandle, AL_GAIN_LINEAR, 1.0f - scale);
            if (mPowerHandle)
            {
               if (alxIsPlaying(mPowerHandle))
                  alxSourcef(mPowerHandle, AL_GAIN_LINEAR, 1.0f - scale);
               else
                  mPowerHandle = 0;
            }
         }
      }
      else
      {
         mInterior = interior;
         mAlarmState = info.alarm;
         mInteriorHandle = 0;
         if (!info.alarm && info.audioProfile)
            mInteriorHandle = alxPlayProfile(info.audioProfile, &info.transform);
      }
   }
   else
      stopInteriorAudio();

   mInteriorEnvironment = interior ? info.audioEnvironment : nullptr;
   updateEnvironment();

   if (scale != mOutsideScale)
   {
      mOutsideScale = scale;
      for (AudioEmitter* emitter : mEmitters)
         updateEmitter(emitter);
   }
}

void AmbientAudioManager::updateEnvironment()
{
   AudioEnvironment* environment = nullptr;
   F32 scale = 0.0f;
   if (mInterior)
   {
      environment = mInteriorEnvironment;
      scale = 1.0f - mOutsideScale;
   }
   else if (gClientSceneGraph)
   {
      Point3F listener(0.0f, 0.0f, 0.0f);
      Audio::lock();
      AL::alGetListener3f(AL_POSITION, &listener.x, &listener.y, &listener.z);
      Audio::unlock();
      Vector<SceneObject*> waters;
      gClientSceneGraph->getWaterObjectList(waters);
      for (SceneObject* object : waters)
      {
         auto* water = dynamic_cast<WaterBlock*>(object);
         if (water && water->isPointSubmerged(listener))
         {
            environment = water->getAudioEnvironment();
            scale = 1.0f;
            break;
         }
      }
   }
   mEnvironment = environment;
   if (environment != alxGetEnvironment())
      alxSetEnvironment(environment);
   if (scale != mEnvironmentScale)
      mEnvironmentScale = scale;
}

ConsoleFunction(
   setPowerAudioProfiles, void, 3, 3,
   "( AudioProfile powerUp, AudioProfile powerDown)Set the ambient audio manager's power up/down profiles.")
{
   gAmbientAudioManager.setPowerAudioProfiles(dynamic_cast<AudioProfile*>(Sim::findObject(argv[1])),
                                              dynamic_cast<AudioProfile*>(Sim::findObject(argv[2])));
}
