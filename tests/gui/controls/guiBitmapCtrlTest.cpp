// The bitmap controls: bitmap buttons' four states and their fallbacks, tiling start points, loading by field, long names, short borders.
#include "gui/guiTestSupport.h"

#include <chrono>
#include <filesystem>

#include "gui/controls/guiBitmapCtrl.h"
#include "gui/guiControlTestSupport.h"
#include "support/printedLines.h"
#include "core/resManager.h"
#include "platform/platformMemory.h"

namespace
{
   const char* const BitmapScreen = R"(
      new GuiControlProfile(ButtonProfile) { modal = true; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiBitmapButtonCtrl(Full) { profile = ButtonProfile; position = "10 10"; extent = "40 20"; bitmap = "full"; };
         new GuiBitmapButtonCtrl(Sparse) { profile = ButtonProfile; position = "10 50"; extent = "40 20"; bitmap = "sparse"; };
      };
      Canvas.setContent(Screen);
   )";

   /// Names are interned without regard to case, so they compare that way.
   StringTableEntry textureName(const TextureHandle& handle)
   {
      return handle ? handle.getName() : "";
   }
}

TEST_F(GuiTest, BitmapButtonPicksTheTextureOfItsState)
{
   for (const char* name : { "full", "full_h", "full_d", "full_i", "sparse_n", "sparse_d" })
      ASSERT_TRUE(convert(std::string("-size 8x8 xc:gray ") + name + ".png"));
   eval(BitmapScreen);
   auto* full = find<GuiBitmapButtonCtrl>("Full");
   auto* sparse = find<GuiBitmapButtonCtrl>("Sparse");
   EXPECT_STRCASEEQ(textureName(full->currentTexture()), "full");
   EXPECT_STRCASEEQ(textureName(sparse->currentTexture()), "sparse_n") << "the plain name is missing: _n";

   moveMouse(20, 20);
   EXPECT_STRCASEEQ(textureName(full->currentTexture()), "full_h");
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   EXPECT_STRCASEEQ(textureName(full->currentTexture()), "full_d");
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));

   // Missing highlight: the normal one; pressed has its own; missing inactive: the normal one.
   moveMouse(20, 60);
   EXPECT_STRCASEEQ(textureName(sparse->currentTexture()), "sparse_n");
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   EXPECT_STRCASEEQ(textureName(sparse->currentTexture()), "sparse_d");
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
   sparse->setActive(false);
   full->setActive(false);
   EXPECT_STRCASEEQ(textureName(sparse->currentTexture()), "sparse_n");
   EXPECT_STRCASEEQ(textureName(full->currentTexture()), "full_i");

   // A name far longer than any buffer loads nothing and harms nothing.
   eval("Full.setBitmap(\"" + std::string(3000, 'x') + "\");");
   EXPECT_FALSE(full->currentTexture());
   eval("Full.setBitmap(\"\");");
   EXPECT_FALSE(full->currentTexture());
}

TEST_F(GuiTest, BitmapTilesFromAWrappedStartPoint)
{
   ASSERT_TRUE(convert("-size 64x64 xc:gray tile.png"));
   eval(R"(new GuiControl(Screen) { extent = "640 480"; new GuiBitmapCtrl(Tiles) { wrap = true; }; };)");
   auto* tiles = find<GuiBitmapCtrl>("Tiles");
   // The field loads the bitmap at once, awake or not.
   eval("Tiles.bitmap = \"tile\";");
   EXPECT_TRUE(tiles->getTexture());
   EXPECT_EQ(eval("return Tiles.bitmap;"), "tile");
   // Half the bitmap is added, then each coordinate is wrapped into 0..255.
   eval("Tiles.setValue(-40, 300);");
   EXPECT_EQ(tiles->getTileOrigin(), Point2I(248, 76));
   eval("Tiles.setBitmap(\"\"); Tiles.setValue(-40, 300);");
   EXPECT_EQ(tiles->getTileOrigin(), Point2I(216, 44));
}

TEST_F(GuiTest, SkinnedFramesWakeOnlyWithEveryPieceOfTheirSkin)
{
   // A window needs 23 pieces and a bitmap border 8; one piece short, the wake fails and the control
   // is deleted with its children (a bitmap border of 7 pieces never wakes).
   struct Case
   {
      const char* className;
      S32 pieces;
      bool wakes;
   };
   const Case cases[] = {
      { "GuiWindowCtrl", 22, false },
      { "GuiWindowCtrl", 23, true },
      { "GuiBitmapBorderCtrl", 7, false },
      { "GuiBitmapBorderCtrl", 8, true },
      // No bitmap at all: no pieces.
      { "GuiWindowCtrl", 0, false },
      { "GuiBitmapBorderCtrl", 0, false },
   };
   for (const Case& c : cases)
   {
      const std::string label = std::string(c.className) + " " + std::to_string(c.pieces);
      SCOPED_TRACE(label);
      const std::string skin = "skin" + std::to_string(c.pieces);
      if (c.pieces > 0)
      {
         ASSERT_TRUE(writeSkin(skin, std::vector<Point2I>(size_t(c.pieces), Point2I(6, 6))));
      }
      PrintedLines printed;
      eval("if (isObject(Screen)) Screen.delete();"
           "new GuiControlProfile(SkinProfile" +
           skin + ") { bitmap = \"" + (c.pieces > 0 ? skin : "") +
           "\"; };"
           "new GuiControl(Screen) { extent = \"640 480\";"
           "   new " +
           c.className + "(Framed) { profile = SkinProfile" + skin +
           "; new GuiControl(Inside); }; };"
           "Canvas.setContent(Screen);");
      GuiControl* framed = find<GuiControl>("Framed");
      GuiControl* inside = find<GuiControl>("Inside");
      EXPECT_EQ(framed != nullptr, c.wakes);
      EXPECT_EQ(inside != nullptr, c.wakes);
      EXPECT_TRUE(!framed || framed->isAwake());
      EXPECT_TRUE(!inside || inside->isAwake());
      EXPECT_EQ(printed.containsText("GuiControl::awaken: failed onWake for obj: Framed", Con::Error), !c.wakes);
   }
}

TEST_F(GuiTest, BitmapButtonLooksForAMissingStateAgainOnlyWhenItsFolderChanged)
{
   namespace fs = std::filesystem;
   fs::create_directory("late");
   ASSERT_TRUE(convert("-size 8x8 xc:gray late/plain.png"));
   // A folder left alone for an hour: its missing images are believed missing.
   const fs::file_time_type hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
   fs::last_write_time("late", hourAgo);
   // The resource manager's list of files asked for and not found counts the looks.
   const auto looks = []
   {
      Vector<char*> missing;
      gResourceManager->getMissingFileList(missing);
      size_t count = 0;
      // The list hands its names over to the caller.
      for (char* name : missing)
      {
         count += std::string(name).find("plain_h") != std::string::npos;
         kvFree(name);
      }
      return count;
   };
   gResourceManager->setMissingFileLogging(true);
   eval(R"(
      new GuiControlProfile(ButtonProfile) { modal = true; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiBitmapButtonCtrl(Late) { profile = ButtonProfile; position = "10 10"; extent = "40 20"; bitmap = "late/plain"; };
      };
      Canvas.setContent(Screen);
   )");
   const size_t files = looks();
   EXPECT_GT(files, 0u);
   // A highlight slipped in behind the folder's stamp is not seen (not looked for again), and the
   // files of the miss are logged again, to be asked for while a connection collects them.
   ASSERT_TRUE(convert("-size 8x8 xc:white late/plain_h.png"));
   fs::last_write_time("late", hourAgo);
   eval("Late.setBitmap(\"late/plain\");");
   EXPECT_EQ(looks(), files);
   auto* late = find<GuiBitmapButtonCtrl>("Late");
   moveMouse(20, 20);
   EXPECT_STRCASEEQ(textureName(late->currentTexture()), "late/plain")
      << "a miss in a folder that did not change is not looked for again";

   // Once the folder has changed, the highlight is found at the next wake.
   fs::last_write_time("late", fs::file_time_type::clock::now());
   eval("Late.setBitmap(\"late/plain\");");
   EXPECT_STRCASEEQ(textureName(late->currentTexture()), "late/plain_h");
   gResourceManager->setMissingFileLogging(false);
   gResourceManager->clearMissingFileList();
}
