// The four audio datablocks (profile, description, environment, sample environment), their wire
// forms and their console pointer types.
#pragma once

#include "audio/audio.h"
#include "audio/audioBuffer.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simDatablock.h"

class BitStream;

DefineConsoleType(TypeAudioProfilePtr)              // AudioProfile*
   DefineConsoleType(TypeAudioDescriptionPtr)       // AudioDescription*
   DefineConsoleType(TypeAudioEnvironmentPtr)       // AudioEnvironment*
   DefineConsoleType(TypeAudioSampleEnvironmentPtr) // AudioSampleEnvironment*

   /// Ranged values on a bit stream: an integer in just enough bits for max - min + 1 values, a float
   /// clamped and quantised to `bits` bits.
   void writeRangedS32(BitStream* stream, S32 value, S32 min, S32 max);
S32 readRangedS32(BitStream* stream, S32 min, S32 max);
void writeRangedF32(BitStream* stream, F32 value, F32 min, F32 max, U32 bits);
F32 readRangedF32(BitStream* stream, F32 min, F32 max, U32 bits);

/// How a sound plays.
class AudioDescription : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   AudioDescription();
   DECLARE_CONOBJECT(AudioDescription);
   static void declareFields();

   bool onAdd() override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   /// The corrections onAdd makes to out-of-range values.
   static void validate(AudioSourceDescription& desc);

   AudioSourceDescription mDescription;
   bool mReceived = false; ///< a client's copy, read from its server
};

/// Per-sound reverb settings.
class AudioSampleEnvironment : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   AudioSampleEnvironment() = default;
   DECLARE_CONOBJECT(AudioSampleEnvironment);
   static void declareFields();

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   S32 mDirect = 0;
   S32 mDirectHF = 0;
   S32 mRoom = 0;
   S32 mReserved = 0;
   F32 mObstruction = 0;
   F32 mObstructionLFRatio = 0;
   F32 mOcclusion = 0;
   F32 mOcclusionLFRatio = 0;
   F32 mOcclusionRoomRatio = 0;
   F32 mRoomRolloff = 0;
   F32 mAirAbsorption = 0;
   S32 mOutsideVolumeHF = 0;
   S32 mFlags = 0;
};

/// A sound: its file, its description, its sample environment.
class AudioProfile : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   AudioProfile() = default;
   ~AudioProfile() override;
   DECLARE_CONOBJECT(AudioProfile);
   static void declareFields();

   bool onAdd() override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   bool preload(bool server, char errorBuffer[256]) override;

   Resource<AudioBuffer> mBuffer;
   S32 mDescriptionId = 0;
   AudioDescription* mDescriptionObject = nullptr;
   /// A received profile's environment, found when it is added.
   S32 mSampleEnvironmentId = 0;
   AudioSampleEnvironment* mSampleEnvironment = nullptr;
   StringTableEntry mFilename = nullptr;
   bool mPreload = false;
};

/// The reverb of a place: one of 26 presets, or its own values.
class AudioEnvironment : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   AudioEnvironment() = default;
   DECLARE_CONOBJECT(AudioEnvironment);
   static void declareFields();

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   static constexpr S32 NumRooms = 26;

   bool mUseRoom = true;
   S32 mRoom = 0;
   S32 mRoomHF = 0;
   S32 mReflections = 0;
   S32 mReverb = 0;
   F32 mRoomRolloffFactor = 0.1f;
   F32 mDecayTime = 0.1f;
   F32 mDecayHFRatio = 0.1f;
   F32 mReflectionsDelay = 0;
   F32 mReverbDelay = 0;
   S32 mRoomVolume = 0;
   F32 mEffectVolume = 0;
   F32 mDamping = 0;
   F32 mEnvironmentSize = 10.0f;
   F32 mEnvironmentDiffusion = 1.0f;
   F32 mAirAbsorption = 0;
   S32 mFlags = 0;
};
