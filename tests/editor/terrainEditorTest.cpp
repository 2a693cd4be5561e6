// The terrain editor on a real terrain block: brushes and point sets, the actions with exact undo
// and redo, the press and its tick, and the script interface with the whole-block commands.
#include "terrain/terrainTestSupport.h"

#include <cmath>
#include <cstring>
#include <strings.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/core/console.h"
#include "editor/terrainActions.h"
#include "editor/terrainEditor.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiCursor.h"
#include "support/capturedOutput.h"
#include "gameplayTestWorld.h"

namespace terrainEditorTest
{
   /// Everything the editor can change, for bit-for-bit comparisons.
   struct Snapshot
   {
      std::vector<U16> heights, flags;
      std::vector<U8> baseMap, alphas;

      explicit Snapshot(const TerrainFile* file)
         : heights(file->heightMap, file->heightMap + TerrainFile::SquareCount),
           flags(file->squareFlags, file->squareFlags + TerrainFile::SquareCount),
           baseMap(file->baseMaterialMap, file->baseMaterialMap + TerrainFile::SquareCount)
      {
         for (U32 m = 0; m < TerrainFile::MaxMaterials; m++)
            if (file->alphaMaps[m])
               alphas.insert(alphas.end(), file->alphaMaps[m], file->alphaMaps[m] + TerrainFile::SquareCount);
      }
      bool operator==(const Snapshot& o) const
      {
         return heights == o.heights && flags == o.flags && baseMap == o.baseMap && alphas == o.alphas;
      }
   };

   /// A registered editor attached to a registered block of a ramp terrain with two materials.
   class TerrainEditorTest : public TerrainTest
   {
   protected:
      void SetUp() override
      {
         TerrainTest::SetUp();
         saveTerrain("te/ramp.ter", [](U32 x, U32 y) { return F32((x + 2 * y) % 200); });
         block = addBlock("te/ramp.ter");
         ASSERT_NE(block, nullptr);
         block->assignName("Terrain");
         TerrainFile* file = block->getFile();
         file->materialNames[0] = gStringTable->insert("grass", true);
         file->materialNames[1] = gStringTable->insert("rock", true);
         std::memset(file->ensureAlphaMap(0), 255, TerrainFile::SquareCount);
         std::memset(file->ensureAlphaMap(1), 0, TerrainFile::SquareCount);
         missionGroup = new SimGroup;
         ASSERT_TRUE(missionGroup->registerObject());
         missionGroup->assignName("MissionGroup");
         missionGroup->addObject(block);
         cursor = new GuiCursor;
         ASSERT_TRUE(cursor->registerObject());
         cursor->assignName("EditorArrowCursor");
         editor = new TerrainEditor;
         ASSERT_TRUE(editor->registerObject());
         editor->assignName("TestTerrainEditor");
         eval("TestTerrainEditor.attachTerrain();");
         ASSERT_EQ(editor->getTerrainBlock(), block);
      }
      void TearDown() override
      {
         editor->deleteObject();
         cursor->deleteObject();
         missionGroup->removeObject(block);
         missionGroup->deleteObject();
         TerrainTest::TearDown();
      }
      static std::string eval(const std::string& text) { return Con::evaluate(text.c_str(), false); }
      TerrainFile* file() const { return block->getFile(); }
      U16 rawHeight(S32 x, S32 y) const { return file()->height(U32(x), U32(y)); }
      /// Runs an action once on the brush (a 1 x 1 box at gp unless set otherwise).
      void runOnBrush(const char* action, Point2I gp)
      {
         editor->mProcessUsesBrush = true;
         editor->setBrushPos(gp);
         editor->processAction(action);
      }

      TestTerrainBlock* block = nullptr;
      SimGroup* missionGroup = nullptr;
      GuiCursor* cursor = nullptr;
      TerrainEditor* editor = nullptr;
   };

   std::set<std::pair<S32, S32>> pointsOf(const Selection& sel)
   {
      std::set<std::pair<S32, S32>> out;
      for (const GridInfo& info : sel)
         out.insert({ info.gridPos.x, info.gridPos.y });
      return out;
   }
}
using namespace terrainEditorTest;

//------------------------------------------------------------------------------
// Point sets and brushes

TEST(TerrainSelection, AddRemoveAndLookupAgreeWithASet)
{
   Selection sel;
   std::set<std::pair<S32, S32>> expected;
   for (S32 i = 0; i < 600; i++)
   {
      GridInfo info;
      info.gridPos.set((i * 37) % 97 - 10, (i * 11) % 53);
      EXPECT_EQ(sel.add(info), expected.insert({ info.gridPos.x, info.gridPos.y }).second);
   }
   for (S32 i = 0; i < 600; i += 3)
   {
      GridInfo info;
      info.gridPos.set((i * 37) % 97 - 10, (i * 11) % 53);
      EXPECT_EQ(sel.remove(info), expected.erase({ info.gridPos.x, info.gridPos.y }) == 1);
   }
   EXPECT_EQ(pointsOf(sel), expected);
   for (const auto& [x, y] : expected)
   {
      GridInfo out;
      EXPECT_TRUE(sel.getInfo(Point2I(x, y), out)) << x << " " << y;
   }
   // The only element of a bucket goes and the bucket is empty again.
   Selection one;
   GridInfo p;
   p.gridPos.set(5, 5);
   ASSERT_TRUE(one.add(p));
   ASSERT_TRUE(one.remove(p));
   GridInfo out;
   EXPECT_FALSE(one.getInfo(p.gridPos, out));
   EXPECT_TRUE(one.add(p));
}

TEST(TerrainSelection, AWholeBlockKeepsSetOrderAndCopies)
{
   // Far more points than the first 1024 buckets, some outside the block, added in rows.
   Selection sel;
   std::vector<Point2I> order;
   for (S32 y = -2; y < 258; y++)
      for (S32 x = -2; x < 258; x++)
      {
         GridInfo info;
         info.gridPos.set(x, y);
         info.height = F32(x + y);
         ASSERT_TRUE(sel.add(info));
         order.push_back(info.gridPos);
      }
   GridInfo again;
   again.gridPos.set(100, 57);
   EXPECT_FALSE(sel.add(again));
   // A removal moves the last element into the freed slot.
   for (S32 i = 0; i < 2000; i++)
   {
      const U32 at = U32(i * 7919) % U32(order.size());
      GridInfo gone;
      gone.gridPos = order[at];
      ASSERT_TRUE(sel.remove(gone));
      order[at] = order.back();
      order.pop_back();
      ASSERT_EQ(sel.size(), order.size());
      ASSERT_EQ(sel[at < sel.size() ? at : 0].gridPos, order[at < order.size() ? at : 0]);
   }
   // Points added without a lookup are found once looked for, also in a copy.
   GridInfo fresh;
   fresh.gridPos.set(1000, -1000);
   sel.addNew(fresh);
   const Selection copy = sel;
   for (const Selection* s : { static_cast<const Selection*>(&sel), &copy })
   {
      for (U32 i = 0; i < order.size(); i += 13)
      {
         GridInfo out;
         ASSERT_TRUE(s->getInfo(order[i], out)) << order[i].x << " " << order[i].y;
         EXPECT_EQ(out.height, F32(order[i].x + order[i].y));
      }
      GridInfo out;
      EXPECT_TRUE(s->getInfo(fresh.gridPos, out));
      EXPECT_FALSE(s->getInfo(Point2I(300, 300), out));
   }
   sel.reset();
   EXPECT_TRUE(sel.empty());
   EXPECT_FALSE(sel.getInfo(order[0], again));
   EXPECT_TRUE(sel.add(again));
}

TEST_F(TerrainEditorTest, BrushShapesAndWeights)
{
   struct Case
   {
      const char* type;
      S32 size;
      bool soft;
      U32 points;
   };
   const Case cases[] = {
      { "box", 1, false, 1 },      { "box", 1, true, 1 },       { "box", 4, false, 16 },    { "ellipse", 3, false, 9 },
      { "ellipse", 4, false, 12 }, { "ellipse", 5, false, 21 }, { "ellipse", 1, false, 1 },
   };
   for (const Case& c : cases)
   {
      editor->mEnableSoftBrushes = c.soft;
      ASSERT_TRUE(editor->setBrushType(c.type));
      ASSERT_TRUE(editor->setBrushSize(c.size, c.size));
      editor->setBrushPos(Point2I(10, 10));
      EXPECT_EQ(editor->getBrush()->size(), c.points) << c.type << " " << c.size;
      if (c.size == 1)
      {
         EXPECT_EQ((*editor->getBrush())[0].weight, 1.0f) << c.type << " soft " << c.soft;
      }
   }
   editor->mEnableSoftBrushes = false;
   editor->setBrushType("box");
   editor->setBrushSize(4, 4);
   editor->setBrushPos(Point2I(10, 10));
   std::set<std::pair<S32, S32>> expected;
   for (S32 x = 9; x <= 12; x++)
      for (S32 y = 9; y <= 12; y++)
         expected.insert({ x, y });
   EXPECT_EQ(pointsOf(*editor->getBrush()), expected);
}

TEST_F(TerrainEditorTest, ABrushOverTheEdgeEditsTheWrappedPoint)
{
   Point3F world;
   EXPECT_FALSE(editor->gridToWorld(Point2I(-1, 3), world));
   EXPECT_TRUE(editor->gridToWorld(Point2I(255, 3), world));
   editor->mSetHeightVal = 77.0f;
   runOnBrush("setHeight", Point2I(-1, 3));
   EXPECT_EQ(rawHeight(255, 3), 77 * 32);
   EXPECT_EQ(editor->getGridHeight(Point2I(-1, 3)), 77.0f);
}

//------------------------------------------------------------------------------
// Actions

TEST_F(TerrainEditorTest, RaiseAndLowerSteps)
{
   editor->setAction("setHeight");
   editor->mSetHeightVal = 50.0f;
   runOnBrush("setHeight", Point2I(20, 20));
   // Each call adds 0.33333335; the block keeps whole 1/32 steps, so 0.3125 from a whole height.
   runOnBrush("raiseHeight", Point2I(20, 20));
   EXPECT_EQ(editor->getGridHeight(Point2I(20, 20)), 50.3125f);
   // A raise never lifts a point past the centre's height plus the amount.
   editor->setBrushSize(3, 1);
   editor->mSetHeightVal = 10.0f;
   runOnBrush("setHeight", Point2I(30, 30));
   editor->mSetHeightVal = 40.0f;
   editor->setBrushSize(1, 1);
   runOnBrush("setHeight", Point2I(31, 30));
   editor->setBrushSize(3, 1);
   runOnBrush("raiseHeight", Point2I(30, 30));
   EXPECT_EQ(editor->getGridHeight(Point2I(29, 30)), 10.3125f);
   EXPECT_EQ(editor->getGridHeight(Point2I(31, 30)), 40.0f);
   // Lowering stops at 0.
   editor->mSetHeightVal = 0.1f;
   runOnBrush("setHeight", Point2I(40, 40));
   runOnBrush("lowerHeight", Point2I(40, 40));
   EXPECT_EQ(editor->getGridHeight(Point2I(40, 40)), 0.0f);
   // setHeight beyond the range stores the top height, not a wrapped one.
   editor->mSetHeightVal = 3000.0f;
   runOnBrush("setHeight", Point2I(50, 50));
   EXPECT_NEAR(editor->getGridHeight(Point2I(50, 50)), 2047.97f, 0.01f);
}

TEST(TerrainPaint, TheOtherMaterialsShareWhatIsLeft)
{
   struct Case
   {
      S32 c;
      U8 before[8];
      U8 after[8];
   };
   // The painted index first; k counts it, and the smallest other drops even when it is 0.
   const Case cases[] = {
      { 128, { 0, 10, 20, 30, 40, 50, 60, 0 }, { 128, 6, 12, 18, 24, 30, 36, 0 } },
      { 255, { 0, 10, 20, 30, 40, 50, 60, 0 }, { 255, 0, 0, 0, 0, 0, 0, 0 } },
      { 200, { 0, 100, 50, 0, 0, 0, 0, 0 }, { 200, 36, 18, 0, 0, 0, 0, 0 } },
      { 25, { 100, 155, 0, 0, 0, 0, 0, 0 }, { 100, 155, 0, 0, 0, 0, 0, 0 } },
      { 128, { 0, 0, 0, 0, 0, 0, 0, 0 }, { 128, 0, 0, 0, 0, 0, 0, 0 } },
   };
   for (const Case& c : cases)
   {
      U8 alphas[8];
      std::memcpy(alphas, c.before, 8);
      paintTerrainAlphas(alphas, 0, c.c);
      EXPECT_EQ(std::vector<U8>(alphas, alphas + 8), std::vector<U8>(c.after, c.after + 8)) << "c " << c.c;
   }
}

TEST_F(TerrainEditorTest, FlattenAndSmooth)
{
   editor->mSetHeightVal = 100.0f;
   runOnBrush("setHeight", Point2I(70, 70));
   editor->mSetHeightVal = 0.0f;
   runOnBrush("setHeight", Point2I(71, 70));
   Selection* sel = editor->getCurrentSel();
   GridInfo a, b;
   editor->getGridInfo(Point2I(70, 70), a);
   editor->getGridInfo(Point2I(71, 70), b);
   b.primary = false;
   b.weight = 0.5f;
   sel->add(a);
   sel->add(b);
   editor->mProcessUsesBrush = false;
   editor->processAction("flattenHeight");
   EXPECT_EQ(editor->getGridHeight(Point2I(70, 70)), 100.0f);
   EXPECT_EQ(editor->getGridHeight(Point2I(71, 70)), 50.0f);

   editor->mSmoothFactor = 2.0f;
   sel->reset();
   editor->getGridInfo(Point2I(70, 70), a);
   editor->getGridInfo(Point2I(71, 70), b);
   sel->add(a);
   sel->add(b);
   editor->processAction("smoothHeight");
   EXPECT_EQ(editor->mSmoothFactor, 1.0f);
   EXPECT_EQ(editor->getGridHeight(Point2I(70, 70)), 75.0f);
   EXPECT_EQ(editor->getGridHeight(Point2I(71, 70)), 75.0f);
}

TEST_F(TerrainEditorTest, UndoRestoresTheBlockNotAStaleOrWrappedCopy)
{
   // The selection keeps the height it was picked with; the record keeps what the block held.
   editor->mSetHeightVal = 10.0f;
   runOnBrush("setHeight", Point2I(3, 3));
   GridInfo picked;
   editor->getGridInfo(Point2I(3, 3), picked);
   editor->getCurrentSel()->add(picked);
   editor->mSetHeightVal = 50.0f;
   runOnBrush("setHeight", Point2I(3, 3));
   editor->mProcessUsesBrush = false;
   editor->mSetHeightVal = 70.0f;
   editor->processAction("setHeight");
   ASSERT_TRUE(editor->undoAction());
   EXPECT_EQ(editor->getGridHeight(Point2I(3, 3)), 50.0f);

   // (-1, 4) and (255, 4) are one point: undo gives back its height from before the run.
   const Snapshot before(file());
   editor->getCurrentSel()->reset();
   for (S32 x : { -1, 255 })
   {
      GridInfo p;
      editor->getGridInfo(Point2I(x, 4), p);
      editor->getCurrentSel()->add(p);
   }
   editor->mScaleVal = 2.0f;
   editor->processAction("scaleHeight");
   ASSERT_TRUE(editor->undoAction());
   EXPECT_TRUE(Snapshot(file()) == before);
}

TEST_F(TerrainEditorTest, UndoKeepsUndoLimitRecords)
{
   for (S32 i = 0; i < 25; i++)
      runOnBrush("raiseHeight", Point2I(i, 100));
   S32 undos = 0;
   while (editor->undoAction())
      undos++;
   EXPECT_EQ(undos, 20);
}

TEST_F(TerrainEditorTest, TheBlockSavesTheEditedTerrainAndItReloads)
{
   editor->setBrushSize(9, 9);
   runOnBrush("raiseHeight", Point2I(40, 40));
   editor->mSetHeightVal = 3000.0f;
   runOnBrush("setHeight", Point2I(200, 10));
   const std::vector<U16> edited(file()->heightMap, file()->heightMap + TerrainFile::SquareCount);
   EXPECT_EQ(eval("return Terrain.save(\"te/edited\");"), "1");
   TestTerrainBlock* reloaded = addBlock("te/edited.ter");
   ASSERT_NE(reloaded, nullptr);
   ASSERT_NE(reloaded->getFile(), file());
   EXPECT_EQ(
      std::vector<U16>(reloaded->getFile()->heightMap, reloaded->getFile()->heightMap + TerrainFile::SquareCount),
      edited);
}

//------------------------------------------------------------------------------
// The press

TEST_F(TerrainEditorTest, APressRunsBeginTicksAndEndAndStaleTicksDie)
{
   GuiCanvas* canvas = new GuiCanvas;
   ASSERT_TRUE(canvas->registerObject());
   canvas->addObject(editor);
   editor->mSetHeightVal = 10.0f;
   runOnBrush("setHeight", Point2I(128, 128));
   editor->setAction("raiseHeight");
   GuiMouseRayEvent event;
   const U32 undoBefore = editor->getUndoList().size();
   editor->onMouseDown3D(event);
   const U32 seq = editor->getMouseDownSeq();
   for (S32 i = 0; i < 10; i++)
      editor->processActionTick(seq);
   // A tick of an earlier press does nothing.
   editor->processActionTick(seq - 1);
   editor->onMouseUp3D(event);
   // Begin, ten ticks and End: twelve steps of 0.3125 (each truncated to 1/32).
   EXPECT_EQ(editor->getGridHeight(Point2I(128, 128)), 10.0f + 12 * 0.3125f);
   EXPECT_EQ(editor->getUndoList().size(), undoBefore + 1);
   // The press is over: its ticks die.
   editor->processActionTick(seq);
   EXPECT_EQ(editor->getGridHeight(Point2I(128, 128)), 10.0f + 12 * 0.3125f);
   canvas->removeObject(editor);
   canvas->deleteObject();
}

TEST_F(TerrainEditorTest, DragsRunTheActionOnlyOnANewGridPoint)
{
   GuiCanvas* canvas = new GuiCanvas;
   ASSERT_TRUE(canvas->registerObject());
   canvas->addObject(editor);
   // Straight down onto a world point; the block starts at (-1024, -1024) with 8-unit squares.
   auto rayAt = [&](F32 x, F32 y)
   {
      GuiMouseRayEvent event;
      event.pos.set(x, y, 500.0f);
      event.vec.set(0.0f, 0.0f, -1.0f);
      return event;
   };
   auto worldOf = [&](S32 gx, S32 gy) { return Point2F(-1024.0f + 8.0f * F32(gx), -1024.0f + 8.0f * F32(gy)); };
   editor->setAction("select");
   const Point2F a = worldOf(100, 100), b = worldOf(101, 100);
   editor->onMouseMove3D(rayAt(a.x, a.y));
   EXPECT_EQ(editor->getBrush()->getPosition(), Point2I(100, 100));
   editor->onMouseDown3D(rayAt(a.x, a.y));
   EXPECT_EQ(editor->getCurrentSel()->size(), 1u);
   // Within the same grid point: nothing runs, so a cleared selection stays empty.
   editor->getCurrentSel()->reset();
   editor->onMouseDragged3D(rayAt(a.x + 2.0f, a.y - 2.0f));
   EXPECT_EQ(editor->getCurrentSel()->size(), 0u);
   editor->onMouseDragged3D(rayAt(b.x, b.y));
   ASSERT_EQ(editor->getCurrentSel()->size(), 1u);
   EXPECT_EQ((*editor->getCurrentSel())[0].gridPos, Point2I(101, 100));
   // A ray that misses the ground (up into the sky) empties the brush.
   GuiMouseRayEvent sky = rayAt(b.x, b.y);
   sky.vec.set(0.0f, 0.0f, 1.0f);
   editor->onMouseDragged3D(sky);
   EXPECT_TRUE(editor->getBrush()->empty());
   editor->onMouseUp3D(rayAt(b.x, b.y));
   EXPECT_TRUE(editor->getUndoList().empty());
   canvas->removeObject(editor);
   canvas->deleteObject();
}

//------------------------------------------------------------------------------
// Script interface

TEST_F(TerrainEditorTest, ScriptActionsBrushSizeAndEmptyRuns)
{
   EXPECT_EQ(eval("return TestTerrainEditor.getNumActions();"), "17");
   EXPECT_EQ(eval("return TestTerrainEditor.getActionName(0);"), "select");
   EXPECT_EQ(eval("return TestTerrainEditor.getActionName(16);"), "clearModified");
   EXPECT_EQ(eval("return TestTerrainEditor.getActionName(17);"), "");
   EXPECT_EQ(eval("return TestTerrainEditor.getActionName(-1);"), "");
   eval("TestTerrainEditor.setAction(\"SMOOTHheight\");");
   EXPECT_EQ(eval("return TestTerrainEditor.getCurrentAction();"), "smoothHeight");
   for (const char* bad : { "0, 3", "41, 3", "3, 0", "3, 41" })
   {
      CapturedOutput output;
      eval(std::string("TestTerrainEditor.setBrushSize(") + bad + ");");
      EXPECT_TRUE(output.contains("TerrainEditor::cSetBrushSize: invalid brush dimension. [1-40].")) << bad;
      EXPECT_EQ(editor->getBrushSize(), Point2I(1, 1));
   }
   eval("TestTerrainEditor.setBrushPos(\"128 64\");");
   EXPECT_EQ(eval("return TestTerrainEditor.getBrushPos();"), "128 64");
   {
      CapturedOutput output;
      eval("TestTerrainEditor.processAction(\"noSuchThing\");");
      EXPECT_TRUE(output.contains("TerrainEditor::cProcessAction: invalid action name 'noSuchThing'."));
      // An empty name is a name too: only a missing argument takes the current action.
      eval("TestTerrainEditor.setAction(raiseHeight); TestTerrainEditor.processUsesBrush = true;"
           "TestTerrainEditor.processAction(\"\"); TestTerrainEditor.processUsesBrush = false;");
      EXPECT_TRUE(output.contains("TerrainEditor::cProcessAction: invalid action name ''."));
      EXPECT_TRUE(editor->getUndoList().empty());
   }
   eval("TestTerrainEditor.setAction(raiseHeight); TestTerrainEditor.processAction();");
   EXPECT_TRUE(editor->getUndoList().empty());
}

TEST_F(TerrainEditorTest, WithoutABlockTheBrushMovesAndStaysEmpty)
{
   // A second editor, never attached: the brush moves there; with no grid to read it holds no point.
   TerrainEditor* loose = new TerrainEditor;
   ASSERT_TRUE(loose->registerObject());
   loose->assignName("LooseTerrainEditor");
   for (const char* type : { "box", "ellipse" })
   {
      eval(std::string("LooseTerrainEditor.setBrushType(") + type + ");");
      eval("LooseTerrainEditor.setBrushSize(3, 3); LooseTerrainEditor.setBrushPos(12, 7);");
      EXPECT_EQ(eval("return LooseTerrainEditor.getBrushPos();"), "12 7") << type;
      EXPECT_TRUE(loose->getBrush()->empty()) << type;
   }
   // Once attached, the next move builds it.
   eval("LooseTerrainEditor.attachTerrain(); LooseTerrainEditor.setBrushPos(\"20 30\");");
   ASSERT_EQ(loose->getTerrainBlock(), block);
   EXPECT_EQ(eval("return LooseTerrainEditor.getBrushPos();"), "20 30");
   EXPECT_FALSE(loose->getBrush()->empty());
   loose->deleteObject();
}

TEST_F(TerrainEditorTest, TheBrushGoesWhereTheScriptPutsIt)
{
   // Far from the block it edits the wrapped points: 1073741827 and -2000000000 are 3 and 0 modulo 256.
   // (Quoted: a negative number in script is a float, printed as -2e+09.)
   eval("TestTerrainEditor.setBrushPos(\"1073741827\", \"-2000000000\");");
   EXPECT_EQ(eval("return TestTerrainEditor.getBrushPos();"), "1073741827 -2000000000");
   eval("TestTerrainEditor.setBrushPos(\"-1048577 2000000000\");");
   EXPECT_EQ(eval("return TestTerrainEditor.getBrushPos();"), "-1048577 2000000000");
   editor->mSetHeightVal = 55.0f;
   runOnBrush("setHeight", Point2I(1073741827, -2000000000));
   EXPECT_EQ(rawHeight(3, 0), 55 * 32);

   // Within 150 of the S32 limits the position stops there: the widest brush, the soft selection's
   // reach around its points and the ellipse's rounding near 2^31 would overflow.
   editor->mSoftSelectRadius = 4.0f * block->getSquareSize();
   for (const char* type : { "box", "ellipse" })
   {
      eval(std::string("TestTerrainEditor.setBrushType(") + type + "); TestTerrainEditor.setBrushSize(40, 40);");
      eval("TestTerrainEditor.setBrushPos(\"2147483647 -2147483648\");");
      EXPECT_EQ(eval("return TestTerrainEditor.getBrushPos();"), "2147483497 -2147483498") << type;
      EXPECT_FALSE(editor->getBrush()->empty()) << type;
      eval("TestTerrainEditor.setBrushPos(\"-2147483648 2147483647\");");
      EXPECT_EQ(eval("return TestTerrainEditor.getBrushPos();"), "-2147483498 2147483497") << type;
      for (const Point2I corner : { Point2I(S32_MAX, S32_MAX), Point2I(S32_MIN, S32_MIN) })
      {
         editor->getCurrentSel()->reset();
         runOnBrush("softSelect", corner);
         EXPECT_FALSE(editor->getCurrentSel()->empty()) << type;
      }
   }
}

// The editor's fields come after its 3D view's, which come after the control's: a dialog sizes it.
// Soft selection: the brush points are primary, the points within the radius fall off by the filter,
// and only a radius of 0 selects nothing.
TEST_F(TerrainEditorTest, SoftSelectFallsOffWithinTheRadius)
{
   const F32 squareSize = block->getSquareSize();
   eval("TestTerrainEditor.softSelectFilter = \"1 0\";");
   const struct
   {
      F32 radius;
      U32 points;
   } cases[] = { { 0.0f, 0 }, { -5.0f, 1 }, { 1.5f * squareSize, 9 } };
   for (const auto& c : cases)
   {
      editor->getCurrentSel()->reset();
      editor->mSoftSelectRadius = c.radius;
      runOnBrush("softSelect", Point2I(40, 40));
      EXPECT_EQ(editor->getCurrentSel()->size(), c.points) << c.radius;
   }
   GridInfo centre, side, corner;
   ASSERT_TRUE(editor->getCurrentSel()->getInfo(Point2I(40, 40), centre));
   ASSERT_TRUE(editor->getCurrentSel()->getInfo(Point2I(41, 40), side));
   ASSERT_TRUE(editor->getCurrentSel()->getInfo(Point2I(41, 41), corner));
   EXPECT_TRUE(centre.primary);
   EXPECT_EQ(centre.weight, 1.0f);
   EXPECT_FALSE(side.primary);
   // The line 1 .. 0 at 1 / 1.5 and at sqrt(2) / 1.5 of the radius.
   EXPECT_NEAR(side.weight, 1.0f / 3.0f, 1e-5f);
   EXPECT_NEAR(corner.weight, 1.0f - std::sqrt(2.0f) / 1.5f, 1e-5f);
   EXPECT_TRUE(editor->getUndoList().empty());
}

// The reach is the radius over the square size, however far: 200 squares round one point select the
// 125629 grid points within 200 of it. A radius of no number is not 0: the brush point is selected.
TEST_F(TerrainEditorTest, SoftSelectReachesAsFarAsTheRadius)
{
   const F32 squareSize = block->getSquareSize();
   eval("TestTerrainEditor.softSelectFilter = \"1 0\";");
   editor->mSoftSelectRadius = 200.0f * squareSize;
   runOnBrush("softSelect", Point2I(40, 40));
   Selection* sel = editor->getCurrentSel();
   EXPECT_EQ(sel->size(), 125629u);
   GridInfo info;
   ASSERT_TRUE(sel->getInfo(Point2I(240, 40), info));
   EXPECT_FALSE(info.primary);
   EXPECT_EQ(info.weight, 0.0f);
   EXPECT_TRUE(sel->getInfo(Point2I(40 - 141, 40 + 141), info));
   EXPECT_FALSE(sel->getInfo(Point2I(241, 40), info));
   EXPECT_FALSE(sel->getInfo(Point2I(40 + 142, 40 - 142), info));

   sel->reset();
   editor->mSoftSelectRadius = NAN;
   runOnBrush("softSelect", Point2I(40, 40));
   ASSERT_TRUE(sel->getInfo(Point2I(40, 40), info));
   EXPECT_TRUE(info.primary);
   EXPECT_EQ(info.weight, 1.0f);

   // The reach is held at 512 squares (g = 513): a script radius of 1e9 would walk 1.6e16 points.
   sel->reset();
   editor->mSoftSelectRadius = 1.0e9f;
   runOnBrush("softSelect", Point2I(40, 40));
   EXPECT_TRUE(sel->getInfo(Point2I(40 + 513, 40 - 513), info));
   EXPECT_FALSE(sel->getInfo(Point2I(40 + 514, 40), info));
}

TEST_F(TerrainEditorTest, FieldsFollowTheViewAndControlFields)
{
   const AbstractClassRep::FieldList& fields = editor->getClassRep()->getFieldList();
   auto indexOf = [&](const char* name)
   {
      for (size_t i = 0; i < fields.size(); i++)
         if (fields[i].pFieldname && !strcasecmp(fields[i].pFieldname, name))
            return S32(i);
      return -1;
   };
   const char* const inOrder[] = { "Profile",           "HorizSizing",      "Position", "Extent",
                                   "renderMissionArea", "consoleLineWidth", "isDirty",  "paintMaterial" };
   S32 previous = -1;
   for (const char* name : inOrder)
   {
      const S32 index = indexOf(name);
      EXPECT_GT(index, previous) << name;
      previous = index;
   }
   eval("TestTerrainEditor.horizSizing = \"width\"; TestTerrainEditor.vertSizing = \"height\";"
        "TestTerrainEditor.extent = \"640 480\";");
   EXPECT_EQ(eval("return TestTerrainEditor.getExtent();"), "640 480");
   editor->parentResized(Point2I(640, 480), Point2I(800, 600));
   EXPECT_EQ(eval("return TestTerrainEditor.getExtent();"), "800 600");
}

TEST_F(TerrainEditorTest, MirrorCountsDirectionsAndUndo)
{
   struct Case
   {
      S32 index;
      U32 points;
   };
   const Case cases[] = { { 0, 32768 }, { 1, 32640 }, { 2, 32768 }, { 3, 32640 }, { 4, 32768 },
                          { 5, 32640 }, { 6, 32768 }, { 7, 32640 }, { 9, 32640 }, { -1, 32640 } };
   const Snapshot start(file());
   for (const Case& c : cases)
   {
      eval("TestTerrainEditor.mirrorTerrain(" + std::to_string(c.index) + ");");
      ASSERT_FALSE(editor->getUndoList().empty());
      EXPECT_EQ(editor->getUndoList()[0]->size(), c.points) << c.index;
      eval("TestTerrainEditor.undo();");
      EXPECT_TRUE(Snapshot(file()) == start) << c.index;
   }
   // 9 is 1: the point below the diagonal takes its mirror image's height.
   eval("TestTerrainEditor.mirrorTerrain(9);");
   EXPECT_EQ(rawHeight(10, 3), rawHeight(3, 10));
}

TEST_F(TerrainEditorTest, MaterialNameLinesAndBaseMaterialStack)
{
   eval("TestTerrainEditor.setTerrainMaterials(\"grass\\n\\nrock\");");
   EXPECT_EQ(eval("return TestTerrainEditor.getTerrainMaterials();"), "grass\n\nrock\n\n\n\n\n\n");
   EXPECT_EQ(eval("return TestTerrainEditor.getNumTextures();"), "2");
   // A line is a name however long.
   const std::string longName(300, 'm');
   eval("TestTerrainEditor.setTerrainMaterials(\"" + longName + "\");");
   EXPECT_EQ(eval("return TestTerrainEditor.getTerrainMaterials();"), longName + "\n\n\n\n\n\n\n\n");
   eval("TestTerrainEditor.setTerrainMaterials(\"grass\\n\\nrock\");");
   // The names come from the client's block: with no connection there is none.
   EXPECT_EQ(eval("return TestTerrainEditor.getTextureName(1);"), "");

   file()->baseMaterialMap[77] = 5;
   eval("TestTerrainEditor.pushBaseMaterialInfo();");
   eval("TestTerrainEditor.setLoneBaseMaterial(sand);");
   EXPECT_EQ(std::string(file()->materialNames[0]), "sand");
   EXPECT_EQ(file()->baseMaterialMap[77], 0);
   eval("TestTerrainEditor.popBaseMaterialInfo();");
   EXPECT_EQ(std::string(file()->materialNames[0]), "grass");
   EXPECT_EQ(file()->baseMaterialMap[77], 5);
   eval("TestTerrainEditor.popBaseMaterialInfo();");
}

TEST_F(TerrainEditorTest, NotAttachedMethodsSayWhich)
{
   TerrainEditor* loose = new TerrainEditor;
   ASSERT_TRUE(loose->registerObject());
   loose->assignName("LooseEditor");
   CapturedOutput output;
   eval("LooseEditor.undo(); LooseEditor.mirrorTerrain(0);");
   EXPECT_TRUE(output.contains("TerrainEditor::undoAction: not attached to a terrain block!"));
   EXPECT_TRUE(output.contains("TerrainEditor::mirrorTerrain: not attached to a terrain block!"));
   eval("LooseEditor.attachTerrain(NoSuchBlock);");
   EXPECT_TRUE(output.contains("TerrainEditor::attach: failed to attach to object 'NoSuchBlock'"));
   loose->deleteObject();
}

//------------------------------------------------------------------------------
// Through the client's copy of the block

TEST_F(TerrainEditorTest, WithoutAConnectionPaintFindsNoClientBlock)
{
   // The paint index comes from the client's block, which needs both connections: none, no paint.
   editor->mPaintMaterial = gStringTable->insert("grass", true);
   EXPECT_EQ(editor->getPaintMaterialIndex(), -1);
   const Snapshot before(file());
   runOnBrush("paintMaterial", Point2I(60, 60));
   EXPECT_TRUE(Snapshot(file()) == before);
   EXPECT_TRUE(editor->getUndoList().empty());
}

namespace terrainEditorTest
{
   /// The editor in a game with its local connection, so that the block has its client copy.
   class ConnectedTerrainEditorTest : public gameplayTestWorld::GameplayWorld
   {
   protected:
      void SetUp() override
      {
         GameplayWorld::SetUp();
         if (HasFatalFailure())
            return;
         installTerrainResource();
         TerrainFile* made = new TerrainFile;
         for (U32 y = 0; y < 256; y++)
            for (U32 x = 0; x < 256; x++)
               made->heightMap[TerrainFile::index(x, y)] = U16(F32((x + 2 * y) % 200) * 32.0f);
         made->materialNames[0] = gStringTable->insert("grass", true);
         made->materialNames[1] = gStringTable->insert("rock", true);
         std::memset(made->ensureAlphaMap(0), 255, TerrainFile::SquareCount);
         // One point of rock, far from every brush: a save keeps only covering materials.
         made->ensureAlphaMap(1)[TerrainFile::index(128, 128)] = 1;
         made->buildGridMap();
         ASSERT_TRUE(made->save("te/ramp.ter"));
         delete made;
         block = new TerrainBlock;
         block->setFileName("te/ramp.ter");
         keep(block, "Terrain");
         keep(new SimGroup, "MissionGroup")->addObject(block);
         keep(new GuiCursor, "EditorArrowCursor");
         editor = keep(new TerrainEditor, "TestTerrainEditor");
         Con::evaluate("TestTerrainEditor.attachTerrain();", false);
         ASSERT_EQ(editor->getTerrainBlock(), block);
         connect();
         for (S32 i = 0; i < 40 && !ghostOf<TerrainBlock>(block); i++)
            step(32);
         ASSERT_NE(ghostOf<TerrainBlock>(block), nullptr) << output.all();
      }
      TerrainFile* file() const { return block->getFile(); }
      void runOnBrush(const char* action, Point2I gp)
      {
         editor->mProcessUsesBrush = true;
         editor->setBrushPos(gp);
         editor->processAction(action);
      }

      TerrainBlock* block = nullptr;
      TerrainEditor* editor = nullptr;
   };
}

TEST_F(ConnectedTerrainEditorTest, AWeakerPaintOnlyRecords)
{
   editor->mPaintMaterial = gStringTable->insert("grass", true);
   editor->mProcessUsesBrush = true;
   editor->setBrushPos(Point2I(60, 60));
   (*editor->getBrush())[0].weight = 0.1f;
   const Snapshot before(file());
   editor->processAction("paintMaterial");
   EXPECT_TRUE(Snapshot(file()) == before);
   EXPECT_EQ(editor->getUndoList().size(), 1u);
}

TEST_F(ConnectedTerrainEditorTest, UndoAndRedoRestoreEverythingBitForBit)
{
   const Snapshot start(file());
   editor->setBrushSize(5, 5);
   editor->mPaintMaterial = gStringTable->insert("rock", true);
   editor->mMaterialGroup = 3;
   editor->mSetHeightVal = 3000.0f;
   editor->mScaleVal = 1.7f;
   const char* actions[] = { "raiseHeight", "paintMaterial", "setMaterialGroup", "setEmpty",
                             "setHeight",   "smoothHeight",  "scaleHeight",      "lowerHeight" };
   for (const char* action : actions)
      runOnBrush(action, Point2I(1, 254));
   const Snapshot edited(file());
   ASSERT_FALSE(edited == start);
   // The material group goes to the client block's hook, which keeps no base map.
   EXPECT_EQ(file()->baseMaterialMap[TerrainFile::index(1, 254)], 0);
   for (U32 i = 0; i < std::size(actions); i++)
      ASSERT_TRUE(editor->undoAction());
   EXPECT_FALSE(editor->undoAction());
   EXPECT_TRUE(Snapshot(file()) == start);
   for (U32 i = 0; i < std::size(actions); i++)
      ASSERT_TRUE(editor->redoAction());
   EXPECT_TRUE(Snapshot(file()) == edited);
   // A new recorded run after an undo empties the redo list.
   editor->undoAction();
   runOnBrush("raiseHeight", Point2I(9, 9));
   EXPECT_TRUE(editor->getRedoList().empty());
}
