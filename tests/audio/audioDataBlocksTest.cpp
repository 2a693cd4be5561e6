// The audio datablocks: corrections made on add, the wire forms (edge cases and hostile values),
// and the profile's description resolved by id.
#include <cmath>
#include <limits>

#include "audioTestSupport.h"
#include "core/bitStream.h"
#include "sim/netConnection.h"
#include "support/capturedOutput.h"

using namespace AudioTests;

namespace
{
   // Sends audio datablocks through a bit stream and compares the copy that arrives with the one
   // that was sent. Three stages can change a value, and the tests keep them apart: registering a
   // local object corrects it, packing narrows it to its wire bits, and unpacking rebuilds it from
   // them. Objects on the stack are never registered, so they show packing and unpacking alone;
   // those made with new are registered and end with deleteObject. The last tests go further, to
   // the script console and to the preload check with its global flag.
   class AudioDataBlockTest : public AudioTest
   {
   };

   /// Packs one datablock and unpacks it into another; the bits written.
   template <class T> U32 roundTrip(T& from, T& to)
   {
      U8 buffer[1500] = {};
      BitStream out(buffer, sizeof(buffer));
      from.packData(&out);
      const U32 bits = out.getCurPos();
      // The reader gets only the bytes the writer reached. That length is rounded up to whole
      // bytes, so up to seven unused bits may follow the last value.
      BitStream in(buffer, S32(out.getPosition()));
      to.unpackData(&in);
      EXPECT_TRUE(in.isValid());
      return bits;
   }
}

TEST_F(AudioDataBlockTest, DescriptionCorrectionsAndWireCases)
{
   // One function changes the description before it is registered; the other sees both ends
   // afterwards, local with its corrections and remote as it came off the wire. The lambdas
   // capture nothing, which lets them convert to plain function pointers.
   struct Case
   {
      const char* what;
      void (*set)(AudioSourceDescription&);
      void (*check)(const AudioSourceDescription& local, const AudioSourceDescription& remote);
   };
   const Case cases[] = {
      { "type 12 stays 12 and arrives as 4", [](AudioSourceDescription& d) { d.type = 12; },
        [](const AudioSourceDescription& l, const AudioSourceDescription& r)
        {
           EXPECT_EQ(l.type, 12);
           // Only the low three bits travel: 12 is 01100 in binary, and 100 is 4.
           EXPECT_EQ(r.type, 4);
        } },
      { "type 31 arrives as 7", [](AudioSourceDescription& d) { d.type = 31; },
        [](const AudioSourceDescription&, const AudioSourceDescription& r) { EXPECT_EQ(r.type, 7); } },
      { "type 40 becomes 0", [](AudioSourceDescription& d) { d.type = 40; },
        [](const AudioSourceDescription& l, const AudioSourceDescription& r)
        {
           // The low three bits of 40 are 0 as well, so only the local value proves that
           // registering made the correction.
           EXPECT_EQ(l.type, 0);
           EXPECT_EQ(r.type, 0);
        } },
      { "2D keeps its distances", [](AudioSourceDescription& d) { d.referenceDistance = d.maxDistance = 0; },
        [](const AudioSourceDescription& l, const AudioSourceDescription&)
        {
           // The remote side is not compared: a 2D description sends no distances.
           EXPECT_EQ(l.referenceDistance, 0.0f);
           EXPECT_EQ(l.maxDistance, 0.0f);
        } },
      { "3D distances corrected",
        [](AudioSourceDescription& d)
        {
           d.is3D = true;
           d.referenceDistance = d.maxDistance = 0;
        },
        [](const AudioSourceDescription& l, const AudioSourceDescription& r)
        {
           // A reference distance of 0 is accepted; only the maximum is raised.
           EXPECT_EQ(l.referenceDistance, 0.0f);
           EXPECT_FLOAT_EQ(l.maxDistance, 0.01f);
           EXPECT_FLOAT_EQ(r.maxDistance, 0.01f);
        } },
      { "cone angles clamped",
        [](AudioSourceDescription& d)
        {
           d.is3D = true;
           d.coneInsideAngle = 400;
           d.coneOutsideAngle = 90;
        },
        [](const AudioSourceDescription& l, const AudioSourceDescription& r)
        {
           EXPECT_EQ(l.coneInsideAngle, 360);
           // 90 is a valid angle by itself. It becomes 360 because the outside angle may not be
           // smaller than the inside one, which was first cut from 400 to 360.
           EXPECT_EQ(l.coneOutsideAngle, 360);
           EXPECT_EQ(r.coneInsideAngle, 360);
           EXPECT_EQ(r.coneOutsideAngle, 360);
        } },
      { "loop gaps: the maximum first, then the minimum, which leaves a negative maximum below it",
        [](AudioSourceDescription& d)
        {
           d.isLooping = true;
           d.minLoopGap = -5;
           d.maxLoopGap = -10;
           d.loopCount = -7;
        },
        [](const AudioSourceDescription& l, const AudioSourceDescription& r)
        {
           EXPECT_EQ(l.minLoopGap, 0);
           // The maximum rises from -10 to the minimum, then still -5; only after that is the
           // minimum raised to 0. Swapping the two steps would give 0 for both.
           EXPECT_EQ(l.maxLoopGap, -5);
           EXPECT_EQ(l.loopCount, -1);
           // The client holds what was sent: unpacking corrects nothing.
           EXPECT_EQ(r.minLoopGap, 0);
           EXPECT_EQ(r.maxLoopGap, -5);
        } },
      { "infinities clamped as any value",
        [](AudioSourceDescription& d)
        {
           d.volume = -std::numeric_limits<F32>::infinity();
           d.is3D = true;
           d.coneOutsideVolume = std::numeric_limits<F32>::infinity();
           d.environmentLevel = -std::numeric_limits<F32>::infinity();
        },
        [](const AudioSourceDescription& l, const AudioSourceDescription&)
        {
           EXPECT_EQ(l.volume, 0.0f);
           EXPECT_EQ(l.coneOutsideVolume, 1.0f);
           EXPECT_EQ(l.environmentLevel, 0.0f);
        } },
      { "volume clamped and sent in 6 bits", [](AudioSourceDescription& d) { d.volume = 7.0f; },
        [](const AudioSourceDescription& l, const AudioSourceDescription& r)
        {
           EXPECT_EQ(l.volume, 1.0f);
           // Full volume is 63 of 63 steps, so it survives the 6 bits exactly.
           EXPECT_EQ(r.volume, 1.0f);
        } },
   };
   for (const Case& c : cases)
   {
      // The checks inside the lambdas carry no text of their own; the trace names the case when
      // one fails.
      SCOPED_TRACE(c.what);
      AudioDescription* local = new AudioDescription;
      c.set(local->mDescription);
      // Registering applies the corrections, so it has to come before packing for the remote copy
      // to receive them.
      ASSERT_TRUE(local->registerObject());
      AudioDescription remote;
      roundTrip(*local, remote);
      c.check(local->mDescription, remote.mDescription);
      local->deleteObject();
   }
}

// The description's bits, least significant first: 6-bit volume, loop flag (and loopCount,
// minLoopGap, maxLoopGap in 32 bits each), streaming flag, 3D flag, type in 3 bits.
TEST_F(AudioDataBlockTest, DescriptionWireBytes)
{
   struct Case
   {
      const char* what;
      void (*set)(AudioSourceDescription&);
      std::vector<U8> bytes;
      U32 bits;
   };
   const Case cases[] = {
      // 111111 0 1 0 001: volume 63, streaming, type 4.
      { "streaming, type 12",
        [](AudioSourceDescription& d)
        {
           // The first byte is 0x3F for the volume plus 0x80 for the streaming flag at bit 7. The
           // type takes bits 9 to 11, and its 4 sets bit 11, which is 0x08 in the second byte.
           d.isStreaming = true;
           d.type = 12;
        },
        { 0xBF, 0x08 },
        12 },
      // Volume 0, loop flag at bit 6, 3 from bit 7, 100 from bit 39, 200 from bit 71, type 7 at bits 105-107.
      { "looping, type 31",
        [](AudioSourceDescription& d)
        {
           d.volume = 0.0f;
           d.isLooping = true;
           // Each 32-bit value starts at the top bit of a byte, so it appears halved one byte
           // later: 100 as 0x32 and 200 as 0x64. The odd 3 splits into 0x80, which joins the loop
           // flag's 0x40 to make 0xC0, and 0x01.
           d.loopCount = 3;
           d.minLoopGap = 100;
           d.maxLoopGap = 200;
           d.type = 31;
        },
        { 0xC0, 0x01, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x0E },
        108 },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      // Never registered, so the bytes show what packing does without the corrections made on add.
      AudioDescription desc;
      c.set(desc.mDescription);
      U8 buffer[64] = {};
      BitStream out(buffer, sizeof(buffer));
      desc.packData(&out);
      // Compared apart from the bytes because extra zero bits within the last byte would not
      // change them.
      EXPECT_EQ(U32(out.getCurPos()), c.bits);
      EXPECT_EQ(std::vector<U8>(buffer, buffer + out.getPosition()), c.bytes);
   }
}

// Kept beyond the corrections: a value from the wire that is no number takes its default; an
// infinity is corrected as any value is.
TEST_F(AudioDataBlockTest, ACopyFromAServerHoldsTheValuesItsServerHolds)
{
   // Values a script set once the server's description stood, which its add would have corrected.
   AudioDescription sent;
   AudioSourceDescription& d = sent.mDescription;
   // Both flags are needed for the values below to travel: distances are sent only for a 3D
   // description, loop gaps only for a looping one.
   d.is3D = true;
   d.isLooping = true;
   d.referenceDistance = std::numeric_limits<F32>::quiet_NaN();
   d.maxDistance = std::numeric_limits<F32>::infinity();
   d.environmentLevel = std::numeric_limits<F32>::quiet_NaN();
   AudioDescription* received = new AudioDescription;
   roundTrip(sent, *received);
   // What is not a number arrives as such, and the infinity stays infinite: unpacking puts no
   // default or limit in their place. The test uses isnan because a NaN is not equal even to
   // itself.
   EXPECT_TRUE(std::isnan(received->mDescription.referenceDistance));
   EXPECT_EQ(received->mDescription.maxDistance, std::numeric_limits<F32>::infinity());
   EXPECT_TRUE(std::isnan(received->mDescription.environmentLevel));

   // This still changes the sent description, through the reference, and the same receiver is
   // unpacked into again, so its earlier values have to be overwritten.
   d.referenceDistance = -1;
   d.maxDistance = 0;
   d.environmentLevel = -1;
   d.minLoopGap = -1;
   roundTrip(sent, *received);
   // Registering normally corrects such values, for instance a 3D maximum of 0 to 0.01 and a
   // negative minimum gap to 0. After an unpack it must leave them alone, or client and server
   // would differ.
   ASSERT_TRUE(received->registerObject());
   EXPECT_EQ(received->mDescription.referenceDistance, -1.0f);
   EXPECT_EQ(received->mDescription.maxDistance, 0.0f);
   EXPECT_EQ(received->mDescription.environmentLevel, -1.0f);
   EXPECT_EQ(received->mDescription.minLoopGap, -1);
   received->deleteObject();
}

TEST_F(AudioDataBlockTest, EnvironmentWireCases)
{
   AudioEnvironment room, remoteRoom;
   room.mRoom = 8;
   // Six bits hold the choice of a room and its number and nothing else; the separate reverb
   // values are not sent with it.
   EXPECT_EQ(roundTrip(room, remoteRoom), 6u);
   EXPECT_TRUE(remoteRoom.mUseRoom);
   EXPECT_EQ(remoteRoom.mRoom, 8);

   AudioEnvironment own, remote;
   own.mUseRoom = false;
   own.mReflectionsDelay = 0.5f;
   own.mDecayTime = 2.0f;
   own.mRoomHF = -20000;
   own.mReverb = 1000;
   roundTrip(own, remote);
   EXPECT_FALSE(remote.mUseRoom);
   // A float outside its range is clamped to the nearest end, here 0.3, whereas an integer wraps,
   // as mRoomHF does below.
   EXPECT_FLOAT_EQ(remote.mReflectionsDelay, 0.3f);
   EXPECT_NEAR(remote.mDecayTime, 2.0f, 0.08f);
   EXPECT_EQ(remote.mReverb, 1000);
   // -20000 - -10000 in 14 bits: -10000 + 16384 = 6384 above the minimum.
   EXPECT_EQ(remote.mRoomHF, -3616);

   AudioSampleEnvironment sample, remoteSample;
   sample.mDirect = -500;
   sample.mOcclusion = 0.5f;
   sample.mRoomRolloff = 30.0f;
   roundTrip(sample, remoteSample);
   EXPECT_EQ(remoteSample.mDirect, -500);
   // Sent in a limited number of steps, so it comes back near 0.5 and not exactly.
   EXPECT_NEAR(remoteSample.mOcclusion, 0.5f, 0.002f);
   EXPECT_EQ(remoteSample.mRoomRolloff, 10.0f);
}

TEST_F(AudioDataBlockTest, ProfileTravelsByIdsAndRefusesNamesOutsideTheTree)
{
   AudioDescription* desc = new AudioDescription;
   // The profile sends its description as an id, so the description must be registered before the
   // profile is packed.
   ASSERT_TRUE(desc->registerObjectWithId(10));
   AudioProfile profile;
   profile.mDescriptionObject = desc;
   profile.mFilename = gStringTable->insert("sounds/chime.wav");
   AudioProfile remote;
   roundTrip(profile, remote);
   // Found by its id when the profile is added (ProfileResolvesALateDescriptionById): a datablock
   // received before then may replace the description of that id.
   EXPECT_EQ(remote.mDescriptionObject, nullptr);
   EXPECT_EQ(remote.mDescriptionId, 10);
   EXPECT_STREQ(remote.mFilename, "sounds/chime.wav");
   EXPECT_TRUE(remote.mPreload);

   // A parent directory, an absolute path, a backslash and a drive colon. The refusal is made on
   // receipt: unpacking marks the stream invalid and leaves the file name empty.
   for (const char* name : { "../outside.wav", "/etc/passwd", "a\\b.wav", "c:x.wav" })
   {
      profile.mFilename = gStringTable->insert(name);
      // Packed by hand because roundTrip expects the stream to be valid after unpacking.
      U8 buffer[512] = {};
      BitStream out(buffer, sizeof(buffer));
      profile.packData(&out);
      BitStream in(buffer, S32(out.getPosition()));
      CapturedOutput output;
      AudioProfile hostile;
      hostile.unpackData(&in);
      EXPECT_FALSE(in.isValid()) << name;
      EXPECT_STREQ(hostile.mFilename, "") << name;
   }
   desc->deleteObject();
}

TEST_F(AudioDataBlockTest, ProfileResolvesALateDescriptionById)
{
   AudioProfile* profile = new AudioProfile;
   // Only the id is set, which is the state a profile is in after unpacking.
   profile->mDescriptionId = 12;
   AudioDescription* desc = new AudioDescription;
   ASSERT_TRUE(desc->registerObjectWithId(12));
   // The id is looked up during this call, so the description has to be registered by now, though
   // it did not yet exist when the profile was made.
   ASSERT_TRUE(profile->registerObjectWithId(13));
   EXPECT_EQ(profile->mDescriptionObject, desc);
   // The profile goes first, so that it never points at a deleted description.
   profile->deleteObject();
   desc->deleteObject();
}

TEST_F(AudioDataBlockTest, RangedValuesUseJustEnoughBits)
{
   U8 buffer[64] = {};
   BitStream out(buffer, sizeof(buffer));
   writeRangedS32(&out, -2500, -10000, 0);
   // -10000 to 0 is 10001 values: too many for 13 bits (8192), within 14 (16384).
   EXPECT_EQ(out.getCurPos(), 14u);
   writeRangedF32(&out, 0.05f, 0.0f, 0.1f, 7);
   // 14 bits of the integer plus the 7 asked for. Seven bits give 127 steps of about 0.0008 over
   // this range, which is why the check below allows 0.001.
   EXPECT_EQ(out.getCurPos(), 21u);
   BitStream in(buffer, S32(out.getPosition()));
   // The stream stores neither types nor ranges, so values must be read in the order they were
   // written and with the same limits.
   EXPECT_EQ(readRangedS32(&in, -10000, 0), -2500);
   EXPECT_NEAR(readRangedF32(&in, 0.0f, 0.1f, 7), 0.05f, 0.001f);
}

// An integer outside its wire range travels as the low bits of value - min: it wraps, and a
// value that still fits those bits arrives as it was, past the range's maximum.
TEST_F(AudioDataBlockTest, RangedIntegersOutsideTheirRangeWrap)
{
   const struct
   {
      S32 value, min, max;
      // The width follows from the range, not from the value: spans of 10000 and 11000 need 14
      // bits, a span of 20000 needs 15.
      U32 bits;
      S32 received;
   } cases[] = {
      { 5000, -10000, 0, 14, 5000 },     // 15000 fits 14 bits
      { 3000, -10000, 1000, 14, 3000 },  // 13000 fits 14 bits
      { -20000, -10000, 0, 14, -3616 },  // -10000 mod 16384 = 6384
      { 10000, -10000, 0, 14, -6384 },   // 20000 mod 16384 = 3616
      { 30000, -10000, 10000, 15, -2768 }, // 40000 mod 32768 = 7232
   };
   for (const auto& c : cases)
   {
      U8 buffer[16] = {};
      BitStream out(buffer, sizeof(buffer));
      writeRangedS32(&out, c.value, c.min, c.max);
      EXPECT_EQ(out.getCurPos(), c.bits) << c.value;
      BitStream in(buffer, S32(out.getPosition()));
      // The reader adds the minimum back to the bits it finds. For 10000 sent from -10000 to 0,
      // 20000 - 16384 leaves 3616, and 3616 - 10000 is -6384.
      EXPECT_EQ(readRangedS32(&in, c.min, c.max), c.received) << c.value;
   }

   AudioEnvironment own, remote;
   own.mUseRoom = false;
   // The same wrapping through whole datablocks. The values repeat rows of the table above, so the
   // results also depend on the ranges packData and unpackData use for these fields.
   own.mRoomHF = 5000;
   own.mRoomVolume = 10000;
   roundTrip(own, remote);
   EXPECT_EQ(remote.mRoomHF, 5000);
   EXPECT_EQ(remote.mRoomVolume, -6384);

   AudioSampleEnvironment sample, remoteSample;
   sample.mDirect = 3000;
   sample.mOutsideVolumeHF = -20000;
   roundTrip(sample, remoteSample);
   EXPECT_EQ(remoteSample.mDirect, 3000);
   EXPECT_EQ(remoteSample.mOutsideVolumeHF, -3616);
}

TEST_F(AudioDataBlockTest, DatablockProfileRefusesADescriptionThatIsNotOne)
{
   // Has to exist before the script runs, since the refusal is printed while the datablock is
   // being created.
   CapturedOutput output;
   Con::evaluate(
      "new AudioDescription(LocalOnlyDescription) { volume = 0.5; };"
      "datablock AudioProfile(NetworkedProfile) { filename = \"x.wav\"; description = LocalOnlyDescription; };"
      "new AudioProfile(LocalProfile) { filename = \"x.wav\"; description = LocalOnlyDescription; };");
   EXPECT_TRUE(output.contains("AudioProfile: data dataBlock not networkable (use datablock to create)."))
      << output.all();
   // A refused datablock must not stay behind under its name.
   EXPECT_EQ(Sim::findObject("NetworkedProfile"), nullptr);
   // The profile made with new is not sent to clients, so it may use a local description.
   SimObject* local = Sim::findObject("LocalProfile");
   EXPECT_NE(local, nullptr);
   // The check above does not end the test, so the cleanup still runs and has to allow for a null
   // pointer.
   if (local)
      local->deleteObject();
   // Both objects were created by the script under global names; left alive, they would still be
   // found by tests that run later.
   if (SimObject* desc = Sim::findObject("LocalOnlyDescription"))
      desc->deleteObject();
}

TEST_F(AudioDataBlockTest, ClientPreloadNeedsTheFileOnlyWhileFilesAreRequired)
{
   AudioProfile profile;
   profile.mFilename = gStringTable->insert("missing.wav");
   char error[256] = "";
   EXPECT_TRUE(profile.preload(false, error));
   // A global flag, so it must be set back at the end. The checks in between are EXPECTs, which do
   // not return early and so cannot skip the reset.
   NetConnection::requireFilesFlag = true;
   EXPECT_FALSE(profile.preload(false, error));
   // With true as its first argument, preload accepts the missing file even while files are
   // required.
   EXPECT_TRUE(profile.preload(true, error));
   writeFile("missing.wav", makeWav(8000, 1, 8, 0.05f, 440));
   // The same call failed above; only the file's presence has changed.
   EXPECT_TRUE(profile.preload(false, error));
   NetConnection::requireFilesFlag = false;
}
