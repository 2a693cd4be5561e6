// Emitter nodes: the time multiplier's bounds and effect, the client copy's emitter, and the
// update that leaves the node's velocity behind.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/bitStream.h"
#include "fx/particleEmitterNode.h"
#include "fxTestWorld.h"

namespace particleEmitterNodeTest
{
   using fxTestWorld::FxWorld;

   // Each test runs with a "Puff" particle datablock living 100000 ms and an emitter of one
   // particle per 100 ms. No test here runs near that life, so a count read after advancing equals
   // the number emitted.
   class ParticleEmitterNodeTest : public FxWorld
   {
   protected:
      // Belongs to the current test: addClientNode reads it at call time, so a test wanting
      // another emitter must reassign it before making its node.
      ParticleEmitterData* emitterData = nullptr;

      void SetUp() override
      {
         FxWorld::SetUp();
         addParticleData("Puff", 100000);
         // The emitter datablock refers to its particles by name, so "Puff" has to be registered
         // on the line before.
         emitterData = addEmitterData("Puff", [](ParticleEmitterData& d) { d.ejectionPeriodMS = 100; });
         ASSERT_NE(emitterData, nullptr);
      }

      // The multiple is set before registration, because that is when an out-of-range value is
      // pulled back and warned about. Setting it on the returned datablock would get past the
      // bounds.
      ParticleEmitterNodeData* addNodeData(F32 timeMultiple)
      {
         ParticleEmitterNodeData* data = new ParticleEmitterNodeData;
         data->timeMultiple = timeMultiple;
         return addDataBlock(data);
      }

      /// A client copy as the ghost stream makes it.
      ParticleEmitterNode* addClientNode(ParticleEmitterNodeData* data)
      {
         ParticleEmitterNode* node = new ParticleEmitterNode;
         // The ghost flag goes on before everything else: a node without it counts as the server's
         // object and gets no emitter.
         node->setNetFlags(node->getNetFlags() | NetObject::IsGhost);
         node->setDataBlock(data);
         // The datablock has no name, so the field is given its id as text.
         node->setDataField(gStringTable->insert("emitter"), nullptr, emitterData->getIdString());
         // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and
         // cannot stand in a function that returns a pointer.
         EXPECT_TRUE(node->registerObject());
         return node;
      }
   };

   // Values outside the range move to the nearer bound with a warning: 0.001 becomes 0.01 and 250
   // becomes 100. The bounds themselves are inside the range and pass silently.
   TEST_F(ParticleEmitterNodeTest, TimeMultipleIsHeldBetweenOneHundredthAndOneHundred)
   {
      struct Case
      {
         F32 given;
         F32 kept;
         bool warns;
      };
      for (const Case& c : { Case{ 0.001f, 0.01f, true }, Case{ 250, 100, true }, Case{ 100, 100, false },
                             Case{ 0.01f, 0.01f, false } })
      {
         // Without clearing, a warning from an earlier row would still be found and the silent
         // rows would fail.
         output.clear();
         EXPECT_EQ(addNodeData(c.given)->timeMultiple, c.kept) << c.given;
         EXPECT_EQ(printed("timeMultiple must be between 0.01 and 100"), c.warns) << c.given;
      }
   }

   TEST_F(ParticleEmitterNodeTest, AServersCopyKeepsItsMultipleAndEmitsAtMostAHundredFrames)
   {
      // A multiple set once the server's datablock stood: the copy takes it as sent, without a
      // warning, and its node emits no more than a hundred times the frame's time.
      ParticleEmitterNodeData from;
      // This datablock is never registered, so nothing has pulled the value back by the time it is
      // packed.
      from.timeMultiple = 1e30f;
      std::vector<U8> buffer(256);
      BitStream out(buffer.data(), S32(buffer.size()));
      from.packData(&out);
      BitStream in(buffer.data(), S32(out.getPosition()));
      ParticleEmitterNodeData* to = new ParticleEmitterNodeData;
      to->unpackData(&in);
      ASSERT_TRUE(in.isValid());
      output.clear();
      // Registering after unpacking is what separates this from addNodeData: there the value is
      // pulled back, here it has to stay as received.
      addDataBlock(to);
      EXPECT_EQ(to->timeMultiple, 1e30f);
      EXPECT_FALSE(printed("timeMultiple must be between 0.01 and 100"));
      ParticleEmitterNode* node = addClientNode(to);
      ASSERT_NE(node->getEmitter(), nullptr);
      // A frame of 0.1 s is 100 ms. The cap of one hundred applies when the node uses the
      // multiple, leaving the datablock's own value at 1e30.
      node->advanceTime(0.1f);
      EXPECT_EQ(node->getEmitter()->getParticleCount(), 100u); // 10000 ms at one per 100 ms
      node->deleteObject();
   }

   // Ten frames of 100 ms feed the normal node 1000 ms, hence 10 particles. The slow one is fed 50
   // ms a frame, so it emits on every second frame and ends with 5.
   TEST_F(ParticleEmitterNodeTest, HalfTheTimeMultipleEmitsHalfTheParticles)
   {
      ParticleEmitterNode* normal = addClientNode(addNodeData(1));
      ParticleEmitterNode* slow = addClientNode(addNodeData(0.5f));
      ASSERT_NE(normal->getEmitter(), nullptr);
      for (U32 frame = 0; frame < 10; frame++)
      {
         normal->advanceTime(0.1f);
         slow->advanceTime(0.1f);
      }
      EXPECT_EQ(normal->getEmitter()->getParticleCount(), 10u);
      EXPECT_EQ(slow->getEmitter()->getParticleCount(), 5u);
      normal->deleteObject();
      slow->deleteObject();
   }

   TEST_F(ParticleEmitterNodeTest, TheServerObjectHasNoEmitterAndASwapHandsTheOldOneOver)
   {
      ParticleEmitterNode* server = new ParticleEmitterNode;
      server->setDataBlock(addNodeData(1));
      server->setDataField(gStringTable->insert("emitter"), nullptr, emitterData->getIdString());
      ASSERT_TRUE(server->registerObject());
      // Even an explicit swap must not create an emitter on the server's object.
      server->setEmitterDataBlock(emitterData);
      EXPECT_EQ(server->getEmitter(), nullptr);

      ParticleEmitterNode* client = addClientNode(addNodeData(1));
      client->advanceTime(0.2f);
      // A SimObjectPtr turns null when its object is deleted, which makes the later check on `old`
      // a test of survival. A raw pointer could not tell.
      SimObjectPtr<ParticleEmitter> old = client->getEmitter();
      ASSERT_EQ(old->getParticleCount(), 2u);
      // The same datablock is passed again on purpose: the node makes a new emitter even so, and
      // the one with two live particles is let go instead of deleted.
      client->setEmitterDataBlock(emitterData);
      EXPECT_NE(client->getEmitter(), old.get());
      EXPECT_TRUE(old); // its particles die out on their own
      client->deleteObject();
      server->deleteObject();
   }

   TEST_F(ParticleEmitterNodeTest, TheUpdateLeavesTheVelocityBehindAndTakesAScaleThatIsNotANumber)
   {
      ParticleEmitterNode server;
      server.setDataField(gStringTable->insert("emitter"), nullptr, emitterData->getIdString());
      // Any value other than 1 would do: the ghost reading 1 afterwards shows that it kept its own
      // default.
      server.setDataField(gStringTable->insert("velocity"), nullptr, "4.5");
      MatrixF at(true);
      at.setPosition(Point3F(1, 2, 3));
      server.setTransform(at);
      std::vector<U8> buffer(512);
      BitStream out(buffer.data(), S32(buffer.size()));
      // All mask bits are set so that every part of the update is written, with the emitter
      // datablock id last.
      server.packUpdate(nullptr, 0xFFFFFFFF, &out);
      const U32 size = out.getPosition();

      ParticleEmitterNode ghost;
      ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
      BitStream in(buffer.data(), S32(size));
      ghost.unpackUpdate(nullptr, &in);
      EXPECT_TRUE(in.isValid());
      EXPECT_EQ(ghost.getEmitterVelocity(), 1.0f); // the velocity does not travel
      EXPECT_EQ(ghost.getPosition(), Point3F(1, 2, 3));
      // Equal bit positions show that the reader took exactly what the writer wrote. A field added
      // on one side only would break this.
      EXPECT_EQ(in.getCurPos(), out.getCurPos()); // nothing after the emitter datablock id

      // The scale's z sits before the flag and 10 bits of the emitter datablock id: make it not a number.
      const U32 nan = 0x7FC00000;
      BitStream patch(buffer.data(), S32(buffer.size()));
      // Positions here count bits: back over 1 flag bit and 10 id bits, then over the 32 bits of z
      // itself. The offset depends on the update's layout and must change with it.
      patch.setCurPos(U32(out.getCurPos() - 11 - 32));
      patch.write(nan);
      // Cleared first, so that an empty error text afterwards speaks for this one unpack.
      NetConnection::clearLastError();
      ParticleEmitterNode hostile;
      hostile.setNetFlags(hostile.getNetFlags() | NetObject::IsGhost);
      BitStream bad(buffer.data(), S32(size));
      hostile.unpackUpdate(nullptr, &bad);
      // The server's setScale holds any number: the client takes that one too and plays on.
      EXPECT_STREQ(NetConnection::getLastError(), "");
      EXPECT_EQ(hostile.getPosition(), Point3F(1, 2, 3));
      // isnan is needed because a NaN compares unequal even to itself.
      EXPECT_TRUE(std::isnan(hostile.getScale().z));
      NetConnection::clearLastError();
   }
}

namespace particleEmitterNodeTest
{
   TEST_F(ParticleEmitterNodeTest, TheEmitterFieldTakesOnlyAnEmitterDatablock)
   {
      ParticleEmitterNode node;
      const StringTableEntry field = gStringTable->insert("emitter");
      // "Puff" exists but is a ParticleData, so the lookup succeeds and the class check is what
      // refuses it, leaving the field null.
      node.setDataField(field, nullptr, "Puff");
      EXPECT_EQ(node.getEmitterDataBlock(), nullptr);
      EXPECT_TRUE(printed("Object 'Puff' is not a member of the 'ParticleEmitterData' data block class"));
      node.setDataField(field, nullptr, emitterData->getIdString());
      EXPECT_EQ(node.getEmitterDataBlock(), emitterData);
      // Read back as the id when the datablock has no name.
      EXPECT_STREQ(node.getDataField(field, nullptr), emitterData->getIdString());
   }

   TEST_F(ParticleEmitterNodeTest, ScriptsReloadDatablocksAndSwapAClientCopysEmitter)
   {
      ParticleData* puff = dynamic_cast<ParticleData*>(Sim::findObject("Puff"));
      ASSERT_NE(puff, nullptr);
      // Written straight into the registered datablock, where nothing checks it. The script's
      // reload runs the checks again and raises 0 to 1.
      puff->lifetimeMS = 0;
      Con::evaluate("Puff.reload();");
      EXPECT_EQ(puff->lifetimeMS, 1);
      EXPECT_TRUE(printed("ParticleData(Puff) lifetime < 1 ms"));

      ParticleEmitterNode* client = addClientNode(addNodeData(1));
      ParticleEmitter* before = client->getEmitter();
      Con::evaluatef("%d.setEmitterDataBlock(%d);", client->getId(), emitterData->getId());
      EXPECT_NE(client->getEmitter(), before);
      ParticleEmitter* named = client->getEmitter();
      // The name resolves to a ParticleData, so the call must leave the present emitter in place
      // rather than drop it.
      Con::evaluatef("%d.setEmitterDataBlock(Puff);", client->getId()); // not an emitter: nothing
      EXPECT_EQ(client->getEmitter(), named);
      client->deleteObject();
   }
}

namespace particleEmitterNodeTest
{
   TEST_F(ParticleEmitterNodeTest, ANodeTurnedAboutXEmitsAlongItsOwnUpAxis)
   {
      // Replaces the fixture's emitter before addClientNode reads it. No cone, no speed variance
      // and no advance on creation leave the particle with exactly its ejection velocity, 3 along
      // the node's axis.
      emitterData = addEmitterData("Puff",
                                   [](ParticleEmitterData& d)
                                   {
                                      d.thetaMax = 0;
                                      d.velocityVariance = 0;
                                      d.ejectionVelocity = 3;
                                      d.overrideAdvance = true;
                                   });
      ASSERT_NE(emitterData, nullptr);
      ParticleEmitterNode* node = addClientNode(addNodeData(1));
      // A quarter turn about X lays the node's up axis along Y. The check on `up.y` takes the
      // absolute value, so it holds whichever way the turn goes.
      node->setTransform(MatrixF(Euler3F(1.5707963f, 0, 0)));
      node->advanceTime(0.1f);
      ASSERT_EQ(node->getEmitter()->getParticleCount(), 1u);
      // Column 2 of the transform is the node's own z axis in world space.
      const Point3F up = node->getTransform().getColumn(2);
      const Point3F& velocity = node->getEmitter()->getParticles()->velocity;
      EXPECT_NEAR(std::fabs(up.y), 1.0f, 1e-5f); // now horizontal
      for (U32 c = 0; c < 3; c++)
         EXPECT_NEAR(velocity[c], up[c] * 3, 1e-4f) << c;
      node->deleteObject();
   }
}
