// Sky test helpers: the program's start-up of the object system, the scene graphs and the sky; a
// scratch content tree; server skies and their ghosts joined by packed updates.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bitStream.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "sceneGraph/sceneGraph.h"
#include "sky/sky.h"
#include "support/scratchDirectory.h"

/// A sky that can be made a ghost before it is registered.
class TestSky : public Sky
{
public:
   void makeGhost() { mNetFlags |= IsGhost; }
};

/// Writes a binary material list of the names (empty: no materials) to a file in the tree.
inline bool writeMaterialList(const char* fileName, const std::vector<std::string>& names)
{
   FileStream stream;
   if (!gResourceManager->openFileForWrite(stream, fileName))
      return false;
   bool ok = stream.write(U8(1)) && stream.write(U32(names.size()));
   for (const std::string& name : names)
   {
      ok = ok && stream.write(U8(name.size()));
      ok = ok && stream.write(U32(name.size()), name.data());
   }
   stream.close();
   return ok;
}

/// Packs `mask` of one sky and reads it into another; the reader's stream must stay valid.
inline void sendUpdate(Sky& from, Sky& to, U32 mask)
{
   U8 buffer[1500];
   BitStream out(buffer, sizeof(buffer));
   from.packUpdate(nullptr, mask, &out);
   BitStream in(buffer, S32(out.getPosition()));
   to.unpackUpdate(nullptr, &in);
   EXPECT_TRUE(in.isValid());
}

/// Each test in a scratch folder with a resource manager, the object system and both scene graphs.
class SkyTest : public ::testing::Test
{
protected:
   void SetUp() override
   {
      ASSERT_TRUE(mScratch.createAndEnter("kavrelSky"));
      Sim::init();
      ResourceManager::create();
      createSceneGraphs();
      ASSERT_TRUE(writeMaterialList("sky/empty.dml", {}));
   }
   void TearDown() override
   {
      for (Sky* sky : mSkies)
         if (sky->isProperlyAdded())
            sky->deleteObject();
         else
            delete sky;
      mSkies.clear();
      destroySceneGraphs();
      ResourceManager::destroy();
      Sim::shutdown();
      EXPECT_TRUE(mScratch.leave());
   }

   /// An unregistered sky of the test, deleted with it.
   TestSky* makeSky()
   {
      TestSky* sky = new TestSky;
      sky->materialList = gStringTable->insert("sky/empty.dml", true);
      mSkies.push_back(sky);
      return sky;
   }
   /// A registered server sky with the volumes (x, y, z of fogVolumeN) and their storm flags.
   TestSky* addServerSky(const std::vector<Point3F>& volumes = {}, bool storms = true)
   {
      TestSky* sky = makeSky();
      for (size_t i = 0; i < volumes.size(); i++)
      {
         sky->setFogVolume(U32(i), volumes[i]);
         sky->setFogStormFlag(U32(i), storms);
      }
      EXPECT_TRUE(sky->registerObject());
      return sky;
   }
   /// A ghost of the server sky: the initial update, then registered as the client does.
   TestSky* addClientSky(Sky& server, U32 mask = Sky::InitMask | Sky::VisibilityMask)
   {
      TestSky* sky = makeSky();
      sky->makeGhost();
      sendUpdate(server, *sky, mask);
      EXPECT_TRUE(sky->registerObject());
      return sky;
   }

   ScratchDirectory mScratch;
   std::vector<Sky*> mSkies;
};
