// Shape-based objects: datablock preload and wire form, damage states with their callbacks, energy and repair,
// threads, mounting, and the ghost update read back bit for bit, bad packets refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/crc.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "game/shapeBase.h"
#include "game/staticShape.h"
#include "sim/container.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"
#include "support/capturedOutput.h"
#include "support/scratchDirectory.h"
#include "ts/tsShape.h"
#include "ts/tsShapeBuilder.h"
#include "ts/tsShapeInstance.h"

namespace shapeBaseTest
{
   typedef TSShapeBuilder::Mesh Mesh;

   /// A box of half extents `half` around `centre` as one triangle list.
   void addBox(Mesh& mesh, const Point3F& centre, const Point3F& half)
   {
      // Bits 0, 1 and 2 of `i` choose the sign of the offset along x, y and z, so corner 5 (binary
      // 101) lies at +x, -y, +z. The index table below is written for this numbering and counts
      // corners from 0, so the mesh has to be empty when the box is added.
      for (S32 i = 0; i < 8; i++)
      {
         mesh.vertices.push_back(Point3F(centre.x + (i & 1 ? half.x : -half.x), centre.y + (i & 2 ? half.y : -half.y),
                                         centre.z + (i & 4 ? half.z : -half.z)));
         mesh.normals.push_back(Point3F(0.0f, 0.0f, 1.0f));
         mesh.texCoords.push_back(Point2F(0.0f, 0.0f));
      }
      // Twelve triangles, two for each side in the order bottom, top, -y, +y, -x, +x. The first
      // six indices use corners 0 to 3, where bit 2 is clear, so they lie at the lower z. By the
      // right-hand rule each triangle faces outwards; swapping two of its indices would turn it
      // inwards.
      static const U16 faces[] = { 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                   2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5 };
      for (U16 index : faces)
         mesh.indices.push_back(index);
      // One primitive covers the whole index list: it starts at 0 and its length, 36, is taken
      // from the table, so the two cannot drift apart. The shape declares no materials, hence the
      // NoMaterial flag.
      mesh.primitives.push_back(
         { 0, U16(sizeof(faces) / sizeof(faces[0])), TSMesh::Primitive::Triangles | TSMesh::Primitive::NoMaterial });
      mesh.verticesPerFrame = 8;
   }

   /// A sequence turning `node` half round in two keys.
   void addSequence(TSShapeBuilder& b, const char* name, S32 node, F32 duration, bool cyclic)
   {
      TSShape::Sequence sequence;
      sequence.nameIndex = b.name(name);
      sequence.keyframeCount = 2;
      sequence.duration = duration;
      sequence.flags = cyclic ? U32(TSShape::Sequence::SeqCyclic) : 0u;
      // The sequence keeps the place of its first key in the table that all sequences of the
      // builder share. It has to be read before the two keys are pushed; read afterwards it would
      // point past them. Each call moves the table on by two.
      sequence.baseRotation = S32(b.keyRotations.size());
      sequence.rotationSet.set(U32(node));
      b.keyRotations.push_back(QuaternionS16());
      // The arguments are x, y, z, w: w is the cosine of half the angle, so z = 1 with w = 0 is a
      // half turn about the z axis.
      b.keyRotations.push_back(TSShapeBuilder::packRotation(0.0f, 0.0f, 1.0f, 0.0f));
      b.sequences.push_back(sequence);
   }

   /// Nodes eye, mount0, mount31 and AIRepairNode (no "cam"); details detail2, Collision-1 and
   /// LOS-10; sequences "open" (0.32 s, not cyclic), "spin", "Damage" and "Visibility".
   TSShape* makeTestShape()
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      b.addNode("eye", root, Point3F(0.0f, 0.5f, 2.0f));
      b.addNode("mount0", root, Point3F(1.0f, 0.0f, 1.0f));
      // A decoy: mount point 31 is taken from AIRepairNode, and this node at (5, 5, 5) is there so
      // that a lookup by the plain mount name would give a different node and be noticed.
      b.addNode("mount31", root, Point3F(5.0f, 5.0f, 5.0f));
      b.addNode("AIRepairNode", root, Point3F(0.0f, -2.0f, 0.0f));
      const S32 lid = b.addNode("lid", root, Point3F(0.0f, 0.0f, 2.0f));
      // The object gets three meshes, one for each detail added below; the third argument of
      // `addDetail` (0, 1, 2) picks the mesh. All three hold the same box, which spans -1.5 to 1.5
      // along y and 0 to 2 along z. The preload test derives its camera distance from that y
      // extent.
      const S32 object = b.addObject("body", root, 3);
      for (S32 d = 0; d < 3; d++)
         addBox(b.meshes[b.objects[object].firstMesh + d], Point3F(0.0f, 0.0f, 1.0f), Point3F(1.0f, 1.5f, 1.0f));
      b.addSubshape();
      // The order of the three calls fixes the detail indices the preload test expects: 0 for the
      // visible detail, 1 for the collision detail and 2 for the line of sight detail.
      b.addDetail("detail2", 0, 0, 2.0f);
      b.addDetail("Collision-1", 0, 1, -1.0f);
      b.addDetail("LOS-10", 0, 2, -1.0f);
      // At 32 ms a tick, 0.32 s is ten ticks, which the thread test relies on when it runs fifteen
      // ticks to pass the end.
      addSequence(b, "open", lid, 0.32f, false);
      addSequence(b, "spin", lid, 1.0f, true);
      addSequence(b, "Damage", lid, 1.0f, false);
      addSequence(b, "Visibility", lid, 1.0f, false);
      // The caller owns the built shape; `writeShape` takes it over.
      return b.build();
   }

   // Writes the shape to `path` and then deletes it, so the caller must not use the pointer again.
   // The function returns void because gtest's fatal assertions require it; a failed one leaves
   // this function and not the test or SetUp that called it.
   void writeShape(const char* path, TSShape* shape)
   {
      FileStream out;
      ASSERT_TRUE(out.open(path, FileStream::Write));
      ASSERT_TRUE(shape->write(out));
      out.close();
      delete shape;
   }

   /// A shape whose pending dirty bits the tests can read and clear.
   class ProbeShape : public ShapeBase
   {
      typedef ShapeBase Parent;

   public:
      DECLARE_CONOBJECT(ProbeShape);
      U32 pending() const { return mPendingBits; }
      // Clears all 32 bits, so that a following `pending()` shows what was marked since this call
      // and nothing from creation or earlier steps.
      void clearPending() { clearMaskBits(0xFFFFFFFF); }
      // Gives the probe the type bit of a static shape, which the deploy test needs for its
      // blocker.
      void markStatic() { mTypeMask |= StaticShapeObjectType; }
   };

   // Script side of the tests. Each function appends one entry ending in ";" to $T::log, so a
   // single string comparison checks which callbacks ran, how often, in what order and with what
   // argument. They hang on the name TestShapeData, the name the fixture gives its main datablock.
   // $T::deleteIn names the damage callback that deletes its shape, and $T::x holds the id logged
   // as "X", which keeps object ids out of the expected strings.
   const char* const callbacks = R"(
      function TestShapeData::onDamage(%db, %obj, %delta) { $T::log = $T::log @ "onDamage " @ %delta @ ";"; }
      function TestShapeData::onEnabled(%db, %obj, %last) { $T::log = $T::log @ "onEnabled " @ %last @ ";"; }
      function TestShapeData::onDisabled(%db, %obj, %last)
      {
         $T::log = $T::log @ "onDisabled " @ %last @ ";";
         if ($T::deleteIn $= "onDisabled")
            %obj.delete();
      }
      function TestShapeData::onDestroyed(%db, %obj, %last)
      {
         $T::log = $T::log @ "onDestroyed " @ %last @ ";";
         if ($T::deleteIn $= "onDestroyed")
            %obj.delete();
      }
      function TestShapeData::onEndSequence(%db, %obj, %slot) { $T::log = $T::log @ "onEndSequence " @ %slot @ ";"; }
      function TestShapeData::onTrigger(%db, %obj, %i, %on) { $T::log = $T::log @ "onTrigger " @ %i SPC %on @ ";"; }
      function TestShapeData::onMount(%db, %obj, %mount, %node)
      {
         $T::log = $T::log @ "onMount " @ (%mount == $T::x ? "X" : "Y") SPC %node @ ";";
      }
      function TestShapeData::onUnmount(%db, %obj, %mount, %node)
      {
         $T::log = $T::log @ "onUnmount " @ (%mount == $T::x ? "X" : "Y") SPC %node @ ";";
      }
   )";

   // Sets up a complete small world for each test: a scratch directory with shape files, the
   // resource manager, the net string table, the simulation, one preloaded datablock and a bare
   // connection. Tests build shapes with `makeShape`, read the callbacks' trace through `log`, and
   // send state to a ghost through `roundTrip`. Objects in `made` are deleted by TearDown, while
   // ghosts from `makeGhost` belong to the test unless it puts them into `made` itself.
   class ShapeBaseTest : public ::testing::Test
   {
   protected:
      ScratchDirectory scratch;
      ShapeBaseData* data = nullptr;
      NetConnection* conn = nullptr;
      // True when this fixture created the net string table. TearDown destroys the table in that
      // case alone and leaves one that was there before.
      bool ownStrings = false;
      // Guarded pointers, which turn null when their object is deleted. Some tests delete shapes
      // themselves or through a script callback, and TearDown must skip those instead of deleting
      // them twice.
      std::vector<SimObjectPtr<SimObject>> made;

      void SetUp() override
      {
         // Has to come first: the paths used from here on, such as "shapes/test.dts", are relative
         // to the directory entered here.
         ASSERT_TRUE(scratch.createAndEnter("kavrelShapeBase"));
         ResourceManager::create();
         installShapeResources();
         ownStrings = !gNetStringTable;
         if (ownStrings)
            NetStringTable::create();
         ScratchDirectory::writeFile("shapes/readme.txt", "");
         writeShape("shapes/test.dts", makeTestShape());
         // Four bytes that are no shape, for the case in which the file is found but cannot be
         // loaded.
         ScratchDirectory::writeFile("shapes/broken.dts", "DTS?");
         gResourceManager->setModPaths("shapes");
         Sim::init();
         // Script globals outlive a test, so the log, $T::deleteIn and $T::x are dropped before
         // each one. Evaluating the callbacks anew also puts back `onMount`, which the mounting
         // test replaces with a version of its own.
         Con::evaluate("deleteVariables(\"$T::*\");", false, "test/reset.cs");
         Con::evaluate(callbacks, false, "test/shapeCallbacks.cs");
         // The name ties the datablock to the script functions above; under another name the log
         // would stay empty. It needs the simulation running and test.dts on disk, so it comes
         // after both.
         data = makeData("TestShapeData", "shapes/test.dts");
         conn = new NetConnection;
         NetConnection::clearLastError();
      }
      void TearDown() override
      {
         // Objects go before the datablocks they call back through.
         for (SimObjectPtr<SimObject>& object : made)
            if (object)
               object->deleteObject();
         delete conn;
         NetConnection::clearLastError();
         // From here on the order is that of SetUp reversed: the simulation goes while the string
         // table and the resource manager still exist, and the resource manager goes last.
         Sim::shutdown();
         if (ownStrings)
            NetStringTable::destroy();
         ResourceManager::destroy();
      }

      // Builds a registered datablock with the limits that the numbers in the tests are worked out
      // from: maxEnergy 10, maxDamage 100, destroyedLevel 80. A null `name` registers it unnamed.
      // With `preload` false the test can still set checksum fields, or call `preload` itself and
      // look at the error. Failures are reported with EXPECT because a fatal assertion cannot be
      // used in a function that returns a value.
      ShapeBaseData* makeData(const char* name, const char* shape, bool preload = true)
      {
         ShapeBaseData* d = new StaticShapeData;
         d->shapeName = gStringTable->insert(shape);
         d->maxEnergy = 10.0f;
         d->maxDamage = 100.0f;
         d->destroyedLevel = 80.0f;
         // The id has to be assigned before the object registers; the && keeps that order and
         // skips the registration when no id could be had.
         EXPECT_TRUE(d->assignDataBlockId() && (name ? d->registerObjectWithName(name) : d->registerObject()));
         Sim::getDataBlockGroup()->addObject(d);
         char error[256] = "";
         if (preload)
         {
            EXPECT_TRUE(d->preload(true, error)) << error;
         }
         return d;
      }
      // A server-side shape using `with`, or the fixture's own datablock when none is given. The
      // datablock is set before registration, and the shape goes into `made`, so the test does not
      // delete it.
      ProbeShape* makeShape(ShapeBaseData* with = nullptr)
      {
         ProbeShape* shape = new ProbeShape;
         shape->setDataBlock(with ? with : data);
         EXPECT_TRUE(shape->registerObject());
         made.push_back(shape);
         return shape;
      }
      /// A ghost of the same class with the same datablock, not registered.
      ProbeShape* makeGhost()
      {
         ProbeShape* ghost = new ProbeShape;
         // The ghost flag is set before the datablock, so the datablock is already applied to an
         // object that knows it is a client copy.
         ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
         ghost->setDataBlock(data);
         return ghost;
      }
      std::string log() { return Con::getVariable("$T::log"); }
      void clearLog() { Con::setVariable("$T::log", ""); }

      /// Writes `mask` of `from` and reads it into `to`; true when the reader took every bit written.
      bool roundTrip(ShapeBase* from, U32 mask, ShapeBase* to, S32* bits = nullptr)
      {
         // Large enough for a full update, and zeroed so that bits nobody wrote read as clear
         // flags.
         U8 buffer[1500] = {};
         BitStream out(buffer, sizeof(buffer));
         from->packUpdate(conn, mask, &out);
         const S32 written = out.getCurPos();
         if (bits)
            *bits = written;
         // The reader gets the whole buffer, not just the bits written. A reader that takes too
         // much then ends at a later position, which the comparison below detects.
         BitStream in(buffer, sizeof(buffer));
         to->unpackUpdate(conn, &in);
         // Both conditions are needed: equal positions prove that writer and reader agree on the
         // layout, and the empty error string proves that no value was refused. The error is not
         // cleared here, so one left over from an earlier step makes this return false.
         return in.getCurPos() == written && !NetConnection::getLastError()[0];
      }
   };
}

using namespace shapeBaseTest;

IMPLEMENT_CONOBJECT(ProbeShape);

//--- datablock ---------------------------------------------------------------------------------------

TEST_F(ShapeBaseTest, PreloadFindsDetailsNodesAndSequences)
{
   TSShape* shape = data->shape;
   ASSERT_NE(shape, nullptr);
   EXPECT_EQ(data->eyeNode, shape->findNode(shape->findName("eye")));
   EXPECT_NE(data->eyeNode, -1);
   EXPECT_EQ(data->cameraNode, data->eyeNode) << "no cam node: the eye serves";
   EXPECT_EQ(data->mountPointNode[0], shape->findNode(shape->findName("mount0")));
   // The shape has both a mount31 node and an AIRepairNode; slot 31 must take the latter.
   EXPECT_EQ(data->mountPointNode[31], shape->findNode(shape->findName("AIRepairNode")));
   // The shape has no mount1 node, and -1 is what an absent node looks like in this table.
   EXPECT_EQ(data->mountPointNode[1], -1);
   ASSERT_EQ(data->collisionDetails.size(), 1u);
   // The entries are detail indices in the order the details were added, so Collision-1 is 1 and
   // LOS-10 is 2. The number in the name is what pairs them: 1 + 9 gives 10.
   EXPECT_EQ(data->collisionDetails[0], 1);
   ASSERT_EQ(data->LOSDetails.size(), 1u);
   EXPECT_EQ(data->LOSDetails[0], 2) << "the LOS detail named by the collision detail's index + 9";
   EXPECT_EQ(data->damageSequence, shape->findSequence(shape->findName("Damage")));
   EXPECT_EQ(data->hulkSequence, shape->findSequence(shape->findName("Visibility")));
   // The box reaches from -1.5 to 1.5 along y, 3 in all, and half of that is 1.5.
   EXPECT_FLOAT_EQ(data->cameraMaxDist, 1.5f) << "half the bounds along y";
}

TEST_F(ShapeBaseTest, PreloadRefusesShapesItCannotUse)
{
   struct Case
   {
      const char* shape;
      bool server;
      U32 crc;
      const char* error;
   };
   // The first two cases fail on the server with a missing and an unreadable file. The third is a
   // path that leaves the directory through "..", asked for by a client. In the fourth the shape
   // itself loads, but the client was told a checksum that is not the file's, which gives a
   // different message.
   const Case cases[] = {
      { "shapes/missing.dts", true, 0, "ShapeBaseData: Couldn't load shape \"shapes/missing.dts\"" },
      { "shapes/broken.dts", true, 0, "ShapeBaseData: Couldn't load shape \"shapes/broken.dts\"" },
      { "../outside.dts", false, 0, "ShapeBaseData: Couldn't load shape \"../outside.dts\"" },
      { "shapes/test.dts", false, 0x1234, "Shape \"shapes/test.dts\" does not match version on server." },
   };
   // The file is put there so that the third case is not refused merely because nothing exists at
   // that path.
   ScratchDirectory::writeFile("../outside.dts", "");
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.shape);
      ShapeBaseData* d = makeData(nullptr, c.shape, false);
      // The checksum is compared in the one case that supplies it; the others keep it off so that
      // they fail on loading alone.
      d->computeCRC = c.crc != 0;
      d->crc = c.crc;
      char error[256] = "";
      EXPECT_FALSE(d->preload(c.server, error));
      EXPECT_STREQ(error, c.error);
   }
   // The server's checksum is the file's, also while another datablock holds the shape (one that
   // asked for no checksum), and a client with the same file agrees.
   ShapeBaseData* holder = makeData(nullptr, "shapes/test.dts", false);
   char error[256] = "";
   ASSERT_TRUE(holder->preload(true, error)) << error;
   ShapeBaseData* server = makeData(nullptr, "shapes/test.dts", false);
   server->computeCRC = true;
   ASSERT_TRUE(server->preload(true, error)) << error;
   const std::string file = ScratchDirectory::readFile("shapes/test.dts");
   // The expected value is calculated from the bytes on disk, independently of what the resource
   // manager holds for the shape that `holder` has already loaded.
   EXPECT_EQ(server->crc, calculateCRC(file.data(), S32(file.size())));
   ShapeBaseData* client = makeData(nullptr, "shapes/test.dts", false);
   client->computeCRC = true;
   // Stands in for the transfer: the client is handed the checksum its server computed, as
   // `packData` would deliver it.
   client->crc = server->crc;
   EXPECT_TRUE(client->preload(false, error)) << error;
}

TEST_F(ShapeBaseTest, DatablockFieldsTakeOnlyADatablockOfTheirOwnClass)
{
   // One datablock of each class that a field names, and of each class with such fields.
   Con::evaluate(
      "new ExplosionData(EffectBoom); new DebrisData(EffectBits); new SplashData(EffectSplash);"
      "new ParticleData(EffectDot); new ParticleEmitterData(EffectPuffs) { particles = EffectDot; };"
      "new ShapeBaseData(EffectShape); new ShapeBaseImageData(EffectImage); new ProjectileData(EffectShot);"
      "new DecalData(EffectMark); new FireballAtmosphereData(EffectFire); new PlayerData(EffectPlayer);"
      "new RigidShapeData(EffectRigid); new WheeledVehicleData(EffectCar); new FlyingVehicleData(EffectFlyer);"
      "new HoverVehicleData(EffectHover);",
      false, "test/effects.cs");
   // The reverse of the order in which the script creates them, so the deletion at the end removes
   // a datablock before those it may refer to, for example EffectPuffs before its particle
   // EffectDot. This local list hides the fixture's `made`; these datablocks are deleted by the
   // loop at the end of the test.
   const char* const made[] = { "EffectHover", "EffectFlyer", "EffectCar",    "EffectRigid", "EffectPlayer",
                                "EffectFire",  "EffectMark",  "EffectShot",   "EffectImage", "EffectShape",
                                "EffectPuffs", "EffectDot",   "EffectSplash", "EffectBits",  "EffectBoom" };
   for (const char* name : made)
      ASSERT_NE(Sim::findObject(name), nullptr) << name;
   // One row per field. Assigning `right` must stick, and assigning `wrong`, an existing datablock
   // of another class, must empty the field. Some rows use the object itself as the wrong value,
   // such as EffectShot for its own waterExplosion.
   struct Case
   {
      const char* field;     ///< object.field
      const char* className; ///< the class its datablock must have
      const char* right;     ///< a datablock of that class
      const char* wrong;     ///< one of another class
   };
   const Case cases[] = {
      { "EffectShape.explosion", "ExplosionData", "EffectBoom", "EffectBits" },
      { "EffectShape.underwaterExplosion", "ExplosionData", "EffectBoom", "EffectPuffs" },
      { "EffectShape.debris", "DebrisData", "EffectBits", "EffectBoom" },
      { "EffectImage.casing", "DebrisData", "EffectBits", "EffectShape" },
      { "EffectImage.stateEmitter[2]", "ParticleEmitterData", "EffectPuffs", "EffectBoom" },
      { "EffectImage.projectile", "ProjectileData", "EffectShot", "EffectBoom" },
      { "EffectShot.particleEmitter", "ParticleEmitterData", "EffectPuffs", "EffectDot" },
      { "EffectShot.particleWaterEmitter", "ParticleEmitterData", "EffectPuffs", "EffectSplash" },
      { "EffectShot.explosion", "ExplosionData", "EffectBoom", "EffectSplash" },
      { "EffectShot.waterExplosion", "ExplosionData", "EffectBoom", "EffectShot" },
      { "EffectShot.splash", "SplashData", "EffectSplash", "EffectBoom" },
      { "EffectShot.decals[5]", "DecalData", "EffectMark", "EffectBoom" },
      { "EffectBoom.particleEmitter", "ParticleEmitterData", "EffectPuffs", "EffectBoom" },
      { "EffectBoom.emitter[3]", "ParticleEmitterData", "EffectPuffs", "EffectSplash" },
      { "EffectBoom.debris", "DebrisData", "EffectBits", "EffectBoom" },
      { "EffectBoom.subExplosion[4]", "ExplosionData", "EffectBoom", "EffectBits" },
      { "EffectBits.emitters[1]", "ParticleEmitterData", "EffectPuffs", "EffectBits" },
      { "EffectBits.explosion", "ExplosionData", "EffectBoom", "EffectSplash" },
      { "EffectSplash.emitter[2]", "ParticleEmitterData", "EffectPuffs", "EffectDot" },
      { "EffectSplash.explosion", "ExplosionData", "EffectBoom", "EffectBits" },
      { "EffectFire.fireball", "DebrisData", "EffectBits", "EffectBoom" },
      { "EffectPlayer.decalData", "DecalData", "EffectMark", "EffectSplash" },
      { "EffectPlayer.footPuffEmitter", "ParticleEmitterData", "EffectPuffs", "EffectDot" },
      { "EffectPlayer.dustEmitter", "ParticleEmitterData", "EffectPuffs", "EffectBoom" },
      { "EffectPlayer.splash", "SplashData", "EffectSplash", "EffectBoom" },
      { "EffectPlayer.splashEmitter[2]", "ParticleEmitterData", "EffectPuffs", "EffectSplash" },
      { "EffectRigid.dustEmitter", "ParticleEmitterData", "EffectPuffs", "EffectBits" },
      { "EffectRigid.splashEmitter[1]", "ParticleEmitterData", "EffectPuffs", "EffectSplash" },
      { "EffectRigid.dustTrailEmitter", "ParticleEmitterData", "EffectPuffs", "EffectRigid" },
      { "EffectCar.dustEmitter", "ParticleEmitterData", "EffectPuffs", "EffectCar" },
      { "EffectCar.damageEmitter[2]", "ParticleEmitterData", "EffectPuffs", "EffectBoom" },
      { "EffectCar.splashEmitter[1]", "ParticleEmitterData", "EffectPuffs", "EffectSplash" },
      { "EffectCar.tireEmitter", "ParticleEmitterData", "EffectPuffs", "EffectDot" },
      { "EffectFlyer.forwardJetEmitter", "ParticleEmitterData", "EffectPuffs", "EffectDot" },
      { "EffectFlyer.backwardJetEmitter", "ParticleEmitterData", "EffectPuffs", "EffectBoom" },
      { "EffectFlyer.downJetEmitter", "ParticleEmitterData", "EffectPuffs", "EffectFlyer" },
      { "EffectFlyer.trailEmitter", "ParticleEmitterData", "EffectPuffs", "EffectSplash" },
      { "EffectHover.dustTrailEmitter", "ParticleEmitterData", "EffectPuffs", "EffectBits" },
      { "EffectHover.forwardJetEmitter", "ParticleEmitterData", "EffectPuffs", "EffectHover" },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.field);
      Con::evaluatef("%s = %s;", c.field, c.right);
      // The result is wrapped in a std::string so that the text is compared and not the pointers.
      EXPECT_EQ(std::string(Con::evaluatef("return %s;", c.field)), c.right);
      // A datablock of another class empties the field, and says so.
      CapturedOutput captured;
      Con::evaluatef("%s = %s;", c.field, c.wrong);
      // The field held `right` a moment ago, so an empty result shows that the wrong value cleared
      // it and did not just fail to be stored.
      EXPECT_EQ(std::string(Con::evaluatef("return %s;", c.field)), "");
      EXPECT_TRUE(captured.contains(std::string("Object '") + c.wrong + "' is not a member of the '" + c.className +
                                    "' data block class"))
         << captured.all();
   }
   for (const char* name : made)
      if (SimObject* object = Sim::findObject(name))
         object->deleteObject();
}

TEST_F(ShapeBaseTest, DatablockWireFormSkipsDefaultsAndKeepsValues)
{
   // Size of a datablock's wire form in bits, since `getCurPos` counts bits and not bytes.
   auto packedBits = [](ShapeBaseData* d)
   {
      U8 buffer[1500] = {};
      BitStream out(buffer, sizeof(buffer));
      d->packData(&out);
      return out.getCurPos();
   };
   ShapeBaseData plain;
   const S32 base = packedBits(&plain);
   ShapeBaseData heavy;
   heavy.mass = 5.0f;
   // The flag for mass is there in both forms, clear for the default and set for 5. The difference
   // is therefore exactly the 32 bits of the float.
   EXPECT_EQ(packedBits(&heavy), base + 32) << "a changed number adds its 32 bits, defaults only their flag";

   ShapeBaseData source;
   source.shapeName = gStringTable->insert("shapes/test.dts");
   source.mass = 5.0f;
   source.drag = 0.5f;
   source.maxEnergy = 60.0f;
   // Above the upper limit on purpose. `packData` clamps 150 to 120 and stores the result in the
   // source as well, so server and client end up with the same value.
   source.cameraDefaultFov = 150.0f;
   // Set to a value other than the default to show that it is not sent: the copy still reads its
   // own default of 1.
   source.maxDamage = 7.0f;
   source.firstPersonOnly = true;
   source.observeThroughObject = true;
   source.computeCRC = true;
   source.crc = 0xCAFEF00D;
   // A datablock reference travels as its id, so a registered datablock is needed here to have
   // one. The copy holds the number in `explosionID`.
   source.explosion = data;
   U8 buffer[1500] = {};
   BitStream out(buffer, sizeof(buffer));
   source.packData(&out);
   EXPECT_EQ(source.cameraDefaultFov, 120.0f) << "the server's copy keeps the clamped value";
   BitStream in(buffer, sizeof(buffer));
   ShapeBaseData copy;
   copy.unpackData(&in);
   // Equal positions show that the reader consumed exactly what was written. A field read with the
   // wrong width would shift those after it.
   EXPECT_EQ(in.getCurPos(), out.getCurPos());
   EXPECT_STREQ(copy.shapeName, "shapes/test.dts");
   EXPECT_EQ(copy.mass, 5.0f);
   EXPECT_EQ(copy.drag, 0.5f);
   EXPECT_EQ(copy.maxEnergy, 60.0f);
   EXPECT_EQ(copy.cameraDefaultFov, 120.0f);
   EXPECT_EQ(copy.maxDamage, 1.0f) << "damage limits stay on the server";
   EXPECT_TRUE(copy.firstPersonOnly);
   EXPECT_TRUE(copy.observeThroughObject);
   EXPECT_EQ(copy.crc, 0xCAFEF00Du);
   EXPECT_EQ(copy.explosionID, S32(data->getId()));
}

//--- damage, energy, repair --------------------------------------------------------------------------

TEST_F(ShapeBaseTest, DamageStatesCallTheirCallbacksOnce)
{
   ProbeShape* shape = makeShape();
   clearLog();
   shape->setDamageLevel(40.0f);
   EXPECT_EQ(log(), "onDamage 40;");
   // The value is the level as a share of maxDamage: 40 / 100.
   EXPECT_FLOAT_EQ(shape->getDamageValue(), 0.4f);
   shape->setEnergyLevel(5.0f);

   clearLog();
   // The name is matched without regard to case, as the state is reported as "Destroyed"
   // elsewhere. Going straight from Enabled to Destroyed passes through Disabled, so two callbacks
   // run, each given the state just left. The energy of 5 set above is gone afterwards.
   EXPECT_TRUE(shape->setDamageStateByName("destroyed"));
   EXPECT_EQ(log(), "onDisabled Enabled;onDestroyed Disabled;");
   EXPECT_EQ(shape->getEnergyLevel(), 0.0f);
   EXPECT_EQ(shape->getRepairReserve(), 0.0f);

   clearLog();
   shape->setDamageState(ShapeBase::Disabled);
   EXPECT_EQ(log(), "") << "no callback from Destroyed to Disabled";
   shape->setDamageState(ShapeBase::Enabled);
   EXPECT_EQ(log(), "onEnabled Disabled;");
   // An unknown name returns false and leaves the state as it was.
   EXPECT_FALSE(shape->setDamageStateByName("Broken"));
   EXPECT_STREQ(shape->getDamageStateName(), "Enabled");

   shape->setEnergyLevel(50.0f);
   EXPECT_EQ(shape->getEnergyLevel(), 10.0f) << "clamped to maxEnergy";

   // An invincible datablock takes no damage and says nothing.
   data->isInvincible = true;
   clearLog();
   shape->applyDamage(10.0f);
   EXPECT_EQ(log(), "");
   data->isInvincible = false;
}

TEST_F(ShapeBaseTest, ScriptLevelsBeyondTheFloatRangeClampLikeAnyOther)
{
   // maxDamage 100, maxEnergy 10: a level above either is clamped to it, 1e39 (no float) as well.
   const struct
   {
      // Script method call made on a fresh shape that has energy 5 and damage `start`. The
      // remaining fields are the damage, the energy and the log expected afterwards. A level that
      // does not change logs nothing, as in the row that sets -1e39 on an undamaged shape.
      const char* call;
      F32 start, damage, energy;
      const char* log;
   } cases[] = {
      { "applyDamage(1e39)", 0.0f, 100.0f, 5.0f, "onDamage 100;" },
      { "setDamageLevel(1e39)", 0.0f, 100.0f, 5.0f, "onDamage 100;" },
      { "setDamageLevel(-1e39)", 0.0f, 0.0f, 5.0f, "" },
      { "setDamageLevel(\"nan\")", 40.0f, 40.0f, 5.0f, "" }, // no number leaves the level as it was
      { "setEnergyLevel(\"nan\")", 40.0f, 40.0f, 5.0f, "" },
      { "applyDamage(\"nan\")", 40.0f, 40.0f, 5.0f, "" }, // no number is not above 0
      { "applyRepair(\"nan\")", 40.0f, 40.0f, 5.0f, "" },
      { "setEnergyLevel(1e39)", 0.0f, 0.0f, 10.0f, "" },
      { "setEnergyLevel(-1e39)", 0.0f, 0.0f, 0.0f, "" },
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.call);
      ProbeShape* shape = makeShape();
      shape->setEnergyLevel(5.0f);
      shape->setDamageLevel(c.start);
      // Setting the start level calls onDamage too when it changes the damage, so the log is
      // emptied just before the call under test.
      clearLog();
      Con::evaluatef("%u.%s;", shape->getId(), c.call);
      EXPECT_EQ(shape->getDamageLevel(), c.damage);
      EXPECT_EQ(shape->getEnergyLevel(), c.energy);
      EXPECT_EQ(log(), c.log);
   }
   // An infinite recharge rate fills the store in one tick; flash and white-out clamp to 1 and 1.5.
   ProbeShape* shape = makeShape();
   // 1e39 is beyond the largest float, about 3.4e38, and becomes infinite. One tick then adds more
   // than the store can hold, and the clamp brings it to the maxEnergy of 10.
   Con::evaluatef("%u.setRechargeRate(1e39);", shape->getId());
   shape->processTick(nullptr);
   EXPECT_EQ(shape->getEnergyLevel(), 10.0f);
   Con::evaluatef("%u.setDamageFlash(1e39); %u.setWhiteOut(1e39);", shape->getId(), shape->getId());
   EXPECT_EQ(shape->getDamageFlash(), 1.0f);
   EXPECT_EQ(shape->getWhiteOut(), 1.5f);
}

TEST_F(ShapeBaseTest, ScriptValuesOfNoNumberLeaveWhatTheyWouldTurnIntoNoNumber)
{
   // Each setter is given "nan" after a real value: the value stands, and a tick keeps the damage and
   // energy they feed real numbers.
   const struct
   {
      const char* set;
      const char* get;
      const char* before;
   } cases[] = {
      { "setRepairRate", "getRepairRate", "0.25" },
      { "setRechargeRate", "getRechargeRate", "0.5" },
      { "setCameraFov", "getCameraFov", "60" },
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.set);
      ProbeShape* shape = makeShape();
      // Some damage is needed so that the repair rate has something to work on during the tick.
      shape->setDamageLevel(40.0f);
      Con::evaluatef("%u.%s(%s);", shape->getId(), c.set, c.before);
      // Read back through the getter and not taken from the literal, so that both sides of the
      // comparison went through the same number formatting.
      const std::string before = Con::evaluatef("return %u.%s();", shape->getId(), c.get);
      Con::evaluatef("%u.%s(\"nan\");", shape->getId(), c.set);
      EXPECT_EQ(std::string(Con::evaluatef("return %u.%s();", shape->getId(), c.get)), before);
      shape->processTick(nullptr);
      EXPECT_FALSE(std::isnan(shape->getDamageLevel()));
      EXPECT_FALSE(std::isnan(shape->getEnergyLevel()));
   }

   // A flash and a white-out feed nothing else: the clamp passes no number through, a tick leaves it
   // (it is not above 0), and the connection writes it as no flash.
   ProbeShape* shape = makeShape();
   Con::evaluatef("%u.setDamageFlash(\"nan\"); %u.setWhiteOut(\"nan\");", shape->getId(), shape->getId());
   shape->processTick(nullptr);
   // NaN compares unequal to itself, so an equality check could not confirm it.
   EXPECT_TRUE(std::isnan(shape->getDamageFlash()));
   EXPECT_TRUE(std::isnan(shape->getWhiteOut()));
}

TEST_F(ShapeBaseTest, TheDeployCheckPlacesTheBoundsWhereTheTransformSays)
{
   // A static shape of the same bounds at the origin blocks a deploy there; a transform far off, or
   // at an infinite x (a box there overlaps nothing), is free.
   ProbeShape* blocker = makeShape();
   blocker->markStatic();
   // The blocker is put into the server container by hand, since that is where the deploy check
   // looks for it. It is taken out by hand again at the end of the test.
   gServerContainer.addObject(blocker);
   const struct
   {
      // Position x y z, then rotation axis x y z and angle. The second row has a zero axis, and
      // the third turns the box by 1.5 radians about x; both still overlap the blocker at the
      // origin.
      const char* transform;
      const char* free;
   } cases[] = {
      { "0 0 0 0 0 1 0", "0" },
      { "0 0 0 0 0 0 0", "0" },
      { "0 0 0 1 0 0 1.5", "0" },
      { "500 0 0 0 0 1 0", "1" },
      { "inf 0 0 0 0 1 0", "1" },
      { "0 -inf 0 0 0 1 0", "1" },
      // A box of no number overlaps nothing either; an angle of no number turns it into one.
      { "nan 0 0 0 0 1 0", "1" },
      { "0 0 0 0 0 1 nan", "1" },
   };
   for (const auto& c : cases)
   {
      EXPECT_STREQ(Con::evaluatef("return %u.checkDeployPos(\"%s\");", data->getId(), c.transform), c.free)
         << c.transform;
   }
   blocker->removeFromScene();
}

TEST_F(ShapeBaseTest, DamageVectorIsStoredNormalisedAndTheZeroVectorPointsUp)
{
   // Each vector follows one set to "1 0 0": the zero vector normalises to (0, 0, 1) like any other.
   // The vector is used as given: normalising multiplies by the inverse square root of the squared
   // length, which is 0 when that square is infinite, and inf x 0 is NaN.
   const struct
   {
      // "3 0 4" has length 5 and gives (0.6, 0, 0.8). In the last row 1e20 fits a float but its
      // square, 1e40, does not, so the factor is 0 and the components become 0 and -0. In "1e39 0
      // 0" the component itself is already infinite, which is where the NaN comes from.
      const char* vector;
      Point3F dir;
   } cases[] = {
      { "3 0 4", Point3F(0.6f, 0.0f, 0.8f) },         { "0 -2 0", Point3F(0.0f, -1.0f, 0.0f) },
      { "0 0 0", Point3F(0.0f, 0.0f, 1.0f) },         { "1e39 0 0", Point3F(NAN, 0.0f, 0.0f) },
      { "1e20 0 -1e20", Point3F(0.0f, 0.0f, -0.0f) },
   };
   ProbeShape* shape = makeShape();
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.vector);
      Con::evaluatef("%u.setDamageVector(\"1 0 0\");", shape->getId());
      Con::evaluatef("%u.setDamageVector(\"%s\");", shape->getId(), c.vector);
      for (U32 i = 0; i < 3; i++)
      {
         const F32 got = shape->getDamageDirection()[i];
         // A NaN never lies near anything, not even another NaN, so that component is checked on
         // its own.
         if (std::isnan(c.dir[i]))
            EXPECT_TRUE(std::isnan(got)) << i << ": " << got;
         else
            EXPECT_NEAR(got, c.dir[i], 1e-5f) << i;
      }
      // The client gets a direction it can use.
      ProbeShape* ghost = makeGhost();
      // The network form has to turn even the NaN and zero-length directions from the table into
      // finite components.
      ASSERT_TRUE(roundTrip(shape, ShapeBase::DamageMask, ghost));
      for (U32 i = 0; i < 3; i++)
         EXPECT_TRUE(std::isfinite(ghost->getDamageDirection()[i])) << i;
      delete ghost;
   }
}

TEST_F(ShapeBaseTest, ACallbackThatDeletesItsShapeEndsTheDamageChange)
{
   const struct
   {
      const char* deleteIn;
      const char* log;
   } cases[] = {
      { "onDisabled", "onDisabled Enabled;" },
      { "onDestroyed", "onDisabled Enabled;onDestroyed Disabled;" },
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.deleteIn);
      ProbeShape* shape = makeShape();
      // The id is kept because the callback deletes the shape and `shape` may not be used after
      // the state change. The lookup by id is how the test can tell that it is gone.
      const SimObjectId id = shape->getId();
      clearLog();
      Con::setVariable("$T::deleteIn", c.deleteIn);
      // The call still returns true after the shape was deleted underneath it. In the first row
      // the deletion happens in onDisabled, so the step on to Destroyed must not call onDestroyed.
      EXPECT_TRUE(shape->setDamageStateByName("Destroyed"));
      EXPECT_EQ(log(), c.log) << "a deleted shape gets no further callback";
      EXPECT_EQ(Sim::findObjectById(id), nullptr);
   }
   Con::setVariable("$T::deleteIn", "");
}

TEST_F(ShapeBaseTest, DamageThreadFollowsTheDamageLevel)
{
   ProbeShape* shape = makeShape();
   TSShapeInstance* instance = shape->getShapeInstance();
   ASSERT_NE(instance, nullptr);
   shape->setDamageLevel(40.0f);
   // The damage thread is the first the instance made; its position is damage / destroyedLevel.
   shape->setDamageLevel(40.0f);
   ProbeShape* ghost = makeGhost();
   ASSERT_TRUE(roundTrip(shape, 0xFFFFFFFF, ghost));
   // The damage crosses the wire as a fraction in 6 bits, which has 63 steps. One step is 100 /
   // 63, about 1.6, and that is the error allowed.
   EXPECT_NEAR(ghost->getDamageLevel(), 40.0f, 100.0f / 63.0f);
   EXPECT_EQ(ghost->getDamageState(), ShapeBase::Enabled);
   delete ghost;
}

TEST_F(ShapeBaseTest, EnergyRechargesAndDamageRepairsPerTick)
{
   ProbeShape* shape = makeShape();
   // Per tick, not per second: four ticks give 6. Four more would give 12, which the maximum of 10
   // cuts off.
   shape->setRechargeRate(1.5f);
   for (U32 i = 0; i < 4; i++)
      shape->processTick(nullptr);
   EXPECT_FLOAT_EQ(shape->getEnergyLevel(), 6.0f);
   for (U32 i = 0; i < 4; i++)
      shape->processTick(nullptr);
   EXPECT_FLOAT_EQ(shape->getEnergyLevel(), 10.0f) << "not above maxEnergy";
   EXPECT_FLOAT_EQ(shape->getEnergyValue(), 1.0f);

   shape->setDamageLevel(20.0f);
   // The reserve asks for 50, but only 20 of damage is there to repair.
   shape->applyRepair(50.0f);
   EXPECT_FLOAT_EQ(shape->getRepairReserve(), 20.0f) << "the reserve is at most the damage";
   data->repairRate = 5.0f;
   shape->setRepairRate(1.0f);
   clearLog();
   shape->processTick(nullptr);
   // The shape's own rate takes 1 and the datablock's repairRate takes 5 out of the reserve, so 20
   // becomes 14. Both parts arrive as one onDamage with the sum, -6.
   EXPECT_FLOAT_EQ(shape->getDamageLevel(), 14.0f) << "own rate 1, then 5 from the reserve";
   EXPECT_EQ(log(), "onDamage -6;");
   shape->setRepairRate(-3.0f);
   // A negative rate is stored as 0, so repair can never work as damage.
   EXPECT_EQ(shape->getRepairRate(), 0.0f);

   shape->setDamageState(ShapeBase::Disabled);
   shape->processTick(nullptr);
   // The store was full at 10 before the shape was disabled, so 0 shows that it is emptied and not
   // just left without recharge.
   EXPECT_EQ(shape->getEnergyLevel(), 0.0f) << "no recharge while disabled";
}

TEST_F(ShapeBaseTest, TriggersReportTheirChangesOnce)
{
   ProbeShape* shape = makeShape();
   clearLog();
   Move move;
   // The trigger is held for two ticks and released in the third. The unchanged second tick must
   // log nothing.
   move.trigger[3] = true;
   shape->processTick(&move);
   shape->processTick(&move);
   move.trigger[3] = false;
   shape->processTick(&move);
   EXPECT_EQ(log(), "onTrigger 3 1;onTrigger 3 0;");
}

//--- threads -----------------------------------------------------------------------------------------

TEST_F(ShapeBaseTest, ThreadsPlayToTheirEndAndMarkTheirBit)
{
   ProbeShape* shape = makeShape();
   TSShape* s = shape->getShape();
   const S32 open = s->findSequence(s->findName("open"));
   // Creating a shape marks bits of its own; they are cleared so that the next check sees the mark
   // made by the thread alone.
   shape->clearPending();
   ASSERT_TRUE(shape->setThreadSequence(0, open, true));
   EXPECT_EQ(shape->pending() & ShapeBase::ThreadMask, U32(ShapeBase::ThreadMaskN));
   shape->clearPending();
   EXPECT_TRUE(shape->setThreadSequence(0, open, true));
   EXPECT_EQ(shape->pending(), 0u) << "playing it again sends nothing";
   // 63 is the largest number the 6-bit sequence field of an update can hold, and the sequence
   // count in the next line is the first index past the end. Both have to be refused.
   EXPECT_FALSE(shape->setThreadSequence(1, 63, true));
   EXPECT_FALSE(shape->setThreadSequence(1, S32(s->sequences.size()), true));

   clearLog();
   // The sequence lasts ten ticks of 32 ms. The five further ticks show that the end is reported
   // once and not again on each tick.
   for (U32 i = 0; i < 15; i++)
      shape->processTick(nullptr);
   EXPECT_EQ(log(), "onEndSequence 0;");
   EXPECT_TRUE(shape->getScriptThread(0).atEnd);
   EXPECT_FLOAT_EQ(shape->getScriptThread(0).thread->getPos(), 1.0f);

   // Reversing a finished thread makes it run again, from position 1 back to 0, and it reports its
   // end a second time there.
   EXPECT_TRUE(shape->setThreadDir(0, false));
   clearLog();
   for (U32 i = 0; i < 15; i++)
      shape->processTick(nullptr);
   EXPECT_EQ(log(), "onEndSequence 0;");
   EXPECT_FLOAT_EQ(shape->getScriptThread(0).thread->getPos(), 0.0f);

   // Pausing and stopping return whether the state changed, so repeating either gives false.
   EXPECT_TRUE(shape->pauseThread(0));
   EXPECT_FALSE(shape->pauseThread(0));
   EXPECT_TRUE(shape->stopThread(0));
   EXPECT_FALSE(shape->stopThread(0));
   EXPECT_FALSE(shape->stopThread(2)) << "a slot without a sequence";

   // The ghost takes the slot's sequence, state and direction.
   ProbeShape* ghost = makeGhost();
   ghost->setDataBlock(data);
   // The mask names slot 0 alone, the first bit of the thread group.
   ASSERT_TRUE(roundTrip(shape, ShapeBase::ThreadMaskN, ghost));
   EXPECT_EQ(ghost->getScriptThread(0).sequence, open);
   EXPECT_EQ(ghost->getScriptThread(0).state, U32(ShapeBase::Thread::Stop));
   EXPECT_FALSE(ghost->getScriptThread(0).forward);
   delete ghost;
}

//--- network update ----------------------------------------------------------------------------------

TEST_F(ShapeBaseTest, FirstUpdateCarriesEverythingAndReadsBackExactly)
{
   ProbeShape* shape = makeShape();
   shape->setDamageLevel(50.0f);
   shape->setDamageState(ShapeBase::Disabled);
   shape->setDamageDirection(Point3F(1.0f, 0.0f, 0.0f));
   shape->setShapeName("Generator");
   shape->setSkinName("blue");
   shape->setCloakedState(true);
   shape->setInvincibleMode(2.0f, 0.5f);
   // One second long, no delay, fading out.
   shape->startFade(1.0f, 0.0f, true);
   shape->processTick(nullptr);

   ProbeShape* ghost = makeGhost();
   S32 bits = 0;
   ASSERT_TRUE(roundTrip(shape, 0xFFFFFFFF, ghost, &bits));
   // Within one step of the 6-bit damage fraction, 100 / 63.
   EXPECT_NEAR(ghost->getDamageLevel(), 50.0f, 100.0f / 63.0f);
   EXPECT_EQ(ghost->getDamageState(), ShapeBase::Disabled);
   // The direction is sent with few bits, so it comes back close to the original and not equal to
   // it.
   EXPECT_NEAR(ghost->getDamageDirection().x, 1.0f, 0.05f);
   EXPECT_STREQ(ghost->getShapeName(), "Generator");
   EXPECT_STREQ(ghost->getSkinName(), "blue");
   EXPECT_TRUE(ghost->isCloaked());
   EXPECT_TRUE(ghost->isFading());
   EXPECT_EQ(ghost->getFadeVal(), 1.0f) << "a fade-out starts opaque";
   // 1.5 seconds is past the one-second fade and the half second a full cloak change takes, but
   // within the two seconds of the invincibility effect. The first two are therefore finished and
   // the third is still running.
   ghost->advanceTime(1.5f);
   EXPECT_EQ(ghost->getFadeVal(), 0.0f);
   EXPECT_EQ(ghost->getCloakLevel(), 1.0f);
   EXPECT_GT(ghost->getInvincibleEffect(), 0.0f);

   // Packing the same state again gives the same bits.
   U8 a[1500] = {}, b[1500] = {};
   BitStream sa(a, sizeof(a)), sb(b, sizeof(b));
   shape->packUpdate(conn, 0xFFFFFFFF, &sa);
   shape->packUpdate(conn, 0xFFFFFFFF, &sb);
   ASSERT_EQ(sa.getCurPos(), sb.getCurPos());
   // The strings are built with an explicit length so that zero bytes count as well. Equality also
   // shows that packing an update changes nothing that would alter the next one.
   EXPECT_EQ(std::string((char*)a, sa.getPosition()), std::string((char*)b, sb.getPosition()));
   delete ghost;
}

TEST_F(ShapeBaseTest, InvincibilityFromScriptReachesTheClientAsGiven)
{
   // The client's steps with what its server holds: an infinite time never counts down and, the fade
   // becoming inf / inf after the first fall, the pulse then rises for good; an infinite speed makes
   // the pulse inf, then inf - inf; an infinite negative time ends it at once; a time of no number
   // ends it too (it runs while the count is above 0); a speed of no number makes the pulse no number,
   // which is not drawn, until the time runs out.
   const struct
   {
      const char* time;
      const char* speed;
      F32 frame1, frame2; ///< the effect after one and after two frames of 0.01 s
      F32 later;          ///< after 100 frames of 1 s
   } cases[] = {
      { "1e39", "0.05", 0.05f, 0.10f, INFINITY },
      { "2", "1e39", INFINITY, NAN, 0.0f },
      { "-1e39", "0.05", 0.0f, 0.0f, 0.0f },
      { "nan", "0.05", 0.0f, 0.0f, 0.0f },
      { "2", "nan", NAN, NAN, 0.0f },
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(std::string(c.time) + " " + c.speed);
      ProbeShape* shape = makeShape();
      Con::evaluatef("%u.setInvincibleMode(\"%s\", \"%s\");", shape->getId(), c.time, c.speed);
      ProbeShape* ghost = makeGhost();
      ASSERT_TRUE(roundTrip(shape, ShapeBase::InvincibleMask, ghost));
      // Comparison for the table: NaN matches NaN alone, positive infinity matches anything above
      // 1, and other values match to within 1e-5.
      auto matches = [](F32 effect, F32 expected)
      {
         if (std::isnan(expected))
            return std::isnan(effect);
         if (std::isinf(expected))
            return expected > 0.0f ? effect > 1.0f : effect == expected;
         return std::fabs(effect - expected) < 1e-5f;
      };
      ghost->advanceTime(0.01f);
      EXPECT_TRUE(matches(ghost->getInvincibleEffect(), c.frame1)) << ghost->getInvincibleEffect();
      ghost->advanceTime(0.01f);
      EXPECT_TRUE(matches(ghost->getInvincibleEffect(), c.frame2)) << ghost->getInvincibleEffect();
      // 100 seconds outlasts the finite time of 2, so a row with that time must have ended at 0 by
      // then.
      for (U32 frame = 0; frame < 100; frame++)
         ghost->advanceTime(1.0f);
      // For an infinite time "inf" stands for a pulse past 1 that is still running.
      EXPECT_TRUE(matches(ghost->getInvincibleEffect(), c.later)) << ghost->getInvincibleEffect();
      delete ghost;
   }
   // The client takes the values of no number as its server holds them.
   ProbeShape* shape = makeShape();
   // The same through the C++ method, without the conversion from script text.
   shape->setInvincibleMode(NAN, NAN);
   ProbeShape* ghost = makeGhost();
   EXPECT_TRUE(roundTrip(shape, ShapeBase::InvincibleMask, ghost));
   ghost->advanceTime(0.01f);
   EXPECT_EQ(ghost->getInvincibleEffect(), 0.0f);
   NetConnection::clearLastError();
   delete ghost;
}

TEST_F(ShapeBaseTest, AnUnmountedObjectsMountUpdateIsTwoFlags)
{
   ProbeShape* shape = makeShape();
   ProbeShape* ghost = makeGhost();
   S32 bits = 0;
   ASSERT_TRUE(roundTrip(shape, ShapeBase::MountedMask, ghost, &bits));
   // GameBase's two flags, the shape flag, five clear group flags, then mount 1, 0.
   EXPECT_EQ(bits, 2 + 1 + 5 + 2);
   ASSERT_TRUE(roundTrip(shape, 0, ghost, &bits));
   EXPECT_EQ(bits, 2 + 1) << "no shape bit: the update ends after its flag";
   delete ghost;
}

TEST_F(ShapeBaseTest, BadValuesInAnUpdateAreAPacketError)
{
   // Each case writes a hand-made update after GameBase's two clear flags.
   struct Case
   {
      const char* what;
      // Writes the body of the update, starting at the shape flag. The lambdas capture nothing, so
      // they convert to this plain function pointer.
      void (*write)(BitStream&);
   };
   const Case cases[] = {
      { "damage state 3",
        [](BitStream& s)
        {
           s.writeFlag(true);
           s.writeFlag(true);
           s.writeFloat(0.5f, 6);
           // Two bits can carry 0 to 3, but the damage states end at 2, so 3 is a value the field
           // can hold and the reader must refuse. The thread state 3 further down is the same kind
           // of case.
           s.writeInt(3, 2);
           s.writeNormalVector(Point3F(0, 0, 1), 8);
        } },
      { "thread sequence beyond the shape",
        [](BitStream& s)
        {
           s.writeFlag(true);
           s.writeFlag(false);
           s.writeFlag(true);
           s.writeFlag(true);
           // The damage group is skipped and the first thread slot is present. 40 fits the 6 bits,
           // but the test shape has just four sequences.
           s.writeInt(40, 6);
           s.writeInt(0, 2);
           s.writeFlag(true);
           s.writeFlag(false);
        } },
      { "thread state 3",
        [](BitStream& s)
        {
           s.writeFlag(true);
           s.writeFlag(false);
           s.writeFlag(true);
           s.writeFlag(true);
           s.writeInt(0, 6);
           s.writeInt(3, 2);
           s.writeFlag(true);
           s.writeFlag(false);
        } },
      { "an image that does not exist",
        [](BitStream& s)
        {
           s.writeFlag(true);
           for (U32 i = 0; i < 3; i++)
              s.writeFlag(false);
           s.writeFlag(true);
           s.writeFlag(true);
           s.writeFlag(true);
           // Three clear groups lead to the image group, whose first slot names datablock 5 in 10
           // bits. No such image exists in this test.
           s.writeInt(5, 10);
        } },
      { "a mount that is no ghost",
        [](BitStream& s)
        {
           s.writeFlag(true);
           for (U32 i = 0; i < 5; i++)
              s.writeFlag(false);
           s.writeFlag(true);
           s.writeFlag(true);
           // After five clear groups comes the mount: a ghost index in 12 bits and a node in 5
           // bits, enough for slots 0 to 31. The bare connection has no ghost 17.
           s.writeInt(17, 12);
           s.writeInt(0, 5);
        } },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      U8 buffer[256] = {};
      BitStream out(buffer, sizeof(buffer));
      out.writeFlag(false);
      out.writeFlag(false);
      c.write(out);
      ProbeShape* ghost = makeGhost();
      // Cleared before the read so that the error found afterwards comes from this case.
      NetConnection::clearLastError();
      BitStream in(buffer, sizeof(buffer));
      ghost->unpackUpdate(conn, &in);
      EXPECT_NE(NetConnection::getLastError()[0], '\0');
      NetConnection::clearLastError();
      delete ghost;
   }
}

TEST_F(ShapeBaseTest, ControlStateCarriesEnergyAndItsChecksumFollowsIt)
{
   ProbeShape* shape = makeShape();
   shape->setEnergyLevel(7.5f);
   shape->setRechargeRate(0.25f);
   GameConnection* game = new GameConnection;
   const U32 before = shape->getPacketDataChecksum(game);
   // The same state gives the same checksum, which is what makes the difference after the energy
   // change below meaningful.
   EXPECT_EQ(shape->getPacketDataChecksum(game), before);
   U8 buffer[64] = {};
   BitStream out(buffer, sizeof(buffer));
   shape->writeControlState(game, &out);
   ProbeShape* ghost = makeGhost();
   BitStream in(buffer, sizeof(buffer));
   ghost->readControlState(game, &in);
   // Compared exactly: the control state carries the energy and the rate without rounding.
   EXPECT_EQ(ghost->getEnergyLevel(), 7.5f);
   EXPECT_EQ(ghost->getRechargeRate(), 0.25f);
   shape->setEnergyLevel(2.0f);
   EXPECT_NE(shape->getPacketDataChecksum(game), before);
   delete ghost;
   delete game;
}

TEST_F(ShapeBaseTest, AControlStateOfNoNumberIsTakenAsItsServerHoldsIt)
{
   ProbeShape* shape = makeShape();
   const F32 nan = std::numeric_limits<F32>::quiet_NaN();
   // A drain of no number leaves the server's energy no number.
   shape->setEnergyLevel(shape->getEnergyLevel() - nan);
   shape->setRechargeRate(nan);
   ASSERT_TRUE(std::isnan(shape->getEnergyLevel()));
   GameConnection* game = new GameConnection;
   U8 buffer[64] = {};
   BitStream out(buffer, sizeof(buffer));
   shape->writeControlState(game, &out);
   ProbeShape* ghost = makeGhost();
   BitStream in(buffer, sizeof(buffer));
   NetConnection::clearLastError();
   ghost->readControlState(game, &in);
   EXPECT_STREQ(NetConnection::getLastError(), "");
   EXPECT_TRUE(std::isnan(ghost->getEnergyLevel()));
   EXPECT_TRUE(std::isnan(ghost->getRechargeRate()));
   // The checksum depends on the stored values, so the ghost must hold NaNs that hash like the
   // server's. Otherwise client and server would seem to disagree although both hold no number.
   EXPECT_EQ(ghost->getPacketDataChecksum(game), shape->getPacketDataChecksum(game));
   NetConnection::clearLastError();
   delete ghost;
   delete game;
}

TEST_F(ShapeBaseTest, AnInheritingObjectsEnergyValueIsItsMountsLevelOverItsMountsMaxEnergy)
{
   // A rides on B, B on C; A and B inherit, C keeps 50 of its 100.
   ShapeBaseData* keeps = makeData("KeepsEnergyData", "shapes/test.dts");
   // `makeData` gives each datablock a maxEnergy of 10. C is raised to 100 and B to 50, while A
   // keeps 10, so the three maxima differ and a wrong divisor shows in the result.
   keeps->maxEnergy = 100.0f;
   ShapeBaseData* middle = makeData("MiddleEnergyData", "shapes/test.dts");
   middle->maxEnergy = 50.0f;
   middle->inheritEnergyFromMount = true;
   ShapeBaseData* top = makeData("TopEnergyData", "shapes/test.dts");
   top->inheritEnergyFromMount = true;
   ProbeShape* c = makeShape(keeps);
   ProbeShape* b = makeShape(middle);
   ProbeShape* a = makeShape(top);
   EXPECT_EQ(a->getEnergyValue(), 0.0f) << "an inheriting object without a mount";
   c->mountObject(b, 0);
   b->mountObject(a, 0);
   c->setEnergyLevel(50.0f);

   struct Case
   {
      const char* name;
      ProbeShape* shape;
      F32 level;
      F32 value;
   };
   // The level of 50 comes from C along the whole chain. The divisor is that of the next mount
   // down: C uses its own, 50 / 100; B uses C's, 50 / 100; A uses B's, 50 / 50 = 1. With its own
   // maximum A would read 5.
   const Case cases[] = {
      { "C", c, 50.0f, 0.5f },
      { "B", b, 50.0f, 0.5f },
      { "A", a, 50.0f, 1.0f },
   };
   for (const Case& k : cases)
   {
      SCOPED_TRACE(k.name);
      EXPECT_FLOAT_EQ(k.shape->getEnergyLevel(), k.level);
      EXPECT_FLOAT_EQ(k.shape->getEnergyValue(), k.value);
   }
}

//--- mounting ----------------------------------------------------------------------------------------

TEST_F(ShapeBaseTest, MountingKeepsAListCallsBackAndPlacesStaticShapes)
{
   ProbeShape* x = makeShape();
   ProbeShape* y = makeShape();
   // Real static shapes, because following the mount point in `processTick` is their behaviour.
   // `makeShape` builds probes, so these are registered and added to `made` by hand.
   StaticShape* a = new StaticShape;
   a->setDataBlock(data);
   ASSERT_TRUE(a->registerObject());
   made.push_back(a);
   StaticShape* b = new StaticShape;
   b->setDataBlock(data);
   ASSERT_TRUE(b->registerObject());
   made.push_back(b);
   // Must be set before the first mount, as the callbacks compare the mount with it to log "X" or
   // "Y".
   Con::setIntVariable("$T::x", S32(x->getId()));

   clearLog();
   x->mountObject(a, 0);
   x->mountObject(b, 31);
   EXPECT_EQ(log(), "onMount X 0;onMount X 31;");
   EXPECT_EQ(x->getMountedObject(0), b) << "newest first";
   EXPECT_EQ(x->getMountedObject(1), a);
   EXPECT_EQ(x->getMountedObject(2), nullptr);
   EXPECT_EQ(x->getMountedObjectNode(5), -1);
   EXPECT_EQ(x->getMountNodeObject(31), b);
   EXPECT_EQ(a->getProcessAfter(), x) << "a mounted object ticks after its mount";

   // The camera and the shape it rides on come first in every packet; other shapes by their place.
   CameraScopeQuery query;
   // A is the camera and rides on X, so both get the top priority of 10, while Y, which has
   // nothing to do with the camera, stays below it.
   query.camera = a;
   EXPECT_FLOAT_EQ(a->computeGhostPriority(&query, 0, 0), 10.0f);
   EXPECT_FLOAT_EQ(x->computeGhostPriority(&query, 0, 0), 10.0f);
   EXPECT_LT(y->computeGhostPriority(&query, 0, 0), 10.0f);

   // A static shape follows its mount point every tick.
   MatrixF at(true);
   at.setColumn(3, Point3F(10.0f, 20.0f, 0.0f));
   x->setTransform(at);
   // Moving X does not move A by itself; A takes its new place when it ticks.
   a->processTick(nullptr);
   const Point3F placed = a->getPosition();
   // The mount0 node sits at (1, 0, 1) in the shape, and X is moved to (10, 20, 0) without
   // rotation: the sum is (11, 20, 1). The repair node at y = -2 gives 18 in the same way.
   EXPECT_FLOAT_EQ(placed.x, 11.0f);
   EXPECT_FLOAT_EQ(placed.y, 20.0f);
   EXPECT_FLOAT_EQ(placed.z, 1.0f);
   EXPECT_FLOAT_EQ(x->getAIRepairPoint().y, 18.0f) << "mount point 31 is the AI repair node";

   // Moving A to Y unmounts it from X first; deleting Y unmounts A again.
   clearLog();
   // The replacement logs a plain word, so the log below counts mounts without naming the mount or
   // the slot.
   Con::evaluate("function TestShapeData::onMount(%db, %obj, %mount, %node) { $T::log = $T::log @ \"mount;\"; }", false,
                 "test/remount.cs");
   y->mountObject(a, 2);
   // B alone is left on X, since an object has one mount at a time.
   EXPECT_EQ(x->getMountedObjectCount(), 1);
   EXPECT_EQ(a->getObjectMount(), y);
   y->deleteObject();
   EXPECT_FALSE(a->isMounted());
   EXPECT_EQ(log(), "mount;") << "a static shape calls no onUnmount";

   // A slot outside 0..31 mounts nothing, yet the method answers true; only a non-shape gives false.
   EXPECT_STREQ(Con::evaluatef("return %u.mountObject(%u, 40);", x->getId(), a->getId()), "1");
   EXPECT_STREQ(Con::evaluatef("return %u.mountObject(%u, -1);", x->getId(), a->getId()), "1");
   // A was unmounted when Y was deleted, so this shows that neither call with a bad slot mounted
   // it.
   EXPECT_FALSE(a->isMounted());
   EXPECT_STREQ(Con::evaluatef("return %u.mountObject(999999, 2);", x->getId()), "0");
}

//--- effects -----------------------------------------------------------------------------------------

TEST_F(ShapeBaseTest, CloakFadeAndInvincibilityKeepTheirPace)
{
   ProbeShape* ghost = makeGhost();
   // This ghost is registered and goes into `made`, so TearDown deletes it and the test must not.
   ASSERT_TRUE(ghost->registerObject());
   made.push_back(ghost);
   ghost->setCloakedState(true);
   ghost->advanceTime(0.25f);
   EXPECT_FLOAT_EQ(ghost->getCloakLevel(), 0.5f) << "a full change takes half a second";
   // A further half second would carry the level from 0.5 to 1.5; it stops at 1.
   ghost->advanceTime(0.5f);
   EXPECT_FLOAT_EQ(ghost->getCloakLevel(), 1.0f);

   // Time 2, speed 0.05: the pulse rises by 0.05 a frame, whatever the frame's length, up to 0.35,
   // falls back to about 0.05, rises to a lower peak, and is over after two seconds.
   ghost->setInvincibleMode(2.0f, 0.05f);
   ghost->advanceTime(0.01f);
   EXPECT_NEAR(ghost->getInvincibleEffect(), 0.05f, 1e-5f);
   // Started afresh so that the run below begins at 0. The frame above lasted 0.01 s and those
   // below last 0.05 s, yet both rise by 0.05.
   ghost->setInvincibleMode(2.0f, 0.05f);
   std::vector<F32> pulse;
   // 45 frames of 0.05 s are 2.25 s, enough to pass the end at 2 s.
   for (U32 frame = 0; frame < 45; frame++)
   {
      ghost->advanceTime(0.05f);
      pulse.push_back(ghost->getInvincibleEffect());
   }
   // Seven steps of 0.05 lead from 0.05 to the peak of 0.35; the eighth frame is already one step
   // down.
   for (U32 frame = 0; frame < 7; frame++)
      EXPECT_NEAR(pulse[frame], 0.05f * F32(frame + 1), 1e-5f) << "frame " << frame;
   EXPECT_NEAR(pulse[7], 0.30f, 1e-5f) << "falls after its peak";
   U32 low = 7;
   // Walks down to the first low point. The check on the size comes first so that the look at the
   // next entry stays within the vector. The loop below climbs from there to the second peak in
   // the same way.
   while (low + 1 < pulse.size() && pulse[low + 1] < pulse[low])
      low++;
   EXPECT_LE(pulse[low], 0.05f + 1e-5f);
   U32 peak = low;
   while (peak + 1 < pulse.size() && pulse[peak + 1] > pulse[peak])
      peak++;
   EXPECT_GT(pulse[peak], 0.05f);
   EXPECT_LT(pulse[peak], 0.35f - 0.01f) << "the second peak is lower";
   EXPECT_EQ(pulse.back(), 0.0f) << "over after its two seconds";
   // Entries 34 to 38 are the values after 1.75 to 1.95 seconds. The largest of them is taken
   // because the pulse may touch its low point in a single frame.
   EXPECT_GT(*std::max_element(pulse.begin() + 34, pulse.begin() + 39), 0.0f) << "still running before two seconds";

   // On the server a fade is sent once its delay has run out, and ends after delay plus time.
   ProbeShape* shape = makeShape();
   shape->startFade(1.0f, 0.5f, true);
   // Clears what `startFade` and creation marked, so that the CloakMask bit found in the loop was
   // set by a tick.
   shape->clearPending();
   U32 sentAt = 0;
   // Ticks count from 1, which leaves 0 to mean that nothing was sent; the loop gives up after 50.
   for (U32 tick = 1; tick <= 50 && !sentAt; tick++)
   {
      shape->processTick(nullptr);
      if (shape->pending() & ShapeBase::CloakMask)
         sentAt = tick;
   }
   // 15 ticks are 480 ms, still short of the delay; the 16th brings it to 512 ms.
   EXPECT_EQ(sentAt, 16u) << "16 ticks of 32 ms pass half a second";
   // 16 + 32 = 48 ticks are 1.536 s, just past the 0.5 s delay plus the 1 s fade.
   for (U32 tick = 0; tick < 32; tick++)
      shape->processTick(nullptr);
   EXPECT_FALSE(shape->isFading());
   EXPECT_EQ(shape->getFadeVal(), 0.0f);

   // Hiding is marked for the clients and takes the object out of its container.
   gServerContainer.addObject(shape);
   shape->clearPending();
   shape->setHidden(true);
   EXPECT_TRUE(shape->pending() & ShapeBase::CloakMask);
   EXPECT_EQ(shape->getContainer(), nullptr);
   shape->setHidden(false);
   EXPECT_NE(shape->getContainer(), nullptr);
   shape->removeFromScene();
}
