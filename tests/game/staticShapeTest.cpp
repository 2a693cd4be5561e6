// Static shapes: the datablock's extra type bits, the powered flag, and the update's transform and lighting read
// back exactly; always-scoped shapes are ghosted regardless of scope.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "game/staticShape.h"
#include "game/tsStatic.h"
#include "sim/netConnection.h"

namespace staticShapeTest
{
   // Each test gets a running sim, one static shape datablock shared by its shapes, and a
   // connection that serves only as the argument for packing and unpacking updates.
   class StaticShapeTest : public ::testing::Test
   {
   protected:
      StaticShapeData* data = nullptr;
      NetConnection* conn = nullptr;
      // These pointers turn null when their object is deleted, so TearDown skips a shape that is
      // already gone.
      std::vector<SimObjectPtr<SimObject>> made;

      void SetUp() override
      {
         Sim::init();
         data = new StaticShapeData;
         // Set before any shape is made, so that the shapes can take the bit into their type mask
         // when they register.
         data->dynamicType = CorpseObjectType;
         ASSERT_TRUE(data->assignDataBlockId() && data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
         conn = new NetConnection;
         // The last error is static and outlives a test; clearing it here and in TearDown keeps
         // one test's error out of the next.
         NetConnection::clearLastError();
      }
      void TearDown() override
      {
         // Shapes go first, while the datablock and the sim they use still exist. The connection
         // was never registered, so it is freed with a plain delete.
         for (SimObjectPtr<SimObject>& object : made)
            if (object)
               object->deleteObject();
         delete conn;
         NetConnection::clearLastError();
         Sim::shutdown();
      }

      // The ghost flag and the datablock are both set before registerObject, which depends on
      // them: a shape with an unsuitable datablock fails to register. The check is an EXPECT
      // because a gtest ASSERT cannot be used in a function that returns a value.
      template <class T> T* make(bool ghost = false)
      {
         T* shape = new T;
         if (ghost)
            shape->setNetFlags(shape->getNetFlags() | NetObject::IsGhost);
         shape->setDataBlock(data);
         EXPECT_TRUE(shape->registerObject());
         made.push_back(shape);
         return shape;
      }
   };
}

using namespace staticShapeTest;

TEST_F(StaticShapeTest, DatablockAddsItsTypeBitsAndShadowDefaults)
{
   StaticShape* shape = make<StaticShape>();
   const U32 mask = shape->getTypeMask();
   // The corpse bit comes from the datablock's dynamicType; the other two belong to the static
   // shape itself.
   EXPECT_TRUE(mask & CorpseObjectType);
   EXPECT_TRUE(mask & StaticShapeObjectType);
   EXPECT_TRUE(mask & StaticObjectType);
   EXPECT_TRUE(data->shadowEnable);
   EXPECT_FLOAT_EQ(data->shadowBlobLevel, 0.7f);

   ScopeAlwaysShape* always = make<ScopeAlwaysShape>();
   EXPECT_TRUE(always->isGhostAlways());
   EXPECT_TRUE(always->getTypeMask() & ShadowReceiverObjectType);

   // A shape datablock that is no static one is refused.
   ShapeBaseData* other = new ShapeBaseData;
   ASSERT_TRUE(other->assignDataBlockId() && other->registerObject());
   StaticShape* refused = new StaticShape;
   // The wrong kind of datablock shows as a failed registration. The refused shape is therefore
   // deleted directly, whereas the registered datablock goes through deleteObject.
   refused->setDataBlock(other);
   EXPECT_FALSE(refused->registerObject());
   delete refused;
   other->deleteObject();
}

TEST_F(StaticShapeTest, StaticShapesAndInstancesTakeTheirAmbientFromTheirOwnLightingFields)
{
   // Every other scene object takes the environment's ambient; these three are lit by their
   // useCustomAmbientLighting, customAmbientLighting, receiveSunLight and receiveLMLighting.
   struct Case
   {
      const char* name;
      SceneObject* object;
   };
   // None of these objects is registered, so the flag checked is the one their constructors leave.
   StaticShape staticShape;
   ScopeAlwaysShape alwaysShape;
   TSStatic instance;
   SceneObject plain;
   for (const Case& c : { Case{ "StaticShape", &staticShape }, Case{ "ScopeAlwaysShape", &alwaysShape },
                          Case{ "TSStatic", &instance } })
   {
      SCOPED_TRACE(c.name);
      EXPECT_FALSE(c.object->mUseEnvironmentAmbient);
   }
   // The plain object is the contrast: without it, a default of false for everything would pass as
   // well.
   EXPECT_TRUE(plain.mUseEnvironmentAmbient);
}

TEST_F(StaticShapeTest, UpdateCarriesTransformPowerAndLighting)
{
   StaticShape* server = make<StaticShape>();
   MatrixF at(true);
   // Column 3 of the matrix holds the position.
   at.setColumn(3, Point3F(4.0f, -3.0f, 2.5f));
   server->setTransform(at);
   server->setScale(Point3F(2.0f, 2.0f, 1.0f));
   Con::evaluatef("%u.setPoweredState(true);", server->getId());
   EXPECT_STREQ(Con::evaluatef("return %u.getPoweredState();", server->getId()), "1");
   server->mUseCustomAmbientLighting = true;
   server->mCustomAmbientLighting = ColorF(0.25f, 0.5f, 0.75f, 1.0f);
   server->mReceiveSunLight = false;

   StaticShape* ghost = make<StaticShape>(true);
   U8 buffer[1500] = {};
   BitStream out(buffer, sizeof(buffer));
   // A mask with all bits set asks for every part of the state, as a first update would.
   server->packUpdate(conn, 0xFFFFFFFF, &out);
   BitStream in(buffer, sizeof(buffer));
   ghost->unpackUpdate(conn, &in);
   // The reader must stop at the very bit where the writer did, or whatever follows in the stream
   // would be read out of step.
   EXPECT_EQ(in.getCurPos(), out.getCurPos());
   EXPECT_EQ(NetConnection::getLastError()[0], '\0');
   EXPECT_EQ(ghost->getPosition(), server->getPosition());
   // The render transform must move along with the object's own, or the ghost would be drawn at
   // its old place.
   EXPECT_EQ(ghost->getRenderTransform().getPosition(), server->getPosition());
   EXPECT_EQ(ghost->getScale(), server->getScale());
   EXPECT_TRUE(ghost->isPowered());
   EXPECT_TRUE(ghost->mUseCustomAmbientLighting);
   EXPECT_FALSE(ghost->mReceiveSunLight);
   EXPECT_FLOAT_EQ(ghost->mCustomAmbientLighting.green, 0.5f);
   EXPECT_STREQ(Con::evaluatef("return %u.getPoweredState();", ghost->getId()), "0") << "a client does not tell";

   // The server's fields hold any number, and the client plays on with each: a coordinate that is
   // no number and far places and scales are taken as sent (a box of no number overlaps nothing), and
   // so is a side of 0.
   struct Case
   {
      // Each case gives what is sent, x and scale, and what the ghost must hold afterwards. The
      // values are equal throughout, since nothing is clamped or rejected.
      const char* name;
      F32 x;
      F32 scale;
      F32 heldX;
      F32 heldScale;
   };
   for (const Case& c :
        { Case{ "at NaN", std::nanf(""), 1.0f, std::nanf(""), 1.0f }, Case{ "at 1e30", 1e30f, 1.0f, 1e30f, 1.0f },
          Case{ "a scale of 0", 0.0f, 0.0f, 0.0f, 0.0f }, Case{ "a scale of 1e-40", 0.0f, 1e-40f, 0.0f, 1e-40f },
          Case{ "a scale of 1e13", 0.0f, 1e13f, 0.0f, 1e13f }, Case{ "a scale of 1e30", 0.0f, 1e30f, 0.0f, 1e30f } })
   {
      SCOPED_TRACE(c.name);
      NetConnection::clearLastError();
      // The update is written by hand: three cleared flags skip the parts before the transform,
      // and the set flag announces the transform and the three scales. This order must match what
      // unpackUpdate reads. The rest of the buffer is zero, so later flags read as false.
      U8 far[256] = {};
      BitStream f(far, sizeof(far));
      for (U32 i = 0; i < 3; i++)
         f.writeFlag(false);
      f.writeFlag(true);
      MatrixF at(true);
      at.setColumn(3, Point3F(c.x, 0.0f, 0.0f));
      f.writeAffineTransform(at.m);
      for (U32 i = 0; i < 3; i++)
         f.write(c.scale);
      BitStream g(far, sizeof(far));
      ghost->unpackUpdate(conn, &g);
      EXPECT_STREQ(NetConnection::getLastError(), "");
      // NaN is unequal even to itself, so this case needs its own test.
      if (std::isnan(c.heldX))
         EXPECT_TRUE(std::isnan(ghost->getPosition().x));
      else
         EXPECT_EQ(ghost->getPosition().x, c.heldX);
      EXPECT_EQ(ghost->getScale(), Point3F(c.heldScale, c.heldScale, c.heldScale));
   }
   NetConnection::clearLastError();
}

TEST_F(StaticShapeTest, InstanceUpdateSendsEachAmbientChannelAsAByte)
{
   // Each channel goes as the low byte of trunc(c x 255 + 0.5), read back over 255; one endless or
   // of no number has no integer and goes as 0.
   struct Case
   {
      // The byte is what remains of the rounded number: 2 gives 510.5, cut to 510, whose low byte
      // is 254; 1.5 gives 383 and so 127; -1 gives -254.5, cut towards zero to -254, which leaves
      // 2; -0.25 gives -63 and so 193.
      const char* name;
      F32 channel;
      U8 byte;
   };
   for (const Case& c : { Case{ "a half", 0.5f, 128 }, Case{ "1", 1.0f, 255 }, Case{ "0", 0.0f, 0 },
                          Case{ "2", 2.0f, 254 }, Case{ "1.5", 1.5f, 127 }, Case{ "-1", -1.0f, 2 },
                          Case{ "-0.25", -0.25f, 193 }, Case{ "endless", INFINITY, 0 },
                          Case{ "less than endless", -INFINITY, 0 }, Case{ "no number", std::nanf(""), 0 } })
   {
      SCOPED_TRACE(c.name);
      // Fresh objects for each case, so no channel value carries over from the one before.
      TSStatic server;
      server.setShapeName("content/shapes/rock.dts");
      server.mCustomAmbientLighting = ColorF(c.channel, c.channel, c.channel, c.channel);
      TSStatic ghost;
      ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
      U8 buffer[512] = {};
      BitStream out(buffer, sizeof(buffer));
      server.packUpdate(conn, TSStatic::InitialUpdateMask, &out);
      BitStream in(buffer, sizeof(buffer));
      ghost.unpackUpdate(conn, &in);
      EXPECT_EQ(in.getCurPos(), out.getCurPos());
      // The expected colour is made by the same division by 255, so it can be compared exactly.
      EXPECT_EQ(ghost.mCustomAmbientLighting,
                ColorF(c.byte / 255.0f, c.byte / 255.0f, c.byte / 255.0f, c.byte / 255.0f));
   }
}
