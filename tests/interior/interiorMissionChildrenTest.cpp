// The mission children of a placed interior: entities of any scene object class with every field
// the file gives, a moving door with its group, path and markers placed by the instance, made again
// at every press; classes that are no scene objects and names that are no names refused; a door
// that cannot register leaves nothing behind; ghosts refuse the command.
#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "game/audioEmitter.h"
#include "game/pathedInterior.h"
#include "game/trigger.h"
#include "interior/interior.h"
#include "interior/interiorBuilder.h"
#include "interior/interiorInstance.h"
#include "interior/interiorRes.h"
#include "interior/interiorResObjects.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/pathManager.h"
#include "sim/simPath.h"
#include "support/capturedOutput.h"
#include "support/scratchDirectory.h"

namespace interiorMissionChildrenTest
{
   class Ghost : public InteriorInstance
   {
   public:
      void makeGhost(U32 fileCrc)
      {
         mNetFlags |= IsGhost;
         crc = fileCrc;
      }
   };

   void addEntity(InteriorResource& file, const char* gameClass, const Point3F& at,
                  std::vector<std::pair<const char*, const char*>> fields)
   {
      InteriorGameEntRecord* entity = new InteriorGameEntRecord;
      entity->dataBlock = gStringTable->insert("", true);
      entity->gameClass = gStringTable->insert(gameClass, true);
      entity->position = at;
      for (const auto& [key, value] : fields)
         entity->dictionary.entries.push_back({ gStringTable->insert(key, true), gStringTable->insert(value, true) });
      file.gameEnts.push_back(entity);
   }

   /// The builder's file (a lamp entity whose datablock is not there, a lift door with a trigger)
   /// with an emitter that sets declared fields, a dynamic one and one whose name is script text,
   /// and entities of classes that are no scene objects or no class names.
   std::string fileBytes(const char* doorName = "lift", const char* triggerName = "doorTrigger")
   {
      InteriorResource* file = InteriorBuilder::buildResource(1);
      file->pathRecords[0]->name = gStringTable->insert(doorName, true);
      std::snprintf(file->triggers[0]->name, sizeof(file->triggers[0]->name), "%s", triggerName);
      addEntity(
         *file, "AudioEmitter", Point3F(1, 2, 3),
         { { "fileName", "sounds/hum.wav" }, { "volume", "0.25" }, { "note", "hum" }, { "x = 1; quit(); //", "1" } });
      addEntity(*file, "ScriptObject", Point3F(0, 0, 0), {});
      addEntity(*file, "SimGroup", Point3F(0, 0, 0), {});
      addEntity(*file, "Sky(); quit", Point3F(0, 0, 0), {});
      addEntity(*file, "NoSuchClass", Point3F(0, 0, 0), {});
      std::vector<U8> bytes(1 << 20);
      MemStream out(U32(bytes.size()), bytes.data());
      EXPECT_TRUE(file->write(out));
      delete file;
      return std::string(reinterpret_cast<const char*>(bytes.data()), out.getPosition());
   }

   class InteriorMissionChildrenTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         ASSERT_TRUE(mScratch.createAndEnter("kavrelInteriorChildren"));
         Sim::init();
         ResourceManager::create();
         installInteriorResource();
         installSceneGraph();
         createSceneGraphs();
         PathManager::init();
         mScratch.writeFile("interiors/building.dif", fileBytes());
         mission = new SimGroup;
         ASSERT_TRUE(mission->registerObject());
         instance = new InteriorInstance;
         instance->setInteriorFile("interiors/building.dif");
         MatrixF at(true);
         at.setPosition(Point3F(50, 0, 0));
         instance->setTransform(at);
         instance->setScale(Point3F(2, 2, 2));
         ASSERT_TRUE(instance->registerObject());
         mission->addObject(instance);
      }
      void TearDown() override
      {
         mission->deleteObject();
         PathManager::destroy();
         destroySceneGraphs();
         removeSceneGraph();
         ResourceManager::destroy();
         Sim::shutdown();
         EXPECT_TRUE(mScratch.leave());
      }

      void defineLift()
      {
         PathedInteriorData* lift = new PathedInteriorData;
         ASSERT_TRUE(lift->assignDataBlockId() && lift->registerObject());
         lift->assignName("LiftData");
         Sim::getDataBlockGroup()->addObject(lift);
         TriggerData* doorTrigger = new TriggerData;
         ASSERT_TRUE(doorTrigger->assignDataBlockId() && doorTrigger->registerObject());
         doorTrigger->assignName("DoorTriggerData");
         Sim::getDataBlockGroup()->addObject(doorTrigger);
      }
      std::string press(SimObject* object)
      {
         CapturedOutput output;
         Con::executef(object, "magicButton");
         return output.all();
      }

      ScratchDirectory mScratch;
      SimGroup* mission = nullptr;
      InteriorInstance* instance = nullptr;
   };
}

using namespace interiorMissionChildrenTest;

TEST_F(InteriorMissionChildrenTest, MakesEntitiesAndTheDoorWithItsPathAtEveryPress)
{
   defineLift();
   const U32 before = mission->size();
   const std::string printed = press(instance);
   EXPECT_NE(printed.find("Failed to register entity: StaticShape: LampData"), std::string::npos) << printed;
   for (const char* refused : { "ScriptObject", "SimGroup", "Sky(); quit", "NoSuchClass" })
      EXPECT_NE(printed.find(std::string("Invalid game class for entity: ") + refused), std::string::npos)
         << refused << "\n"
         << printed;
   EXPECT_NE(printed.find("Created entity: AudioEmitter: "), std::string::npos) << printed;
   EXPECT_EQ(printed.find("no field name"), std::string::npos) << printed;

   // The emitter: placed by the instance's scale and translation, its declared and dynamic fields
   // set; its declared fields are read-only again afterwards.
   AudioEmitter* emitter = nullptr;
   for (SimObject* object : *mission)
      if ((emitter = dynamic_cast<AudioEmitter*>(object)))
         break;
   ASSERT_NE(emitter, nullptr);
   EXPECT_EQ(emitter->getPosition(), Point3F(52, 4, 6));
   EXPECT_STREQ(emitter->getFileName(), "sounds/hum.wav");
   EXPECT_STREQ(emitter->getDataField(gStringTable->insert("note"), nullptr), "hum");
   // A key that is no plain name is a field all the same.
   EXPECT_STREQ(emitter->getDataField(gStringTable->insert("x = 1; quit(); //"), nullptr), "1");
   EXPECT_FALSE(emitter->canModStaticFields());
   emitter->setModStaticFields(true);
   EXPECT_STREQ(emitter->getDataField(gStringTable->insert("volume"), nullptr), "0.25");

   // The door's group holds its path of two markers placed alike, and the door itself.
   SimGroup* group = dynamic_cast<SimGroup*>(Sim::findObject("lift_g"));
   ASSERT_NE(group, nullptr);
   EXPECT_EQ(group->getGroup(), mission);
   Path* path = dynamic_cast<Path*>(group->at(0));
   ASSERT_NE(path, nullptr);
   ASSERT_EQ(path->size(), 2u);
   const Marker* second = dynamic_cast<Marker*>(path->at(1));
   ASSERT_NE(second, nullptr);
   // Joining the path numbers a marker by the path's count: 1, 2.
   EXPECT_EQ(second->mSeqNum, 2);
   EXPECT_EQ(second->mMSToNext, 2000);
   EXPECT_EQ(second->getPosition(), Point3F(50, 0, 10));
   // Unnumbered until the mission's load builds every path.
   EXPECT_EQ(path->getPathId(), -1);
   path->updatePath();
   ASSERT_NE(path->getPathId(), -1);
   PathedInterior* door = dynamic_cast<PathedInterior*>(Sim::findObject("lift"));
   ASSERT_NE(door, nullptr);
   EXPECT_EQ(door->getGroup(), group);
   EXPECT_STREQ(door->getInteriorResource(), "interiors/building.dif");
   EXPECT_STREQ(door->getDataField(gStringTable->insert("speed"), nullptr), "2");
   door->setTargetPosition(-1);
   EXPECT_EQ(door->getPathIndex(), path->getPathId()) << "the door finds the path of its group";

   // The door's trigger: in its group, placed by the instance, with the file's volume and field.
   Trigger* trigger = dynamic_cast<Trigger*>(Sim::findObject("doorTrigger"));
   ASSERT_NE(trigger, nullptr);
   EXPECT_EQ(trigger->getGroup(), group);
   EXPECT_EQ(trigger->getPosition(), Point3F(52, 4, 6));
   const Polyhedron& volume = trigger->getTriggerPolyhedron();
   ASSERT_EQ(volume.pointList.size(), 8u);
   EXPECT_EQ(volume.planeList.size(), 6u);
   Box3F bounds(volume.pointList[0], volume.pointList[0]);
   for (const Point3F& p : volume.pointList)
      bounds.extend(p);
   EXPECT_EQ(bounds.max, Point3F(InteriorBuilder::RoomSize, InteriorBuilder::RoomSize, InteriorBuilder::RoomSize));
   EXPECT_STREQ(trigger->getDataField(gStringTable->insert("sound"), nullptr), "creak");

   // Pressed again: every child once more.
   const U32 made = mission->size() - before;
   EXPECT_EQ(made, 2u) << "the emitter and the door's group";
   EXPECT_NE(press(instance).find("Created entity: AudioEmitter: "), std::string::npos);
   EXPECT_EQ(mission->size(), before + 2 * made);
}

TEST_F(InteriorMissionChildrenTest, RecordNamesThatAreNoPlainNamesNameTheirObjects)
{
   defineLift();
   mScratch.writeFile("interiors/odd.dif", fileBytes("lift-1", "door trigger"));
   InteriorInstance* odd = new InteriorInstance;
   odd->setInteriorFile("interiors/odd.dif");
   ASSERT_TRUE(odd->registerObject());
   mission->addObject(odd);
   press(odd);
   SimGroup* group = dynamic_cast<SimGroup*>(Sim::findObject("lift-1_g"));
   ASSERT_NE(group, nullptr);
   PathedInterior* door = dynamic_cast<PathedInterior*>(Sim::findObject("lift-1"));
   ASSERT_NE(door, nullptr);
   EXPECT_EQ(door->getGroup(), group);
   Trigger* trigger = dynamic_cast<Trigger*>(Sim::findObject("door trigger"));
   ASSERT_NE(trigger, nullptr);
   EXPECT_EQ(trigger->getGroup(), group);
}

TEST_F(InteriorMissionChildrenTest, ADoorThatCannotRegisterLeavesNothing)
{
   // No "LiftData": the door has no datablock.
   const std::string printed = press(instance);
   EXPECT_NE(printed.find("Warning, could not register door. Door skipped!"), std::string::npos) << printed;
   EXPECT_EQ(Sim::findObject("lift_g"), nullptr);
   EXPECT_EQ(Sim::findObject("lift"), nullptr);
}

TEST_F(InteriorMissionChildrenTest, GhostsRefuseTheCommand)
{
   Ghost* ghost = new Ghost;
   ghost->setInteriorFile("interiors/building.dif");
   ghost->makeGhost(instance->getCRC());
   ASSERT_TRUE(ghost->registerObject());
   mission->addObject(ghost);
   const U32 count = mission->size();
   EXPECT_NE(press(ghost).find("InteriorInstance: client objects may not receive console commands. Ignored"),
             std::string::npos);
   EXPECT_EQ(mission->size(), count);
}
