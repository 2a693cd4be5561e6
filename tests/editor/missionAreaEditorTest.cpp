// The mission area editor on a real terrain block: the map of its heights with the tops of an
// object and of a water block and the area's handles read back from Mesa, snapping of setArea, the
// argument errors, the mirror line, handle drags that keep a pixel, margins shared by every editor
// and centerWorld moving terrain and objects axis by axis.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "dgl/pixelTestSupport.h"
#include "editor/missionAreaEditor.h"
#include "game/missionArea.h"
#include "gui/core/guiCursor.h"
#include "sim/container.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"

namespace missionAreaEditorTest
{
   /// A box of the static-shape type in the server container.
   class MapBox : public SceneObject
   {
      typedef SceneObject Parent;

   public:
      MapBox()
      {
         mTypeMask |= StaticShapeObjectType;
         mObjBox = Box3F(Point3F(-100, -100, 0), Point3F(100, 100, 50));
      }
      bool onAdd() override
      {
         if (!Parent::onAdd())
            return false;
         gServerContainer.addObject(this);
         return true;
      }
      void onRemove() override
      {
         gServerContainer.removeObject(this);
         Parent::onRemove();
      }
      void place(F32 x, F32 y)
      {
         MatrixF mat(true);
         mat.setPosition(Point3F(x, y, 0));
         setTransform(mat);
      }
   };

   /// A water block over the whole 2048-unit terrain, its surface 60 units up.
   class MapWater : public MapBox
   {
   public:
      MapWater()
      {
         mTypeMask = WaterObjectType;
         mObjBox = Box3F(Point3F(-1024, -1024, 0), Point3F(1024, 1024, 60));
      }
   };

   std::string eval(const std::string& script)
   {
      const char* result = Con::evaluate(script.c_str(), false, "test/missionArea.cs");
      return result ? result : "";
   }

   GuiEvent mouseAt(S32 x, S32 y)
   {
      GuiEvent event;
      event.mousePoint.set(x, y);
      event.mouseClickCount = 1;
      return event;
   }

   class MissionAreaEditorTest : public PixelTest
   {
   protected:
      MissionAreaEditor* editor = nullptr;
      TerrainBlock* terrain = nullptr;
      MissionArea* area = nullptr;
      MapBox* box = nullptr;

      void SetUp() override
      {
         PixelTest::SetUp();
         Sim::init();
         installTerrainResource();
         for (const char* name : { "DefaultCursor", "EditorHandCursor", "EditorMoveCursor", "EditorUpDownCursor",
                                   "EditorLeftRightCursor", "EditorDiagRightCursor", "EditorDiagLeftCursor" })
            ASSERT_TRUE((new GuiCursor)->registerObjectWithName(name));
      }

      /// A 2048-unit terrain (squares of 8, from -1024 to 1024) rising along x, the area around the
      /// middle, a box at (-512, 256) and the editor, awake, 64 pixels square at the canvas origin.
      void makeWorld(bool flat = false)
      {
         TerrainFile* file = new TerrainFile;
         for (U32 y = 0; y < 256; y++)
            for (U32 x = 0; x < 256; x++)
               file->heightMap[TerrainFile::index(x, y)] = flat ? U16(10 * 32) : U16(x * 16 + (y < 32 ? 2048 : 0));
         file->buildGridMap();
         ASSERT_TRUE(file->save("terrains/map.ter"));
         delete file;
         eval("new SimGroup(MissionGroup) {};");
         SimGroup* group = dynamic_cast<SimGroup*>(Sim::findObject("MissionGroup"));
         terrain = new TerrainBlock;
         terrain->setFileName("terrains/map.ter");
         ASSERT_TRUE(terrain->registerObjectWithName("Terrain"));
         group->addObject(terrain);
         area = new MissionArea;
         ASSERT_TRUE(area->registerObjectWithName("MissionArea"));
         group->addObject(area);
         area->setArea(RectI(-512, -512, 1024, 1024));
         box = new MapBox;
         ASSERT_TRUE(box->registerObject());
         group->addObject(box);
         box->place(-512, 256);
         editor = new MissionAreaEditor;
         editor->resize(Point2I(0, 0), Point2I(FrameSize, FrameSize));
         ASSERT_TRUE(editor->registerObjectWithName("AreaEditor"));
         editor->setDataField(gStringTable->insert("renderCamera"), nullptr, "0");
         ASSERT_TRUE(editor->onWake());
         editor->setupScreenTransform(Point2I(0, 0));
      }

      void TearDown() override
      {
         if (editor)
         {
            editor->onSleep();
            editor->deleteObject();
         }
         if (SimObject* group = Sim::findObject("MissionGroup"))
            group->deleteObject();
         Sim::shutdown();
         PixelTest::TearDown();
      }
   };

   TEST_F(MissionAreaEditorTest, MapOfTheTerrain)
   {
      makeWorld();
      beginFrame();
      editor->onRender(Point2I(0, 0), RectI(0, 0, FrameSize, FrameSize));
      EXPECT_TRUE(frameMatches("missionAreaMap"));

      // The image itself: grey rises with x; a flat terrain is one grey.
      std::unique_ptr<GBitmap> image(MissionAreaEditor::createTerrainBitmap(terrain));
      EXPECT_EQ(image->getBits()[3 * 256 * 100], 0);
      EXPECT_GT(image->getBits()[3 * 255], 200);
   }

   TEST_F(MissionAreaEditorTest, WaterDrawsItsBoxTopInTheWaterColourOverTheGreyMap)
   {
      makeWorld();
      beginFrame();
      editor->onRender(Point2I(0, 0), RectI(0, 0, FrameSize, FrameSize));
      const std::unique_ptr<GBitmap> dry = readFrame();

      // A terrain-wide water block, its surface above the ground on the left and below it on the
      // right: its top covers the whole map, and the rebuilt image stays grey.
      MapWater* water = new MapWater;
      ASSERT_TRUE(water->registerObject());
      dynamic_cast<SimGroup*>(Sim::findObject("MissionGroup"))->addObject(water);
      water->place(0, 0);
      eval("AreaEditor.updateTerrain();");
      beginFrame();
      editor->onRender(Point2I(0, 0), RectI(0, 0, FrameSize, FrameSize));
      const std::unique_ptr<GBitmap> wet = readFrame();

      // waterObjectColor (0, 0, 255, 100) blended over what was there, away from the area's lines.
      const F32 a = 100.0f / 255.0f;
      const F32 colour[3] = { 0.0f, 0.0f, 255.0f };
      for (const Point2I p : { Point2I(8, 8), Point2I(8, 56), Point2I(40, 24), Point2I(56, 8), Point2I(56, 56) })
         for (U32 c = 0; c < 3; c++)
         {
            const F32 before = dry->getAddress(p.x, p.y)[c];
            EXPECT_NEAR(wet->getAddress(p.x, p.y)[c], before * (1.0f - a) + colour[c] * a, 2.0f)
               << p.x << " " << p.y << " channel " << c;
         }
   }

   TEST_F(MissionAreaEditorTest, TheMirrorLineIsDrawnWithoutBlending)
   {
      // Index 0: the line runs from point 6 (0, 0.5) to point 2 (1, 0.5), across the middle row, in
      // mirrorLineColor (255, 0, 255, 128) as it stands; only the arrow blends.
      makeWorld();
      editor->setDataField(gStringTable->insert("enableMirroring"), nullptr, "1");
      beginFrame();
      editor->onRender(Point2I(0, 0), RectI(0, 0, FrameSize, FrameSize));
      const std::unique_ptr<GBitmap> frame = readFrame();
      for (S32 x : { 3, 60 })
      {
         bool plain = false;
         for (S32 y : { FrameSize / 2 - 1, FrameSize / 2 })
         {
            const U8* p = frame->getAddress(x, y);
            plain = plain || (p[0] == 255 && p[1] == 0 && p[2] == 255);
         }
         EXPECT_TRUE(plain) << x;
      }
   }

   TEST_F(MissionAreaEditorTest, FlatTerrainIsUniformGrey)
   {
      makeWorld(true);
      std::unique_ptr<GBitmap> image(MissionAreaEditor::createTerrainBitmap(terrain));
      const U8* bits = image->getBits();
      for (U32 i = 0; i < 256 * 256 * 3; i += 997)
         EXPECT_EQ(bits[i], bits[0]);
   }

   TEST_F(MissionAreaEditorTest, SetAreaSnapsToSquares)
   {
      makeWorld();
      eval("$updates = \"\"; function AreaEditor::onUpdate(%this, %area) { $updates = $updates @ %area @ \";\"; }");
      eval("AreaEditor.setArea(3, 13, 100, 50);");
      EXPECT_EQ(eval("return AreaEditor.getArea();"), "0 16 96 48");
      EXPECT_EQ(eval("return $updates;"), "0 16 96 48;");
      eval("AreaEditor.setArea(\"-12 -4 -24 24\");");
      EXPECT_EQ(eval("return AreaEditor.getArea();"), "-16 -8 -32 32");
      eval("AreaEditor.setArea(1, 2);");
      std::vector<std::string> printed = errors();
      EXPECT_NE(std::find(printed.begin(), printed.end(), "MissionAreaEditor::cSetArea: invalid number of arguments!"),
                printed.end());
      EXPECT_EQ(eval("return AreaEditor.getArea();"), "-16 -8 -32 32");
      // One argument is scanned for its four integers; those it does not hold are 0.
      const size_t before = errors().size();
      eval("AreaEditor.setArea(\"64 64\");");
      EXPECT_EQ(eval("return AreaEditor.getArea();"), "64 64 0 0");
      EXPECT_EQ(errors().size(), before);
      // Extreme integers stay integers in range.
      eval("AreaEditor.setArea(2147483647, -2147483648, 2147483647, -2147483648);");
      const RectI stored = area->getArea();
      EXPECT_EQ(stored.point.x % 8, 0);
      EXPECT_EQ(stored.extent.y % 16, 0);
   }

   // To the nearest multiple of the square size (x, y) and of twice it (width, height), halves away
   // from zero, whatever the sign of the square size.
   TEST_F(MissionAreaEditorTest, SetAreaSnapsToAnySquareSize)
   {
      makeWorld();
      const struct
      {
         S32 squareSize;
         const char* area;
         const char* snapped;
      } cases[] = {
         { 8, "3 13 100 50", "0 16 96 48" },     { -8, "3 13 100 50", "0 16 96 48" },
         { 8, "4 -4 8 -8", "8 -8 16 -16" },      { 3, "4 -4 9 -9", "3 -3 12 -12" },
         { 5, "-2 2 -5 5", "0 0 -10 10" },       { 1, "-7 7 -7 7", "-7 7 -8 8" },
         { 8, "-2147483648 0 0 -2147483648", "-2147483648 0 0 -2147483648" },
         { 16777217, "16777217 16777217 0 0", "16777217 16777217 0 0" }, // past what a float holds exactly
      };
      for (const auto& c : cases)
      {
         terrain->setSquareSize(c.squareSize);
         eval(std::string("AreaEditor.setArea(\"") + c.area + "\");");
         EXPECT_EQ(eval("return AreaEditor.getArea();"), c.snapped) << c.squareSize << ": " << c.area;
      }
      terrain->setSquareSize(8);
   }

   TEST_F(MissionAreaEditorTest, HandleDragsKeepAPixel)
   {
      makeWorld();
      // 64 pixels for 2048 units: 32 units a pixel; the area spans pixels 16 to 48.
      const RectI screen = editor->getScreenMissionArea();
      EXPECT_EQ(screen, RectI(16, 16, 32, 32));
      EXPECT_EQ(editor->getHitHandles(Point2I(17, 15), screen), MissionAreaEditor::HitLeft | MissionAreaEditor::HitTop);
      EXPECT_EQ(editor->getHitHandles(Point2I(30, 30), screen), MissionAreaEditor::HitInside);
      EXPECT_EQ(editor->getHitHandles(Point2I(2, 2), screen), 0);

      editor->onMouseDown(mouseAt(16, 16));
      EXPECT_EQ(editor->getHitFlags(), MissionAreaEditor::HitLeft | MissionAreaEditor::HitTop);
      editor->onMouseDragged(mouseAt(16 + 200, 16));
      EXPECT_GE(area->getArea().extent.x, 1);
      EXPECT_EQ(area->getArea().point.x + area->getArea().extent.x, 512);

      // A drag of the inside moves the whole rectangle by whole pixels (32 units).
      area->setArea(RectI(-512, -512, 1024, 1024));
      editor->onMouseDown(mouseAt(30, 30));
      EXPECT_EQ(editor->getCurrentCursor(), Sim::findObject("EditorMoveCursor"));
      editor->onMouseDragged(mouseAt(32, 29));
      EXPECT_EQ(area->getArea(), RectI(-448, -544, 1024, 1024));
   }

   TEST_F(MissionAreaEditorTest, MarginsAreSharedByEveryEditor)
   {
      makeWorld();
      MissionAreaEditor* second = new MissionAreaEditor;
      second->resize(Point2I(10, 10), Point2I(50, 50));
      ASSERT_TRUE(second->registerObject());
      // The margins are taken at the first resize of any editor in the program: this first editor's
      // (20, 20), unless an earlier test resized one. What it keeps tells them.
      editor->resize(Point2I(0, 0), Point2I(80, 80));
      editor->parentResized(Point2I(100, 100), Point2I(3000, 3000));
      const Point2I margins = Point2I(3000, 3000) - editor->getExtent();
      // The second keeps the same ones, not its own (140, 140).
      second->parentResized(Point2I(200, 200), Point2I(3200, 3300));
      EXPECT_EQ(second->getExtent(), Point2I(3200, 3300) - Point2I(10, 10) - margins);
      second->deleteObject();
   }

   TEST_F(MissionAreaEditorTest, CenterWorldShiftsEachAxis)
   {
      makeWorld();
      eval("$offset = \"\"; function AreaEditor::onWorldOffset(%this, %o) { $offset = %o; }");
      // Centred across x already (x from -512 to 512): only y moves, by 1024 units = 128 squares.
      area->setArea(RectI(-512, 512, 1024, 1024));
      const U16 before = terrain->getFile()->height(5, 128 + 3);
      eval("AreaEditor.centerWorld();");
      EXPECT_EQ(eval("return $offset;"), "0 -1024 0");
      EXPECT_EQ(area->getArea(), RectI(-512, -512, 1024, 1024));
      EXPECT_EQ(box->getTransform().getPosition(), Point3F(-512, -768, 0));
      EXPECT_EQ(terrain->getFile()->height(5, 3), before);

      // Centred on both: nothing moves.
      eval("$offset = \"none\";");
      eval("AreaEditor.centerWorld();");
      EXPECT_EQ(eval("return $offset;"), "none");
      EXPECT_EQ(box->getTransform().getPosition(), Point3F(-512, -768, 0));
   }

   // The square size is an integer: 2147483647 as a float is one past the S32 range.
   TEST_F(MissionAreaEditorTest, CenterWorldDividesByTheIntegerSquareSize)
   {
      makeWorld();
      terrain->setSquareSize(S32_MAX);
      area->setArea(RectI(S32_MAX, S32_MAX, 0, 0));
      const U16 shiftedByOne = terrain->getFile()->height(6, 4);
      ASSERT_NE(shiftedByOne, terrain->getFile()->height(4, 2));
      eval("AreaEditor.centerWorld();");
      EXPECT_EQ(terrain->getFile()->height(5, 3), shiftedByOne);
      EXPECT_EQ(area->getArea(), RectI(0, 0, 0, 0));
      terrain->setSquareSize(8);
   }
}
