// Mounted images: the datablock's state records and wire form, the state machine's transitions on
// timeouts, trigger, ammo, loaded, wet and target, pending image changes, energy, the cut of a
// cycle of immediate transitions, the image part of the ghost update with its count of shots, and
// the transforms, aiming and client effects of images.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "demoShapes.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "game/projectile.h"
#include "game/shapeBase.h"
#include "game/shapeImage.h"
#include "game/staticShape.h"
#include "gameTestObjects.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "sim/netConnection.h"
#include "sim/netInterface.h"
#include "sim/netStringTable.h"
#include "support/capturedOutput.h"
#include "support/scratchDirectory.h"
#include "ts/tsShape.h"
#include "ts/tsShapeBuilder.h"

namespace shapeImageTest
{
   typedef TSShapeBuilder::Mesh Mesh;

   void addBox(Mesh& mesh)
   {
      // The bits of i choose the corner: bit 0 the side in x, bit 1 in y, bit 2 in z. Corner 5,
      // binary 101, lands at (0.1, -0.5, 0.1). The face table below relies on this numbering.
      for (S32 i = 0; i < 8; i++)
      {
         mesh.vertices.push_back(Point3F(i & 1 ? 0.1f : -0.1f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.1f : -0.1f));
         mesh.normals.push_back(Point3F(0.0f, 0.0f, 1.0f));
         mesh.texCoords.push_back(Point2F(0.0f, 0.0f));
      }
      // Two triangles for each of the six sides give 36 indices, the count that the primitive
      // takes from the array's size.
      static const U16 faces[] = { 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                   2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5 };
      for (U16 index : faces)
         mesh.indices.push_back(index);
      // The primitive carries no material, so the shapes built here need no texture file in the
      // scratch directory.
      mesh.primitives.push_back(
         { 0, U16(sizeof(faces) / sizeof(faces[0])), TSMesh::Primitive::Triangles | TSMesh::Primitive::NoMaterial });
      mesh.verticesPerFrame = 8;
   }

   // Adds a sequence that turns a single node through two keyframes. The builder keeps the
   // rotations of its sequences in one shared list, so a sequence is tied to its keys by position
   // alone.
   void addSequence(TSShapeBuilder& b, const char* name, S32 node, F32 duration, bool cyclic)
   {
      TSShape::Sequence sequence;
      sequence.nameIndex = b.name(name);
      sequence.keyframeCount = 2;
      sequence.duration = duration;
      sequence.flags = cyclic ? U32(TSShape::Sequence::SeqCyclic) : 0u;
      // The base index must be read before the two keys are pushed. In makeGun "fire" starts at 0,
      // "spin" at 2, "ambient" at 4 and "blink_vis" at 6; read afterwards, it would point at the
      // next sequence's keys.
      sequence.baseRotation = S32(b.keyRotations.size());
      sequence.rotationSet.set(U32(node));
      b.keyRotations.push_back(QuaternionS16());
      b.keyRotations.push_back(TSShapeBuilder::packRotation(0.0f, 0.0f, 1.0f, 0.0f));
      b.sequences.push_back(sequence);
   }

   /// A gun: its mount point 0.5 behind its origin, the muzzle 1 ahead and 0.2 up, an eject point;
   /// sequences "fire", "spin", "ambient" and a flash "blink_vis" without its "blink".
   TSShape* makeGun()
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      // Mounting lays this node on the carrier's mount node, so the gun's origin comes out 0.5
      // ahead of the mount. On makeCarrier's mount at (1, 0, 1) the muzzle is then at (1, -0.0 +
      // 0.5 + 1, 1 + 0.2), which is the (1, 1.5, 1.2) that later tests expect.
      b.addNode("mountPoint", root, Point3F(0.0f, -0.5f, 0.0f));
      b.addNode("muzzlePoint", root, Point3F(0.0f, 1.0f, 0.2f));
      b.addNode("ejectPoint", root, Point3F(0.2f, 0.0f, 0.0f));
      const S32 barrel = b.addNode("barrel", root, Point3F(0.0f, 0.5f, 0.0f));
      const S32 object = b.addObject("body", root, 1);
      addBox(b.meshes[b.objects[object].firstMesh]);
      b.addSubshape();
      b.addDetail("detail2", 0, 0, 2.0f);
      // These four sequences take the indices 0 to 3 in this order. The test of bad state records
      // counts on that: it uses 4 as the first index the shape lacks.
      addSequence(b, "fire", barrel, 0.2f, false);
      addSequence(b, "spin", barrel, 1.0f, true);
      addSequence(b, "ambient", barrel, 1.0f, true);
      addSequence(b, "blink_vis", barrel, 0.2f, false);
      return b.build();
   }

   /// A carrier with its mount point 0 at (1, 0, 1) and its eye at (0, 0.5, 2).
   TSShape* makeCarrier()
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      b.addNode("eye", root, Point3F(0.0f, 0.5f, 2.0f));
      // This is the carrier's one mount node. Tests that ask for another mount point, such as 5,
      // rely on its absence.
      b.addNode("mount0", root, Point3F(1.0f, 0.0f, 1.0f));
      const S32 object = b.addObject("body", root, 1);
      addBox(b.meshes[b.objects[object].firstMesh]);
      b.addSubshape();
      b.addDetail("detail2", 0, 0, 2.0f);
      return b.build();
   }

   // Takes ownership of the shape and deletes it once it is written, so callers can pass the
   // result of a make function directly. A failed ASSERT leaves this helper but not its caller.
   void writeShape(const char* path, TSShape* shape)
   {
      FileStream out;
      ASSERT_TRUE(out.open(path, FileStream::Write));
      ASSERT_TRUE(shape->write(out));
      out.close();
      delete shape;
   }

   /// A static shape that counts the recoils its images ask for.
   class ImageProbeShape : public StaticShape
   {
      typedef StaticShape Parent;

   public:
      DECLARE_CONOBJECT(ImageProbeShape);
      // The override records the request and does not pass it to the parent. Server shapes and
      // ghosts are counted alike, which lets the ghost tests tell how often a client played the
      // fire state.
      void onImageRecoil(U32 slot, S32 recoil) override
      {
         recoils++;
         lastRecoil = recoil;
      }
      // Opens the protected dirty mask to the tests, which check that a shot marks the image for
      // the next ghost update.
      U32 pending() const { return mPendingBits; }
      U32 recoils = 0;
      S32 lastRecoil = 0;
   };

   // A weapon's machine: ready once activated, fires on the trigger, empties itself, waits to be
   // loaded again, and has states for no ammo, water and a target.
   const char* const gunScript = R"(
      datablock ShapeBaseImageData(TestGun)
      {
         shapeFile = "shapes/gun.dts";
         mountPoint = 0;
         mass = 2;
         stateName[0] = "Preactivate";
         stateTransitionOnLoaded[0] = "Activate";
         stateName[1] = "Activate";
         stateTimeoutValue[1] = 0.1;
         stateTransitionOnTimeout[1] = "Ready";
         stateTransitionOnTriggerDown[1] = "Fire";
         stateName[2] = "Ready";
         stateTransitionOnNoAmmo[2] = "NoAmmo";
         stateTransitionOnTarget[2] = "Aimed";
         stateTransitionOnWet[2] = "Wet";
         stateTransitionOnTriggerDown[2] = "Fire";
         stateName[3] = "Fire";
         stateFire[3] = true;
         stateRecoil[3] = "LightRecoil";
         stateLoadedFlag[3] = "Empty";
         stateTimeoutValue[3] = 0.2;
         stateTransitionOnTimeout[3] = "Eject";
         stateScript[3] = "onFire";
         stateAllowImageChange[3] = false;
         stateSequence[3] = "fire";
         stateName[4] = "Eject";
         stateEjectShell[4] = true;
         stateTransitionOnTimeout[4] = "Reload";
         stateAllowImageChange[4] = false;
         stateName[5] = "Reload";
         stateTransitionOnLoaded[5] = "Ready";
         stateName[6] = "NoAmmo";
         stateTransitionOnAmmo[6] = "Ready";
         stateName[7] = "Wet";
         stateTransitionOnNotWet[7] = "Ready";
         stateName[8] = "Aimed";
         stateTransitionOnNoTarget[8] = "Ready";
      };
      datablock ShapeBaseImageData(TestTool)
      {
         shapeFile = "shapes/gun.dts";
         mass = 1;
         stateName[0] = "Idle";
      };
      function TestGun::onFire(%db, %obj, %slot)
      {
         $T::fires++;
         $T::muzzle = %obj.getMuzzlePoint(%slot);
      }
      function TestGun::onMount(%db, %obj, %slot) { $T::log = $T::log @ "mount gun " @ %slot @ ";"; }
      function TestGun::onUnmount(%db, %obj, %slot) { $T::log = $T::log @ "unmount gun " @ %slot @ ";"; }
      function TestTool::onMount(%db, %obj, %slot) { $T::log = $T::log @ "mount tool " @ %slot @ ";"; }
   )";

   // Gives each test a fresh simulation with the gun, the tool and a carrier of mass 5. Server and
   // ghost behaviour are both tested without a network: a ghost is a shape with the ghost flag,
   // fed through roundTrip.
   class ShapeImageTest : public ::testing::Test
   {
   protected:
      ScratchDirectory scratch;
      StaticShapeData* carrierData = nullptr;
      NetConnection* conn = nullptr;
      // True when this fixture created the net string table. TearDown then destroys it, and leaves
      // alone a table that was there before.
      bool ownStrings = false;
      // Shapes that TearDown has to delete. The pointers go null when a test or a script deletes
      // its object first, so nothing is deleted twice.
      std::vector<SimObjectPtr<SimObject>> made;

      void SetUp() override
      {
         ASSERT_TRUE(scratch.createAndEnter("kavrelShapeImage"));
         ResourceManager::create();
         installShapeResources();
         ownStrings = !gNetStringTable;
         if (ownStrings)
            NetStringTable::create();
         ScratchDirectory::writeFile("shapes/readme.txt", "");
         // The shapes are written before the scripts run, because adding an image datablock loads
         // its shape, and a datablock whose shape cannot be loaded is not added.
         writeShape("shapes/gun.dts", makeGun());
         writeShape("shapes/carrier.dts", makeCarrier());
         writeShape("shapes/wall.dts", DemoShapes::make("box"));
         gResourceManager->setModPaths("shapes");
         Sim::init();
         // Script globals would otherwise carry over from one test to the next. Clearing them lets
         // the tests compare counters such as $T::fires with absolute numbers.
         Con::evaluate("deleteVariables(\"$T::*\");", false, "test/reset.cs");
         Con::evaluate(gunScript, false, "test/gun.cs");
         carrierData = new StaticShapeData;
         carrierData->shapeName = gStringTable->insert("shapes/carrier.dts");
         // A maximum of 10 leaves room for the level of 4 that the energy tests set. The mass of 5
         // is the base for the sums checked later: 7 with the gun, 6 with the tool.
         carrierData->maxEnergy = 10.0f;
         carrierData->mass = 5.0f;
         ASSERT_TRUE(carrierData->assignDataBlockId() && carrierData->registerObject());
         Sim::getDataBlockGroup()->addObject(carrierData);
         char error[256] = "";
         ASSERT_TRUE(carrierData->preload(true, error)) << error;
         // This connection is never registered or connected. It serves as the argument that
         // packUpdate and unpackUpdate need. The last error is shared by all connections, so it is
         // cleared before the test starts.
         conn = new NetConnection;
         NetConnection::clearLastError();
      }
      void TearDown() override
      {
         // The objects go first, while the connection, hooks, simulation and string table they may
         // call on still exist. The rest is then taken down in roughly the reverse order of SetUp.
         for (SimObjectPtr<SimObject>& object : made)
            if (object)
               object->deleteObject();
         delete conn;
         NetConnection::clearLastError();
         ShapeBase::setHooks(nullptr);
         Sim::shutdown();
         if (ownStrings)
            NetStringTable::destroy();
         ResourceManager::destroy();
      }

      // Gives nullptr both for an unknown name and for an object of another class, so a test can
      // use it to show that a datablock was refused.
      ShapeBaseImageData* image(const char* name) { return dynamic_cast<ShapeBaseImageData*>(Sim::findObject(name)); }
      ImageProbeShape* makeShape(bool ghost = false)
      {
         ImageProbeShape* shape = new ImageProbeShape;
         // The flag has to be on before registerObject, where an object is added as a server or a
         // client object. The shape stays at the world origin unless a test moves it.
         if (ghost)
            shape->setNetFlags(shape->getNetFlags() | NetObject::IsGhost);
         shape->setDataBlock(carrierData);
         EXPECT_TRUE(shape->registerObject());
         made.push_back(shape);
         return shape;
      }
      std::string state(ShapeBase* shape, U32 slot = 0)
      {
         // An empty slot has no state name. It is replaced by a text here, since a std::string
         // must not be built from a null pointer.
         const char* name = shape->getImageState(slot);
         return name ? name : "<none>";
      }
      // Runs whole ticks of 32 ms without a move. A timeout of 0.1 s is therefore still running
      // after 3 ticks (0.096 s) and up after 4 (0.128 s); one of 0.2 s takes 7 (0.224 s).
      void ticks(ShapeBase* shape, U32 count)
      {
         for (U32 i = 0; i < count; i++)
            shape->processTick(nullptr);
      }
      // Packs one shape's update and unpacks it into another. True means that the reader stopped
      // at the very bit where the writer did and raised no packet error, so a field read with the
      // wrong width fails even if the values look right.
      bool roundTrip(ShapeBase* from, U32 mask, ShapeBase* to)
      {
         U8 buffer[1500] = {};
         BitStream out(buffer, sizeof(buffer));
         from->packUpdate(conn, mask, &out);
         const S32 written = out.getCurPos();
         BitStream in(buffer, sizeof(buffer));
         to->unpackUpdate(conn, &in);
         return in.getCurPos() == written && !NetConnection::getLastError()[0];
      }
   };

   bool printed(const CapturedOutput& output, const std::string& text)
   {
      for (const CapturedOutput::Line& line : output.lines())
         if (line.text.find(text) != std::string::npos)
            return true;
      return false;
   }
}

using namespace shapeImageTest;

IMPLEMENT_CONOBJECT(ImageProbeShape);

//--- datablock ---------------------------------------------------------------------------------------

TEST_F(ShapeImageTest, AddingCompilesTheStateArraysAndPreloadFindsTheShapesParts)
{
   ShapeBaseImageData* gun = image("TestGun");
   ASSERT_NE(gun, nullptr);
   // The index is worked out from the state that has stateFire set, here state 3.
   EXPECT_EQ(gun->fireState, 3);
   const ShapeBaseImageData::StateData& ready = gun->getState(2);
   EXPECT_STREQ(ready.name, "Ready");
   // The two-element transitions are indexed by the flag's value: [0] is taken when it is false,
   // [1] when it is true. Ready leaves for state 6 when ammo is false and has -1, no transition,
   // for true.
   EXPECT_EQ(ready.transitionOnAmmo[0], 6);
   EXPECT_EQ(ready.transitionOnAmmo[1], -1);
   EXPECT_EQ(ready.transitionOnTrigger[1], 3);
   EXPECT_EQ(ready.transitionOnTimeout, -1);
   EXPECT_EQ(gun->getState(3).loaded, ShapeBaseImageData::NotLoaded);
   EXPECT_EQ(gun->getState(3).recoil, ShapeBaseImageData::LightRecoil);
   EXPECT_STREQ(gun->getState(3).script, "onFire");
   EXPECT_FALSE(gun->getState(3).allowImageChange);
   EXPECT_EQ(gun->getState(20).name, nullptr) << "an empty state keeps the fresh record";
   EXPECT_EQ(gun->getState(20).transitionOnLoaded[1], -1);

   TSShape* shape = gun->shape;
   // The expected index is looked up afresh in the shape rather than written as a number, so the
   // order of nodes in makeGun may change.
   EXPECT_EQ(gun->muzzleNode, shape->findNode(shape->findName("muzzlePoint")));
   EXPECT_NE(gun->ejectNode, -1);
   // The gun has no retract node, and a missing node is -1. It is not an error.
   EXPECT_EQ(gun->retractNode, -1);
   EXPECT_EQ(gun->getState(3).sequence, shape->findSequence(shape->findName("fire")));
   EXPECT_EQ(gun->getState(2).emitterNode, gun->muzzleNode) << "an emitter without a node sits on the muzzle";
   EXPECT_TRUE(gun->isAnimated);
   EXPECT_NE(gun->spinSequence, -1);
   // The mount transform undoes the gun's mountPoint: a node at y = -0.5 gives an offset of +0.5.
   EXPECT_NE(gun->ambientSequence, -1);
   // The image origin sits 0.5 ahead of the carrier's mount node.
   EXPECT_NEAR(gun->mountTransform.getPosition().y, 0.5f, 1e-5f);
   EXPECT_FALSE(gun->useEyeOffset) << "an identity eye offset means the mount";

   // Unknown state names lead to state 0, with one error per reference.
   CapturedOutput output;
   Con::evaluate(R"(datablock ShapeBaseImageData(Misnamed) { shapeFile = "shapes/gun.dts";
                    stateName[0] = "A"; stateTransitionOnTimeout[0] = "Nowhere"; stateName[1] = "B";
                    stateTransitionOnAmmo[1] = "Nowhere"; };)",
                 false, "test/misnamed.cs");
   ASSERT_NE(image("Misnamed"), nullptr);
   // An unresolved name ends up as 0, not as the -1 of an absent transition, so the machine would
   // really go to the first state.
   EXPECT_EQ(image("Misnamed")->getState(0).transitionOnTimeout, 0);
   EXPECT_EQ(image("Misnamed")->getState(1).transitionOnAmmo[1], 0);
   // The datablock refers to "Nowhere" twice, from a timeout and from an ammo transition. Counting
   // the lines shows that the second reference is reported as well.
   U32 errors = 0;
   for (const CapturedOutput::Line& line : output.lines())
      if (line.text.find("Could not resolve state \"Nowhere\" for image \"Misnamed\"") != std::string::npos)
         errors++;
   EXPECT_EQ(errors, 2u);

   // A state's flash is its sequence's name with "_vis", looked up whether or not that sequence exists.
   Con::evaluate(R"(datablock ShapeBaseImageData(Flashing) { shapeFile = "shapes/gun.dts";
                    stateName[0] = "A"; stateSequence[0] = "blink"; stateSequenceRandomFlash[0] = true;
                    stateName[1] = "B"; stateSequence[1] = "fire"; stateSequenceRandomFlash[1] = true; };)",
                 false, "test/flashing.cs");
   ShapeBaseImageData* flashing = image("Flashing");
   ASSERT_NE(flashing, nullptr);
   // "blink" itself is not in the shape, yet "blink_vis" is found. State 1 is the reverse case:
   // "fire" exists without a "fire_vis", so its request for a flash is dropped.
   EXPECT_EQ(flashing->getState(0).sequence, -1);
   EXPECT_EQ(flashing->getState(0).sequenceVis, shape->findSequence(shape->findName("blink_vis")));
   EXPECT_TRUE(flashing->getState(0).flashSequence);
   EXPECT_EQ(flashing->getState(1).sequenceVis, -1) << "the shape has no fire_vis";
   EXPECT_FALSE(flashing->getState(1).flashSequence);
   // One flashing state is enough to set the flag for the whole image.
   EXPECT_TRUE(flashing->hasFlash);
   EXPECT_FALSE(gun->hasFlash);

   // A missing shape stops the datablock.
   output.clear();
   Con::evaluate("datablock ShapeBaseImageData(NoShape) { shapeFile = \"shapes/none.dts\"; };", false,
                 "test/noShape.cs");
   EXPECT_EQ(image("NoShape"), nullptr);
   EXPECT_TRUE(printed(output, "Unable to load shape: shapes/none.dts"));
}

TEST_F(ShapeImageTest, WireFormCarriesTheStateRecordsAndNoServerOnlyParts)
{
   ShapeBaseImageData* gun = image("TestGun");
   // These fields are given values of their own, so that a field lost on the way would show up as
   // a default in the copy.
   gun->lightType = ShapeBaseImageData::PulsingLight;
   gun->lightColor = ColorF(1.0f, 0.5f, 0.0f, 1.0f);
   gun->mountOffset.setPosition(Point3F(0.0f, 0.0f, 0.25f));
   U8 buffer[4096] = {};
   BitStream out(buffer, sizeof(buffer));
   gun->packData(&out);
   const S32 written = out.getCurPos();

   // The copy is filled straight from the stream and never registered, so what it holds comes from
   // the packet and not from work done when a datablock is added.
   ShapeBaseImageData copy;
   BitStream in(buffer, sizeof(buffer));
   copy.unpackData(&in);
   EXPECT_EQ(in.getCurPos(), written);
   EXPECT_EQ(NetConnection::getLastError()[0], '\0');
   EXPECT_TRUE(copy.statesLoaded);
   EXPECT_STREQ(copy.shapeName, gun->shapeName);
   EXPECT_EQ(copy.mass, 2.0f);
   EXPECT_EQ(copy.lightType, ShapeBaseImageData::PulsingLight);
   // The tolerance leaves room for a colour channel that is rounded for sending. The mount offset
   // below is held to a far tighter one.
   EXPECT_NEAR(copy.lightColor.green, 0.5f, 1.0f / 127.0f);
   EXPECT_NEAR(copy.mountOffset.getPosition().z, 0.25f, 1e-6f);
   // The unused states are compared too, which shows that the receiver leaves them as fresh
   // records.
   for (U32 i = 0; i < ShapeBaseImageData::MaxStates; i++)
   {
      SCOPED_TRACE(i);
      const ShapeBaseImageData::StateData& a = gun->getState(i);
      const ShapeBaseImageData::StateData& b = copy.getState(i);
      // This compares pointers, not text. It holds because both names come from the one string
      // table, and because unnamed states are null on both sides.
      EXPECT_EQ(a.name, b.name);
      EXPECT_EQ(a.transitionOnLoaded[0], b.transitionOnLoaded[0]);
      EXPECT_EQ(a.transitionOnLoaded[1], b.transitionOnLoaded[1]);
      EXPECT_EQ(a.transitionOnAmmo[0], b.transitionOnAmmo[0]);
      EXPECT_EQ(a.transitionOnTrigger[1], b.transitionOnTrigger[1]);
      EXPECT_EQ(a.transitionOnTimeout, b.transitionOnTimeout);
      EXPECT_EQ(a.timeoutValue, b.timeoutValue);
      EXPECT_EQ(a.fire, b.fire);
      EXPECT_EQ(a.ejectShell, b.ejectShell);
      EXPECT_EQ(a.loaded, b.loaded);
      EXPECT_EQ(a.recoil, b.recoil);
      EXPECT_EQ(a.sequence, b.sequence);
      EXPECT_EQ(b.script, nullptr) << "scripts run on the server only";
      EXPECT_TRUE(b.allowImageChange) << "image changes are the server's";
   }
   // The same bytes go into a second datablock that is registered, because the fire state is not
   // sent: it is found from the records when the datablock is added.
   ShapeBaseImageData* added = new ShapeBaseImageData;
   BitStream again(buffer, sizeof(buffer));
   added->unpackData(&again);
   ASSERT_TRUE(added->registerObject());
   EXPECT_EQ(added->fireState, 3) << "found in the received records";
   added->deleteObject();

   // A zero timeout costs one bit: one more state with a timeout adds exactly the 32 bits of its value.
   gun->stateData[2].timeoutValue = 0.5f;
   BitStream longer(buffer, sizeof(buffer));
   gun->packData(&longer);
   EXPECT_EQ(longer.getCurPos(), written + 32);
}

TEST_F(ShapeImageTest, NumbersTheServerHoldsAreTakenAsSentEvenWhenNotFinite)
{
   ShapeBaseImageData* gun = image("TestGun");
   const F32 inf = std::numeric_limits<F32>::infinity();
   const F32 nan = std::numeric_limits<F32>::quiet_NaN();
   // NaN differs from itself, so a plain comparison would fail even when the value arrived intact.
   const auto same = [](F32 got, F32 want) { return std::isnan(want) ? std::isnan(got) : got == want; };
   gun->mass = inf;
   gun->usesEnergy = true;
   gun->minEnergy = nan;
   gun->lightType = ShapeBaseImageData::PulsingLight;
   gun->lightRadius = -inf;
   gun->mountOffset.setPosition(Point3F(nan, 0.0f, 0.25f));
   gun->eyeOffset.setPosition(Point3F(0.0f, inf, 0.0f));
   gun->stateData[2].timeoutValue = nan;
   gun->stateData[2].energyDrain = inf;
   // The state is given an emitter id as well, so that the emitter time set below belongs to an
   // emitter.
   gun->stateData[2].emitterId = DataBlockObjectIdFirst;
   gun->stateData[2].emitterTime = nan;
   U8 buffer[4096] = {};
   BitStream out(buffer, sizeof(buffer));
   gun->packData(&out);

   ShapeBaseImageData copy;
   BitStream in(buffer, sizeof(buffer));
   copy.unpackData(&in);
   // Values that are not finite are not a packet error. The equal bit positions below show that
   // none of them put the reader out of step.
   EXPECT_STREQ(NetConnection::getLastError(), "");
   EXPECT_EQ(in.getCurPos(), out.getCurPos());
   EXPECT_EQ(copy.mass, inf);
   EXPECT_TRUE(std::isnan(copy.minEnergy));
   EXPECT_EQ(copy.lightRadius, -inf);
   EXPECT_TRUE(std::isnan(copy.mountOffset.getPosition().x));
   // A NaN in x must leave the finite z of the same position exactly as it was.
   EXPECT_EQ(copy.mountOffset.getPosition().z, 0.25f);
   EXPECT_EQ(copy.eyeOffset.getPosition().y, inf);
   const ShapeBaseImageData::StateData& s = copy.getState(2);
   EXPECT_TRUE(same(s.timeoutValue, nan));
   EXPECT_EQ(s.energyDrain, inf);
   EXPECT_TRUE(same(s.emitterTime, nan));
   NetConnection::clearLastError();
}

TEST_F(ShapeImageTest, BadStateRecordsFromTheServerAreAPacketError)
{
   ShapeBaseImageData* gun = image("TestGun");
   // One way to damage a single state record, and the stage at which the client can notice it.
   // Enum values can be judged while unpacking; whether a sequence exists is known only once the
   // shape is loaded.
   struct Case
   {
      const char* what;
      std::function<void(ShapeBaseImageData::StateData&)> spoil;
      bool atPreload; ///< only the client's shape can tell
   };
   const Case cases[] = {
      { "a loaded flag beyond its enum", [](ShapeBaseImageData::StateData& s) { s.loaded = 5; }, false },
      { "a spin beyond its enum", [](ShapeBaseImageData::StateData& s) { s.spin = 7; }, false },
      { "a recoil beyond its enum", [](ShapeBaseImageData::StateData& s) { s.recoil = 4; }, false },
      { "a negative sequence", [](ShapeBaseImageData::StateData& s) { s.sequence = -7; }, false },
      { "a sequence the shape lacks", [](ShapeBaseImageData::StateData& s) { s.sequence = 40; }, true },
      { "a flash sequence the shape lacks", [](ShapeBaseImageData::StateData& s) { s.sequenceVis = 4; }, true },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      // The damage is done to the datablock that is being sent and undone right after packing.
      // Each case therefore starts from a good record and spoils just one field.
      const ShapeBaseImageData::StateData saved = gun->stateData[2];
      c.spoil(gun->stateData[2]);
      U8 buffer[4096] = {};
      BitStream out(buffer, sizeof(buffer));
      gun->packData(&out);
      gun->stateData[2] = saved;

      NetConnection::clearLastError();
      ShapeBaseImageData copy;
      BitStream in(buffer, sizeof(buffer));
      copy.unpackData(&in);
      const ShapeBaseImageData::StateData& s = copy.getState(2);
      // Even after a refused record the copy must hold values in range, because later code may use
      // them as indices. A sequence sent as -7, for instance, must not survive; -1 for "none" is
      // the lowest allowed.
      EXPECT_LT(U32(s.loaded), U32(ShapeBaseImageData::NumLoadedStates));
      EXPECT_LT(U32(s.spin), U32(ShapeBaseImageData::NumSpinStates));
      EXPECT_LT(U32(s.recoil), U32(ShapeBaseImageData::NumRecoilStates));
      EXPECT_GE(s.sequence, -1);
      char error[256] = "";
      // The gun's sequences run from 0 to 3. An index of 4 or 40 can be unpacked without complaint
      // and is turned down here, when preload has the shape to check against.
      const bool preloaded = copy.preload(false, error);
      if (c.atPreload)
      {
         EXPECT_FALSE(preloaded);
         EXPECT_NE(std::string(error).find("Invalid packet (image states)"), std::string::npos) << error;
      }
      else
         EXPECT_NE(NetConnection::getLastError()[0], '\0');
      // The error is shared and would otherwise be taken for the next case's result.
      NetConnection::clearLastError();
   }
}

//--- the state machine -------------------------------------------------------------------------------

TEST_F(ShapeImageTest, StateMachineFollowsTimeoutsTriggerAndFlags)
{
   ImageProbeShape* shape = makeShape();
   ShapeBaseImageData* gun = image("TestGun");
   // A step acts, lets a number of ticks pass and then checks the state. `fires` is the total
   // since the test began, so a step that must not fire repeats the number before it.
   struct Step
   {
      const char* what;
      std::function<void()> act;
      U32 ticks;
      const char* state;
      S32 fires;
   };
   // The steps form one continuous run, each starting where the last one stopped, so they cannot
   // be reordered. Fire empties the loaded flag; that is why Reload holds the gun until a step
   // sets it again. Ammo is given during Activate, as Ready would otherwise go on to NoAmmo.
   const Step steps[] = {
      { "state 0 passes on at once when loaded", [&] { shape->mountImage(gun, 0, true, NetStringHandle()); }, 0,
        "Activate", 0 },
      { "the timeout is not up after 3 ticks", [&] { shape->setImageAmmoState(0, true); }, 3, "Activate", 0 },
      { "the timeout is up after the 4th", [] {}, 1, "Ready", 0 },
      { "the trigger fires at once", [&] { shape->setImageTriggerState(0, true); }, 0, "Fire", 1 },
      { "the fire state lasts its timeout", [] {}, 6, "Fire", 1 },
      { "a zero timeout is left in the call that entered it", [] {}, 1, "Reload", 1 },
      { "setting loaded waits for the tick", [&] { shape->setImageLoadedState(0, true); }, 0, "Reload", 1 },
      { "loaded again, the held trigger fires again", [] {}, 1, "Fire", 2 },
      { "the trigger let go", [&] { shape->setImageTriggerState(0, false); }, 7, "Reload", 2 },
      { "loaded with the trigger up", [&] { shape->setImageLoadedState(0, true); }, 1, "Ready", 2 },
      { "out of ammo", [&] { shape->setImageAmmoState(0, false); }, 1, "NoAmmo", 2 },
      { "ammo again", [&] { shape->setImageAmmoState(0, true); }, 1, "Ready", 2 },
      // The tick sets slot 0's wet flag from the water around, so these update the machine alone.
      { "in water",
        [&]
        {
           shape->setImageWetState(0, true);
           shape->updateImageState(0, 0.032f);
        },
        0, "Wet", 2 },
      { "out of water",
        [&]
        {
           shape->setImageWetState(0, false);
           shape->updateImageState(0, 0.032f);
        },
        0, "Ready", 2 },
      { "a target", [&] { shape->getImageStruct(0)->target = true; }, 1, "Aimed", 2 },
      { "no target", [&] { shape->getImageStruct(0)->target = false; }, 1, "Ready", 2 },
   };
   for (const Step& step : steps)
   {
      SCOPED_TRACE(step.what);
      step.act();
      ticks(shape, step.ticks);
      EXPECT_EQ(state(shape), step.state);
      EXPECT_EQ(Con::getIntVariable("$T::fires"), step.fires);
   }
   // Two shots make two recoils and a shot count of 2. The wet, ammo and target steps after them
   // must not have entered the fire state again.
   EXPECT_EQ(shape->recoils, 2u);
   EXPECT_EQ(shape->lastRecoil, S32(ShapeBaseImageData::LightRecoil));
   EXPECT_EQ(shape->getImageStruct(0)->fireCount, 2u);
   EXPECT_TRUE(shape->isImageReady(0));
   EXPECT_EQ(shape->getMass(), 7.0f) << "the carrier's mass and the image's";

   // A trigger pulled while a state waits for its timeout is seen when the time is up.
   shape->unmountImage(0);
   shape->mountImage(gun, 0, true, NetStringHandle());
   shape->setImageAmmoState(0, true);
   // Activate has its own transition on the trigger, but its 0.1 s come first. The trigger stays
   // down through the wait and takes the gun to Fire in the fourth tick.
   shape->setImageTriggerState(0, true);
   EXPECT_EQ(state(shape), "Activate");
   ticks(shape, 3);
   EXPECT_EQ(state(shape), "Activate");
   ticks(shape, 1);
   EXPECT_EQ(state(shape), "Fire");
}

TEST_F(ShapeImageTest, ReplacingAnImageWaitsForAStateThatAllowsIt)
{
   ImageProbeShape* shape = makeShape();
   ShapeBaseImageData* gun = image("TestGun");
   ShapeBaseImageData* tool = image("TestTool");
   shape->mountImage(gun, 0, true, NetStringHandle());
   shape->setImageAmmoState(0, true);
   ticks(shape, 4);
   // The gun enters Fire inside the first call, so letting go at once does not take the shot back.
   // It does keep the gun from firing again later.
   shape->setImageTriggerState(0, true);
   shape->setImageTriggerState(0, false);
   ASSERT_EQ(state(shape), "Fire");
   // The log is emptied after the gun's own mount, so that it records the exchange alone.
   Con::setVariable("$T::log", "");

   // The fire state forbids changes: the tool waits, and mounting the gun again cancels it.
   EXPECT_TRUE(shape->mountImage(tool, 0, true, NetStringHandle()));
   EXPECT_EQ(shape->getMountedImage(0), gun);
   EXPECT_EQ(shape->getPendingImage(0), tool);
   EXPECT_TRUE(shape->mountImage(gun, 0, true, NetStringHandle()));
   EXPECT_EQ(shape->getPendingImage(0), nullptr);

   // Waiting again; Eject forbids changes too, Reload allows them.
   shape->mountImage(tool, 0, true, NetStringHandle());
   // After 6 ticks, 0.192 s, Fire is still running. The seventh tick ends it, passes through Eject
   // with its zero timeout and reaches Reload, which allows the change, so the tool is mounted
   // within that same tick.
   ticks(shape, 6);
   EXPECT_EQ(shape->getMountedImage(0), gun);
   ticks(shape, 1);
   EXPECT_EQ(shape->getMountedImage(0), tool);
   EXPECT_EQ(state(shape), "Idle");
   EXPECT_EQ(shape->getPendingImage(0), nullptr);
   // The order is part of the check: the old image's onUnmount runs before the new image's
   // onMount.
   EXPECT_EQ(Con::getVariable("$T::log"), std::string("unmount gun 0;mount tool 0;"));
   EXPECT_EQ(shape->getMass(), 6.0f);

   // Unmounting is never delayed, and an empty slot answers as empty.
   EXPECT_TRUE(shape->unmountImage(0));
   // The first call empties the slot and the second finds nothing to remove, which is what false
   // reports.
   EXPECT_FALSE(shape->unmountImage(0));
   EXPECT_EQ(shape->getImageState(0), nullptr);
   EXPECT_EQ(shape->getMountSlot(tool), -1);
   EXPECT_EQ(shape->getMass(), 5.0f);
}

TEST_F(ShapeImageTest, AnEnergyImagesAmmoFollowsTheEnergy)
{
   Con::evaluate(R"(datablock ShapeBaseImageData(TestBeam)
      {
         shapeFile = "shapes/gun.dts";
         usesEnergy = true;
         minEnergy = 2;
         stateName[0] = "NoAmmo";
         stateTransitionOnAmmo[0] = "Ready";
         stateName[1] = "Ready";
         stateEnergyDrain[1] = 31.25;
         stateTransitionOnNoAmmo[1] = "NoAmmo";
      };)",
                 false, "test/beam.cs");
   ImageProbeShape* shape = makeShape();
   // The drain of 31.25 a second over a tick of 0.032 s takes 1 unit. Tick 1 finds 4 units and
   // enters Ready, tick 2 leaves 3, and tick 3 leaves 2. Reaching the minimum of 2 already counts
   // as having no ammo, so the image falls back.
   shape->setEnergyLevel(4.0f);
   shape->mountImage(image("TestBeam"), 0, true, NetStringHandle());
   shape->setImageAmmoState(0, true);
   EXPECT_FALSE(shape->getImageAmmoState(0)) << "the energy decides, not the setter";
   const char* const expected[] = { "Ready", "Ready", "NoAmmo" };
   for (const char* name : expected)
   {
      ticks(shape, 1);
      EXPECT_EQ(state(shape), name);
   }
   EXPECT_NEAR(shape->getEnergyLevel(), 2.0f, 1e-4f) << "one unit a tick while ready";
}

TEST_F(ShapeImageTest, ADrainOrMassOfNoNumberLeavesTheShapesEnergyAndMassNumbers)
{
   Con::evaluate(R"(datablock ShapeBaseImageData(TestSink)
      {
         shapeFile = "shapes/gun.dts";
         usesEnergy = true;
         stateName[0] = "Ready";
      };)",
                 false, "test/sink.cs");
   ShapeBaseImageData* sink = image("TestSink");
   ASSERT_NE(sink, nullptr);
   // The numbers are put straight into the datablock, as if they had arrived from a server, which
   // may send values that are not finite.
   sink->stateData[0].energyDrain = std::numeric_limits<F32>::quiet_NaN();
   sink->mass = std::numeric_limits<F32>::quiet_NaN();
   ImageProbeShape* shape = makeShape();
   const F32 mass = shape->getMass();
   shape->setEnergyLevel(4.0f);
   shape->mountImage(sink, 0, true, NetStringHandle());
   // An equality with NaN is false, so this line and the energy check below also prove that the
   // shape's own values are still numbers.
   EXPECT_EQ(shape->getMass(), mass);
   ticks(shape, 2);
   EXPECT_EQ(shape->getEnergyLevel(), 4.0f);
}

TEST_F(ShapeImageTest, ACycleOfImmediateTransitionsIsCutWithOneConsoleLine)
{
   Con::evaluate(R"(
      datablock ShapeBaseImageData(FlagLoop) { shapeFile = "shapes/gun.dts";
         stateName[0] = "A"; stateTransitionOnLoaded[0] = "B";
         stateName[1] = "B"; stateTransitionOnLoaded[1] = "A"; };
      datablock ShapeBaseImageData(TimeoutLoop) { shapeFile = "shapes/gun.dts";
         stateName[0] = "A"; stateTransitionOnTimeout[0] = "B";
         stateName[1] = "B"; stateTransitionOnTimeout[1] = "A"; stateScript[1] = "onB"; };
      function TimeoutLoop::onB(%db, %obj, %slot) { $T::calls++; }
   )",
                 false, "test/loops.cs");
   // The first image loops through a flag that stays true, the second through timeouts of zero.
   // Neither needs time to pass, so without a cut the mount call would never return.
   for (const char* name : { "FlagLoop", "TimeoutLoop" })
   {
      SCOPED_TRACE(name);
      Con::setIntVariable("$T::calls", 0);
      // Each image gets its own shape, so the console line expected from the second is not held
      // back by the first having been reported.
      ImageProbeShape* shape = makeShape();
      CapturedOutput output;
      ASSERT_TRUE(shape->mountImage(image(name), 0, true, NetStringHandle()));
      EXPECT_TRUE(printed(output, "cycles through immediate transitions")) << output.all();
      // Which of the two states the cut ends in depends on the limit's parity, so the test accepts
      // both.
      const std::string where = state(shape);
      EXPECT_TRUE(where == "A" || where == "B") << where;
      // Each tick is cut again, silently; the object keeps running.
      output.clear();
      ticks(shape, 3);
      EXPECT_FALSE(printed(output, "cycles through immediate transitions"));
      // There are four runs to count, the mount and three ticks, and each may enter at most
      // MaxImmediateTransitions + 1 states. The script belongs to B alone, so the bound is a
      // generous one.
      EXPECT_LE(Con::getIntVariable("$T::calls"), S32(4 * (ShapeBase::MaxImmediateTransitions + 1)));
      // The entry in `made` goes null with this, and TearDown passes over it.
      shape->deleteObject();
   }
}

TEST_F(ShapeImageTest, StateScriptsThatPullTheTriggerBackAndForthAreStoppedInDepth)
{
   Con::evaluate(R"(
      datablock ShapeBaseImageData(Flapper) { shapeFile = "shapes/gun.dts";
         stateName[0] = "Up"; stateTransitionOnTriggerDown[0] = "Down"; stateScript[0] = "onUp";
         stateName[1] = "Down"; stateTransitionOnTriggerUp[1] = "Up"; stateScript[1] = "onDown"; };
      function Flapper::onUp(%db, %obj, %slot) { $T::calls++; %obj.setImageTrigger(%slot, true); }
      function Flapper::onDown(%db, %obj, %slot) { $T::calls++; %obj.setImageTrigger(%slot, false); }
   )",
                 false, "test/flapper.cs");
   ImageProbeShape* shape = makeShape();
   CapturedOutput output;
   // Mounting enters Up, whose script pulls the trigger, which enters Down, whose script lets it
   // go again. Each change happens inside the script of the one before, so the limit here is on
   // nested calls and not on a loop within one update.
   shape->mountImage(image("Flapper"), 0, true, NetStringHandle());
   EXPECT_FALSE(printed(output, "setImageState")) << output.all();
   // The exact depth is left open. The test asks that the nesting ends after a small number of
   // script calls.
   EXPECT_LE(Con::getIntVariable("$T::calls"), 16);
   ticks(shape, 2);
   EXPECT_NE(shape->getImageState(0), nullptr) << "the shape goes on";
}

TEST_F(ShapeImageTest, AStateScriptThatDeletesItsShapeEndsTheShapesTickSafely)
{
   Con::evaluate(R"(
      datablock ShapeBaseImageData(SelfDestruct) { shapeFile = "shapes/gun.dts";
         stateName[0] = "Armed"; stateTimeoutValue[0] = 0.05; stateTransitionOnTimeout[0] = "Gone";
         stateName[1] = "Gone"; stateScript[1] = "onGone"; stateSequence[1] = "fire"; };
      function SelfDestruct::onGone(%db, %obj, %slot) { $T::gone++; %obj.delete(); }
   )",
                 false, "test/selfDestruct.cs");
   ImageProbeShape* shape = makeShape();
   // The id is kept because the pointer is no longer usable once the script has deleted the shape.
   const SimObjectId id = shape->getId();
   ASSERT_TRUE(shape->mountImage(image("SelfDestruct"), 0, true, NetStringHandle()));
   // A second image gives the tick more work after slot 0's script has deleted the shape. State
   // "Gone" also names a sequence, so slot 0 itself would have gone on too.
   ASSERT_TRUE(shape->mountImage(image("TestTool"), 1, true, NetStringHandle()));
   // The shape is ticked by the server's process list and not by ticks(), which would go on
   // calling the deleted shape. Setting the times to 0 makes each advance of 32 ms one tick; the
   // timeout of 0.05 s is up in the second, at 0.064 s.
   gServerProcessList.setTimes(0, 0, 0);
   for (U32 i = 0; i < 4; i++)
      gServerProcessList.advanceServerTime(32);
   EXPECT_EQ(Con::getIntVariable("$T::gone"), 1);
   EXPECT_EQ(Sim::findObjectById(id), nullptr);
}

//--- the ghost update ----------------------------------------------------------------------------------

TEST_F(ShapeImageTest, ClientsPlayTheFireStateOncePerChangeOfTheShotCount)
{
   ImageProbeShape* shape = makeShape();
   ShapeBaseImageData* gun = image("TestGun");
   shape->mountImage(gun, 0, true, NetStringHandle());
   shape->setImageAmmoState(0, true);
   ticks(shape, 4);
   shape->setImageTriggerState(0, true);
   ASSERT_EQ(state(shape), "Fire");
   // Entering the fire state marks the image for sending without a further call by the test.
   EXPECT_TRUE(shape->pending() & ShapeBase::ImageMaskN);

   // The first update tells a new ghost that the image is firing.
   ImageProbeShape* ghost = new ImageProbeShape;
   ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
   ghost->setDataBlock(carrierData);
   ASSERT_TRUE(roundTrip(shape, 0xFFFFFFFF, ghost));
   ASSERT_TRUE(ghost->registerObject());
   made.push_back(ghost);
   EXPECT_EQ(ghost->getMountedImage(0), gun);
   EXPECT_EQ(state(ghost), "Fire");
   EXPECT_EQ(ghost->recoils, 1u);
   EXPECT_FALSE(ghost->getImageTriggerState(0)) << "a client does not tell the trigger";

   // The ghost's own timeout does not fire again: only the server's count does.
   ticks(ghost, 20);
   EXPECT_EQ(state(ghost), "Reload");
   EXPECT_EQ(ghost->recoils, 1u);

   struct Case
   {
      U32 shots;
      U32 plays;
   };
   // The count wraps at 8. The server stands at 1 and goes to 2, then 4, then through 8 shots back
   // to 4, then by 9 more to 5. Several shots between two updates play once, and exactly 8 look
   // like none.
   const Case cases[] = { { 1, 1 }, { 2, 1 }, { 8, 0 }, { 9, 1 } };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.shots);
      const U32 before = ghost->recoils;
      for (U32 i = 0; i < c.shots; i++)
         shape->setImageState(0, U32(gun->fireState), true);
      ASSERT_TRUE(roundTrip(shape, ShapeBase::ImageMaskN, ghost));
      EXPECT_EQ(ghost->recoils - before, c.plays);
      EXPECT_EQ(ghost->getImageStruct(0)->fireCount, shape->getImageStruct(0)->fireCount);
   }

   // Unmounting reaches the ghost; an id that is no image is a packet error.
   shape->unmountImage(0);
   ASSERT_TRUE(roundTrip(shape, ShapeBase::ImageMaskN, ghost));
   EXPECT_EQ(ghost->getMountedImage(0), nullptr);
   U8 buffer[64] = {};
   // This packet is written bit by bit in the order in which the ghost reads its update. The id is
   // sent as an offset from the first datablock id; it belongs to the carrier's datablock, so it
   // is a real object of the wrong class.
   BitStream bad(buffer, sizeof(buffer));
   bad.writeFlag(false);
   bad.writeFlag(false);
   bad.writeFlag(true);
   for (U32 i = 0; i < 3; i++)
      bad.writeFlag(false);
   bad.writeFlag(true);
   bad.writeFlag(true);
   bad.writeFlag(true);
   bad.writeInt(carrierData->getId() - DataBlockObjectIdFirst, DataBlockObjectIdBitSize);
   BitStream read(buffer, sizeof(buffer));
   ghost->unpackUpdate(conn, &read);
   EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet (mounted images).");
   NetConnection::clearLastError();
}

//--- transforms, aiming, effects ---------------------------------------------------------------------

TEST_F(ShapeImageTest, ImagesSitOnTheirMountAndAimFromTheMuzzle)
{
   ImageProbeShape* shape = makeShape();
   MatrixF at(true);
   at.setPosition(Point3F(10.0f, 20.0f, 0.0f));
   shape->setTransform(at);
   shape->mountImage(image("TestGun"), 0, true, NetStringHandle());

   // Mount node (1, 0, 1), image origin 0.5 ahead, muzzle 1 ahead and 0.2 up from there.
   MatrixF m;
   shape->getImageTransform(0, &m);
   // The carrier at (10, 20, 0), its mount node (1, 0, 1) and the gun's 0.5 ahead add up to (11,
   // 20.5, 1). The muzzle, 1 ahead and 0.2 up from there, is at (11, 21.5, 1.2).
   EXPECT_NEAR((m.getPosition() - Point3F(11.0f, 20.5f, 1.0f)).len(), 0.0f, 1e-4f);
   Point3F muzzle;
   shape->getMuzzlePoint(0, &muzzle);
   EXPECT_NEAR((muzzle - Point3F(11.0f, 21.5f, 1.2f)).len(), 0.0f, 1e-4f);
   VectorF aim;
   shape->getMuzzleVector(0, &aim);
   EXPECT_NEAR((aim - VectorF(0.0f, 1.0f, 0.0f)).len(), 0.0f, 1e-5f);
   EXPECT_STREQ(Con::evaluatef("return %u.getMuzzlePoint(0);", shape->getId()), "11 21.5 1.2");

   // A mount point the carrier lacks, or beyond the 32, places the image at the carrier's origin.
   for (S32 point : { 5, 32, 40 })
   {
      SCOPED_TRACE(point);
      shape->getMountTransform(U32(point), &m);
      EXPECT_EQ(m.getPosition(), Point3F(10.0f, 20.0f, 0.0f));
   }
   // Object scale moves the mount node, not the image's own offsets.
   shape->setScale(Point3F(2.0f, 2.0f, 2.0f));
   shape->getMountTransform(0, &m);
   EXPECT_NEAR((m.getPosition() - Point3F(12.0f, 20.0f, 2.0f)).len(), 0.0f, 1e-4f);
   // The scale is put back because it would move the eye as well, and the aim cases below count on
   // an eye at height 2.
   shape->setScale(Point3F(1.0f, 1.0f, 1.0f));

   // The eye is at (10, 20.5, 2) looking along +y. Aim corrections by where the eye's ray ends.
   struct Case
   {
      const char* what;
      MatrixF muzzle;
      bool corrected;
      Point3F towards;
   };
   auto muzzleAt = [](const Point3F& p)
   {
      MatrixF mm(true);
      mm.setPosition(p);
      return mm;
   };
   // With nothing in the way the aim point lies 500 units along the eye's ray: 20.5 + 500 = 520.5
   // in y. A muzzle on that very point has no direction left to aim in, so the function returns
   // false instead of normalizing a zero vector.
   const Case cases[] = {
      { "nothing hit: the far point, 500 ahead", muzzleAt(Point3F(11.0f, 21.5f, 1.2f)), true,
        Point3F(10.0f, 520.5f, 2.0f) },
      { "a muzzle on the aim point keeps its own direction", muzzleAt(Point3F(10.0f, 520.5f, 2.0f)), false,
        Point3F(0, 0, 0) },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      VectorF v(0.0f, 0.0f, 0.0f);
      EXPECT_EQ(shape->correctMuzzleVector(c.muzzle, &v), c.corrected);
      if (c.corrected)
      {
         // The expected vector runs from the muzzle to the aim point and not along the eye's view,
         // so it slants slightly inwards and up.
         VectorF expected = c.towards - c.muzzle.getPosition();
         expected.normalize();
         EXPECT_NEAR((v - expected).len(), 0.0f, 1e-4f);
      }
   }
}

TEST_F(ShapeImageTest, AnAimPointNearTheEyeIsPushedOutUnlessItTouchesTheEye)
{
   ImageProbeShape* shape = makeShape();
   StaticShapeData* wallData = new StaticShapeData;
   wallData->shapeName = gStringTable->insert("shapes/wall.dts");
   ASSERT_TRUE(wallData->assignDataBlockId() && wallData->registerObject());
   Sim::getDataBlockGroup()->addObject(wallData);
   char error[256] = "";
   ASSERT_TRUE(wallData->preload(true, error)) << error;
   // The wall is a server object like the probe shape, so that the aiming ray of the one can meet
   // the other.
   StaticShape* wall = new StaticShape;
   wall->setDataBlock(wallData);
   // The demo box, flattened into a wall across the eye's view.
   wall->setScale(Point3F(20.0f, 0.1f, 20.0f));
   ASSERT_TRUE(wall->registerObject());
   made.push_back(wall);
   // The distance from the wall's origin to the face turned to the eye, after the scale of 0.1 in
   // y. Subtracting it when the wall is placed puts that face, and not the origin, at the wanted
   // distance.
   const F32 nearFace = wallData->shape->bounds.min.y * 0.1f;

   // The eye is at (0, 0.5, 2) looking along +y; the muzzle sits 1 unit to the side of it.
   const Point3F eye(0.0f, 0.5f, 2.0f);
   MatrixF muzzle(true);
   muzzle.setPosition(Point3F(1.0f, 0.5f, 2.0f));
   struct Case
   {
      F32 wallAhead; ///< distance from the eye to the wall's face
      F32 aimAhead;  ///< where the aim point ends up
   };
   // A hit almost at the eye is kept at 0.1. Hits at 0.5 and 3 are moved out to 6, a hit at 10 is
   // kept, and a wall at 600 is out of reach, so the end of the ray at 500 counts.
   const Case cases[] = { { 0.1f, 0.1f }, { 0.5f, 6.0f }, { 3.0f, 6.0f }, { 10.0f, 10.0f }, { 600.0f, 500.0f } };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.wallAhead);
      MatrixF at(true);
      // Scaled by 20, the box has its middle at 10 * (min.z + max.z). Taking that from 2 centres
      // the wall on the eye's height, so the ray meets the face and not an edge.
      at.setPosition(Point3F(0.0f, eye.y + c.wallAhead - nearFace,
                             2.0f - 10.0f * (wallData->shape->bounds.min.z + wallData->shape->bounds.max.z)));
      wall->setTransform(at);
      VectorF aim;
      ASSERT_TRUE(shape->correctMuzzleVector(muzzle, &aim));
      // For the wall at 0.5 the aim point is 6 ahead, and the muzzle, 1 to the side, aims along
      // (-1, 6, 0), about 9 degrees off straight. Along (-1, 0.5, 0) it would shoot almost
      // sideways.
      VectorF expected = eye + VectorF(0.0f, c.aimAhead, 0.0f) - muzzle.getPosition();
      expected.normalize();
      EXPECT_NEAR((aim - expected).len(), 0.0f, 1e-3f);
   }
}

namespace shapeImageTest
{
   /// What the effect hooks were asked for.
   struct EffectLog
   {
      std::vector<std::pair<GameBaseData*, SimObject*>> made;
      std::vector<SimObject*> released;
      std::vector<Point3F> casingVelocities;
   };
   // The hooks below capture nothing and reach their log through this global. A test that uses it
   // has to reset it first.
   EffectLog gEffects;

   /// A stand-in emitter: a game object that carries its datablock.
   class ImageTestEmitter : public GameBase
   {
      typedef GameBase Parent;

   public:
      DECLARE_CONOBJECT(ImageTestEmitter);
   };
}
IMPLEMENT_CONOBJECT(ImageTestEmitter);

TEST_F(ShapeImageTest, StateEmittersCasingsAndLightsGoThroughTheirHooks)
{
   gEffects = EffectLog();
   static ShapeBaseHooks hooks; // the objects still call it as the fixture deletes them
   hooks.makeParticleEmitter = [](GameBaseData* data) -> SimObject*
   {
      ImageTestEmitter* emitter = new ImageTestEmitter;
      emitter->setDataBlock(data);
      emitter->registerObject();
      // A replaced emitter is only dropped: the root group deletes it with the test's objects.
      Sim::getRootGroup()->addObject(emitter);
      gEffects.made.push_back({ data, emitter });
      return emitter;
   };
   // Logs the release and deletes the emitter at once. The logged pointers are then no longer
   // usable; the test reads how many there are and nothing else.
   hooks.deleteEmitterWhenEmpty = [](SimObject* emitter)
   {
      gEffects.released.push_back(emitter);
      emitter->deleteObject();
   };
   hooks.ejectCasing = [](GameBaseData*, const MatrixF&, const Point3F& velocity)
   { gEffects.casingVelocities.push_back(velocity); };
   ShapeBase::setHooks(&hooks);

   CapturedOutput output;
   Con::evaluate(R"(
      new ParticleData(Dot); new ParticleEmitterData(SmokeA) { particles = Dot; };
      new ParticleEmitterData(SmokeB) { particles = Dot; }; new ParticleEmitterData(SmokeC) { particles = Dot; };
      new ParticleEmitterData(SmokeD) { particles = Dot; }; new DebrisData(Shell);
      datablock ShapeBaseImageData(Smoker) { shapeFile = "shapes/gun.dts"; casing = Shell;
         shellExitDir = "1 0 1"; shellExitVariance = 0; shellVelocity = 2;
         lightType = "WeaponFireLight"; lightTime = 100; lightColor = "1 0 0 1";
         stateName[0] = "S0"; stateEmitter[0] = SmokeA; stateEmitterTime[0] = 1;
         stateName[1] = "S1"; stateEmitter[1] = SmokeB; stateEmitterTime[1] = 0.5;
         stateName[2] = "S2"; stateEmitter[2] = SmokeC; stateEmitterTime[2] = 2;
         stateName[3] = "S3"; stateEmitter[3] = SmokeD; stateEmitterTime[3] = 3; stateEjectShell[3] = true;
         stateName[4] = "S4"; stateEmitter[4] = SmokeA; stateEmitterTime[4] = 5; };
   )",
                 false, "test/smoker.cs");
   ShapeBaseImageData* smoker = image("Smoker");
   ASSERT_NE(smoker, nullptr) << output.all();
   // The effects belong to the client, so the image is mounted on a ghost.
   ImageProbeShape* ghost = makeShape(true);
   // Mounting enters S0 and starts SmokeA for 1 s. The two forced states that follow add SmokeB
   // for 0.5 s and SmokeC for 2 s, which fills the three records.
   ghost->setImage(0, smoker, NetStringHandle(), true, false, false, false);
   ShapeBase::MountedImage* slot = ghost->getImageStruct(0);
   ghost->setImageState(0, 1, true);
   ghost->setImageState(0, 2, true);
   ASSERT_EQ(gEffects.made.size(), 3u);
   // Three emitters run; the fourth replaces the one with the least time left (SmokeB's).
   ghost->setImageState(0, 3, true);
   ASSERT_EQ(gEffects.made.size(), 4u);
   std::vector<F32> times;
   for (const ShapeBase::MountedImage::ImageEmitter& e : slot->emitters)
      times.push_back(e.time);
   EXPECT_EQ(times, (std::vector<F32>{ 2.0f, 3.0f, 1.0f })) << "records fill from the last";
   // The same emitter on the same node only takes the longer time.
   ghost->setImageState(0, 4, true);
   EXPECT_EQ(gEffects.made.size(), 4u);
   EXPECT_EQ(slot->emitters[2].time, 5.0f);

   // A casing with no variance leaves along the exit direction, turned by the carrier.
   ASSERT_EQ(gEffects.casingVelocities.size(), 1u);
   EXPECT_NEAR((gEffects.casingVelocities[0] - Point3F(1.41421f, 0.0f, 1.41421f)).len(), 0.0f, 1e-3f);

   // Emitters run out and are told to go.
   ghost->updateImageAnimation(0, 3.5f);
   ghost->updateImageAnimation(0, 0.01f);
   EXPECT_EQ(gEffects.released.size(), 2u);

   // A fire light shows nothing before a shot and fades after one.
   Sim::advanceTime(1000);
   // Starting from black shows that the red seen later was written by updateLight and was not left
   // from the mount.
   ghost->getImageStruct(0)->light.color = ColorF(0.0f, 0.0f, 0.0f, 0.0f);
   slot->updateLight(nullptr, false, Point3F(0.0f, 0.0f, 0.0f), 0);
   EXPECT_EQ(slot->light.color.red, 0.0f) << "no shot seen yet";
   const U32 now = Sim::getCurrentTime();
   // A shot at the present moment has not begun to fade, so the light has the datablock's full
   // colour.
   slot->updateLight(nullptr, false, Point3F(0.0f, 0.0f, 0.0f), now);
   EXPECT_EQ(slot->light.color.red, 1.0f);
   EXPECT_EQ(slot->light.type, LightInfo::Point);
   EXPECT_EQ(slot->light.radius, smoker->lightRadius);
}

//--- script methods ----------------------------------------------------------------------------------

TEST_F(ShapeImageTest, ScriptMethodsMountQueryAndPullTheTrigger)
{
   ImageProbeShape* shape = makeShape();
   const U32 id = shape->getId();
   // mountImage returns false in every case; only a call of five arguments reads "loaded".
   EXPECT_STREQ(Con::evaluatef("return %u.mountImage(TestGun, 0);", id), "0");
   EXPECT_STREQ(Con::evaluatef("return %u.mountImage(NoSuchImage, 0);", id), "0");
   EXPECT_STREQ(Con::evaluatef("return %u.mountImage(TestTool, 4);", id), "0");
   EXPECT_STREQ(Con::evaluatef("return %u.mountImage(TestTool, 2, false, 'blue');", id), "0");
   // Loaded is true although the call passed false: in this form the value is not read. The
   // three-argument call below does read it.
   EXPECT_STREQ(Con::evaluatef("return %u.getImageLoaded(2);", id), "1") << "with a skin tag it mounts loaded";
   EXPECT_STREQ(Con::evaluatef("return %u.unmountImage(2);", id), "1");
   EXPECT_STREQ(Con::evaluatef("return %u.mountImage(TestTool, 1, false);", id), "0");
   EXPECT_STREQ(Con::evaluatef("return %u.getImageLoaded(1);", id), "0") << "the third argument is read";
   EXPECT_EQ(std::string(Con::evaluatef("return %u.getMountedImage(0);", id)),
             std::to_string(image("TestGun")->getId()));
   EXPECT_STREQ(Con::evaluatef("return %u.getMountSlot(TestTool);", id), "1");
   EXPECT_STREQ(Con::evaluatef("return %u.isImageMounted(TestGun);", id), "1");
   EXPECT_STREQ(Con::evaluatef("return %u.getImageState(0);", id), "Activate");
   // An empty slot gives an empty string, a slot number out of range the word "Error", so a script
   // can tell the two apart.
   EXPECT_STREQ(Con::evaluatef("return %u.getImageState(2);", id), "");
   EXPECT_STREQ(Con::evaluatef("return %u.getImageState(7);", id), "Error");
   // The gun was mounted with two arguments and therefore loaded, so it waits in Activate. With
   // ammo set, four ticks end its 0.1 s and bring it to Ready, where the trigger fires at once.
   Con::evaluatef("%u.setImageAmmo(0, true);", id);
   ticks(shape, 4);
   EXPECT_STREQ(Con::evaluatef("return %u.setImageTrigger(0, true);", id), "1");
   EXPECT_STREQ(Con::evaluatef("return %u.getImageState(0);", id), "Fire");
   EXPECT_STREQ(Con::evaluatef("return %u.isImageFiring(0);", id), "1");
   EXPECT_EQ(Con::getIntVariable("$T::fires"), 1);
   EXPECT_EQ(Con::getVariable("$T::muzzle"), std::string("1 1.5 1.2")) << "onFire sees the muzzle";
   EXPECT_STREQ(Con::evaluatef("return %u.getMuzzleVector(0);", id), "0 1 0");
   EXPECT_STREQ(Con::evaluatef("return %u.unmountImage(1);", id), "1");
   EXPECT_STREQ(Con::evaluatef("return %u.getMountedImage(1);", id), "0");
}

//--- a server and a client in one process ------------------------------------------------------------

namespace shapeImageTest
{
   /// A turret: a static shape ghosted to every client, with the test gun on its mount point 0.
   class ShapeImageLoopbackTest : public ShapeImageTest
   {
   protected:
      NetInterface net;
      SimObjectPtr<GameConnection> client;
      SimObjectPtr<GameConnection> server;
      ScopeAlwaysShape* turret = nullptr;

      void SetUp() override
      {
         ShapeImageTest::SetUp();
         // Without onConnect switching ghosting on, no ghost would ever reach the client. The two
         // empty functions take the callbacks that come with it.
         Con::evaluate(R"(
            function GameConnection::onConnect(%c) { %c.activateGhosting(); }
            function onGhostAlwaysStarted(%count) {}
            function onGhostAlwaysObjectReceived() {}
         )",
                       false, "test/loopback.cs");
         turret = new ScopeAlwaysShape;
         turret->setDataBlock(carrierData);
         MatrixF at(true);
         // The height of 10 shows in the muzzle positions of these tests: 10 + 1 for the mount +
         // 0.2 for the muzzle gives 11.2.
         at.setPosition(Point3F(0.0f, 0.0f, 10.0f));
         turret->setTransform(at);
         ASSERT_TRUE(turret->registerObject());
         made.push_back(turret);
         // The gun is on the turret before the client connects, so it travels with the ghost's
         // first update. Ammo is set for the same reason as elsewhere: Ready would pass on to
         // NoAmmo.
         ASSERT_TRUE(turret->mountImage(image("TestGun"), 0, true, NetStringHandle()));
         turret->setImageAmmoState(0, true);

         GameConnection* connection = new GameConnection;
         ASSERT_TRUE(connection->registerObject());
         client = connection;
         ASSERT_STREQ(client->connectLocal(), "");
         // The server's end of the connection is not returned by connectLocal and has to be found
         // by its name.
         server = dynamic_cast<GameConnection*>(Sim::findObject("LocalClientConnection"));
         ASSERT_NE(server, nullptr);
      }
      void TearDown() override
      {
         // The connection goes first, so the ghosts' side is closed before the base fixture
         // deletes the turret and shuts the simulation down.
         if (client)
            client->deleteObject();
         ShapeImageTest::TearDown();
      }

      // Passes time through both sides in a fixed order: the server simulates and sends before the
      // client does. The default of 16 ms is half a tick, so a tick comes about every second step.
      void step(U32 ms = 16)
      {
         Platform::advanceTime(ms);
         gameServerProcess(ms);
         net.processServer();
         Sim::advanceTime(ms);
         gameClientProcess(ms);
         net.processClient();
      }
      ShapeBase* ghost()
      {
         // The ghost is looked up anew on each call and not stored, as it appears some time after
         // the connection and may go away. An index of -1 means the server has not ghosted the
         // turret yet.
         const S32 index = server ? server->getGhostIndex(turret) : -1;
         return index >= 0 && client ? dynamic_cast<ShapeBase*>(client->resolveGhost(index)) : nullptr;
      }
      /// Steps until `done` holds; false when it does not within 10 s of game time.
      bool stepUntil(const std::function<bool()>& done)
      {
         // The limit is counted in game time, 625 steps of 16 ms, so a slow machine does not
         // shorten it. The condition is asked once more after the last step.
         for (U32 t = 0; t < 10000 && !done(); t += 16)
            step();
         return done();
      }
   };
}

TEST_F(ShapeImageLoopbackTest, ATurretFiresOnItsTriggerAndTheClientSeesTheShot)
{
   // The client ticks up to a tick ahead of the server: either may be ready first.
   ASSERT_TRUE(stepUntil([&] { return ghost() && state(ghost()) == "Ready" && state(turret) == "Ready"; }));
   EXPECT_EQ(ghost()->getMountedImage(0), image("TestGun"));

   // The script pulls the trigger; onFire runs on the server at the muzzle.
   Con::evaluatef("%u.setImageTrigger(0, true);", turret->getId());
   EXPECT_EQ(state(turret), "Fire");
   EXPECT_EQ(Con::getIntVariable("$T::fires"), 1);
   EXPECT_EQ(Con::getVariable("$T::muzzle"), std::string("1 1.5 11.2"));
   // With the trigger up the gun cannot fire again when it is loaded later, so the next shot comes
   // from the test's own pull.
   Con::evaluatef("%u.setImageTrigger(0, false);", turret->getId());

   bool sawFire = false;
   ASSERT_TRUE(stepUntil(
      [&]
      {
         // The client's fire state passes while the loop is stepping and is over when the loop
         // ends, so a sighting has to be remembered here.
         sawFire = sawFire || state(ghost()) == "Fire";
         return ghost()->getImageStruct(0)->fireCount == 1 && state(ghost()) == "Reload" && state(turret) == "Reload";
      }));
   EXPECT_TRUE(sawFire) << "the client played the shot";

   // A machine that cycles is cut on both sides, which go on running.
   Con::evaluate(R"(datablock ShapeBaseImageData(LoopbackLoop) { shapeFile = "shapes/gun.dts";
                    stateName[0] = "A"; stateTransitionOnLoaded[0] = "B";
                    stateName[1] = "B"; stateTransitionOnLoaded[1] = "A"; };)",
                 false, "test/loopbackLoop.cs");
   // The capture starts before the mount, as the server cuts the cycle inside that call and the
   // client only when the update arrives. Each side prints once, which makes the two lines.
   CapturedOutput output;
   Con::evaluatef("%u.mountImage(LoopbackLoop, 1);", turret->getId());
   ASSERT_TRUE(stepUntil([&] { return ghost()->getMountedImage(1) != nullptr; }));
   U32 lines = 0;
   for (const CapturedOutput::Line& line : output.lines())
      if (line.text.find("cycles through immediate transitions") != std::string::npos)
         lines++;
   EXPECT_EQ(lines, 2u) << "one line from each side\n" << output.all();

   turret->setImageLoadedState(0, true);
   // Four steps are 64 ms, two ticks, in which the reloaded turret goes from Reload to Ready. The
   // pull then fires at once on the server.
   for (U32 i = 0; i < 4; i++)
      step();
   Con::evaluatef("%u.setImageTrigger(0, true);", turret->getId());
   EXPECT_EQ(Con::getIntVariable("$T::fires"), 2);
   EXPECT_TRUE(stepUntil([&] { return ghost()->getImageStruct(0)->fireCount == 2; }));
}

TEST_F(ShapeImageLoopbackTest, ImageDatablocksSentOverALocalConnectionKeepTheServersScripts)
{
   // On a local connection each datablock arrives over its own server copy.
   Con::evaluate("function GameConnection::onDataBlocksDone(%c, %seq) { $T::blocksDone = %seq; }", false,
                 "test/blocks.cs");
   // The number passed here comes back as the sequence in onDataBlocksDone, which is how the test
   // knows that this transfer is finished.
   server->transmitDataBlocks(7);
   ASSERT_TRUE(stepUntil([&] { return Con::getIntVariable("$T::blocksDone") == 7; })) << NetConnection::getLastError();
   ShapeBaseImageData* gun = image("TestGun");
   EXPECT_TRUE(gun->statesLoaded);
   // The wire form leaves out the script and the image change flag. Since the packet lands on the
   // server's own datablock, unpacking must keep what it finds there and not reset it to defaults.
   EXPECT_STREQ(gun->getState(3).script, "onFire");
   EXPECT_FALSE(gun->getState(3).allowImageChange);
   EXPECT_EQ(gun->fireState, 3);

   // The trigger is pulled on the server: its image must be ready too, not only the client's copy
   // (the client ticks up to a tick ahead of the server).
   ASSERT_TRUE(stepUntil([&] { return ghost() && state(ghost()) == "Ready" && state(turret) == "Ready"; }));
   Con::evaluatef("%u.setImageTrigger(0, true);", turret->getId());
   EXPECT_EQ(Con::getIntVariable("$T::fires"), 1);
   EXPECT_TRUE(stepUntil([&] { return ghost()->getImageStruct(0)->fireCount == 1; }));
}

namespace shapeImageTest
{
   /// Explosions the client was asked to show.
   std::vector<Point3F> gClientExplosions;
}

TEST_F(ShapeImageLoopbackTest, TheTurretsShotFromTheMuzzleHitsItsTargetAndTheClientSeesTheBlast)
{
   static ShapeBaseHooks hooks; // the objects still call it as the fixture deletes them
   // Returning true tells the caller that the explosion was shown. The position is what the test
   // compares with the server's.
   hooks.makeProjectileExplosion = [](GameBaseData*, const Point3F& position, const Point3F&, U32)
   {
      gClientExplosions.push_back(position);
      return true;
   };
   ShapeBase::setHooks(&hooks);
   gClientExplosions.clear();
   CapturedOutput log;

   Con::evaluate(R"(
      datablock ExplosionData(ShotBlast) { lifetimeMS = 100; };
      datablock ProjectileData(TurretShot) { muzzleVelocity = 40; explosion = ShotBlast; };
      datablock StaticShapeData(TargetShape) { shapeFile = "shapes/wall.dts"; };
      function TestGun::onFire(%db, %obj, %slot)
      {
         $T::fires++;
         $T::muzzle = %obj.getMuzzlePoint(%slot);
         $T::shot = new Projectile() {
            dataBlock = TurretShot;
            initialPosition = %obj.getMuzzlePoint(%slot);
            initialVelocity = VectorScale(%obj.getMuzzleVector(%slot), TurretShot.muzzleVelocity);
            sourceObject = %obj;
            sourceSlot = %slot;
         };
      }
      function TurretShot::onCollision(%db, %shot, %hit, %fade, %pos, %normal) { $T::hit = %hit; }
      function TurretShot::onExplode(%db, %shot, %pos, %fade) { $T::blast = %pos; }
   )",
                 false, "test/turret.cs");
   // The gun was declared in SetUp, before TurretShot existed, so the link is set by hand now.
   image("TestGun")->projectile = dynamic_cast<ProjectileData*>(Sim::findObject("TurretShot"));
   // The target: the demo box as a wall across the muzzle's line, 15 units ahead.
   StaticShape* target = new StaticShape;
   target->setDataBlock(dynamic_cast<StaticShapeData*>(Sim::findObject("TargetShape")));
   target->setScale(Point3F(20.0f, 1.0f, 20.0f));
   MatrixF at(true);
   // The scaled box presents its face at y = 15. From the muzzle at y = 1.5 the shot has 13.5
   // units to go, which at 40 units a second takes about 0.34 s. The width of 20 units covers the
   // muzzle's line at x = 1 and z = 11.2.
   at.setPosition(Point3F(0.0f, 15.5f, 0.0f));
   target->setTransform(at);
   ASSERT_TRUE(target->registerObject());
   made.push_back(target);
   // A control object scopes the world to the client.
   ShapeBaseData* eyeData = new ShapeBaseData;
   ASSERT_TRUE(eyeData->assignDataBlockId() && eyeData->registerObject());
   Sim::getDataBlockGroup()->addObject(eyeData);
   TestControlObject* eye = new TestControlObject;
   eye->setDataBlock(eyeData);
   ASSERT_TRUE(eye->registerObject());
   made.push_back(eye);
   server->setControlObject(eye);

   ASSERT_TRUE(stepUntil([&] { return ghost() && state(ghost()) == "Ready" && state(turret) == "Ready"; }))
      << state(turret);
   // Both calls run in one script with no tick between them. The pull alone enters Fire and makes
   // the projectile, so the release does not cancel the shot and no second one follows.
   Con::evaluatef("%u.setImageTrigger(0, true); %u.setImageTrigger(0, false);", turret->getId(), turret->getId());
   EXPECT_EQ(Con::getIntVariable("$T::fires"), 1) << state(turret) << "\n" << log.all();
   EXPECT_EQ(Con::getVariable("$T::muzzle"), std::string("1 1.5 11.2"));

   // The wait is for the client's explosion, the last event in the chain. By then the server's
   // onCollision and onExplode have set the variables read below.
   ASSERT_TRUE(stepUntil([&] { return !gClientExplosions.empty(); })) << "hit " << Con::getVariable("$T::hit") << "\n"
                                                                      << log.all();
   EXPECT_EQ(Con::getIntVariable("$T::hit"), S32(target->getId())) << "onCollision names the target";
   Point3F blast;
   // The script variable is text, so it is taken apart into three numbers; a result below 3 would
   // mean that onExplode never ran or left no position.
   ASSERT_EQ(Str::scan(Con::getVariable("$T::blast"), "%g %g %g", &blast.x, &blast.y, &blast.z), 3);
   EXPECT_NEAR(blast.y, 15.0f, 0.05f) << "onExplode at the target's face";
   EXPECT_NEAR(blast.z, 11.2f, 0.05f) << "on the muzzle's line";
   // The two sides work out the blast separately, so the positions are compared within 0.05 and
   // not for equality.
   EXPECT_NEAR((gClientExplosions[0] - blast).len(), 0.0f, 0.05f) << "the client's blast where the server's was";
   ShapeBase::setHooks(nullptr);
}
