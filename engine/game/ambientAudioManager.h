// The ambient audio manager: how much of the outside the camera hears, the ambient and power
// sounds of the interior it is in, the outside emitters' fading and the audio environment.
#pragma once

#include "audio/audio.h"
#include "audio/audioDataBlocks.h"
#include "console/objects/simBase.h"
#include "core/tVector.h"
#include "math/matrixF.h"
#include "sim/sceneObject.h"

class AudioEmitter;

/// What the manager needs to know of an interior that the downward ray hit.
struct AmbientInterior
{
   AudioProfile* audioProfile = nullptr;         ///< its "audioProfile" field
   AudioEnvironment* audioEnvironment = nullptr; ///< its "audioEnvironment" field
   bool alarm = false;                           ///< its alarm mode
   MatrixF transform = MatrixF(true);
   bool outsideSurface = false; ///< the hit surface (detail level 0) is flagged outside
   F32 insideScale = 1.0f;      ///< how deep inside the point is, 0 to 1
};

/// The seams to the camera and to interiors. Every hook may be null: the camera then comes from
/// the server connection's control object, and interiors are the placed `InteriorInstance`s
/// (`describeInteriorInstance`).
struct AmbientAudioHooks
{
   /// The camera position one tick ahead; false when there is none.
   bool (*getCameraPosition)(Point3F* position) = nullptr;
   /// Describes an interior hit at `surface` (-1: none) for the camera at `point`; false when the
   /// object is not an interior.
   bool (*describeInterior)(SceneObject* object, S32 surface, const Point3F& point, AmbientInterior* out) = nullptr;
};

/// What the manager reads of an `InteriorInstance` hit at `surface`: its audio fields, alarm
/// mode and transform, whether the surface of detail level 0 is flagged outside, and the inside
/// scale at `point`. False when the object is not an interior instance.
bool describeInteriorInstance(SceneObject* object, S32 surface, const Point3F& point, AmbientInterior* out);

class AmbientAudioManager
{
public:
   static constexpr F32 RayLength = 2000.0f;

   static void setHooks(const AmbientAudioHooks* hooks);

   void addEmitter(AudioEmitter* emitter);
   void removeEmitter(AudioEmitter* emitter);
   /// The periodic step (every 125 ms, with the audio update).
   void update();
   /// The outside scale for the camera and the interior it is in (null outside); false when the
   /// camera or the hit cannot be known.
   bool getOutsideScale(F32* scale, SceneObject** interior, AmbientInterior* info);
   void updateEmitter(AudioEmitter* emitter);
   void stopInteriorAudio();
   void updateEnvironment();

   F32 getOutsideScale() const { return mOutsideScale; }
   SceneObject* getInterior() const { return mInterior; }
   AudioHandle getInteriorHandle() const { return mInteriorHandle; }
   AudioHandle getPowerHandle() const { return mPowerHandle; }
   bool getAlarmState() const { return mAlarmState; }
   const AudioEnvironment* getEnvironment() const { return mEnvironment; }
   F32 getEnvironmentScale() const { return mEnvironmentScale; }
   U32 getEmitterCount() const { return mEmitters.size(); }
   void setPowerAudioProfiles(AudioProfile* powerUp, AudioProfile* powerDown);
   /// Back to the start state, sounds stopped (tests, and the end of a mission).
   void reset();

private:
   F32 mOutsideScale = 1.0f;
   Vector<AudioEmitter*> mEmitters;
   SimObjectPtr<SceneObject> mInterior;
   SimObjectPtr<AudioEnvironment> mEnvironment;
   SimObjectPtr<AudioEnvironment> mInteriorEnvironment; ///< the current interior's field
   F32 mEnvironmentScale = 0.0f;
   AudioHandle mInteriorHandle = 0;
   AudioHandle mPowerHandle = 0;
   bool mAlarmState = false;
   SimObjectPtr<AudioProfile> mPowerUpProfile;
   SimObjectPtr<AudioProfile> mPowerDownProfile;
};

extern AmbientAudioManager gAmbientAudioManager;
