// The frame set: balancing, frame placement, divider drags within minimum extents, fixed frames, script offsets and their errors.
#include "gui/guiTestSupport.h"

#include "gui/containers/guiFrameSetCtrl.h"
#include "gui/guiControlTestSupport.h"
#include "support/printedLines.h"

namespace
{
   const char* const FrameScreen = R"(
      new GuiControlProfile(FrameProfile) { modal = true; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiFrameSetCtrl(Frames) { profile = FrameProfile; position = "20 20"; extent = "300 200";
            new GuiControl(F0) { minExtent = "40 30"; };
            new GuiControl(F1) { minExtent = "20 20"; };
            new GuiControl(F2);
            new GuiControl(F3);
            new GuiControl(F4);
         };
      };
      Canvas.setContent(Screen);
   )";

   GuiControl* frame(const char* name)
   {
      return GuiSession::find<GuiControl>(name);
   }
}

TEST_F(GuiTest, FrameSetBalancesAndPlacesFrames)
{
   eval(FrameScreen);
   // One column, one row: the first child fills everything, the rest are parked outside.
   EXPECT_EQ(frame("F0")->getBounds(), RectI(0, 0, 300, 200));
   EXPECT_EQ(frame("F1")->getBounds(), RectI(300, 200, 64, 64));

   eval("Frames.addColumn(); Frames.addColumn();");
   EXPECT_EQ(eval("return Frames.getColumnCount();"), "3");
   EXPECT_EQ(eval("return Frames.getColumnOffset(1) SPC Frames.getColumnOffset(2);"), "101 202");
   EXPECT_EQ(frame("F0")->getBounds(), RectI(0, 0, 97, 200));
   EXPECT_EQ(frame("F1")->getBounds(), RectI(101, 0, 97, 200));
   EXPECT_EQ(frame("F2")->getBounds(), RectI(202, 0, 98, 200));

   // Two by two: the fifth child is parked at the bottom-right corner.
   eval("Frames.removeColumn(); Frames.addRow();");
   EXPECT_EQ(frame("F0")->getBounds(), RectI(0, 0, 148, 98));
   EXPECT_EQ(frame("F3")->getBounds(), RectI(152, 102, 148, 98));
   EXPECT_EQ(frame("F4")->getBounds(), RectI(300, 200, 64, 64));

   // Without autoBalance a resize spaces the columns evenly again: (400 - 4) / 2 = 198.
   eval("Frames.setColumnOffset(1, 120);");
   frame("Frames")->resize(Point2I(20, 20), Point2I(400, 200));
   EXPECT_EQ(eval("return Frames.getColumnOffset(1);"), "202");
   EXPECT_EQ(frame("F1")->getBounds(), RectI(202, 0, 198, 98));
   // With autoBalance the offsets scale with the extent: 120 x 300 / 400 = 90, 102 x 100 / 200 = 51.
   eval("Frames.setColumnOffset(1, 120); Frames.autoBalance = true;");
   frame("Frames")->resize(Point2I(20, 20), Point2I(300, 100));
   EXPECT_EQ(eval("return Frames.getColumnOffset(1) SPC Frames.getRowOffset(1);"), "90 51");
   EXPECT_EQ(frame("F1")->getBounds(), RectI(90, 0, 210, 47));
}

TEST_F(GuiTest, FrameSetDividersDragWithinMinimumExtents)
{
   eval(FrameScreen);
   eval("Frames.addColumn(); Frames.addRow();");
   // Column divider at x 148..151 (offset 152); drag it far left: column 0 keeps its 40.
   dragMouse({ 20 + 150, 20 + 50 }, { 20 + 5, 20 + 50 });
   EXPECT_EQ(eval("return Frames.getColumnOffset(1);"), "44");
   EXPECT_EQ(frame("F0")->getExtent().x, 40);
   // Far right: column 1 keeps its 20.
   dragMouse({ 20 + 42, 20 + 50 }, { 20 + 500, 20 + 50 });
   EXPECT_EQ(eval("return Frames.getColumnOffset(1);"), "280");
   EXPECT_EQ(frame("F1")->getExtent().x, 20);

   // The crossing drags both dividers.
   eval("Frames.setColumnOffset(1, 152);");
   dragMouse({ 20 + 150, 20 + 100 }, { 20 + 160, 20 + 110 });
   EXPECT_EQ(eval("return Frames.getColumnOffset(1) SPC Frames.getRowOffset(1);"), "162 112");

   // Three rows (rebalanced: columns 0 152, rows 0 68 136) and frame 1 (row 0, column 1) fixed:
   // at the crossing with the lower row divider only that row divider moves.
   eval("Frames.addRow(); Frames.frameMovable(1, \"alwaysOff\");");
   dragMouse({ 20 + 150, 20 + 134 }, { 20 + 160, 20 + 144 });
   EXPECT_EQ(eval("return Frames.getColumnOffset(1) SPC Frames.getRowOffset(2);"), "152 146");
   // The column divider beside the fixed frame does not move at all.
   dragMouse({ 20 + 150, 20 + 20 }, { 20 + 100, 20 + 20 });
   EXPECT_EQ(eval("return Frames.getColumnOffset(1);"), "152");
   EXPECT_EQ(gCanvas->getMouseLockedControl(), nullptr);
}

TEST_F(GuiTest, FrameSetOffsetMethodsReportMisuse)
{
   eval(FrameScreen);
   eval("Frames.addColumn(); Frames.addColumn();");
   PrintedLines printed;
   eval("Frames.setColumnOffset(3, 250);");
   EXPECT_TRUE(printed.contains("Column index out of range"));
   eval("Frames.setColumnOffset(1, 210);");
   EXPECT_TRUE(printed.contains("Invalid column offset"));
   EXPECT_EQ(eval("return Frames.getColumnOffset(1);"), "101");
   EXPECT_EQ(eval("return Frames.getRowOffset(5);"), "0");
   EXPECT_TRUE(printed.contains("Row index out of range"));
   eval("Frames.removeRow(); Frames.removeRow();");
   EXPECT_TRUE(printed.contains("No rows exist to remove"));
   EXPECT_EQ(eval("return Frames.getRowCount();"), "0");
   // No row left: every control child is parked outside, the first ones and a new one alike.
   eval("Frames.add(new GuiControl(F5));");
   for (const char* name : { "F0", "F1", "F4", "F5" })
      EXPECT_EQ(frame(name)->getBounds(), RectI(300, 200, 64, 64)) << name;
   // Frame settings take only the exact labels; a non-control index does nothing.
   eval("Frames.frameMovable(0, \"ALWAYSOFF\"); Frames.frameMinExtent(2, -5, 7); Frames.frameBorder(99);");
   auto* frames = find<GuiFrameSetCtrl>("Frames");
   EXPECT_EQ(frames->frameOf(0)->movableSetting, GuiFrameSetCtrl::FrameStateDynamic);
   EXPECT_EQ(frames->frameOf(2)->minExtent, Point2I(0, 7));
}

TEST_F(GuiTest, FrameSetKeepsScriptFieldsAsSet)
{
   eval(FrameScreen);
   // A negative border width is kept and used: cw = (300 + 2 x 3) / 3 = 102, offsets 0, 99, 198,
   // and each frame reaches 3 pixels past the next offset.
   eval("Frames.borderWidth = -3; Frames.fudgeFactor = -5; Frames.addColumn(); Frames.addColumn();");
   EXPECT_EQ(eval("return Frames.borderWidth SPC Frames.fudgeFactor;"), "-3 -5");
   EXPECT_EQ(eval("return Frames.getColumnOffset(1) SPC Frames.getColumnOffset(2);"), "99 198");
   EXPECT_EQ(frame("F0")->getBounds(), RectI(0, 0, 102, 200));
   EXPECT_EQ(frame("F2")->getBounds(), RectI(198, 0, 102, 200));

   // Offsets far past the extent stay as set through a layout.
   eval("Frames.columns = \"0 100000000\"; Frames.setRowOffset(0, 0);");
   EXPECT_EQ(eval("return Frames.getColumnOffset(1) SPC Frames.borderWidth;"), "100000000 -3");
}

TEST_F(GuiTest, FrameSetKeepsLargeOffsetsTruncated)
{
   // No children, so no frame's minimum pulls an offset back.
   eval(R"(
      new GuiControl(Screen) { extent = "640 480";
         new GuiFrameSetCtrl(Frames) { extent = "100 100"; };
      };
      Canvas.setContent(Screen);
   )");
   // Rebalancing scales by 200 / 100: 50000000 x 2.
   eval("Frames.columns = \"0 50000000\"; Frames.autoBalance = true;");
   frame("Frames")->resize(Point2I(0, 0), Point2I(200, 100));
   EXPECT_EQ(eval("return Frames.getColumnOffset(1);"), "100000000");

   // Balancing 300 wide, two columns, in floats: 300 - 200000000 is the float -199999696, cw is
   // -99999848 and offset 1 = cw + bw = 100000152.
   eval("Frames.autoBalance = false; Frames.columns = \"0\"; Frames.resize(0, 0, 300, 100);");
   eval("Frames.borderWidth = 200000000; Frames.addColumn();");
   EXPECT_EQ(eval("return Frames.getColumnOffset(1);"), "100000152");
}

TEST_F(GuiTest, FrameSetBalancesInFloats)
{
   eval(R"(
      new GuiControl(Screen) { extent = "640 480";
         new GuiFrameSetCtrl(Frames) { extent = "100 100"; borderWidth = 4; };
      };
      Canvas.setContent(Screen);
   )");
   // Six columns of 100 with borders of 4: cw = 80 / 6 = 13.333333 as a float, and 3 x 17.333333
   // is just below 52.
   eval("Frames.addColumn(); Frames.addColumn(); Frames.addColumn(); Frames.addColumn(); Frames.addColumn();");
   std::string offsets;
   for (U32 i = 0; i < 6; i++)
      offsets += eval("return Frames.getColumnOffset(" + std::to_string(i) + ");") + " ";
   EXPECT_EQ(offsets, "0 17 34 51 69 86 ");
}
