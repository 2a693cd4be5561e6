// The terrain editor's overlay read back from Mesa: a weighted selection, a brush hanging over the
// block's edge in blue, and the border walls; the colours of the selection vertices.
#include <gtest/gtest.h>

#include <cstring>

#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "editor/terrainEditor.h"
#include "gui/core/guiCursor.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"

namespace terrainEditorRenderTest
{
   // Builds a small scene for each test: a flat terrain file, a block that loads it, the mission
   // group holding the block, and an editor attached to it. Tests fill the selection or brush,
   // call `view` and compare the frame with a reference image.
   class TerrainEditorOverlayPixelTest : public PixelTest
   {
   protected:
      TerrainEditor* editor = nullptr;
      TerrainBlock* block = nullptr;
      SimGroup* missionGroup = nullptr;

      void SetUp() override
      {
         PixelTest::SetUp();
         Sim::init();
         installTerrainResource();
         TerrainFile* file = new TerrainFile;
         for (U32 i = 0; i < TerrainFile::SquareCount; i++)
            file->heightMap[i] = 2 * 32;
         // Called after the heights are filled in and before saving, since the grid map is built
         // from them.
         file->buildGridMap();
         ASSERT_TRUE(file->save("te/overlay.ter"));
         delete file;
         block = new TerrainBlock;
         block->setFileName("te/overlay.ter");
         block->setSquareSize(1);
         ASSERT_TRUE(block->registerObject());
         missionGroup = new SimGroup;
         ASSERT_TRUE(missionGroup->registerObjectWithName("MissionGroup"));
         missionGroup->addObject(block);
         ASSERT_TRUE((new GuiCursor)->registerObjectWithName("EditorArrowCursor"));
         editor = new TerrainEditor;
         editor->resize(Point2I(0, 0), Point2I(FrameSize, FrameSize));
         // The test's script line sets fields through this name, so the two must match.
         ASSERT_TRUE(editor->registerObjectWithName("TestTerrainOverlay"));
         editor->attachTerrain(static_cast<const char*>(nullptr));
         // The editor was given no terrain name, so this confirms it found the block in the
         // mission group by itself.
         ASSERT_EQ(editor->getTerrainBlock(), block);
         // The block starts at (-128, -128); from outside its lower edge, looking in over the wall.
         const MatrixF eye = lookAt(Point3F(-126.0f, -133.0f, 8.0f), Point3F(-126.0f, -124.0f, 2.0f));
         // The camera is static, shared by every view, so each setup sets it anew.
         EditTSCtrl::smCameraMatrix = eye;
         EditTSCtrl::smCameraPosition = eye.getPosition();
      }
      void TearDown() override
      {
         // A failed assertion in `SetUp` still leads here, possibly before these pointers were
         // set. The editor goes first, while the block it is attached to still exists.
         if (editor)
            editor->deleteObject();
         if (missionGroup)
            missionGroup->deleteObject();
         Sim::shutdown();
         PixelTest::TearDown();
      }
      void view()
      {
         beginView(EditTSCtrl::smCameraMatrix);
         // Resets depth to the far plane on every call, so a second view in the same test isn't
         // hidden behind the first.
         glClearDepth(1.0);
         glClear(GL_DEPTH_BUFFER_BIT);
         editor->renderScene(RectI(0, 0, FrameSize, FrameSize));
      }
      void select(S32 x, S32 y, F32 weight)
      {
         GridInfo info;
         editor->getGridInfo(Point2I(x, y), info);
         // Must follow `getGridInfo`, which fills in the record for the point.
         info.weight = weight;
         editor->getCurrentSel()->add(info);
      }
   };
}
using namespace terrainEditorRenderTest;

TEST_F(TerrainEditorOverlayPixelTest, WeightedSelectionBlueBrushAndBorderWalls)
{
   U8 c[4];
   GridInfo info;
   editor->getGridInfo(Point2I(2, 2), info);
   info.weight = 0.5f;
   editor->selectionColour(info, c);
   // Half of 255 is 127.5 and comes out as 128.
   EXPECT_EQ(std::vector<U8>(c, c + 4), (std::vector<U8>{ 128, 128, 0, 255 }));
   // Only the position changes; the weight stays 0.5, so the blue comes from lying off the block.
   info.gridPos.set(-1, 2);
   editor->selectionColour(info, c);
   EXPECT_EQ(std::vector<U8>(c, c + 4), (std::vector<U8>{ 0, 0, 255, 255 }));

   // The weight rises with x as 0, 1/3, 2/3 and 1, the same along y, so the image shows four
   // steps.
   for (S32 x = 1; x <= 4; x++)
      for (S32 y = 2; y <= 5; y++)
         select(x, y, F32(x - 1) / 3.0f);
   // A 3 x 3 brush centred on x = 0 hangs over the edge at x = -1.
   editor->setBrushSize(3, 3);
   editor->setBrushPos(Point2I(0, 8));
   // With the mouse brush switched off, it would be missing from the image.
   ASSERT_TRUE(editor->getRenderMouseBrush());
   view();
   EXPECT_TRUE(matchesReferenceImage(*readFrame(), "terrainEditorOverlay", DefaultTolerance));

   // The line along the edge instead of walls, and nothing else.
   Con::evaluate("TestTerrainOverlay.borderLineMode = true; TestTerrainOverlay.selectionHidden = true;", false,
                 "test/overlay.cs");
   // The selection still holds its sixteen points and is merely hidden, whereas the brush is
   // emptied here.
   editor->getBrush()->reset();
   view();
   EXPECT_TRUE(matchesReferenceImage(*readFrame(), "terrainEditorBorderLine", DefaultTolerance));
}
