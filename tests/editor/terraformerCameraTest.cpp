// The terraformer through a local connection: the camera it reads and moves is the local client's
// control object, and setMaterials paints the client's copy of the terrain.
#include <gtest/gtest.h>

#include "editor/terraformer.h"
#include "game/shapeBase.h"
#include "gameplayTestWorld.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"

namespace terraformerCameraTest
{
   using namespace gameplayTestWorld;

   // Calls go through script, so the console bindings, their argument parsing and their text
   // results are tested along with the terraformer itself.
   class TerraformerCameraTest : public GameplayWorld
   {
   protected:
      // Whatever the script returns comes back as text, so the tests compare numbers and booleans
      // as strings such as "0" or "3 4.5 5".
      std::string eval(const char* script) { return Con::evaluate(script, false, "test/terraformer.cs"); }
   };

   TEST_F(TerraformerCameraTest, CameraIsTheLocalControlObject)
   {
      keep(new Terraformer, "CameraFormer");
      // Without a connection: the warning and the origin.
      output.clear();
      EXPECT_EQ(eval("return CameraFormer.getCameraPosition();"), "0 0 0");
      EXPECT_TRUE(output.contains("Terraformer::getCameraPosition: could not get camera."));
      eval("CameraFormer.setCameraPosition(1, 2, 3);");
      EXPECT_TRUE(output.contains("Terraformer::setCameraPosition: could not get camera."));

      connect();
      // The object is taken from the server's end of the connection. No step runs between the
      // script's move and the checks below, so the move has to reach this object at once.
      ShapeBase* eye = server->getControlObject();
      ASSERT_NE(eye, nullptr);
      // 4.5 has an exact float value, so both the point comparison and the printed text can be
      // tested for equality.
      eval("CameraFormer.setCameraPosition(3, 4.5, 5);");
      EXPECT_EQ(eye->getTransform().getPosition(), Point3F(3, 4.5f, 5));
      EXPECT_EQ(eval("return CameraFormer.getCameraPosition();"), "3 4.5 5");
      // With z left out the height becomes 0; it does not keep the 5 set before.
      eval("CameraFormer.setCameraPosition(-7, 8);");
      EXPECT_EQ(eval("return CameraFormer.getCameraPosition();"), "-7 8 0");
   }
}

namespace terraformerCameraTest
{
   TEST_F(TerraformerCameraTest, SetMaterialsPaintsTheClientCopy)
   {
      installTerrainResource();
      TerrainFile* file = TerrainFile::makeTestTerrain(0, nullptr);
      ASSERT_TRUE(file->save("terrains/paint.ter"));
      delete file;
      Terraformer* former = keep(new Terraformer, "PaintFormer");
      // Without the block, or without its client copy: false, nothing said.
      EXPECT_EQ(eval("return PaintFormer.setMaterials(\"1\", \"Grass\");"), "0");
      TerrainBlock* block = new TerrainBlock;
      block->setFileName("terrains/paint.ter");
      keep(block, "Terrain");
      EXPECT_EQ(eval("return PaintFormer.setMaterials(\"1\", \"Grass\");"), "0");

      connect();
      // Twenty steps of 32, 640 in all, let the block reach the client. Until its copy exists
      // there, setMaterials returns false as above.
      for (S32 i = 0; i < 20; i++)
         step(32);
      // The two masks are opposites at every point: register 1 gives Grass a weight of 0 and
      // register 2 gives Rock a weight of 1. Rock's share is then 1 / (0 + 1), an alpha of 255,
      // and Grass gets 0.
      former->fill(1, 0.0f);
      former->fill(2, 1.0f);
      EXPECT_EQ(eval("return PaintFormer.setMaterials(\"1 2\", \"Grass Rock\");"), "1");
      // The server's ghost index for the block, resolved on the client, yields the client's own
      // object. Checking `block` instead would look at the server's terrain, not the painted copy.
      TerrainBlock* ghost = dynamic_cast<TerrainBlock*>(client->resolveGhost(server->getGhostIndex(block)));
      ASSERT_NE(ghost, nullptr);
      // Case-insensitive entries: the spelling is the one the string table saw first.
      EXPECT_STRCASEEQ(ghost->getFile()->materialNames[0], "Grass");
      EXPECT_STRCASEEQ(ghost->getFile()->materialNames[1], "Rock");
      EXPECT_EQ(ghost->getFile()->alpha(0, 10, 10), 0);
      EXPECT_EQ(ghost->getFile()->alpha(1, 10, 10), 255);
      // The base map holds a material index, here 1 for Rock, which has the largest mask.
      EXPECT_EQ(ghost->getFile()->baseMaterialMap[TerrainFile::index(10, 10)], 1);
   }
}

#include "editor/terrainEditor.h"
#include "gui/core/guiCursor.h"

namespace terraformerCameraTest
{
   TEST_F(TerraformerCameraTest, TheTerrainEditorNamesTexturesOnlyFromTheClientsBlock)
   {
      installTerrainResource();
      TerrainFile* file = TerrainFile::makeTestTerrain(0, nullptr);
      file->materialNames[0] = gStringTable->insert("grass", true);
      // Slot 1 is passed over on purpose, so that the lookups below show what becomes of a gap
      // between materials.
      file->materialNames[2] = gStringTable->insert("rock", true);
      // A save keeps only the materials that cover some point.
      file->ensureAlphaMap(0)[0] = 255;
      // A different point from the one above, so each of the two materials covers a point of its
      // own.
      file->ensureAlphaMap(2)[1] = 255;
      ASSERT_TRUE(file->save("terrains/names.ter"));
      delete file;
      keep(new GuiCursor, "EditorArrowCursor");
      SimGroup* mission = keep(new SimGroup, "MissionGroup");
      TerrainBlock* block = new TerrainBlock;
      block->setFileName("terrains/names.ter");
      keep(block, "NamedTerrain");
      mission->addObject(block);
      keep(new TerrainEditor, "NamesEditor");
      eval("NamesEditor.attachTerrain(NamedTerrain);");
      // Neither connection: no client block, so no names.
      EXPECT_EQ(eval("return NamesEditor.getNumTextures();"), "2");
      EXPECT_EQ(eval("return NamesEditor.getTextureName(1);"), "");

      connect();
      for (S32 i = 0; i < 20; i++)
         step(32);
      EXPECT_EQ(eval("return NamesEditor.getTextureName(0);"), "grass");
      // Rock was stored in slot 2 but answers to index 1: the unused slot is gone after saving and
      // loading.
      EXPECT_EQ(eval("return NamesEditor.getTextureName(1);"), "rock");
      // One past the last texture gives an empty name.
      EXPECT_EQ(eval("return NamesEditor.getTextureName(2);"), "");
   }
}
