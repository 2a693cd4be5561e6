// What the rigid shape and vehicle datablocks share: the body, its impacts, the camera, dust and
// water, with their fields, checks and wire pieces. Each datablock keeps its own order on the wire
// and among its fields; the pieces here are the runs the two have in common.
#pragma once

#include "audio/audioDataBlocks.h"
#include "console/builtins/mathTypes.h"
#include "console/core/consoleObject.h"
#include "console/core/consoleTypes.h"
#include "fx/particleEmitter.h"
#include "vehicles/rigidObject.h"

class BitStream;
class ShapeBaseData;

class RigidBodyData
{
public:
   enum Constants
   {
      VC_NUM_SPLASH_EMITTERS = 2,
      /// The most sub-steps a client runs a tick for a server's count (a negative one runs none).
      MaxIntegration = 32,
   };
   enum WaterSound
   {
      ExitWater,
      ImpactSoft,
      ImpactMedium,
      ImpactHard,
      Wake,
      MaxSounds,
   };

   /// What the shared rigid core reads of this datablock.
   RigidObjectTuning getTuning() const;
   /// The sub-steps a tick runs: `integration`, at most MaxIntegration on a client.
   S32 subSteps(bool client) const { return client ? getMin(integration, S32(MaxIntegration)) : integration; }
   /// Gives a body this datablock's `mass` (1 for one of 0 or not finite), friction, restitution and
   /// centre of mass.
   void setUpBody(Rigid& rigid, F32 mass) const;
   /// The shape datablock values a rigid body starts with: its drag, density and shadow levels.
   static void presetShapeData(ShapeBaseData& data);

   Point3F massCenter = Point3F(0.0f);
   Point3F massBox = Point3F(0.0f);
   F32 bodyRestitution = 1.0f;
   F32 bodyFriction = 0.0f;
   AudioProfile* softImpactSound = nullptr;
   AudioProfile* hardImpactSound = nullptr;
   F32 minImpactSpeed = 25.0f;
   F32 softImpactSpeed = 25.0f;
   F32 hardImpactSpeed = 50.0f;
   F32 minRollSpeed = 0.0f;
   F32 maxDrag = 0.0f;
   F32 minDrag = 0.0f;
   S32 integration = 1;
   F32 collisionTol = 0.1f;
   F32 contactTol = 0.1f;
   bool cameraRoll = true;
   F32 cameraLag = 0.0f;
   F32 cameraDecay = 0.0f;
   F32 cameraOffset = 0.0f;
   ParticleEmitterData* dustEmitter = nullptr;
   F32 triggerDustHeight = 3.0f;
   F32 dustHeight = 1.0f;
   ParticleEmitterData* splashEmitterList[VC_NUM_SPLASH_EMITTERS] = {};
   F32 splashFreqMod = 300.0f;
   F32 splashVelEpsilon = 0.5f;
   F32 exitSplashSoundVelocity = 2.0f;
   F32 softSplashSoundVelocity = 1.0f;
   F32 mediumSplashSoundVelocity = 2.0f;
   F32 hardSplashSoundVelocity = 3.0f;
   AudioProfile* waterSound[MaxSounds] = {};

   /// Ids received from the server, resolved by preload (0 = none).
   S32 softImpactSoundId = 0;
   S32 hardImpactSoundId = 0;
   S32 dustID = 0;
   S32 splashEmitterIDList[VC_NUM_SPLASH_EMITTERS] = {};

protected:
   //--- preload (client ids to objects) ------------------------------------------------------------
   void resolveImpactSounds(bool server);
   /// `current`, or the emitter datablock `id` names (with an error when it names none).
   static ParticleEmitterData* resolveEmitter(ParticleEmitterData* current, S32 id, const char* className,
                                              const char* field);
   void resolveDust(const char* className);
   void resolveSplashEmitters(const char* className);

   //--- wire pieces, in the order each datablock sends them ----------------------------------------
   /// F32 x2 bodyRestitution, bodyFriction; ref x2 soft and hard impact sounds; F32 x4
   /// minImpactSpeed, softImpactSpeed, hardImpactSpeed, minRollSpeed.
   void writeImpacts(BitStream* stream) const;
   void readImpacts(BitStream* stream);
   /// F32 x2 maxDrag, minDrag; 32 integration; F32 x8
   /// collisionTol, contactTol, `centre` x y z, massBox x y z.
   void writeSteps(BitStream* stream, const Point3F& centre) const;
   void readSteps(BitStream* stream);
   /// flag cameraRoll; F32 x5 cameraLag, cameraDecay, cameraOffset, triggerDustHeight, dustHeight.
   void writeCamera(BitStream* stream) const;
   void readCamera(BitStream* stream);
   /// F32 x4 exit, soft, medium, hard splash sound velocities; ref x5 the water sounds; ref
   /// dustEmitter.
   void writeWater(BitStream* stream) const;
   void readWater(BitStream* stream);
   /// ref x2 splashEmitter[0..1].
   void writeSplashEmitters(BitStream* stream) const;
   void readSplashEmitters(BitStream* stream);

   //--- script fields of class F, in three runs --------------------------------------------------
   /// massCenter .. minRollSpeed.
   template <class F> static void addImpactFields()
   {
      ConsoleObject::addField("massCenter", TypePoint3F, Offset(massCenter, F));
      ConsoleObject::addField("massBox", TypePoint3F, Offset(massBox, F));
      ConsoleObject::addField("bodyRestitution", TypeF32, Offset(bodyRestitution, F));
      ConsoleObject::addField("bodyFriction", TypeF32, Offset(bodyFriction, F));
      ConsoleObject::addField("softImpactSound", TypeAudioProfilePtr, Offset(softImpactSound, F));
      ConsoleObject::addField("hardImpactSound", TypeAudioProfilePtr, Offset(hardImpactSound, F));
      ConsoleObject::addField("minImpactSpeed", TypeF32, Offset(minImpactSpeed, F));
      ConsoleObject::addField("softImpactSpeed", TypeF32, Offset(softImpactSpeed, F));
      ConsoleObject::addField("hardImpactSpeed", TypeF32, Offset(hardImpactSpeed, F));
      ConsoleObject::addField("minRollSpeed", TypeF32, Offset(minRollSpeed, F));
   }

   /// maxDrag .. dustHeight.
   template <class F> static void addStepFields()
   {
      ConsoleObject::addField("maxDrag", TypeF32, Offset(maxDrag, F));
      ConsoleObject::addField("minDrag", TypeF32, Offset(minDrag, F));
      ConsoleObject::addField("integration", TypeS32, Offset(integration, F));
      ConsoleObject::addField("collisionTol", TypeF32, Offset(collisionTol, F));
      ConsoleObject::addField("contactTol", TypeF32, Offset(contactTol, F));
      ConsoleObject::addField("cameraRoll", TypeBool, Offset(cameraRoll, F));
      ConsoleObject::addField("cameraLag", TypeF32, Offset(cameraLag, F));
      ConsoleObject::addField("cameraDecay", TypeF32, Offset(cameraDecay, F));
      ConsoleObject::addField("cameraOffset", TypeF32, Offset(cameraOffset, F));
      ConsoleObject::addField("dustEmitter", TypeParticleEmitterDataPtr, Offset(dustEmitter, F));
      ConsoleObject::addField("triggerDustHeight", TypeF32, Offset(triggerDustHeight, F));
      ConsoleObject::addField("dustHeight", TypeF32, Offset(dustHeight, F));
   }

   /// splashFreqMod .. waterWakeSound.
   template <class F> static void addWaterFields()
   {
      ConsoleObject::addField("splashFreqMod", TypeF32, Offset(splashFreqMod, F));
      ConsoleObject::addField("splashVelEpsilon", TypeF32, Offset(splashVelEpsilon, F));
      ConsoleObject::addField("exitSplashSoundVelocity", TypeF32, Offset(exitSplashSoundVelocity, F));
      ConsoleObject::addField("softSplashSoundVelocity", TypeF32, Offset(softSplashSoundVelocity, F));
      ConsoleObject::addField("mediumSplashSoundVelocity", TypeF32, Offset(mediumSplashSoundVelocity, F));
      ConsoleObject::addField("hardSplashSoundVelocity", TypeF32, Offset(hardSplashSoundVelocity, F));
      ConsoleObject::addField("exitingWater", TypeAudioProfilePtr, Offset(waterSound[ExitWater], F));
      ConsoleObject::addField("impactWaterEasy", TypeAudioProfilePtr, Offset(waterSound[ImpactSoft], F));
      ConsoleObject::addField("impactWaterMedium", TypeAudioProfilePtr, Offset(waterSound[ImpactMedium], F));
      ConsoleObject::addField("impactWaterHard", TypeAudioProfilePtr, Offset(waterSound[ImpactHard], F));
      ConsoleObject::addField("waterWakeSound", TypeAudioProfilePtr, Offset(waterSound[Wake], F));
   }
};
