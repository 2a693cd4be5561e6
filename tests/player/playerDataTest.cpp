// The player datablock: its checks and derived values in preload, and its wire form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audioDataBlocks.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "fx/splash.h"
#include "game/decalData.h"
#include "player/player.h"
#include "support/capturedOutput.h"
#include "support/handBits.h"

namespace
{
   // A substring search over each captured line, so text printed before or after the expected
   // message on the same line does not matter. With no lines captured it returns false.
   bool printed(const CapturedOutput& output, const std::string& text)
   {
      for (const CapturedOutput::Line& line : output.lines())
         if (line.text.find(text) != std::string::npos)
            return true;
      return false;
   }

   // Each case changes a default PlayerData through set, runs preload on it, and asks holds
   // whether the values left behind are right. The cases are independent: nothing carries over
   // from one row to the next, so rows can be added or moved freely.
   TEST(PlayerDataTest, PreloadClampsAndDerives)
   {
      // One row of the table. The two function pointers take lambdas, which convert to them only
      // while they capture nothing, so every value a row needs has to be written inside its own
      // lambdas.
      struct Case
      {
         const char* what;
         void (*set)(PlayerData&);
         bool (*holds)(const PlayerData&);
         // The text that preload must print for this row. Null makes the opposite demand: no range
         // message and no datablock message may appear.
         const char* message;
      };
      // Rows that set only one field lean on the defaults for the rest. A maxJumpSpeed not greater
      // than the default minJumpSpeed is replaced by 500.1, as with 400, 500 and NaN, while 500.5
      // stays. The surface rows set nothing and expect 0.1736 and 0.2079, the cosines of 80 and 78
      // degrees.
      const Case cases[] = {
         { "jumpDelay 200", [](PlayerData& d) { d.jumpDelay = 200; },
           [](const PlayerData& d) { return d.jumpDelay == 127; }, "PlayerData:: Jump delay exceeds range (0-127)" },
         { "recoverDelay 128", [](PlayerData& d) { d.recoverDelay = 128; },
           [](const PlayerData& d) { return d.recoverDelay == 127; },
           "PlayerData:: Recover delay exceeds range (0-127)" },
         // Negative delays pass unchanged and silently.
         { "recoverDelay -5", [](PlayerData& d) { d.recoverDelay = -5; },
           [](const PlayerData& d) { return d.recoverDelay == -5; }, nullptr },
         { "jumpDelay -5", [](PlayerData& d) { d.jumpDelay = -5; },
           [](const PlayerData& d) { return d.jumpDelay == -5; }, nullptr },
         { "delays 127", [](PlayerData& d) { d.recoverDelay = d.jumpDelay = 127; },
           [](const PlayerData& d) { return d.recoverDelay == 127 && d.jumpDelay == 127; }, nullptr },
         { "pickupRadius 0", [](PlayerData& d) { d.boundingBox.set(1.2f, 1.0f, 2.3f); },
           [](const PlayerData& d) { return d.pickupRadius == 1.2f && d.pickupDelta == 0; }, nullptr },
         { "pickupRadius 5",
           [](PlayerData& d)
           {
              // The larger horizontal side is 1.2, so the radius may reach at most twice that. 5
              // is cut to 2.4, and pickupDelta is the difference 2.4 - 1.2 = 1.2, truncated to 1.
              // In the row above, radius 0 is raised to 1.2 and the difference is 0. The height
              // 2.3 plays no part.
              d.boundingBox.set(1.2f, 1.0f, 2.3f);
              d.pickupRadius = 5.0f;
           },
           [](const PlayerData& d) { return d.pickupRadius == 2.4f && d.pickupDelta == 1; }, nullptr },
         // An inverted box: d is negative, so the radius becomes 2d and the difference d, truncated.
         { "box -1 -1 2", [](PlayerData& d) { d.boundingBox.set(-1.0f, -1.0f, 2.0f); },
           [](const PlayerData& d) { return d.pickupRadius == -2.0f && d.pickupDelta == -1; }, nullptr },
         { "box -1.5 -2 2", [](PlayerData& d) { d.boundingBox.set(-1.5f, -2.0f, 2.0f); },
           [](const PlayerData& d) { return d.pickupRadius == -3.0f && d.pickupDelta == -1; }, nullptr },
         { "maxJumpSpeed 400", [](PlayerData& d) { d.maxJumpSpeed = 400.0f; },
           [](const PlayerData& d) { return d.maxJumpSpeed == 500.1f; }, nullptr },
         // NaN is not greater than minJumpSpeed either.
         { "maxJumpSpeed NaN", [](PlayerData& d) { d.maxJumpSpeed = NAN; },
           [](const PlayerData& d) { return d.maxJumpSpeed == 500.1f; }, nullptr },
         { "maxJumpSpeed 500", [](PlayerData& d) { d.maxJumpSpeed = 500.0f; },
           [](const PlayerData& d) { return d.maxJumpSpeed == 500.1f; }, nullptr },
         { "maxJumpSpeed 500.5", [](PlayerData& d) { d.maxJumpSpeed = 500.5f; },
           [](const PlayerData& d) { return d.maxJumpSpeed == 500.5f; }, nullptr },
         { "surface cosines", [](PlayerData&) {},
           [](const PlayerData& d)
           { return std::fabs(d.runSurfaceCos - 0.1736f) < 1e-4f && std::fabs(d.jumpSurfaceCos - 0.2079f) < 1e-4f; },
           nullptr },
         // An angle without a cosine lets no surface be run or jumped on; nothing is said.
         { "runSurfaceAngle 1e39", [](PlayerData& d) { d.runSurfaceAngle = INFINITY; },
           [](const PlayerData& d) { return std::isinf(d.runSurfaceAngle) && std::isnan(d.runSurfaceCos); }, nullptr },
         { "jumpSurfaceAngle NaN", [](PlayerData& d) { d.jumpSurfaceAngle = NAN; },
           [](const PlayerData& d) { return std::isnan(d.jumpSurfaceAngle) && std::isnan(d.jumpSurfaceCos); },
           nullptr },
         { "pickupRadius 1e39",
           [](PlayerData& d)
           {
              d.boundingBox.set(1.2f, 1.0f, 2.3f);
              // Infinity is held by the same upper limit as any radius that is too large, so the
              // result equals that of the row with 5: radius 2.4 and delta 1.
              d.pickupRadius = INFINITY;
           },
           [](const PlayerData& d) { return d.pickupRadius == 2.4f && d.pickupDelta == 1; }, nullptr },
         { "pickup beyond integers",
           [](PlayerData& d)
           {
              // Here the radius 1.5e20 lies between the side 1e20 and its double 2e20 and is kept.
              // The difference of 5e19 does not fit in an S32, so the conversion has to stop at
              // S32_MAX. A plain cast of such a float is undefined in C++. The next row checks the
              // same at S32_MIN.
              d.boundingBox.set(1.0e20f, 1.0f, 2.3f);
              d.pickupRadius = 1.5e20f;
           },
           [](const PlayerData& d) { return d.pickupRadius == 1.5e20f && d.pickupDelta == S32_MAX; }, nullptr },
         { "pickup below integers", [](PlayerData& d) { d.boundingBox.set(-1.0e20f, -1.0e20f, 2.3f); },
           [](const PlayerData& d) { return d.pickupRadius == -2.0e20f && d.pickupDelta == S32_MIN; }, nullptr },
         { "minJumpEnergy raised", [](PlayerData& d) { d.jumpEnergyDrain = 7.0f; },
           [](const PlayerData& d) { return d.minJumpEnergy == 7.0f; }, nullptr },
         // Kept: what is divided by it and not finite adds nothing in the tick.
         { "mass 0", [](PlayerData& d) { d.mass = 0.0f; }, [](const PlayerData& d) { return d.mass == 0.0f; },
           nullptr },
         { "mass NaN", [](PlayerData& d) { d.mass = NAN; }, [](const PlayerData& d) { return std::isnan(d.mass); },
           nullptr },
         // A negative mass passes unchanged and silently.
         { "mass -3", [](PlayerData& d) { d.mass = -3.0f; }, [](const PlayerData& d) { return d.mass == -3.0f; },
           nullptr },
         { "box empty or inverted", [](PlayerData& d) { d.boundingBox.set(-1.0f, 0.0f, 2.3f); },
           [](const PlayerData& d) { return d.boundingBox == Point3F(-1.0f, 0.0f, 2.3f); }, nullptr },
         // Kept: the player's own box takes the default side where one is not finite.
         { "box NaN", [](PlayerData& d) { d.boundingBox.set(1.0f, NAN, 2.3f); },
           [](const PlayerData& d) { return std::isnan(d.boundingBox.y) && d.boundingBox.x == 1.0f; }, nullptr },
         // Kept: the run acceleration it makes not finite adds nothing in the tick.
         { "runForce -1e39", [](PlayerData& d) { d.runForce = -INFINITY; },
           [](const PlayerData& d) { return d.runForce == -INFINITY; }, nullptr },
         { "no shape: the table actions only", [](PlayerData&) {},
           [](const PlayerData& d)
           {
              // Without a shape no sequence can be found, yet the table actions keep their slots
              // and names and have sequence -1. lookAction is then 0, so 0 does not by itself show
              // that a look sequence exists.
              return d.actionCount == 8 && d.lookAction == 0 && d.actionList[5].sequence == -1 &&
                     std::string(d.actionList[6].name) == "standjump";
           },
           nullptr },
      };
      for (const Case& c : cases)
      {
         // Capturing starts before the datablock is built and preloaded, and a new capture for
         // each row keeps the message of one case from satisfying or spoiling the next.
         CapturedOutput output;
         PlayerData data;
         c.set(data);
         // Starts as an empty string, so the failure text below can be printed even if preload
         // returns false without writing a reason.
         char error[256] = "";
         // ASSERT ends the whole test at the first preload that fails, because the derived values
         // would mean nothing then. The EXPECT checks below only record a failure and let the
         // remaining rows run.
         ASSERT_TRUE(data.preload(true, error)) << c.what << ": " << error;
         EXPECT_TRUE(c.holds(data)) << c.what;
         if (c.message)
         {
            EXPECT_TRUE(printed(output, c.message)) << c.what;
         }
         else
         {
            // Two searches are needed: the delay messages begin with \"PlayerData::\" and do not
            // contain \"PlayerData(\", so the first search alone would miss them. Other output is
            // allowed.
            EXPECT_EQ(output.all().find("PlayerData("), std::string::npos) << c.what << ": " << output.all();
            EXPECT_EQ(output.all().find("exceeds range"), std::string::npos) << c.what << ": " << output.all();
         }
      }
   }

   // Complements the table above: there the derived results matter, here only that preload leaves
   // the field as it was set and prints nothing starting with \"PlayerData(\". A new clamp or
   // warning on one of these fields makes its row fail.
   TEST(PlayerDataTest, ValuesThatAreNotFiniteAreKeptSilently)
   {
      // A value the movement only compares, or whose term the tick or the effect holds where it is
      // not finite, is kept as set, without a word.
      const struct
      {
         const char* field;
         // A pointer to member lets one loop set and read back whichever float the row names. The
         // field string repeats the name only for messages, so the two must be kept in step by
         // hand.
         F32 PlayerData::*member;
         F32 value;
      } cases[] = {
         { "minImpactSpeed", &PlayerData::minImpactSpeed, INFINITY },
         { "minImpactSpeed", &PlayerData::minImpactSpeed, NAN },
         { "runForce", &PlayerData::runForce, INFINITY },
         { "minRunEnergy", &PlayerData::minRunEnergy, INFINITY },
         { "maxTimeScale", &PlayerData::maxTimeScale, INFINITY },
         { "bubbleEmitTime", &PlayerData::bubbleEmitTime, NAN },
         { "boxHeadPercentage", &PlayerData::boxHeadPercentage, -INFINITY },
         { "maxForwardSpeed", &PlayerData::maxForwardSpeed, INFINITY },
         { "maxSideSpeed", &PlayerData::maxSideSpeed, NAN },
         { "jumpForce", &PlayerData::jumpForce, INFINITY },
         { "upResistFactor", &PlayerData::upResistFactor, NAN },
         { "maxLookAngle", &PlayerData::maxLookAngle, NAN },
         { "minLookAngle", &PlayerData::minLookAngle, INFINITY },
         { "maxFreelookAngle", &PlayerData::maxFreelookAngle, -INFINITY },
         { "maxStepHeight", &PlayerData::maxStepHeight, INFINITY },
         { "decalOffset", &PlayerData::decalOffset, NAN },
         { "footPuffRadius", &PlayerData::footPuffRadius, INFINITY },
         { "splashFreqMod", &PlayerData::splashFreqMod, INFINITY },
         { "groundImpactShakeDuration", &PlayerData::groundImpactShakeDuration, INFINITY },
         { "mass", &PlayerData::mass, 0.0f },
         { "mass", &PlayerData::mass, INFINITY },
         { "mass", &PlayerData::mass, -INFINITY },
         { "mass", &PlayerData::mass, NAN },
      };
      for (const auto& c : cases)
      {
         // Several fields appear more than once, so the value is added to tell the rows apart, as
         // in \"mass inf\" and \"mass nan\".
         const std::string what = std::string(c.field) + " " + std::to_string(c.value);
         CapturedOutput output;
         PlayerData data;
         data.*c.member = c.value;
         char error[256] = "";
         ASSERT_TRUE(data.preload(true, error)) << what << ": " << error;
         const F32 kept = data.*c.member;
         // NaN compares unequal even to itself, so it needs isnan. Infinities and zero can be
         // compared directly, and for infinity this also checks the sign.
         EXPECT_TRUE(std::isnan(c.value) ? std::isnan(kept) : kept == c.value) << what;
         EXPECT_EQ(output.all().find("PlayerData("), std::string::npos) << what << ": " << output.all();
      }
   }

   // Packs one datablock with packData and writes the same fields by hand into a second stream,
   // then compares the two byte for byte. The order of the arrays and of the hand calls is the
   // wire order, so a field added, moved or resized in packData must be changed here at the same
   // place. A round trip alone would not notice a change made equally to both directions.
   TEST(PlayerDataTest, WireFormIsTheListedOrderBitForBit)
   {
      PlayerData sent;
      // Every sent float a value of its own, so that two swapped fields show.
      F32* const floats2[] = { &sent.minLookAngle,
                               &sent.maxLookAngle,
                               &sent.maxFreelookAngle,
                               &sent.maxTimeScale,
                               &sent.maxStepHeight,
                               &sent.runForce,
                               &sent.runEnergyDrain,
                               &sent.minRunEnergy,
                               &sent.maxForwardSpeed,
                               &sent.maxBackwardSpeed,
                               &sent.maxSideSpeed,
                               &sent.maxUnderwaterForwardSpeed,
                               &sent.maxUnderwaterBackwardSpeed,
                               &sent.maxUnderwaterSideSpeed,
                               &sent.runSurfaceAngle };
      // The floats are split into groups because other fields travel between them: recoverDelay
      // comes before this group and jumpDelay after it. The arrays hold pointers, so the same list
      // first assigns the values and later writes the expected ones.
      F32* const floats4[] = { &sent.recoverRunForceScale, &sent.jumpForce,    &sent.jumpEnergyDrain,
                               &sent.minJumpEnergy,        &sent.minJumpSpeed, &sent.maxJumpSpeed,
                               &sent.jumpSurfaceAngle };
      F32* const floats6[] = { &sent.horizMaxSpeed,           &sent.horizResistSpeed,
                               &sent.horizResistFactor,       &sent.upMaxSpeed,
                               &sent.upResistSpeed,           &sent.upResistFactor,
                               &sent.splashVelocity,          &sent.splashAngle,
                               &sent.splashFreqMod,           &sent.splashVelEpsilon,
                               &sent.bubbleEmitTime,          &sent.mediumSplashSoundVelocity,
                               &sent.hardSplashSoundVelocity, &sent.exitSplashSoundVelocity,
                               &sent.footstepSplashHeight,    &sent.minImpactSpeed };
      F32* const floats12[] = { &sent.groundImpactMinSpeed,    &sent.groundImpactShakeFreq.x,
                                &sent.groundImpactShakeFreq.y, &sent.groundImpactShakeFreq.z,
                                &sent.groundImpactShakeAmp.x,  &sent.groundImpactShakeAmp.y,
                                &sent.groundImpactShakeAmp.z,  &sent.groundImpactShakeDuration,
                                &sent.groundImpactShakeFalloff };
      // Each field takes the next step of a quarter: minLookAngle gets 0.75, maxLookAngle 1.0, and
      // so on up to 12.25 for groundImpactShakeFalloff. Quarters are exact in binary, so no two
      // fields can round to the same value.
      F32 next = 0.5f;
      for (F32* field : floats2)
         *field = (next += 0.25f);
      for (F32* field : floats4)
         *field = (next += 0.25f);
      for (F32* field : floats6)
         *field = (next += 0.25f);
      for (F32* field : floats12)
         *field = (next += 0.25f);
      sent.renderFirstPerson = false;
      sent.recoverDelay = 40;
      // Has to stay within 0 to 127, since this field travels in 7 bits and preload, which would
      // clamp it, is not run here.
      sent.jumpDelay = 100;
      sent.boundingBox.set(1.25f, 0.75f, 2.5f);
      sent.footPuffNumParts = 9;
      sent.footPuffRadius = 0.375f;
      sent.decalOffset = 0.125f;
      // Referenced datablocks, by id only (ids 3 to 1026 travel as 0 to 1023).
      AudioProfile first, last;
      // By the offset of 3, id 4 travels as 1 and id 1026 as 1023, the largest value of the range.
      // They fill the first and last sound slots, so a loop that starts late or stops early shows.
      first.setId(4);
      last.setId(1026);
      sent.sound[0] = &first;
      sent.sound[PlayerData::MaxSounds - 1] = &last;
      ParticleEmitterData puff, dust, froth;
      puff.setId(100);
      dust.setId(101);
      froth.setId(102);
      DecalData decal;
      decal.setId(200);
      SplashData splash;
      splash.setId(300);
      sent.footPuffEmitter = &puff;
      sent.decalData = &decal;
      sent.dustEmitter = &dust;
      sent.splash = &splash;
      // Only the middle one of the three slots is filled, so that null entries are tested on both
      // sides of a reference.
      sent.splashEmitterList[1] = &froth;

      // Both vectors start out zeroed. The last byte may be only partly written, and its unused
      // bits must be equal in both for the memcmp below to hold.
      std::vector<U8> packed(4096), built(4096);
      BitStream out(packed.data(), S32(packed.size()));
      sent.packData(&out);

      BitStream expected(built.data(), S32(built.size()));
      // The qualified call writes just the base class part, which comes first on the wire. That
      // part is taken from the code itself, so this test pins only what PlayerData adds after it.
      sent.ShapeBaseData::packData(&expected);
      HandBits hand{ expected };
      hand.flag(false);
      for (F32* field : floats2)
         hand.f32(*field);
      // recoverDelay travels as a full 32-bit integer, unlike jumpDelay, which takes 7 bits,
      // although preload holds both to the same upper limit of 127.
      hand.s32(40);
      for (F32* field : floats4)
         hand.f32(*field);
      // Written straight to the stream because this is the one field with a width of its own. The
      // hand helper writes to the same stream, so the calls must stay in this order.
      expected.writeInt(100, 7);
      for (F32* field : floats6)
         hand.f32(*field);
      // Every sound slot is written, filled or not, and 0 stands for a null reference. Raising
      // MaxSounds therefore changes the wire form for both sides.
      for (U32 i = 0; i < PlayerData::MaxSounds; i++)
         hand.ref(i == 0 ? 4 : i == PlayerData::MaxSounds - 1 ? 1026 : 0);
      hand.f32(1.25f);
      hand.f32(0.75f);
      hand.f32(2.5f);
      hand.ref(100);
      hand.s32(9);
      hand.f32(0.375f);
      hand.ref(200);
      hand.f32(0.125f);
      hand.ref(101);
      hand.ref(300);
      // The three splash emitter slots: empty, 102, empty.
      hand.ref(0);
      hand.ref(102);
      hand.ref(0);
      for (F32* field : floats12)
         hand.f32(*field);

      // The lengths must agree before the bytes are worth comparing. Once a field has the wrong
      // width, everything after it is shifted, and memcmp would only report a difference without
      // that hint.
      ASSERT_EQ(out.getCurPos(), expected.getCurPos());
      EXPECT_EQ(std::memcmp(packed.data(), built.data(), out.getPosition()), 0);

      // Read back, the references are ids until preload resolves them.
      BitStream in(packed.data(), S32(packed.size()));
      PlayerData received;
      received.unpackData(&in);
      // Reading must end exactly where writing ended. A field read with the wrong width would
      // shift whatever is unpacked after it in the same stream.
      EXPECT_EQ(in.getCurPos(), out.getCurPos());
      EXPECT_EQ(received.soundId[0], 4);
      EXPECT_EQ(received.soundId[PlayerData::MaxSounds - 1], 1026);
      // A slot that was null when packed arrives as id 0, which is also how the hand-written form
      // above marks it.
      EXPECT_EQ(received.soundId[1], 0);
      EXPECT_EQ(received.jumpDelay, 100);
      // The last field on the wire, so it comes out right only if the fields before it were read
      // with their proper widths.
      EXPECT_EQ(received.groundImpactShakeFalloff, sent.groundImpactShakeFalloff);
   }

   // Preload is skipped on purpose of the cases: 200 would be clamped to 127 there, whereas the
   // stream alone cuts it to its low bits.
   TEST(PlayerDataTest, JumpDelayTravelsAsItsLowSevenBits)
   {
      // An unsigned integer of 7 bits: negative delays arrive as their low bits.
      const struct
      {
         // The received value is the sent one modulo 128: 200 - 128 = 72, -5 + 128 = 123, and -128
         // has seven zero bits at the bottom and arrives as 0. Only 0 to 127 survive unchanged, so
         // a negative delay that preload lets through becomes a long positive one on the other
         // side.
         S32 sent, received;
      } cases[] = { { 0, 0 }, { 20, 20 }, { 127, 127 }, { -1, 127 }, { -5, 123 }, { -128, 0 }, { 200, 72 } };
      for (const auto& c : cases)
      {
         PlayerData sent;
         sent.jumpDelay = c.sent;
         U8 buffer[2048];
         BitStream out(buffer, sizeof(buffer));
         sent.packData(&out);
         BitStream in(buffer, sizeof(buffer));
         PlayerData received;
         received.unpackData(&in);
         EXPECT_EQ(in.getCurPos(), out.getCurPos()) << c.sent;
         EXPECT_EQ(received.jumpDelay, c.received) << c.sent;
      }
   }

   // Checks that unpackData mirrors packData for a sample of fields spread over the wire form,
   // including a flag, integers, a vector and the last float. The exact layout is left to the
   // bit-for-bit test.
   TEST(PlayerDataTest, WireFormRoundTrips)
   {
      PlayerData sent;
      sent.renderFirstPerson = false;
      sent.maxForwardSpeed = 12.5f;
      sent.recoverDelay = 40;
      sent.jumpDelay = 20;
      // 1.2 and 0.8 have no exact binary form, but the floats travel with their full bits, so the
      // check below can ask for equality rather than closeness.
      sent.boundingBox.set(1.2f, 0.8f, 2.0f);
      sent.footPuffNumParts = 7;
      sent.groundImpactShakeFalloff = 4.0f;
      sent.minImpactSpeed = 30.0f;
      sent.pickupRadius = 3.0f; // not sent
      U8 buffer[2048];
      BitStream out(buffer, sizeof(buffer));
      sent.packData(&out);
      BitStream in(buffer, sizeof(buffer));
      PlayerData received;
      received.unpackData(&in);
      EXPECT_EQ(in.getCurPos(), out.getCurPos());
      EXPECT_FALSE(received.renderFirstPerson);
      EXPECT_EQ(received.maxForwardSpeed, 12.5f);
      EXPECT_EQ(received.recoverDelay, 40);
      EXPECT_EQ(received.jumpDelay, 20);
      EXPECT_EQ(received.boundingBox, Point3F(1.2f, 0.8f, 2.0f));
      EXPECT_EQ(received.footPuffNumParts, 7);
      EXPECT_EQ(received.groundImpactShakeFalloff, 4.0f);
      EXPECT_EQ(received.minImpactSpeed, 30.0f);
      // Still the default of a new PlayerData, not the 3 set on the sender. The bounding box does
      // travel, and preload raises a radius of 0 to the larger horizontal side.
      EXPECT_EQ(received.pickupRadius, 0.0f);
   }
}

#include <memory>
#include <vector>

#include "gameplayTestWorld.h"
#include "ts/tsShapeBuilder.h"

namespace
{
   using namespace gameplayTestWorld;

   // The tests here take a shape through its whole path: it is built in memory, written as a file
   // by writeShape, then named in a new datablock by preloaded, whose action table is checked. The
   // shape file must be written before the datablock is added.
   class PlayerActionTableTest : public GameplayWorld
   {
   protected:
      void writeShape(const char* path, TSShape* made)
      {
         // Takes ownership of the pointer at once, so the shape is freed on every way out,
         // including an early return by the ASSERT below. Callers must not use or delete it
         // afterwards.
         std::unique_ptr<TSShape> shape(made);
         // 4 << 20 is 4,194,304 bytes, a fixed limit for the written shape.
         std::vector<char> buffer(4 << 20);
         MemStream out(U32(buffer.size()), buffer.data());
         ASSERT_TRUE(shape->write(out));
         // The length is given explicitly because shape data is binary and may contain zero bytes,
         // at which a plain C string would end. It also leaves out the unused rest of the buffer.
         ScratchDirectory::writeFile(path, std::string(buffer.data(), out.getPosition()));
      }

      /// A one-node shape whose sequences, named in order, move nothing.
      static TSShape* bareSequences(std::initializer_list<const char*> names)
      {
         TSShapeBuilder b;
         b.addNode("root", -1, Point3F(0, 0, 0));
         b.addSubshape();
         for (const char* name : names)
         {
            // Gets a name, two keyframes and a duration of one second, but no ground motion. That
            // absence is what the test of default directions and speeds relies on.
            TSShape::Sequence sequence;
            sequence.nameIndex = b.name(name);
            sequence.keyframeCount = 2;
            sequence.duration = 1.0f;
            b.sequences.push_back(sequence);
         }
         return b.build();
      }

      PlayerData* preloaded(const char* shape)
      {
         PlayerData* data = new PlayerData;
         // The name must be set before the datablock is added, since the tests read the finished
         // action table straight from the pointer that addDataBlock returns.
         data->shapeName = gStringTable->insert(shape);
         return addDataBlock(data);
      }
   };

   TEST_F(PlayerActionTableTest, TableActionsThenTheShapesOtherSequences)
   {
      // \"root\" and \"run\" match table actions and fill slots 0 and 1. \"look\" and
      // \"celebrate\" are not in the table and are appended in shape order as 8 and 9, which gives
      // 8 + 2 = 10 actions.
      writeShape("shapes/fourSequences.dts", bareSequences({ "root", "run", "look", "celebrate" }));
      PlayerData* data = preloaded("shapes/fourSequences.dts");
      EXPECT_EQ(data->actionCount, 10);
      EXPECT_EQ(data->lookAction, 8);
      EXPECT_STREQ(data->actionList[8].name, "look");
      EXPECT_STREQ(data->actionList[9].name, "celebrate");
      // A table action the shape lacks keeps its slot with sequence -1, so the indexes of later
      // actions do not depend on which sequences a shape has.
      EXPECT_EQ(data->actionList[2].sequence, -1);
      // Without ground motion "run" keeps its default direction at speed 1, unscaled; "root" stands.
      EXPECT_EQ(data->actionList[1].dir, Point3F(0.0f, 1.0f, 0.0f));
      EXPECT_EQ(data->actionList[1].speed, 1.0f);
      EXPECT_FALSE(data->actionList[1].velocityScale);
      EXPECT_EQ(data->actionList[0].speed, 0.0f);
   }

   // The counterpart with real ground motion: direction and speed are now measured from the shape
   // instead of taken from the table, and velocityScale is set. It also covers deaths and the
   // nodes looked up by preload.
   TEST_F(PlayerActionTableTest, TheDemoPlayerMeasuresItsGroundMotion)
   {
      writeShape("shapes/player.dts", DemoShapes::make("player"));
      PlayerData* data = preloaded("shapes/player.dts");
      // More than 8 means the shape added sequences of its own beyond the table actions. The
      // ASSERT stops here otherwise, as the checks below index into the table.
      ASSERT_GT(data->actionCount, 8);
      for (S32 i = 0; i < PlayerData::NumTableActionAnims; i++)
         EXPECT_NE(data->actionList[i].sequence, -1) << data->actionList[i].name;
      struct Case
      {
         S32 action;
         Point3F dir;
         F32 speed;
      };
      // Action 1 is \"run\", expected along +y at speed 8. Actions 2 and 3 go along -y and -x at
      // 6. The differing speeds show that each sequence is measured for itself.
      for (const Case& c : { Case{ 1, Point3F(0, 1, 0), 8.0f }, Case{ 2, Point3F(0, -1, 0), 6.0f },
                             Case{ 3, Point3F(-1, 0, 0), 6.0f } })
      {
         // The length of the difference checks all three components at once. A tolerance is used
         // because these values are computed from the animation, unlike the exact defaults in the
         // test above.
         EXPECT_NEAR((data->actionList[c.action].dir - c.dir).len(), 0.0f, 1e-4f) << c.action;
         EXPECT_NEAR(data->actionList[c.action].speed, c.speed, 1e-3f) << c.action;
         EXPECT_TRUE(data->actionList[c.action].velocityScale) << c.action;
      }
      // Both deaths, the one named with a capital too: no speed, no direction.
      S32 deaths = 0;
      // Runs over the whole table, not just the appended part, and counts the hits, since without
      // the count a table with no deaths would pass unnoticed.
      for (S32 i = 0; i < data->actionCount; i++)
         if (data->actionList[i].death)
         {
            deaths++;
            EXPECT_EQ(data->actionList[i].speed, 0.0f);
            EXPECT_EQ(data->actionList[i].dir, Point3F(0.0f, 0.0f, 0.0f));
         }
      EXPECT_EQ(deaths, 2);
      // Looked up by name through lookAction, because its index depends on the order of the
      // sequences in the shape.
      EXPECT_STREQ(data->actionList[data->lookAction].name, "look");
      for (S32 node : data->spineNode)
         EXPECT_NE(node, -1);
      for (S32 sequence : data->recoilSequence)
         EXPECT_NE(sequence, -1);
      // The shadow follows the first spine node, so that node must resolve for both uses.
      EXPECT_EQ(data->shadowNode, data->spineNode[0]);
      EXPECT_NE(data->eyeNode, -1);
      EXPECT_NE(data->cameraNode, -1);
   }
}
