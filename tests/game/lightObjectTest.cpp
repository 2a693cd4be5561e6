// Light objects: the animated channels over time, which lights register for a frame and for the
// scene relight, the datablock and update read back, and following an attached shape.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "console/objects/simSet.h"
#include "core/bitStream.h"
#include "game/shapeBase.h"
#include "game/vgLightObject.h"
#include "lighting/lightManager.h"
#include "sceneGraph/lightManagerHooks.h"
#include "support/capturedOutput.h"

namespace lightObjectTest
{
   // The animation clock in milliseconds, moved by the tests alone, so animated values do not
   // depend on how fast a test runs.
   U32 gLightTicks = 0;
   U32 lightTestTicks()
   {
      return gLightTicks;
   }

   /// A light whose attachment the test sets as a ghost's update would.
   class TestLight : public vgLightObject
   {
      typedef vgLightObject Parent;

   public:
      DECLARE_CONOBJECT(TestLight);
      // Sets the object, its ghost index and the flag together, without a connection to resolve
      // the index. The 1 merely has to differ from -1, which stands for no ghost, so that a test
      // can see all three being cleared.
      void followAsGhost(GameBase* object)
      {
         mAttachedObject = object;
         mAttachedGhostIndex = 1;
         mAttached = true;
      }
      F32 getAttenuation() const { return mParticleColorAttenuation; }
      void setAttenuation(F32 value) { mParticleColorAttenuation = value; }
   };
   IMPLEMENT_CONOBJECT(TestLight);

   class LightObjectTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         Sim::init();
         // Installed before the light is made, so the light never takes a time from the real
         // clock. The counter is a global and is set again for each test, as earlier tests have
         // moved it on.
         fxLight::setTickCountSource(lightTestTicks);
         gLightTicks = 1000;
         manager = new LightManager;
         data = new vgLightObjectData;
         ASSERT_TRUE(data->assignDataBlockId() && data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
         light = new TestLight;
         light->setDataBlock(data);
         MatrixF at(true);
         at.setPosition(Point3F(1, 2, 3));
         light->setTransform(at);
         ASSERT_TRUE(light->registerObject());
         made.push_back(light);
      }
      void TearDown() override
      {
         // Objects go while the manager and the simulation still exist. An entry whose object is
         // already gone reads as null and is skipped.
         for (SimObjectPtr<SimObject>& object : made)
            if (object)
               object->deleteObject();
         delete manager;
         fxLight::setTickCountSource(nullptr);
         // Put back here as well as in the test that replaces them, so that the filter cannot
         // reach later tests if that one stops early.
         setLightManagerHooks(&savedHooks);
         Sim::shutdown();
      }

      /// The lights the light adds to a fresh registration.
      const Vector<LightInfo*>& registerOnce(bool lightingScene)
      {
         // The manager starts a new list first; without this, lights from earlier calls would pile
         // up and the counts in the tests would grow. The result refers to the manager's own list,
         // so the next call changes what an earlier result shows.
         manager->registerLights(false);
         light->registerLights(manager, lightingScene);
         return manager->getRegisteredLights();
      }

      /// Steps the clock to `seconds` after the last reset and animates.
      void animateAt(F32 seconds)
      {
         // The reset comes before the clock moves, so the elapsed time is exactly `seconds`
         // whatever earlier cases added to the clock.
         light->resetAnimation();
         // Rounded, not cut off: a product such as 3.9 * 1000 may land just under 3900 as a float
         // and would lose a millisecond.
         gLightTicks += U32(std::lround(seconds * 1000.0f));
         // Registering is what brings the animation up to the current tick; the returned lights
         // are not needed here.
         registerOnce(false);
      }

      LightManager* manager = nullptr;
      vgLightObjectData* data = nullptr;
      TestLight* light = nullptr;
      // Taken when the fixture is constructed, before SetUp or a test can replace the hooks.
      LightManagerHooks savedHooks = getLightManagerHooks();
      // Holds what TearDown deletes. The pointers do not own their objects, so a test may delete
      // one itself.
      std::vector<SimObjectPtr<SimObject>> made;
   };
}

using namespace lightObjectTest;

// Three keys make two stretches of 2 s, so "AZA" at 1 s is halfway from A to Z: 0.5. Without lerp
// the last key reached holds, giving A at 1 s and Z at 2.5 s. At 5 s the pass has wrapped to 1 s,
// yet a radius at exactly 4 s still reads its maximum.
TEST_F(LightObjectTest, ChannelsFollowTheirKeysOverTime)
{
   enum Channel
   {
      Colour,
      Brightness,
      Radius,
      Offset,
      Rotation,
   };
   struct Case
   {
      Channel channel;
      const char* keys;
      bool lerp;
      F32 seconds;
      // In the channel's own unit: a colour level, a radius, a shift along x or an angle.
      F32 expected;
   };
   // Every channel takes 4 s per pass; levels A = minimum .. Z = maximum.
   const Case cases[] = {
      { Colour, "AZA", true, 0.0f, 0.0f },     { Colour, "AZA", true, 1.0f, 0.5f },
      { Colour, "AZA", true, 2.0f, 1.0f },     { Colour, "AZA", true, 3.0f, 0.5f },
      { Colour, "AZA", false, 1.0f, 0.0f },    { Colour, "aza", false, 2.5f, 1.0f },
      { Colour, "AZA", true, 5.0f, 0.5f },     { Brightness, "AZ", true, 2.0f, 0.5f },
      { Brightness, "ZA", false, 3.9f, 1.0f }, { Radius, "AZ", true, 2.0f, 2.0f },
      { Radius, "AZ", true, 4.0f, 4.0f },      { Offset, "AZ", true, 2.0f, 0.0f },
      { Offset, "AZ", true, 3.0f, 2.5f },      { Rotation, "AZ", true, 1.0f, 25.0f },
      { Rotation, "", true, 1.0f, 0.0f },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(testing::Message() << c.channel << " " << c.keys << " " << c.lerp << " " << c.seconds);
      // The cases share one datablock, so every channel is switched off before the case turns its
      // own on.
      data->animColour = data->animBrightness = data->animRadius = data->animOffsets = data->animRotation = false;
      // Inserted case-sensitively, so "aza" stays lower case and is not swapped for the "AZA"
      // already in the table.
      StringTableEntry keys = gStringTable->insert(c.keys, true);
      // A grey that matches none of the levels the colour cases expect, so a colour left alone can
      // be told from an animated one.
      data->colour = ColorF(0.25f, 0.25f, 0.25f, 1.0f);
      data->minColour = ColorF(0, 0, 0, 1);
      data->maxColour = ColorF(1, 1, 1, 1);
      data->minRadius = 0.0f;
      data->maxRadius = 4.0f;
      data->minRotation = 0.0f;
      data->maxRotation = 100.0f;
      data->colourTime = data->brightnessTime = data->radiusTime = data->offsetTime = data->rotationTime = 4.0f;
      data->lerpColour = data->lerpBrightness = data->lerpRadius = data->lerpOffset = data->lerpRotation = c.lerp;
      switch (c.channel)
      {
         case Colour:
            data->animColour = true;
            data->redKeys = keys;
            break;
         case Brightness:
            data->animBrightness = true;
            data->brightnessKeys = keys;
            // Brightness scales the set colour. From white, half brightness reads directly as 0.5.
            data->colour = ColorF(1, 1, 1, 1);
            break;
         case Radius:
            data->animRadius = true;
            data->radiusKeys = keys;
            break;
         case Offset:
            data->animOffsets = true;
            // The offset range is left at the datablock's defaults. The expected values fit a
            // range of -5 to 5: halfway gives 0, and three quarters gives -5 + 7.5 = 2.5.
            data->offsetKeys = keys;
            break;
         case Rotation:
            data->animRotation = true;
            data->rotationKeys = keys;
            break;
      }
      animateAt(c.seconds);
      switch (c.channel)
      {
         case Colour:
            EXPECT_NEAR(light->getAnimColour().red, c.expected, 1e-4f);
            EXPECT_NEAR(light->getAnimColour().blue, c.expected, 1e-4f); // single keys drive all three
            break;
         case Brightness:
            EXPECT_NEAR(light->getAnimColour().green, c.expected, 1e-4f);
            break;
         case Radius:
            EXPECT_NEAR(light->getAnimRadius(), c.expected, 1e-4f);
            EXPECT_NEAR(light->getAnimColour().red, 0.25f, 1e-6f); // the colour stays as set
            break;
         case Offset:
            // The light stands at x = 1 from SetUp, so an offset of 2.5 puts it at 3.5. The offset
            // is also checked alone, to show that the position is the sum of the two.
            EXPECT_NEAR(light->getAnimPosition().x, 1.0f + c.expected, 1e-4f);
            EXPECT_NEAR(light->getAnimOffset().x, c.expected, 1e-4f);
            break;
         case Rotation:
            EXPECT_NEAR(light->getAnimRotation(), c.expected, 1e-4f);
            break;
      }
   }
}

TEST_F(LightObjectTest, DefaultDatablockLightsWhiteAtTheObject)
{
   // Nothing is set on the datablock after SetUp, so these are its defaults, along with the
   // position SetUp gave the object.
   const Vector<LightInfo*>& lights = registerOnce(false);
   ASSERT_EQ(lights.size(), 1u);
   EXPECT_EQ(lights[0]->type, LightInfo::Point);
   EXPECT_EQ(lights[0]->pos, Point3F(1, 2, 3));
   EXPECT_FLOAT_EQ(lights[0]->radius, 10.0f);
   EXPECT_FLOAT_EQ(lights[0]->color.red, 1.0f);
   EXPECT_STREQ(lights[0]->lightingModelName, "VG - Original Advanced (Rivudide Vodi)");
   EXPECT_TRUE(lights[0]->cacheable);
}

TEST_F(LightObjectTest, RegistrationDependsOnKindAndPurpose)
{
   // The first three fields go into the datablock and lightingScene is the purpose of the
   // registration. `type` is compared only when `registered` is true.
   struct Case
   {
      bool staticLight;
      bool effectsShapes;
      bool spot;
      bool lightingScene;
      bool registered;
      LightInfo::Type type;
   };
   const Case cases[] = {
      { true, true, false, true, true, LightInfo::StaticPoint },    // baked by the relight
      { true, true, false, false, true, LightInfo::StaticPoint },   // and lights shapes
      { true, false, false, false, false, LightInfo::StaticPoint }, // relight only
      { true, false, true, true, true, LightInfo::StaticSpot },
      { false, true, false, true, false, LightInfo::Point }, // a dynamic light is never baked
      { false, true, false, false, true, LightInfo::Point },
      { false, true, true, false, true, LightInfo::Spot },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(testing::Message() << c.staticLight << c.effectsShapes << c.spot << c.lightingScene);
      data->staticLight = c.staticLight;
      data->effectsDTSObjects = c.effectsShapes;
      data->spotLight = c.spot;
      data->spotAngle = 40.0f;
      const Vector<LightInfo*>& lights = registerOnce(c.lightingScene);
      // An assert, because the checks below index the first light and an empty list would have
      // none.
      ASSERT_EQ(lights.size(), c.registered ? 1u : 0u);
      if (!c.registered)
         continue;
      EXPECT_EQ(lights[0]->type, c.type);
      if (c.spot)
      {
         // The object's -z axis, and the plane through the light facing against it.
         EXPECT_NEAR(lights[0]->direction.z, -1.0f, 1e-5f);
         EXPECT_FLOAT_EQ(lights[0]->spotAngle, 40.0f);
         // The light is at z = 3 and shines down, so a point at z = 5 lies 2 units behind it. The
         // positive distance shows that the plane's front is the side away from the beam.
         EXPECT_NEAR(lights[0]->spotPlane.distToPlane(Point3F(1, 2, 5)), 2.0f, 1e-5f);
      }
   }

   // The relight sees the light unanimated, whatever its animation is doing.
   data->staticLight = true;
   data->animColour = true;
   // A lone A holds the colour at its minimum, so a relight that used the animation would not read
   // the set red of 1.
   data->redKeys = gStringTable->insert("A");
   light->resetAnimation();
   ASSERT_EQ(registerOnce(true).size(), 1u);
   EXPECT_FLOAT_EQ(manager->getRegisteredLights()[0]->color.red, 1.0f);
   // The datablock is shared, so registering for the relight must leave its animation switched on
   // for the frames that follow.
   EXPECT_TRUE(data->animColour);
}

TEST_F(LightObjectTest, LightsBlackAfterTheMissionFilterOrDisabledAreNotRegistered)
{
   LightManagerHooks hooks = getLightManagerHooks();
   // The colour comes by reference, so writing to it changes what is registered. Black adds no
   // light, and the light is then dropped.
   hooks.filterLightColor = [](ColorF& colour, ColorF& ambient, U32) { colour = ColorF(0, 0, 0, 1); };
   setLightManagerHooks(&hooks);
   EXPECT_TRUE(registerOnce(false).empty());
   setLightManagerHooks(&savedHooks);
   // The same light registers once the hooks are back, so the empty list above was the filter's
   // doing.
   EXPECT_EQ(registerOnce(false).size(), 1u);

   light->setEnable(false);
   EXPECT_TRUE(registerOnce(false).empty());
   // Enabled again before the datablock is switched off, so the last check rests on lightOn alone.
   // setEnable acts on this one object, lightOn on every light that uses the datablock.
   light->setEnable(true);
   data->lightOn = false;
   EXPECT_TRUE(registerOnce(false).empty());
}

TEST_F(LightObjectTest, LightGroupsTakeOnlyEnabledStaticLights)
{
   EXPECT_EQ(vgLightObject::getLightGroupLight(light), nullptr);
   data->staticLight = true;
   // Compares addresses: the group gets the light's own LightInfo, not a copy.
   EXPECT_EQ(vgLightObject::getLightGroupLight(light), &light->getLight());
   light->setEnable(false);
   EXPECT_EQ(vgLightObject::getLightGroupLight(light), nullptr);
}

TEST_F(LightObjectTest, DatablockReadsBackAsWritten)
{
   data->staticLight = true;
   data->spotLight = true;
   data->spotAngle = 33.0f;
   data->advancedLightingModel = false;
   data->castsShadows = false;
   data->localAmbientAmount = 0.25f;
   data->lightingModelName = gStringTable->insert("VG - Inverse Square");
   data->mountPoint = 3;
   data->mountTransform.setPosition(Point3F(0, 0, 1.5f));
   data->animRadius = true;
   data->radiusKeys = gStringTable->insert("AMZ", true);
   data->colour = ColorF(0.2f, 0.4f, 0.6f, 1.0f);

   std::vector<U8> buffer(1500);
   BitStream out(buffer.data(), S32(buffer.size()));
   data->packData(&out);
   // Lives on the stack and is never registered; unpacking needs only its fields.
   vgLightObjectData copy;
   // Limited to the bytes that were written, so a reader that expects more fields than the writer
   // sent makes the stream invalid.
   BitStream in(buffer.data(), out.getPosition());
   copy.unpackData(&in);
   ASSERT_TRUE(in.isValid());
   EXPECT_TRUE(copy.staticLight && copy.spotLight && !copy.advancedLightingModel && !copy.castsShadows);
   EXPECT_FLOAT_EQ(copy.spotAngle, 33.0f);
   EXPECT_FLOAT_EQ(copy.localAmbientAmount, 0.25f);
   EXPECT_STREQ(copy.lightingModelName, "VG - Inverse Square");
   EXPECT_EQ(copy.mountPoint, 3);
   EXPECT_FLOAT_EQ(copy.mountTransform.getPosition().z, 1.5f);
   EXPECT_TRUE(copy.animRadius);
   EXPECT_STREQ(copy.radiusKeys, "AMZ");
   // Allows one step of an 8-bit channel, where the other floats are compared more tightly.
   EXPECT_NEAR(copy.colour.green, 0.4f, 1.0f / 255.0f);

   // A mount point outside the shape's, a radius that is no number, the spot angle and the local
   // ambient amount arrive as they were written.
   struct Sent
   {
      F32 spotAngle, localAmbient;
   };
   // `copy` is reused, so each round must overwrite the values of the one before. The angles -5
   // and 500 and the ambient amounts 2.5 and -1 would show any clamping on either side.
   for (const Sent& sent : { Sent{ -5.0f, 2.5f }, Sent{ 500.0f, -1.0f }, Sent{ 90.0f, 0.5f } })
   {
      SCOPED_TRACE(sent.spotAngle);
      data->spotAngle = sent.spotAngle;
      data->localAmbientAmount = sent.localAmbient;
      data->mountPoint = 999;
      data->radius = std::nanf("");
      BitStream out2(buffer.data(), S32(buffer.size()));
      data->packData(&out2);
      BitStream in2(buffer.data(), out2.getPosition());
      copy.unpackData(&in2);
      EXPECT_EQ(copy.spotAngle, sent.spotAngle);
      EXPECT_EQ(copy.localAmbientAmount, sent.localAmbient);
      EXPECT_EQ(copy.mountPoint, 999);
      // A NaN is unequal even to itself, so it cannot be checked with EXPECT_EQ.
      EXPECT_TRUE(std::isnan(copy.radius));
   }

   // A datablock cut short after the animated light's part is read as far as it goes, silently.
   BitStream whole(buffer.data(), S32(buffer.size()));
   // The qualified call packs the base class's part alone, so the stream ends where the fields of
   // vgLightObjectData would begin.
   data->fxLightData::packData(&whole);
   CapturedOutput output;
   BitStream cut(buffer.data(), whole.getPosition());
   copy.unpackData(&cut);
   // Reading past the end marks the stream invalid. That is how a caller learns of the cut, since
   // nothing is printed.
   EXPECT_FALSE(cut.isValid());
   EXPECT_TRUE(output.lines().empty()) << output.all();
}

TEST_F(LightObjectTest, UpdateCarriesTransformAttenuationAndLinks)
{
   MatrixF at(true);
   // Differs from the (1, 2, 3) of SetUp, so the position the ghost ends up with must come from
   // this update.
   at.setPosition(Point3F(4, 5, 6));
   light->setTransform(at);
   std::vector<U8> buffer(1500);
   BitStream out(buffer.data(), S32(buffer.size()));
   // Every mask bit is set, so one update carries all the parts. The light is attached to nothing,
   // and that is sent too.
   light->packUpdate(nullptr, 0xFFFFFFFF, &out);

   TestLight* ghost = new TestLight;
   ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
   ghost->setDataBlock(data);
   // Attached beforehand, so that the update has a link to clear; a fresh ghost would pass the
   // checks below without doing anything.
   ghost->followAsGhost(light);
   BitStream in(buffer.data(), out.getPosition());
   ghost->unpackUpdate(nullptr, &in);
   ASSERT_TRUE(in.isValid());
   EXPECT_EQ(ghost->getPosition(), Point3F(4, 5, 6));
   // Not attached on the server side: the ghost lets go of what it followed.
   EXPECT_FALSE(ghost->isAttached());
   EXPECT_EQ(ghost->getAttachedGhostIndex(), -1);
   EXPECT_EQ(ghost->getAttachedObject(), nullptr);

   // The particle colour attenuation arrives as sent, also one that is endless or no number.
   for (const F32 attenuation : { 5000.0f, -2.0f, std::nanf(""), INFINITY })
   {
      SCOPED_TRACE(attenuation);
      light->setAttenuation(attenuation);
      BitStream out2(buffer.data(), S32(buffer.size()));
      light->packUpdate(nullptr, 0xFFFFFFFF, &out2);
      BitStream in2(buffer.data(), out2.getPosition());
      ghost->unpackUpdate(nullptr, &in2);
      EXPECT_TRUE(in2.isValid());
      const F32 received = ghost->getAttenuation();
      // Equality covers the finite values and infinity; NaN needs its own test because it never
      // equals itself.
      EXPECT_TRUE(received == attenuation || (std::isnan(received) && std::isnan(attenuation))) << received;
   }
   // The ghost was never registered or put into `made`, so TearDown would not delete it.
   delete ghost;
}

TEST_F(LightObjectTest, AttachedLightFollowsTheMountAndStaysWhereItWasWhenDetached)
{
   ShapeBaseData* shapeData = new ShapeBaseData;
   ASSERT_TRUE(shapeData->assignDataBlockId() && shapeData->registerObject());
   Sim::getDataBlockGroup()->addObject(shapeData);
   ShapeBase* carrier = new ShapeBase;
   carrier->setNetFlags(carrier->getNetFlags() | NetObject::IsGhost);
   carrier->setDataBlock(shapeData);
   MatrixF at(true);
   at.setPosition(Point3F(10, 0, 0));
   carrier->setTransform(at);
   ASSERT_TRUE(carrier->registerObject());
   made.push_back(carrier);

   // An offset from the carrier's mount. With the carrier at (10, 0, 0) and 2 up, the light
   // belongs at (10, 0, 2).
   data->mountTransform.setPosition(Point3F(0, 0, 2));
   light->followAsGhost(carrier);
   // Following happens while registering, so a move of the carrier shows after the next
   // registration and not before.
   registerOnce(false);
   EXPECT_EQ(light->getAnimPosition(), Point3F(10, 0, 2));
   // The object itself has moved, not just the animated position. That is why it can stay in place
   // once it is detached.
   EXPECT_EQ(light->getPosition(), Point3F(10, 0, 2));

   at.setPosition(Point3F(20, 0, 0));
   carrier->setTransform(at);
   registerOnce(false);
   EXPECT_EQ(light->getPosition(), Point3F(20, 0, 2));

   // The server's next update says it follows nothing.
   vgLightObject server;
   server.setDataBlock(data);
   std::vector<U8> buffer(1500);
   BitStream out(buffer.data(), S32(buffer.size()));
   // The attachment's mask alone: were the transform sent as well, the light would jump to the
   // server object's place instead of keeping its own.
   server.packUpdate(nullptr, vgLightObject::AttachMask, &out);
   BitStream in(buffer.data(), out.getPosition());
   light->unpackUpdate(nullptr, &in);
   EXPECT_FALSE(light->isAttached());
   at.setPosition(Point3F(30, 0, 0));
   carrier->setTransform(at);
   registerOnce(false);
   // Had the light still followed the carrier, this registration would have taken it to (30, 0,
   // 2).
   EXPECT_EQ(light->getPosition(), Point3F(20, 0, 2));
}

TEST_F(LightObjectTest, AttachingToWhatIsNoGameObjectChangesNothing)
{
   SimObject* plain = new SimObject;
   // Registered by name so that the script can find it. The attachment must then fail on the
   // object's type, not on a failed lookup.
   ASSERT_TRUE(plain->registerObjectWithName("NotAGameObject"));
   made.push_back(plain);
   light->assignName("TheLight");
   Con::evaluate("TheLight.attachToObject(NotAGameObject);");
   EXPECT_EQ(light->getAttachedObject(), nullptr);
   // An attached light is processed after what it follows; a refused attachment must leave no such
   // order behind.
   EXPECT_EQ(light->getProcessAfter(), nullptr);
}
