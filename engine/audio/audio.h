// The audio layer: sounds as handles on at most 16 OpenAL sources, looping and streaming sounds
// parked and restarted, the listener, 32 volume channels, environments and the periodic update.
#pragma once

#include "math/matrixF.h"
#include "math/point.h"
#include "platform/types.h"

class AudioDescription;
class AudioProfile;
class AudioEnvironment;
class AudioSampleEnvironment;
class AudioStreamSource;

/// A playing sound: bits 0-27 a running number (0: none) and the flag bits below.
typedef U32 AudioHandle;
constexpr AudioHandle NULL_AUDIOHANDLE = 0;

namespace AudioHandleBits
{
   constexpr U32 Looping = 0x80000000;
   constexpr U32 Streaming = 0x40000000;
   constexpr U32 NotStarted = 0x20000000;    ///< no source yet, or parked without one
   constexpr U32 StreamPending = 0x10000000; ///< a stream before its first alxPlay
   constexpr U32 Compare = 0x4FFFFFFF;       ///< the bits that tell two sounds apart
   constexpr U32 Hidden = 0x30000000;        ///< cleared in handles given to callers
}

/// How a sound plays: the fields of an AudioDescription, copied into every sound.
struct AudioSourceDescription
{
   F32 volume;
   bool isLooping;
   bool isStreaming;
   bool is3D;
   F32 referenceDistance;
   F32 maxDistance;
   S32 coneInsideAngle;
   S32 coneOutsideAngle;
   F32 coneOutsideVolume;
   Point3F coneVector;
   F32 environmentLevel;
   S32 loopCount;
   S32 minLoopGap;
   S32 maxLoopGap;
   S32 type; ///< the volume channel, 0 to 31
};

/// The audio layer's own listener and source property: a linear volume mapped by the gain curve.
constexpr S32 AL_GAIN_LINEAR = 0xFF01;

namespace Audio
{
   constexpr U32 MaxSources = 16;
   constexpr U32 NumChannels = 32;
   /// Parked loops and streams wait this long before a restart.
   constexpr U32 RestartDelay = 500;

   /// The wall clock of culling and restarts (milliseconds); null gives the platform's tick count.
   void setClock(U32 (*clock)());
   U32 getTime();

   /// Registers ".wav" and ".ogg" with the resource manager, once per process.
   void registerExtensions();

   /// For tests: the number of sources the driver granted and the parked lists' sizes.
   U32 getSourceCount();
   U32 getLoopListSize();
   U32 getCulledLoopCount();
   U32 getInactiveLoopCount();
   U32 getLoopPoolSize();
   U32 getStreamListSize();
   /// The handle occupying a slot (with its flags), 0 when free.
   U32 getSlotHandle(U32 slot);
   /// For tests: the running number the last handle had.
   void setLastHandleNumber(U32 number);
   F32 getSlotScore(U32 slot);
   /// The layer's one lock: the video decoder thread calls alxPlay, alxStop and feeds its stream.
   void lock();
   void unlock();
}

//--- driver -------------------------------------------------------------------------------------
bool alxInit();
void OpenALShutdownDriver();
bool alxRegenerateSources();
void alxForgetSourceNames();
bool alxIsDriverStarted();

//--- creation and playing -----------------------------------------------------------------------
AudioHandle alxCreateSource(const AudioSourceDescription* desc, const char* fileName,
                            const MatrixF* transform = nullptr, AudioSampleEnvironment* sampleEnvironment = nullptr);
AudioHandle alxCreateSourceFromDescription(const AudioDescription* descObject, const char* fileName,
                                           const MatrixF* transform = nullptr,
                                           AudioSampleEnvironment* sampleEnvironment = nullptr);
AudioHandle alxCreateSourceFromProfile(const AudioProfile* profile, const MatrixF* transform = nullptr);
AudioHandle alxPlay(AudioHandle handle);
AudioHandle alxPlayProfile(const AudioProfile* profile, const MatrixF* transform = nullptr);
void alxStop(AudioHandle handle);
void alxStopAll();
bool alxIsPlaying(AudioHandle handle);
bool alxIsValidHandle(AudioHandle handle);
/// The OpenAL source name of the handle's slot, -1 when it has none.
S32 alxFindSource(AudioHandle handle);
AudioStreamSource* alxFindStreamSource(AudioHandle handle);

//--- source properties (an OpenAL enum or AL_GAIN_LINEAR) ----------------------------------------
void alxSourcef(AudioHandle handle, S32 param, F32 value);
void alxSource3f(AudioHandle handle, S32 param, F32 x, F32 y, F32 z);
void alxSourcefv(AudioHandle handle, S32 param, const F32* values);
void alxSourcei(AudioHandle handle, S32 param, S32 value);
void alxSourceTransform(AudioHandle handle, const MatrixF& transform);
void alxGetSourcef(AudioHandle handle, S32 param, F32* value);
void alxGetSource3f(AudioHandle handle, S32 param, F32* x, F32* y, F32* z);
void alxGetSourcefv(AudioHandle handle, S32 param, F32* values);
void alxGetSourcei(AudioHandle handle, S32 param, S32* value);

F32 alxLinearToGain(F32 linear);
F32 alxGainToLinear(F32 gain);
F32 alxDistanceVolume(const AudioSourceDescription& desc, const Point3F& position);

//--- scoring, stealing and restarts --------------------------------------------------------------
bool alxFindFreeSource(U32* slot);
bool alxCullSource(U32* slot, F32 volume);
void alxUpdateScores(bool slotsOnly);
void alxCloseHandles();
void alxLoopingUpdate();
void alxStreamingUpdate();

//--- listener, channels, environments, the update ------------------------------------------------
void alxUpdate();
void alxUpdateMaxDistance();
void alxListenerTransform(const MatrixF& transform);
void alxListenerf(S32 param, F32 value);
void alxGetListenerf(S32 param, F32* value);
F32 alxGetChannelVolume(U32 channel);
/// Stores a volume already checked by the caller (channel below 32, volume 0 to 1).
void alxSetChannelVolumeValue(U32 channel, F32 volume);
void alxUpdateChannelGains(U32 channel);
void alxEnableEnvironmental(bool on);
bool alxIsEnvironmentalEnabled();
void alxSetEnvironment(const AudioEnvironment* environment);
const AudioEnvironment* alxGetEnvironment();
F32 alxGetStreamPosition(AudioHandle handle);
F32 alxGetStreamDuration(AudioHandle handle);
/// Milliseconds of sound in an OpenAL buffer; 0 for the name -1 or an invalid buffer.
S32 alxGetWaveLen(S32 buffer);
