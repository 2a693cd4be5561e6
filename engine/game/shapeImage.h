// The shape image datablock: a gun or tool that a shape mounts in an image slot, with the state
// machine that scripts describe as per-state arrays, compiled into one record per state.
#pragma once

#include "core/resManager.h"
#include "game/gameBase.h"
#include "math/color.h"
#include "math/matrixF.h"

class AudioProfile;
class ProjectileData;
class TSShape;

class ShapeBaseImageData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   enum Constants
   {
      /// A state index travels as index + 1 in 5 bits, 0 meaning none.
      MaxStates = 31,
      NumStateBits = 5,
   };

   enum LightType
   {
      NoLight,
      ConstantLight,
      PulsingLight,
      WeaponFireLight,
      NumLightTypes,
   };
   enum LoadedState
   {
      IgnoreLoaded,
      Loaded,
      NotLoaded,
      NumLoadedStates,
   };
   enum SpinState
   {
      IgnoreSpin,
      StopSpin,
      SpinUp,
      SpinDown,
      FullSpin,
      NumSpinStates,
   };
   enum RecoilState
   {
      NoRecoil,
      LightRecoil,
      MediumRecoil,
      HeavyRecoil,
      NumRecoilStates,
   };

   /// One state of the machine. Transitions hold a state index, -1 for none; the two-entry ones
   /// are indexed by the slot's flag (0 clear, 1 set).
   struct StateData
   {
      StateData();
      StringTableEntry name = nullptr; ///< null for a state scripts left empty
      S32 transitionOnLoaded[2];
      S32 transitionOnAmmo[2];
      S32 transitionOnTarget[2];
      S32 transitionOnTrigger[2];
      S32 transitionOnWet[2];
      S32 transitionOnTimeout = -1;
      bool ignoreLoadedForReady = false;
      bool fire = false;
      bool ejectShell = false;
      bool allowImageChange = true;
      bool scaleAnimation = true;
      bool direction = true; ///< the sequence plays forwards
      bool waitForTimeout = true;
      F32 timeoutValue = 0.0f; ///< seconds
      F32 energyDrain = 0.0f;  ///< energy per second
      S32 loaded = IgnoreLoaded;
      S32 spin = IgnoreSpin;
      S32 recoil = NoRecoil;
      bool flashSequence = false;
      S32 sequence = -1;    ///< of the image's shape
      S32 sequenceVis = -1; ///< the flash sequence
      StringTableEntry script = nullptr;
      GameBaseData* emitter = nullptr; ///< a particle emitter datablock
      AudioProfile* sound = nullptr;
      F32 emitterTime = 0.0f; ///< seconds
      S32 emitterNode = -1;
      /// Ids received from the server, turned into objects by preload.
      SimObjectId emitterId = 0;
      SimObjectId soundId = 0;
   };

   ShapeBaseImageData();
   ~ShapeBaseImageData() override;
   DECLARE_CONOBJECT(ShapeBaseImageData);
   static void declareFields();

   bool onAdd() override;
   bool preload(bool server, char errorBuffer[256]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   /// The index of the state of that name (ignoring case), -1 for no name; an unknown name
   /// reports an error and gives state 0.
   S32 resolveStateName(const char* name);
   /// The states as they will be used: compiled from the script arrays, or received.
   const StateData& getState(U32 index) const { return stateData[index < MaxStates ? index : 0]; }

   //--- script fields --------------------------------------------------------------------------------
   bool emap = false;
   StringTableEntry shapeName;
   ProjectileData* projectile = nullptr; ///< for scripts: they make the projectile when the image fires
   bool cloakable = true;
   S32 mountPoint = 0;
   MatrixF mountOffset = MatrixF(true);
   MatrixF eyeOffset = MatrixF(true);
   bool correctMuzzleVector = true;
   bool firstPerson = true;
   F32 mass = 0.0f;
   bool usesEnergy = false;
   F32 minEnergy = 2.0f;
   bool accuFire = false;
   S32 lightType = NoLight;
   ColorF lightColor = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   S32 lightTime = 1000; ///< milliseconds
   F32 lightRadius = 10.0f;
   GameBaseData* casing = nullptr; ///< debris of an ejected shell
   Point3F shellExitDir = Point3F(0.7071068f, 0.0f, 0.7071068f);
   F32 shellExitVariance = 20.0f; ///< degrees
   F32 shellVelocity = 1.0f;
   bool computeCRC = false;

   // The per-state arrays scripts write; compiled into stateData when the datablock is added.
   StringTableEntry stateName[MaxStates];
   StringTableEntry stateTransitionLoaded[MaxStates];
   StringTableEntry stateTransitionNotLoaded[MaxStates];
   StringTableEntry stateTransitionAmmo[MaxStates];
   StringTableEntry stateTransitionNoAmmo[MaxStates];
   StringTableEntry stateTransitionTarget[MaxStates];
   StringTableEntry stateTransitionNoTarget[MaxStates];
   StringTableEntry stateTransitionWet[MaxStates];
   StringTableEntry stateTransitionNotWet[MaxStates];
   StringTableEntry stateTransitionTriggerUp[MaxStates];
   StringTableEntry stateTransitionTriggerDown[MaxStates];
   StringTableEntry stateTransitionTimeout[MaxStates];
   F32 stateTimeoutValue[MaxStates];
   bool stateWaitForTimeout[MaxStates];
   bool stateFire[MaxStates];
   bool stateEjectShell[MaxStates];
   F32 stateEnergyDrain[MaxStates];
   bool stateAllowImageChange[MaxStates];
   bool stateDirection[MaxStates];
   S32 stateLoaded[MaxStates];
   S32 stateSpin[MaxStates];
   S32 stateRecoil[MaxStates];
   StringTableEntry stateSequence[MaxStates];
   bool stateSequenceRandomFlash[MaxStates];
   AudioProfile* stateSound[MaxStates];
   StringTableEntry stateScript[MaxStates];
   GameBaseData* stateEmitter[MaxStates];
   F32 stateEmitterTime[MaxStates];
   StringTableEntry stateEmitterNode[MaxStates];
   bool stateIgnoreLoadedForReady[MaxStates];

   //--- computed ---------------------------------------------------------------------------------
   Resource<TSShape> shape;
   U32 crc = 0;
   bool useEyeOffset = false;
   MatrixF mountTransform = MatrixF(true); ///< from the carrier's mount node to the image's origin
   S32 retractNode = -1;
   S32 muzzleNode = -1;
   S32 ejectNode = -1;
   S32 spinSequence = -1;
   S32 ambientSequence = -1;
   bool isAnimated = false;
   bool hasFlash = false;
   S32 fireState = -1; ///< the first state that fires
   SimObjectId projectileId = 0;
   SimObjectId casingId = 0;
   StateData stateData[MaxStates];
   bool statesLoaded = false; ///< the records came from a server; the arrays are ignored
};

/// The console type of a ShapeBaseImageData pointer field.
DefineConsoleType(TypeShapeBaseImageDataPtr)
