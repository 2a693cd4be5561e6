// Frames of the GUI editor's tools: selection handles, the add-set frame and the rulers against a reference image; the ruler's tick rows read back; the graph and the debugger view drawn.
#include "gui/guiTestSupport.h"
#include "platform/platformWindow.h"

#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "gui/editor/guiEditCtrl.h"
#include "gui/editor/guiEditorRuler.h"

namespace
{
   const char* const EditorFrame = R"(
      new GuiControlProfile(BackProfile) { opaque = true; fillColor = "60 70 90 255"; modal = true; canKeyFocus = true; };
      new GuiControlProfile(BoxProfile) { opaque = true; fillColor = "220 160 60 255"; modal = true; };
      new GuiControlProfile(EditProfile) { modal = true; canKeyFocus = true; };
      new GuiControl(Desk) { profile = BackProfile; extent = "640 480";
         new GuiEditorRuler(TopRuler) { position = "20 0"; extent = "140 20"; };
         new GuiEditorRuler(LeftRuler) { position = "0 20"; extent = "20 100"; };
         new GuiControl(Screen) { profile = BackProfile; position = "20 20"; extent = "140 100";
            new GuiControl(BoxA) { profile = BoxProfile; position = "20 20"; extent = "40 30"; };
            new GuiControl(BoxB) { profile = BoxProfile; position = "80 50"; extent = "40 30"; };
         };
         new GuiEditCtrl(Editor) { profile = EditProfile; position = "20 20"; extent = "140 100"; };
      };
      Canvas.setContent(Desk);
      Canvas.cursorOff();
      Editor.setRoot(Screen);
   )";

   /// The canvas's pixels from its top-left corner, first row at the top.
   std::unique_ptr<GBitmap> readCanvas(S32 width, S32 height)
   {
      S32 windowWidth = 0, windowHeight = 0;
      Platform::getWindowSize(windowWidth, windowHeight);
      return readPixelsToBitmap(0, windowHeight - height, width, height);
   }

   bool isBlack(const GBitmap& frame, S32 x, S32 y)
   {
      ColorI colour;
      frame.getColor(U32(x), U32(y), colour);
      return colour.red < 40 && colour.green < 40 && colour.blue < 40;
   }
}

TEST_F(GuiPixelTest, GuiEditorHandlesFrameAndRulers)
{
   eval(EditorFrame);
   // Two selected: white handles with black outlines; the add set framed.
   GuiEvent press;
   press.mousePoint = Point2I(45, 45);
   find<GuiEditCtrl>("Editor")->onMouseDown(press);
   find<GuiEditCtrl>("Editor")->onMouseUp(press);
   eval("Editor.addSelection(BoxB.getId());");
   EXPECT_TRUE(canvasMatches("guiEditorHandles", 160, 120));
}

TEST_F(GuiPixelTest, GuiEditorRulerTickRows)
{
   eval(EditorFrame);
   gCanvas->renderFrame(false, false);
   std::unique_ptr<GBitmap> frame = readCanvas(160, 120);
   // Down from the top ruler's edge: rows 1-3 only the long ticks, 4-5 the middle ones too, 6-9 all.
   for (S32 i = 0; i < 140; i++)
   {
      const S32 x = 20 + i;
      EXPECT_EQ(isBlack(*frame, x, 2), i % 100 == 0) << "column " << i;
      EXPECT_EQ(isBlack(*frame, x, 5), i % 20 == 0) << "column " << i;
      EXPECT_EQ(isBlack(*frame, x, 8), i % 10 == 0) << "column " << i;
      EXPECT_FALSE(isBlack(*frame, x, 14)) << "column " << i;
   }
   // Following a scroll control whose content sits at x -35: column 5 shows 40, the first tick.
   eval(R"(
      Desk.add(new GuiScrollCtrl(Scrolled) { position = "200 200"; extent = "100 100";
         new GuiControl(ScrolledContent) { position = "0 0"; extent = "400 400"; }; });
      TopRuler.refCtrl = "Scrolled";
   )");
   find<GuiControl>("ScrolledContent")->setPositionDirect(Point2I(-35, 0));
   gCanvas->renderFrame(false, false);
   std::unique_ptr<GBitmap> scrolled = readCanvas(160, 120);
   for (S32 i = 0; i < 5; i++)
      EXPECT_FALSE(isBlack(*scrolled, 20 + i, 8)) << "column " << i;
   EXPECT_TRUE(isBlack(*scrolled, 25, 5));
   EXPECT_FALSE(isBlack(*scrolled, 25, 2));
   EXPECT_TRUE(isBlack(*scrolled, 85, 2));

   // The left ruler runs down the rows.
   for (S32 j = 0; j < 100; j++)
   {
      const S32 y = 20 + j;
      EXPECT_EQ(isBlack(*scrolled, 2, y), j % 100 == 0) << "row " << j;
      EXPECT_EQ(isBlack(*scrolled, 5, y), j % 20 == 0) << "row " << j;
      EXPECT_EQ(isBlack(*scrolled, 8, y), j % 10 == 0) << "row " << j;
   }
}

TEST_F(GuiPixelTest, GuiEditorGraphAndSourceViewDraw)
{
   std::string longRow = "echo(";
   longRow.append(600, 'a');
   longRow += " $far);\n";
   {
      FileStream file;
      ASSERT_TRUE(gResourceManager->openFileForWrite(file, "scripts/long.cs"));
      const std::string text = "// first\n" + longRow + "echo($x);\n";
      file.write(U32(text.size()), text.data());
   }
   eval(R"(
      new GuiControlProfile(SourceProfile) { opaque = true; fillColor = "255 255 255 255"; fontType = "DejaVu Sans";
         fontSize = 14; fontColor = "0 0 0 255"; fontColorHL = "200 0 0 255"; fillColorHL = "180 180 255 255"; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiControl(GraphHolder) { position = "10 10"; extent = "120 80";
            new GuiGraphCtrl(Graph) { position = "5 5"; extent = "100 60"; };
         };
         new GuiControl(Holder) { position = "140 0"; extent = "200 100";
            new DbgFileView(Source) { profile = SourceProfile; position = "0 0"; };
         };
      };
      Canvas.setContent(Screen);
      Canvas.cursorOff();
      for ($i = 0; $i < 50; $i++) Graph.addDatum(1, $i % 10);
      Graph.setGraphType(2, "bar"); Graph.addDatum(2, 4);
      Graph.setGraphType(3, "filled"); Graph.addDatum(3, 6);
      Graph.setGraphType(4, "point"); Graph.addDatum(4, 8);
      Source.open("scripts/long.cs"); Source.setBreakPosition(1); Source.setBreak(2); Source.setCurrentLine(2, true);
      Source.findString("$far");
   )");
   gCanvas->renderFrame(false, false);
   std::unique_ptr<GBitmap> frame = readCanvas(340, 100);
   // Plot 1's newest sample, 9 of a scale of 9, sits at the left edge 60 - trunc(9 x 60 / 9.45) = 3
   // down, drawn where the graph shows: (15, 15) on the canvas, not at its place in its parent.
   ColorI newest, misplaced;
   frame->getColor(15, 15 + 3, newest);
   frame->getColor(5, 5 + 3, misplaced);
   EXPECT_LT(misplaced.red, 200);
   EXPECT_GT(newest.red, 200);
   EXPECT_LT(newest.green, 80);
   // The execution arrow of line 2 in the highlight colour, right of the breakpoint column.
   bool arrow = false;
   for (S32 x = 152; x < 180 && !arrow; x++)
      for (S32 y = 0; y < 40 && !arrow; y++)
      {
         ColorI colour;
         frame->getColor(U32(x), U32(y), colour);
         arrow = colour.red > 150 && colour.green < 60 && colour.blue < 60;
      }
   EXPECT_TRUE(arrow);
}
