// The tab book: tab layout in rows and columns, balancing, selection by click and script, the callback, stray children, page names.
#include "gui/guiTestSupport.h"

#include "gui/containers/guiEditorHooks.h"
#include "gui/controls/guiTabBookCtrl.h"
#include "support/printedLines.h"

namespace
{
   const char* const BookScreen = R"(
      new GuiControlProfile(BookProfile) { modal = true; fontType = "DejaVu Sans"; fontSize = 14; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiTabBookCtrl(Book) { profile = BookProfile; position = "10 10"; extent = "400 300"; };
      };
      Canvas.setContent(Screen);
      // The console outlives each test: the pages selected are counted from this screen's start.
      $selected = "";
      function Book::onTabSelected(%this, %text) { $selected = $selected @ %text @ ";"; }
   )";

   GuiTabBookCtrl* book()
   {
      return GuiSession::find<GuiTabBookCtrl>("Book");
   }

   void addPages(int count)
   {
      for (int i = 0; i < count; i++)
         GuiSession::eval("Book.add(new GuiTabPageCtrl(Page" + std::to_string(i) + ") { text = \"" +
                          std::string(1, char('A' + i)) + "\"; });");
   }
}

TEST_F(GuiTest, TabBookLaysShortTabsInOneRow)
{
   eval(BookScreen);
   addPages(3);
   const auto& pages = book()->getPages();
   ASSERT_EQ(pages.size(), 3u);
   for (int i = 0; i < 3; i++)
      EXPECT_EQ(pages[i].tabRect, RectI(64 * i, 0, 64, 24));
   EXPECT_EQ(book()->getPageRect(), RectI(0, 24, 400, 276));
   // Every page fills the page area; the last added is the visible one.
   EXPECT_EQ(find<GuiControl>("Page0")->getBounds(), RectI(0, 24, 400, 276));
   EXPECT_EQ(book()->getActivePage(), find<GuiControl>("Page2"));
   EXPECT_FALSE(find<GuiControl>("Page0")->isVisible());
   EXPECT_EQ(eval("return $selected;"), "A;B;C;");

   // A click on a tab selects its page; selectPage by index too, and ignores a bad index.
   click(10 + 70, 10 + 5);
   EXPECT_EQ(book()->getActivePage(), find<GuiControl>("Page1"));
   EXPECT_TRUE(find<GuiControl>("Page1")->isVisible());
   EXPECT_FALSE(find<GuiControl>("Page2")->isVisible());
   eval("Book.selectPage(0); Book.selectPage(7); Book.selectPage(-1);");
   EXPECT_EQ(book()->getActivePage(), find<GuiControl>("Page0"));
   EXPECT_EQ(eval("return $selected;"), "A;B;C;B;A;");
}

TEST_F(GuiTest, TabBookWrapsAndBalancesFullRows)
{
   eval(BookScreen);
   addPages(7);
   const auto& pages = book()->getPages();
   // Six of 64 fit in 400; row 0 grows by 16 / 6 = 2 each; the last row is not balanced.
   for (int i = 0; i < 6; i++)
      EXPECT_EQ(pages[i].tabRect, RectI(66 * i, 0, 66, 24)) << i;
   EXPECT_EQ(pages[6].tabRect, RectI(0, 24, 64, 24));
   EXPECT_EQ(book()->getPageRect(), RectI(0, 48, 400, 252));

   // Changing the strip from script lays the book out again on the next frame.
   eval("Book.TabPosition = \"Left\"; Book.TabHeight = 20;");
   gCanvas->preRender();
   // Four of 64 fit in 300 and grow by 44 / 4 = 11 each; two columns.
   EXPECT_EQ(pages[0].tabRect, RectI(0, 0, 20, 75));
   EXPECT_EQ(pages[1].tabRect, RectI(0, 75, 20, 75));
   EXPECT_EQ(pages[4].tabRect, RectI(20, 0, 20, 64));
   EXPECT_EQ(book()->getPageRect(), RectI(40, 0, 360, 300));
   EXPECT_EQ(find<GuiControl>("Page0")->getBounds(), RectI(40, 0, 360, 300));
   eval("Book.TabPosition = \"Bottom\";");
   gCanvas->preRender();
   EXPECT_EQ(pages[0].tabRect, RectI(0, 280, 66, 20));
   EXPECT_EQ(pages[6].tabRect, RectI(0, 260, 64, 20));
   EXPECT_EQ(book()->getPageRect(), RectI(0, 0, 400, 260));
}

TEST_F(GuiTest, TabBookMovesStrayChildrenAndForgetsRemovedPages)
{
   eval(BookScreen);
   {
      PrintedLines printed;
      eval("Book.add(new GuiControl(Stray));");
      EXPECT_TRUE(
         printed.contains("GuiTabBookCtrl::onChildAdded - attempting to add NON GuiTabPageCtrl as child page"));
      EXPECT_TRUE(printed.contains("GuiTabBookCtrl::onChildAdded - unable to find active page to reassign ownership of "
                                   "new child control to, placing on parent"));
      EXPECT_EQ(find<GuiControl>("Stray")->getParent(), find<GuiControl>("Screen"));
   }
   addPages(3);
   eval("Book.add(new GuiControl(Pushed));");
   EXPECT_EQ(find<GuiControl>("Pushed")->getParent(), find<GuiControl>("Page2"));

   // Removing the active page leaves the first one active; the tabs close up.
   eval("Page2.delete();");
   EXPECT_EQ(book()->getPages().size(), 2u);
   EXPECT_EQ(book()->getActivePage(), find<GuiControl>("Page0"));
   eval("Screen.add(Page0);");
   EXPECT_EQ(book()->getPages().size(), 1u);
   EXPECT_EQ(book()->getActivePage(), find<GuiControl>("Page1"));
}

TEST_F(GuiTest, TabBookAddPageNamesEveryPageWithTheBooksIdAndZero)
{
   eval(BookScreen);
   eval("Book.addPage(); Book.addPage();");
   const auto& pages = book()->getPages();
   ASSERT_EQ(pages.size(), 2u);
   // The page's id is read before it is registered: 0 for both.
   const std::string expected = "TabBookPage" + idOf(book()) + "_0";
   EXPECT_EQ(pages[0].page->getName(), expected);
   EXPECT_EQ(pages[1].page->getName(), expected);
   EXPECT_NE(pages[0].page, pages[1].page);
   EXPECT_STREQ(pages[1].page->getText(), "TabPage");
}

namespace
{
   GuiControl* gAddSet = nullptr;
   std::vector<GuiControl*> gSelected;

   /// Takes the editor hooks out again however the test ends.
   struct EditorHooksReset
   {
      ~EditorHooksReset()
      {
         Gui::setEditorHooks(GuiEditorHooks());
         gAddSet = nullptr;
      }
   };
}

TEST_F(GuiTest, TabBookAnswersTheGuiEditor)
{
   eval(BookScreen);
   addPages(2);
   GuiEvent event;
   event.mousePoint = book()->localToGlobalCoord(Point2I(5, 5));
   // Without an editor nothing is selected; a click on a tab still picks its page.
   gSelected.clear();
   EXPECT_TRUE(book()->onMouseDownEditor(event, Point2I(0, 0)));
   EXPECT_EQ(book()->getActivePage(), find<GuiControl>("Page0"));
   EXPECT_TRUE(gSelected.empty());

   EditorHooksReset reset;
   GuiEditorHooks hooks;
   hooks.isEditorActive = []() { return true; };
   hooks.currentAddSet = []() { return gAddSet; };
   hooks.selectControl = [](GuiControl* control) { gSelected.push_back(control); };
   Gui::setEditorHooks(hooks);
   // The editor adding into the book gets the active page selected; a page click selects the page.
   gAddSet = book();
   event.mousePoint = book()->localToGlobalCoord(Point2I(70, 5));
   EXPECT_TRUE(book()->onMouseDownEditor(event, Point2I(0, 0)));
   event.mousePoint = book()->localToGlobalCoord(Point2I(70, 100));
   EXPECT_FALSE(book()->onMouseDownEditor(event, Point2I(0, 0)));
   EXPECT_FALSE(find<GuiControl>("Page1")->onMouseDownEditor(event, Point2I(0, 0)));
   EXPECT_EQ(gSelected, (std::vector<GuiControl*>{ find<GuiControl>("Page1"), find<GuiControl>("Page1"),
                                                   find<GuiControl>("Page1") }));
}
