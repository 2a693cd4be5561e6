// The editing tools' look: an open menu with a check, a separator and a submenu, and an inspector sheet.
#include "gui/guiControlTestSupport.h"
#include "gui/guiTestSupport.h"

#include "gui/editor/guiInspector.h"
#include "gui/editor/guiInspectorTypes.h"
#include "gui/editor/guiMenuBar.h"

// Draws the menu bar and the inspector into bitmaps and checks them, either against a named
// reference picture or by searching for the first fully black text pixel. Each test builds its
// profiles and controls by script under one Screen, puts that on the canvas and takes the mouse
// cursor out of the picture before drawing. Titles must be laid out before they are measured or
// clicked, so the menu tests run the bar's onPreRender first. The two title tests compare renders
// of one bar with each other, so they depend on no fixed glyph positions.
TEST_F(GuiPixelTest, MenuBarWithAnOpenMenuAndSubmenu)
{
   // The check mark: normal, highlighted and inactive pieces.
   ASSERT_TRUE(writeSkin("menuChecks", std::vector<Point2I>(3, Point2I(10, 10))));
   eval(R"(
      new GuiControlProfile(BackProfile) { opaque = true; fillColor = "40 60 90 255"; };
      new GuiControlProfile(MenuBarProfile) { fontType = "DejaVu Sans"; fontSize = 12; modal = true; opaque = true;
         canKeyFocus = true; border = 1; fillColor = "215 215 215"; fillColorHL = "70 90 150"; borderColor = "120 120 120";
         borderColorHL = "20 20 20"; fontColor = "0 0 0"; fontColorHL = "255 255 255"; fontColorNA = "150 150 150";
         bitmap = "menuChecks"; };
      new GuiControl(Screen) { profile = BackProfile; extent = "640 480";
         new GuiMenuBar(Bar) { profile = MenuBarProfile; position = "0 0"; extent = "300 20"; padding = 4; };
      };
      Canvas.setContent(Screen);
      Canvas.hideCursor();
      Bar.setCheckmarkBitmapIndex(0);
      Bar.addMenu("File", 1);
      Bar.addMenuItem("File", "Open", 1, "ctrl o");
      Bar.addMenuItem("File", "Autosave", 2);
      Bar.setMenuItemChecked("File", "Autosave", true);
      Bar.addMenuItem("File", "-", 3);
      Bar.addMenuItem("File", "Recent", 4);
      Bar.setMenuItemSubmenuState("File", "Recent", true);
      Bar.addSubmenuItem("File", "Recent", "valley.mis", 41);
      Bar.addSubmenuItem("File", "Recent", "castle.mis", 42);
      Bar.addMenuItem("File", "Quit", 5);
      Bar.setMenuItemEnable("File", "Quit", false);
      Bar.addMenu("Edit", 2);
      Bar.addMenuItem("Edit", "Undo", 1);
   )");
   GuiMenuBar* bar = find<GuiMenuBar>("Bar");
   ASSERT_TRUE(bar);
   bar->onPreRender();
   // These bounds serve directly as canvas coordinates, because both the bar and Screen sit at
   // 0,0. A bar placed elsewhere would need localToGlobalCoord, as the list does below.
   const RectI file = bar->findMenu("File")->bounds;
   click(file.point.x + 5, file.point.y + 5);
   ASSERT_TRUE(bar->getMenuList());
   GuiMenuTextListCtrl* list = bar->getMenuList();
   // Row 3 is "Recent": Open is 0, Autosave 1 and the separator takes row 2. The extra 4 pixels
   // put the point inside the row rather than on its edge. Adding an item above "Recent" means
   // changing the 3.
   const Point2I recent = list->localToGlobalCoord(Point2I(20, 3 * list->getCellSize().y + 4));
   // Hovering is enough to open the submenu; a click here could choose the item and close the list
   // before the picture is taken.
   moveMouse(recent.x, recent.y);
   ASSERT_TRUE(bar->getSubmenuList());
   EXPECT_TRUE(canvasMatches("guiMenuBarOpen", 240, 120));
}

TEST_F(GuiPixelTest, MenuTitleTextStartsOnItsBitmap)
{
   ASSERT_TRUE(writeSkin("menuTitleArt", std::vector<Point2I>(3, Point2I(10, 10))));
   eval(R"(
      new GuiControlProfile(MenuBarProfile) { fontType = "DejaVu Sans"; fontSize = 12; opaque = true;
         fillColor = "215 215 215"; fontColor = "0 0 0"; bitmap = "menuTitleArt"; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiMenuBar(Bar) { profile = MenuBarProfile; position = "0 0"; extent = "300 20"; padding = 4; };
      };
      Canvas.setContent(Screen);
      Canvas.hideCursor();
      Bar.addMenu("Wide", 1);
   )");
   GuiMenuBar* bar = find<GuiMenuBar>("Bar");
   ASSERT_TRUE(bar);
   // The leftmost column of the title where a text pixel is fully black. Only the bar's own 20 rows:
   // below it lies whatever the canvas was cleared to.
   auto firstTextColumn = [&]
   {
      bar->onPreRender();
      // Rendered anew on each call, so the second call sees the bitmap index set in between.
      std::unique_ptr<GBitmap> shot = renderCanvas(100, 20);
      // Columns are the outer loop, so the first hit is the leftmost black pixel of any row, not
      // the first one of the top row.
      for (U32 x = 0; x < 100; x++)
         for (U32 y = 0; y < 20; y++)
         {
            const U8* p = shot->getAddress(x, y);
            // Only exact black counts. The grey bar and the blended edges of smoothed glyphs are
            // passed over, which makes both calls stop at the same part of the same letter.
            if (p[0] == 0 && p[1] == 0 && p[2] == 0)
               return S32(x);
         }
      return -1;
   };
   const S32 plain = firstTextColumn();
   // Guards the comparison below: -1, meaning no black pixel was found, fails here instead of
   // passing as a position.
   ASSERT_GE(plain, 4 + 6);
   // With a bitmap the text moves right by the bitmap-to-text spacing (2) only, onto the bitmap.
   eval("Bar.setMenuBitmapIndex(\"Wide\", 0, false, true);");
   // The bitmap is 10 wide, so text placed after it would start at plain + 12. The expected plain
   // + 2 shows that its width is not added.
   EXPECT_EQ(firstTextColumn(), plain + 2);
}

TEST_F(GuiPixelTest, MenuTitleTextSitsHalfTheSpareHeightDownRoundedDown)
{
   eval(R"(
      new GuiControlProfile(MenuBarProfile) { fontType = "DejaVu Sans"; fontSize = 12; opaque = true;
         fillColor = "215 215 215"; fontColor = "0 0 0"; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiMenuBar(Bar) { profile = MenuBarProfile; position = "0 10"; extent = "300 20"; padding = 4; };
      };
      Canvas.setContent(Screen);
      Canvas.hideCursor();
      Bar.setMenuMargins(6, 0, 2);
      Bar.addMenu("Wide", 1);
   )");
   GuiMenuBar* bar = find<GuiMenuBar>("Bar");
   ASSERT_TRUE(bar && bar->getControlProfile() && !bar->getControlProfile()->mFont.isNull());
   // The bar heights below are built from the real font height, so the spare heights come out as
   // intended whatever size the font loads at.
   const S32 fontHeight = S32(bar->getControlProfile()->mFont->getHeight());
   // The topmost bar row holding a fully black text pixel, with the title as high as the bar.
   auto firstTextRow = [&](S32 height)
   {
      bar->resize(Point2I(0, 10), Point2I(300, height));
      // Showing the menu again lays the titles out anew at the new height.
      eval("Bar.setMenuVisible(\"Wide\", true);");
      bar->onPreRender();
      // The picture starts at the canvas top, so it needs 10 rows more than the bar's height to
      // reach the bar's bottom.
      std::unique_ptr<GBitmap> shot = renderCanvas(100, 10 + height);
      // Rows are the outer loop here, so the first hit is the topmost. The search starts at row
      // 10, where the bar begins.
      for (U32 y = 10; y < U32(10 + height); y++)
         for (U32 x = 0; x < 100; x++)
         {
            const U8* p = shot->getAddress(x, y);
            if (p[0] == 0 && p[1] == 0 && p[2] == 0)
               return S32(y) - 10;
         }
      return -1;
   };
   // With one spare row, half rounded down is 0, so this is the distance from the text's top to
   // its first black pixel. The cases below are measured against it.
   const S32 even = firstTextRow(fontHeight + 1);
   // The largest shift is -2. With fewer than 2 rows above the first black pixel, that pixel would
   // leave the bar and the search could not see the full shift.
   ASSERT_GE(even, 2);
   // Spare height 1, -1, -3: the text starts 0, -1, -2 rows from the title's top.
   const struct
   {
      // Negative odd heights tell rounding down from C++ integer division, which cuts toward zero:
      // -1 / 2 gives 0 and -3 / 2 gives -1, where -1 and -2 are expected.
      S32 spare, shift;
   } cases[] = { { -1, -1 }, { -3, -2 } };
   for (const auto& c : cases)
      EXPECT_EQ(firstTextRow(fontHeight + c.spare), even + c.shift) << c.spare;
}

TEST_F(GuiPixelTest, InspectorSheetWithGroupsAndRows)
{
   // Must come before Insp.inspect in the script, which builds the rows, and is paired with the
   // removal at the end of the test.
   installInspectorFieldEditors();
   eval(R"(
      new GuiControlProfile(BackProfile) { opaque = true; fillColor = "40 60 90 255"; };
      new GuiControlProfile(GuiInspectorFieldProfile) { fontType = "DejaVu Sans"; fontSize = 12;
         fillColor = "235 235 235"; borderColor = "110 110 110"; fontColor = "0 0 0"; };
      new GuiControlProfile(GuiInspectorGroupProfile) { fontType = "DejaVu Sans"; fontSize = 12; modal = true;
         fillColor = "170 185 210"; borderColor = "40 50 70"; fillColorNA = "255 255 255"; borderColorNA = "0 0 0";
         fontColor = "0 0 0"; };
      new GuiControlProfile(GuiInspectorDynamicGroupProfile : GuiInspectorGroupProfile) { };
      new GuiControlProfile(GuiInspectorTextEditProfile) { fontType = "DejaVu Sans"; fontSize = 12; modal = true;
         canKeyFocus = true; opaque = true; fillColor = "255 255 255"; fontColor = "0 0 0"; };
      new GuiControlProfile(InspectorTypeCheckboxProfile) { fontType = "DejaVu Sans"; fontSize = 12; modal = true;
         border = 1; borderColor = "0 0 0"; fillColor = "255 255 255"; fillColorHL = "40 40 40"; };
      new GuiControlProfile(InspectorTypeEnumProfile) { fontType = "DejaVu Sans"; fontSize = 12; modal = true;
         border = 1; borderColor = "0 0 0"; opaque = true; fillColor = "250 250 220"; fontColor = "0 0 0"; };
      new GuiControlProfile(GuiInspectorTypeFileNameProfile) { fontType = "DejaVu Sans"; fontSize = 12; modal = true;
         border = 1; borderColor = "0 0 0"; fillColor = "200 200 200"; fontColor = "0 0 0"; };
      new GuiControl(Screen) { profile = BackProfile; extent = "640 480";
         new GuiInspector(Insp) { position = "0 0"; extent = "240 24"; };
      };
      Canvas.setContent(Screen);
      Canvas.cursorOff();
      new GuiButtonCtrl(Target) { text = "Hello"; visible = true; };
      Target.note = "dynamic";
      Target.tooltip = "tip";
      Target.langTableMod = "en";
      Insp.inspect(Target);
   )");
   GuiInspector* inspector = find<GuiInspector>("Insp");
   ASSERT_TRUE(inspector && inspector->findGroup("Parent"));
   // The big group shut, the others open.
   GuiInspectorGroup* parent = inspector->findGroup("Parent");
   // The header's height as the target leaves only the title strip of the group showing.
   parent->slideTo(parent->getHeaderHeight());
   // The slide moves one step per tick and no clock runs here, so the test ticks it to its end.
   // Otherwise the picture would catch the group half shut.
   while (parent->isAnimating())
      parent->processTick();
   EXPECT_TRUE(canvasMatches("guiInspectorSheet", 240, 184));
   removeInspectorFieldEditors();
}
