// The audio datablocks and their wire forms (bits in order; a flag is one bit).
//
// AudioDescription:
//   6-bit float volume (0..1)
//   flag isLooping; set: loopCount, minLoopGap, maxLoopGap, 32 bits each
//   flag isStreaming
//   flag is3D; set: referenceDistance, maxDistance (F32), coneInsideAngle, coneOutsideAngle (9 bits),
//     6-bit float coneOutsideVolume, 8-bit normal coneVector, F32 environmentLevel
//   type: 3 bits (a client sees the channel modulo 8)
// AudioProfile:
//   flag + 10 bits: description id - 3; flag + 10 bits: sample environment id - 3; string filename
// AudioEnvironment:
//   flag useRoom; set: room in 5 bits, nothing else; clear: the ranged values of packData below
// AudioSampleEnvironment: the ranged values of packData below
//
// Values from the wire are taken as sent; a file name must stay in the tree.
// Ranged integers wrap: the low bits of value - min travel, and may land past max.
#include "audio/audioDataBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/builtins/mathTypes.h"
#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/conOutput.h"
#include "sim/netConnection.h"

namespace
{
   // Finds the smallest width whose 2^bits values cover min to max inclusive. The range
   // -10000..1000 holds 11001 values, so 13 bits (8192) fall short and 14 (16384) do. Writer and
   // reader both derive the width from the bounds and it isn't sent, so changing a bound on one
   // side shifts everything read after it.
   U32 rangeBits(S32 min, S32 max)
   {
      // Widened to 64 bits because the difference of two S32 values plus one can overflow 32 bits.
      const U64 count = U64(S64(max) - S64(min) + 1);
      U32 bits = 0;
      // The full S32 range needs 32 bits, and a 32-bit one shifted by 32 would be undefined, hence
      // the U64.
      while ((U64(1) << bits) < count)
         bits++;
      return bits;
   }

   // Both ends of the range count as datablock ids. AudioProfile::onAdd uses this to tell ids that
   // can be sent from ordinary object ids.
   bool isDataBlockId(S32 id)
   {
      return id >= S32(DataBlockObjectIdFirst) && id <= S32(DataBlockObjectIdLast);
   }

   // std::clamp passes a NaN through, since its comparisons with the bounds are false, so the NaN
   // has to be replaced before clamping.
   F32 numberOr(F32 value, F32 fallback)
   {
      return std::isnan(value) ? fallback : value;
   }

   // These numbers are what AudioEnvironment sends in 5 bits, so renumbering an entry changes the
   // wire form. The values 0 to 25 fit below 32.
   const EnumTable::Enums gRoomEnums[AudioEnvironment::NumRooms] = {
      { 0, "GENERIC" },     { 1, "PADDEDCELL" },     { 2, "ROOM" },        { 3, "BATHROOM" },
      { 4, "LIVINGROOM" },  { 5, "STONEROOM" },      { 6, "AUDITORIUM" },  { 7, "CONCERTHALL" },
      { 8, "CAVE" },        { 9, "ARENA" },          { 10, "HANGAR" },     { 11, "CARPETEDHALLWAY" },
      { 12, "HALLWAY" },    { 13, "STONECORRIDOR" }, { 14, "ALLEY" },      { 15, "FOREST" },
      { 16, "CITY" },       { 17, "MOUNTAINS" },     { 18, "QUARRY" },     { 19, "PLAIN" },
      { 20, "PARKINGLOT" }, { 21, "SEWERPIPE" },     { 22, "UNDERWATER" }, { 23, "DRUGGED" },
      { 24, "DIZZY" },      { 25, "PSYCHOTIC" },
   };
   const EnumTable gRoomTable(AudioEnvironment::NumRooms, gRoomEnums);
}

// Sends the distance from min without clamping. In -10000..1000 a value of 1500 becomes 11500,
// which fits 14 bits and arrives as 1500, past the maximum. In -10000..0 a value of -10001 becomes
// -1, whose low 14 bits are 16383, and arrives as 6383.
void writeRangedS32(BitStream* stream, S32 value, S32 min, S32 max)
{
   // The subtraction is done in 64 bits so that a value far from min can't overflow a signed int;
   // the cast then keeps the low 32 bits.
   stream->writeInt(U32(S64(value) - S64(min)), S32(rangeBits(min, max)));
}

// Must be given the same min and max as the matching write. The result isn't checked against max:
// 14 bits reach 16383, so a -10000..0 field can come out as high as 6383.
S32 readRangedS32(BitStream* stream, S32 min, S32 max)
{
   return S32(S64(min) + S64(stream->readInt(S32(rangeBits(min, max)))));
}

// Maps the clamped value onto the integers 0 to 2^bits - 1. Unlike the integer form, an
// out-of-range value lands on the nearest bound, and a NaN is sent as min.
void writeRangedF32(BitStream* stream, F32 value, F32 min, F32 max, U32 bits)
{
   // A NaN has no integer to convert to (undefined).
   const F32 clamped = std::clamp(numberOr(value, min), min, max);
   // Needs bits below 32, as the shift is done on a U32; the callers here use 7 to 10.
   const U32 top = (U32(1) << bits) - 1;
   // The cast cuts off the fraction instead of rounding, so a value can arrive up to one step low.
   // With 9 bits over 0..1, 0.5 gives 255.5, is sent as 255 and read back as about 0.499.
   stream->writeInt(U32((clamped - min) / (max - min) * F32(top)), S32(bits));
}

// Inverse of writeRangedF32 for the same min, max and bits. The integer can't exceed the divisor,
// so whatever bits arrive, the result stays between min and max up to rounding, and needs no
// clamp.
F32 readRangedF32(BitStream* stream, F32 min, F32 max, U32 bits)
{
   const U32 top = (U32(1) << bits) - 1;
   return min + F32(stream->readInt(S32(bits))) / F32(top) * (max - min);
}

//--- AudioDescription --------------------------------------------------------------------------

IMPLEMENT_CO_DATABLOCK_V1(AudioDescription);

// These defaults also matter on the receiving side: unpackData skips the loop fields of a
// non-looping sound and the 3D fields of a flat one, so a fresh copy keeps the values set here,
// whatever the sender held.
AudioDescription::AudioDescription()
{
   mDescription.volume = 1.0f;
   mDescription.isLooping = false;
   mDescription.isStreaming = false;
   mDescription.is3D = false;
   mDescription.referenceDistance = 1.0f;
   mDescription.maxDistance = 100.0f;
   mDescription.coneInsideAngle = 360;
   mDescription.coneOutsideAngle = 360;
   mDescription.coneOutsideVolume = 1.0f;
   mDescription.coneVector.set(0, 0, 1);
   mDescription.environmentLevel = 0.0f;
   mDescription.loopCount = -1;
   mDescription.minLoopGap = 0;
   mDescription.maxLoopGap = 0;
   mDescription.type = 0;
}

// The fields point straight into the nested mDescription. No ranges are given here; onAdd applies
// them through validate.
void AudioDescription::declareFields()
{
   Parent::declareFields();
   addField("volume", TypeF32, Offset(mDescription.volume, AudioDescription));
   addField("isLooping", TypeBool, Offset(mDescription.isLooping, AudioDescription));
   addField("isStreaming", TypeBool, Offset(mDescription.isStreaming, AudioDescription));
   addField("is3D", TypeBool, Offset(mDescription.is3D, AudioDescription));
   addField("referenceDistance", TypeF32, Offset(mDescription.referenceDistance, AudioDescription));
   addField("maxDistance", TypeF32, Offset(mDescription.maxDistance, AudioDescription));
   addField("coneInsideAngle", TypeS32, Offset(mDescription.coneInsideAngle, AudioDescription));
   addField("coneOutsideAngle", TypeS32, Offset(mDescription.coneOutsideAngle, AudioDescription));
   addField("coneOutsideVolume", TypeF32, Offset(mDescription.coneOutsideVolume, AudioDescription));
   addField("coneVector", TypePoint3F, Offset(mDescription.coneVector, AudioDescription));
   addField("environmentLevel", TypeF32, Offset(mDescription.environmentLevel, AudioDescription));
   addField("loopCount", TypeS32, Offset(mDescription.loopCount, AudioDescription));
   addField("minLoopGap", TypeS32, Offset(mDescription.minLoopGap, AudioDescription));
   addField("maxLoopGap", TypeS32, Offset(mDescription.maxLoopGap, AudioDescription));
   addField("type", TypeS32, Offset(mDescription.type, AudioDescription));
}

// Forces the values into their ranges in place, silently. The order matters where one limit
// depends on another: the gaps, the two distances and the two cone angles.
void AudioDescription::validate(AudioSourceDescription& d)
{
   d.volume = std::clamp(d.volume, 0.0f, 1.0f);
   if (d.loopCount < -1)
      d.loopCount = -1;
   // The maximum first: a negative minimum can leave the maximum below it (emitters take the
   // smaller of the two as the least gap).
   d.maxLoopGap = std::max(d.maxLoopGap, d.minLoopGap);
   // With a minimum of -5 and a maximum of -10, the line above raises the maximum to -5 and this
   // one sets the minimum to 0, which leaves the maximum below it.
   if (d.minLoopGap < 1)
      d.minLoopGap = 0;
   // The distance, cone and environment values of a flat sound stay as they were set; packData
   // doesn't send them either.
   if (d.is3D)
   {
      if (d.referenceDistance < 0.0f)
         d.referenceDistance = 0.0f;
      // Written as a negated comparison so that a NaN maxDistance is replaced as well. A reference
      // distance of 20 with a maximum of 10 gives a maximum of 20.01. The reference distance has
      // to be corrected first, since the new maximum is built from it.
      if (!(d.maxDistance > d.referenceDistance))
         d.maxDistance = d.referenceDistance + 0.01f;
      d.coneInsideAngle = std::clamp(d.coneInsideAngle, 0, 360);
      // The inside angle is already within 0..360 here, so taking the larger of the two also keeps
      // the outside angle from going negative. An inside angle of 90 with an outside angle of 45
      // gives 90 for both. Angles up to 360 fit the 9 bits packData gives them.
      d.coneOutsideAngle = std::max(std::min(d.coneOutsideAngle, 360), d.coneInsideAngle);
      d.coneOutsideVolume = std::clamp(d.coneOutsideVolume, 0.0f, 1.0f);
      d.coneVector.normalize();
      d.environmentLevel = std::clamp(d.environmentLevel, 0.0f, 1.0f);
   }
   // An unknown channel falls back to channel 0 instead of the nearest valid one: 32 becomes 0,
   // not 31.
   if (d.type < 0 || d.type >= S32(Audio::NumChannels))
      d.type = 0;
}

// Relies on unpackData having run before a received description is added, because that is where
// mReceived is set.
bool AudioDescription::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // A copy from a server takes the values its server holds; the server corrected its own.
   if (!mReceived)
      validate(mDescription);
   return true;
}

// The stream carries no field names or lengths, so unpackData has to read the same fields in the
// same order and widths. A change to one needs the same change in the other.
void AudioDescription::packData(BitStream* stream)
{
   Parent::packData(stream);
   const AudioSourceDescription& d = mDescription;
   stream->writeFloat(d.volume, 6);
   if (stream->writeFlag(d.isLooping))
   {
      // The full 32 bits keep the sign: a loopCount of -1 travels as 0xFFFFFFFF and is cast back
      // to -1.
      stream->writeInt(U32(d.loopCount), 32);
      stream->writeInt(U32(d.minLoopGap), 32);
      stream->writeInt(U32(d.maxLoopGap), 32);
   }
   stream->writeFlag(d.isStreaming);
   if (stream->writeFlag(d.is3D))
   {
      stream->write(d.referenceDistance);
      stream->write(d.maxDistance);
      stream->writeInt(U32(d.coneInsideAngle), 9);
      stream->writeInt(U32(d.coneOutsideAngle), 9);
      stream->writeFloat(d.coneOutsideVolume, 6);
      stream->writeNormalVector(d.coneVector, 8);
      stream->write(d.environmentLevel);
   }
   stream->writeInt(U32(d.type), 3);
}

// Reads what packData wrote. Fields behind a clear flag aren't touched and keep their earlier
// values.
void AudioDescription::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   mReceived = true;
   AudioSourceDescription& d = mDescription;
   d.volume = stream->readFloat(6);
   // The assignment inside the condition is intended: it stores the flag and also decides whether
   // the three loop values follow in the stream.
   if ((d.isLooping = stream->readFlag()))
   {
      d.loopCount = S32(stream->readInt(32));
      d.minLoopGap = S32(stream->readInt(32));
      d.maxLoopGap = S32(stream->readInt(32));
   }
   d.isStreaming = stream->readFlag();
   if ((d.is3D = stream->readFlag()))
   {
      stream->read(&d.referenceDistance);
      stream->read(&d.maxDistance);
      d.coneInsideAngle = S32(stream->readInt(9));
      d.coneOutsideAngle = S32(stream->readInt(9));
      d.coneOutsideVolume = stream->readFloat(6);
      stream->readNormalVector(&d.coneVector, 8);
      stream->read(&d.environmentLevel);
   }
   // Three bits give 0 to 7, so a received channel is below Audio::NumChannels even though
   // validate is skipped for received copies.
   d.type = S32(stream->readInt(3));
}

//--- AudioSampleEnvironment --------------------------------------------------------------------

IMPLEMENT_CO_DATABLOCK_V1(AudioSampleEnvironment);

// mReserved has no console field, yet packData sends it and unpackData reads it back.
void AudioSampleEnvironment::declareFields()
{
   Parent::declareFields();
   addField("direct", TypeS32, Offset(mDirect, AudioSampleEnvironment));
   addField("directHF", TypeS32, Offset(mDirectHF, AudioSampleEnvironment));
   addField("room", TypeS32, Offset(mRoom, AudioSampleEnvironment));
   addField("obstruction", TypeF32, Offset(mObstruction, AudioSampleEnvironment));
   addField("obstructionLFRatio", TypeF32, Offset(mObstructionLFRatio, AudioSampleEnvironment));
   addField("occlusion", TypeF32, Offset(mOcclusion, AudioSampleEnvironment));
   addField("occlusionLFRatio", TypeF32, Offset(mOcclusionLFRatio, AudioSampleEnvironment));
   addField("occlusionRoomRatio", TypeF32, Offset(mOcclusionRoomRatio, AudioSampleEnvironment));
   addField("roomRolloff", TypeF32, Offset(mRoomRolloff, AudioSampleEnvironment));
   addField("airAbsorption", TypeF32, Offset(mAirAbsorption, AudioSampleEnvironment));
   addField("outsideVolumeHF", TypeS32, Offset(mOutsideVolumeHF, AudioSampleEnvironment));
   addField("flags", TypeS32, Offset(mFlags, AudioSampleEnvironment));
}

// Adds 134 bits after the parent's data: five integers of 14 bits, 61 bits of fractions and 3 flag
// bits. Integers outside their range wrap, while the fractions are clamped.
void AudioSampleEnvironment::packData(BitStream* stream)
{
   Parent::packData(stream);
   writeRangedS32(stream, mDirect, -10000, 1000);
   writeRangedS32(stream, mDirectHF, -10000, 0);
   writeRangedS32(stream, mRoom, -10000, 1000);
   // Takes up 14 bits of the wire form. Dropping it here alone would shift all the fields after it
   // on the reading side.
   writeRangedS32(stream, mReserved, -10000, 0);
   writeRangedF32(stream, mObstruction, 0.0f, 1.0f, 9);
   writeRangedF32(stream, mObstructionLFRatio, 0.0f, 1.0f, 8);
   writeRangedF32(stream, mOcclusion, 0.0f, 1.0f, 9);
   writeRangedF32(stream, mOcclusionLFRatio, 0.0f, 1.0f, 8);
   // Nine bits over 0..10 make steps of about 0.02, so 1.0 is sent as 51 and arrives as about
   // 0.998.
   writeRangedF32(stream, mOcclusionRoomRatio, 0.0f, 10.0f, 9);
   writeRangedF32(stream, mRoomRolloff, 0.0f, 10.0f, 9);
   writeRangedF32(stream, mAirAbsorption, 0.0f, 10.0f, 9);
   writeRangedS32(stream, mOutsideVolumeHF, -10000, 0);
   stream->writeInt(U32(mFlags), 3);
}

// Repeats the bounds and widths of packData, because each width is worked out from them and not
// read from the stream.
void AudioSampleEnvironment::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   mDirect = readRangedS32(stream, -10000, 1000);
   mDirectHF = readRangedS32(stream, -10000, 0);
   mRoom = readRangedS32(stream, -10000, 1000);
   mReserved = readRangedS32(stream, -10000, 0);
   mObstruction = readRangedF32(stream, 0.0f, 1.0f, 9);
   mObstructionLFRatio = readRangedF32(stream, 0.0f, 1.0f, 8);
   mOcclusion = readRangedF32(stream, 0.0f, 1.0f, 9);
   mOcclusionLFRatio = readRangedF32(stream, 0.0f, 1.0f, 8);
   mOcclusionRoomRatio = readRangedF32(stream, 0.0f, 10.0f, 9);
   mRoomRolloff = readRangedF32(stream, 0.0f, 10.0f, 9);
   mAirAbsorption = readRangedF32(stream, 0.0f, 10.0f, 9);
   mOutsideVolumeHF = readRangedS32(stream, -10000, 0);
   mFlags = S32(stream->readInt(3));
}

//--- AudioProfile ------------------------------------------------------------------------------

IMPLEMENT_CO_DATABLOCK_V1(AudioProfile);

// Assigning an empty handle gives up the profile's hold on the shared buffer, which onAdd may have
// taken.
AudioProfile::~AudioProfile()
{
   mBuffer = Resource<AudioBuffer>();
}

// The two pointer fields go through the console types defined at the end of the file, which look
// objects up by name or id and store null when the class doesn't match.
void AudioProfile::declareFields()
{
   Parent::declareFields();
   addField("description", TypeAudioDescriptionPtr, Offset(mDescriptionObject, AudioProfile));
   addField("environment", TypeAudioSampleEnvironmentPtr, Offset(mSampleEnvironment, AudioProfile));
   addField("filename", TypeFilename, Offset(mFilename, AudioProfile));
   addField("preload", TypeBool, Offset(mPreload, AudioProfile));
}

// Completes a profile from either source: a script has set the pointers directly, while unpackData
// has left ids to be looked up here. An id that finds nothing, or an object of another class,
// leaves a null pointer and doesn't stop the profile from being added.
bool AudioProfile::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Zero means that no id was received. A pointer that is already set wins over the id.
   if (!mDescriptionObject && mDescriptionId)
      mDescriptionObject = dynamic_cast<AudioDescription*>(Sim::findObjectById(SimObjectId(mDescriptionId)));
   if (!mSampleEnvironment && mSampleEnvironmentId)
      mSampleEnvironment =
         dynamic_cast<AudioSampleEnvironment*>(Sim::findObjectById(SimObjectId(mSampleEnvironmentId)));
   // A profile with a datablock id is sent to clients, and packData writes the description as a
   // 10-bit offset from the first datablock id. A description outside that range would be cut to
   // those bits and could name a different object, so the profile is refused here.
   if (isDataBlockId(S32(getId())) && mDescriptionObject && !isDataBlockId(S32(mDescriptionObject->getId())))
   {
      Con::errorf("AudioProfile: data dataBlock not networkable (use datablock to create).");
      return false;
   }
   // Without a running driver there is no OpenAL buffer to fill, so loading is skipped and the
   // profile is still added.
   if (mPreload && mFilename && mFilename[0] && alxIsDriverStarted())
   {
      // Keeping the handle in mBuffer holds the buffer for the life of the profile. Asking for the
      // OpenAL buffer reads and uploads the samples now instead of at first use; a failure there
      // is ignored.
      mBuffer = AudioBuffer::find(mFilename);
      if (AudioBuffer* buffer = mBuffer.getObject())
         buffer->getALBuffer();
   }
   return true;
}

// Checks the sound file just on a client, and there just when the connection requires files.
// errorBuffer isn't filled when the file is what fails.
bool AudioProfile::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   if (server || !NetConnection::requireFilesFlag)
      return true;
   // The local handle is dropped on return. This tests that the resource manager knows the file,
   // or the ".ogg" in place of a ".wav", and doesn't decode it, so a damaged file passes. An empty
   // name gives a null handle and fails.
   Resource<AudioBuffer> buffer = AudioBuffer::find(mFilename);
   return !buffer.isNull();
}

// mPreload isn't sent; the receiver sets its own. Both references go as a presence flag followed
// by the offset from the first datablock id, so that a null pointer costs one bit.
void AudioProfile::packData(BitStream* stream)
{
   Parent::packData(stream);
   if (stream->writeFlag(mDescriptionObject))
      stream->writeInt(U32(mDescriptionObject->getId() - DataBlockObjectIdFirst), 10);
   if (stream->writeFlag(mSampleEnvironment))
      stream->writeInt(U32(mSampleEnvironment->getId() - DataBlockObjectIdFirst), 10);
   // A null name is sent as an empty string, which unpackData accepts without checking it as a
   // path.
   stream->writeString(mFilename ? mFilename : "");
}

void AudioProfile::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   // The ids are looked up when the profile is added: a datablock received between now and then
   // may replace the one of that id (a demo's start brings all at once), which a pointer taken here
   // would outlive.
   mDescriptionId = 0;
   // Ids and pointers are both cleared, so that unpacking into a profile already in use can't keep
   // an old reference: onAdd looks an id up just when its pointer is null.
   mDescriptionObject = nullptr;
   mSampleEnvironmentId = 0;
   mSampleEnvironment = nullptr;
   // The offset that packData took off is added back: with a first datablock id of 3, a received 7
   // means object 10. The result is also non-zero, which onAdd needs to tell it from no id.
   if (stream->readFlag())
      mDescriptionId = S32(stream->readInt(10)) + DataBlockObjectIdFirst;
   if (stream->readFlag())
      mSampleEnvironmentId = S32(stream->readInt(10)) + DataBlockObjectIdFirst;
   char name[256];
   stream->readString(name);
   // Ends the string inside the buffer whatever the read left in the last byte, before the name is
   // checked and printed.
   name[255] = '\0';
   // A refused name marks the stream as failed and is emptied, so the rest of the function still
   // stores a valid, empty string and not the refused path.
   if (name[0] && !ResourceManager::isValidWriteFileName(name))
   {
      Con::errorf("AudioProfile::unpackData - refused sound file name '%s'", name);
      stream->setError();
      name[0] = '\0';
   }
   // The string table's copy outlives the local buffer, so mFilename can keep pointing at it.
   mFilename = gStringTable->insert(name);
   // A received profile thus loads its sound in onAdd if the driver is running, whatever the
   // sender's own setting.
   mPreload = true;
}

//--- AudioEnvironment --------------------------------------------------------------------------

IMPLEMENT_CO_DATABLOCK_V1(AudioEnvironment);

// room is set by name through gRoomTable, while the member holds the number.
void AudioEnvironment::declareFields()
{
   Parent::declareFields();
   addField("useRoom", TypeBool, Offset(mUseRoom, AudioEnvironment));
   addField("room", TypeEnum, Offset(mRoom, AudioEnvironment), 1, &gRoomTable);
   addField("roomHF", TypeS32, Offset(mRoomHF, AudioEnvironment));
   addField("reflections", TypeS32, Offset(mReflections, AudioEnvironment));
   addField("reverb", TypeS32, Offset(mReverb, AudioEnvironment));
   addField("roomRolloffFactor", TypeF32, Offset(mRoomRolloffFactor, AudioEnvironment));
   addField("decayTime", TypeF32, Offset(mDecayTime, AudioEnvironment));
   addField("decayHFRatio", TypeF32, Offset(mDecayHFRatio, AudioEnvironment));
   addField("reflectionsDelay", TypeF32, Offset(mReflectionsDelay, AudioEnvironment));
   addField("reverbDelay", TypeF32, Offset(mReverbDelay, AudioEnvironment));
   addField("roomVolume", TypeS32, Offset(mRoomVolume, AudioEnvironment));
   addField("effectVolume", TypeF32, Offset(mEffectVolume, AudioEnvironment));
   addField("damping", TypeF32, Offset(mDamping, AudioEnvironment));
   addField("environmentSize", TypeF32, Offset(mEnvironmentSize, AudioEnvironment));
   addField("environmentDiffusion", TypeF32, Offset(mEnvironmentDiffusion, AudioEnvironment));
   addField("airAbsorption", TypeF32, Offset(mAirAbsorption, AudioEnvironment));
   addField("flags", TypeS32, Offset(mFlags, AudioEnvironment));
}

// Has two forms, chosen by the first flag: a preset room in 5 bits, or 148 bits of separate
// values. With a preset, the receiver doesn't learn the separate values.
void AudioEnvironment::packData(BitStream* stream)
{
   Parent::packData(stream);
   if (stream->writeFlag(mUseRoom))
   {
      // Clamped because 5 bits would wrap: a room of 40 would arrive as 8, a different preset,
      // where it now goes as the last room.
      stream->writeInt(U32(std::clamp(mRoom, 0, NumRooms - 1)), 5);
      return;
   }
   writeRangedS32(stream, mRoomHF, -10000, 0);
   writeRangedS32(stream, mReflections, -10000, 10000);
   writeRangedS32(stream, mReverb, -10000, 2000);
   writeRangedF32(stream, mRoomRolloffFactor, 0.1f, 10.0f, 8);
   // Eight bits over 0.1..20 make steps of about 0.078: a decay time of 1.0 is sent as 11 and
   // arrives as about 0.958.
   writeRangedF32(stream, mDecayTime, 0.1f, 20.0f, 8);
   writeRangedF32(stream, mDecayHFRatio, 0.1f, 20.0f, 8);
   writeRangedF32(stream, mReflectionsDelay, 0.0f, 0.3f, 9);
   writeRangedF32(stream, mReverbDelay, 0.0f, 0.1f, 7);
   writeRangedS32(stream, mRoomVolume, -10000, 0);
   writeRangedF32(stream, mEffectVolume, 0.0f, 1.0f, 8);
   writeRangedF32(stream, mDamping, 0.0f, 2.0f, 9);
   writeRangedF32(stream, mEnvironmentSize, 1.0f, 100.0f, 10);
   writeRangedF32(stream, mEnvironmentDiffusion, 0.0f, 1.0f, 8);
   // The range lies below zero, so a positive value is sent as 0 and a NaN as -100, the minimum.
   writeRangedF32(stream, mAirAbsorption, -100.0f, 0.0f, 10);
   stream->writeInt(U32(mFlags), 6);
}

// Takes the same branch as packData, led by the flag. The members of the form that wasn't sent
// keep their earlier values.
void AudioEnvironment::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   if ((mUseRoom = stream->readFlag()))
   {
      // Five bits can hold up to 31, past the last preset, so higher numbers become the last room
      // and mRoom stays a valid index.
      mRoom = std::min(S32(stream->readInt(5)), NumRooms - 1);
      return;
   }
   mRoomHF = readRangedS32(stream, -10000, 0);
   mReflections = readRangedS32(stream, -10000, 10000);
   mReverb = readRangedS32(stream, -10000, 2000);
   mRoomRolloffFactor = readRangedF32(stream, 0.1f, 10.0f, 8);
   mDecayTime = readRangedF32(stream, 0.1f, 20.0f, 8);
   mDecayHFRatio = readRangedF32(stream, 0.1f, 20.0f, 8);
   mReflectionsDelay = readRangedF32(stream, 0.0f, 0.3f, 9);
   mReverbDelay = readRangedF32(stream, 0.0f, 0.1f, 7);
   mRoomVolume = readRangedS32(stream, -10000, 0);
   mEffectVolume = readRangedF32(stream, 0.0f, 1.0f, 8);
   mDamping = readRangedF32(stream, 0.0f, 2.0f, 9);
   mEnvironmentSize = readRangedF32(stream, 1.0f, 100.0f, 10);
   mEnvironmentDiffusion = readRangedF32(stream, 0.0f, 1.0f, 8);
   mAirAbsorption = readRangedF32(stream, -100.0f, 0.0f, 10);
   mFlags = S32(stream->readInt(6));
}

//--- console pointer types ---------------------------------------------------------------------

#define AUDIO_POINTER_TYPE(className, typeName)                                                        \
   ConsoleDatablockType(className##Ptr, typeName, sizeof(className*), #className);                     \
   ConsoleGetType(typeName)                                                                            \
   {                                                                                                   \
      className* object = *static_cast<className**>(dptr);                                             \
      if (!object)                                                                                     \
         return "";                                                                                    \
      if (const char* name = object->getName())                                                        \
         return name;                                                                                  \
      char* buffer = Con::getReturnBuffer(16);                                                         \
      std::snprintf(buffer, 16, "%u", object->getId());                                                \
      return buffer;                                                                                   \
   }                                                                                                   \
   ConsoleSetType(typeName)                                                                            \
   {                                                                                                   \
      if (argc != 1)                                                                                   \
      {                                                                                                \
         Con::printf("Cannot set multiple args to a single pointer.");                                 \
         return;                                                                                       \
      }                                                                                                \
      className*& object = *static_cast<className**>(dptr);                                            \
      object = nullptr;                                                                                \
      if (!argv[0][0])                                                                                 \
         return;                                                                                       \
      object = dynamic_cast<className*>(Sim::findObject(argv[0]));                                     \
      if (!object)                                                                                     \
         Con::printf("Object '%s' is not a member of the '%s' data block class", argv[0], #className); \
   }

// The macro gives each class a console type for pointer fields. Reading yields the object's name,
// its id in decimal when it has no name, or an empty string for null; ten digits and the
// terminator fit the 16 bytes. Writing clears the pointer before the lookup, so an empty, unknown
// or wrong-class value leaves null and not the previous object. More than one argument is refused
// before that and changes nothing.
AUDIO_POINTER_TYPE(AudioProfile, TypeAudioProfilePtr)
AUDIO_POINTER_TYPE(AudioDescription, TypeAudioDescriptionPtr)
AUDIO_POINTER_TYPE(AudioEnvironment, TypeAudioEnvironmentPtr)
AUDIO_POINTER_TYPE(AudioSampleEnvironment, TypeAudioSampleEnvironmentPtr)
