// GUI test fixtures: start and stop of the GUI, input records, canvas frames read back.
#include "gui/guiTestSupport.h"

#include <algorithm>
#include <filesystem>

#include "console/core/console.h"
#include "console/core/namespace.h"
#include "console/objects/simBase.h"
#include "dgl/glBinding.h"
#include "gui/core/guiHooks.h"
#include "platform/platformFont.h"
#include "platform/platformWindow.h"
#include "support/objectSystemEnvironment.h"
#include "support/testFonts.h"

U32 GuiTestClock::virtualMs = 10000;
U32 GuiTestClock::tickMs = 10000;

namespace
{
   ::testing::Environment* const gObjectSystem = ::testing::AddGlobalTestEnvironment(new ObjectSystemEnvironment(true));

   const char* const DefaultProfileScript = R"(
      new GuiControlProfile(GuiDefaultProfile)
      {
         fontType = "DejaVu Sans";
         fontSize = 14;
         fontColor = "0 0 0 255";
         fillColor = "200 200 200 255";
         borderColor = "0 0 0 255";
      };
   )";
}

void GuiSession::copyDemoScreens(const std::string& to, const std::string& from)
{
   namespace fs = std::filesystem;
   const fs::path source = from.empty() ? fs::path(KAVREL_TEST_DATA) / ".." / ".." / "game" / "ui" : fs::path(from);
   fs::create_directories(to);
   for (const fs::directory_entry& entry : fs::directory_iterator(source))
   {
      const std::string extension = entry.path().extension().string();
      if (entry.is_regular_file() && extension != ".dso" && extension != ".edso")
         fs::copy_file(entry.path(), fs::path(to) / entry.path().filename(), fs::copy_options::overwrite_existing);
   }
}

namespace
{
   /// Every script function entry of every namespace.
   std::vector<const void*> scriptFunctions()
   {
      std::vector<const void*> entries;
      for (Namespace* ns = Namespace::getFirst(); ns; ns = ns->mNext)
         for (Namespace::Entry* entry = ns->mEntryList; entry; entry = entry->mNext)
            if (entry->mType == Namespace::Entry::ScriptFunctionType)
               entries.push_back(entry);
      std::sort(entries.begin(), entries.end());
      return entries;
   }

   /// Takes out the script functions defined since `kept` was listed: the console outlives the
   /// test, and a later test's object of the same name would run them (a menu bar's callback that
   /// deleted its bar did).
   void forgetScriptFunctionsBut(const std::vector<const void*>& kept)
   {
      for (Namespace* ns = Namespace::getFirst(); ns; ns = ns->mNext)
         for (Namespace::Entry** at = &ns->mEntryList; *at;)
         {
            Namespace::Entry* entry = *at;
            if (entry->mType == Namespace::Entry::ScriptFunctionType &&
                !std::binary_search(kept.begin(), kept.end(), static_cast<const void*>(entry)))
            {
               entry->clear();
               *at = entry->mNext;
            }
            else
               at = &entry->mNext;
         }
      Namespace::invalidateLookupTables();
   }
}

void GuiSession::startGui()
{
   mScriptFunctions = scriptFunctions();
   GuiTestClock::virtualMs = GuiTestClock::tickMs = 10000;
   GuiCanvas::setClocks(GuiTestClock::virtualClock, GuiTestClock::tickClock);
   Sim::init();
   Con::setVariable("$GUI::fontCacheDirectory", "fonts");
   eval(DefaultProfileScript);
   ASSERT_NE(Gui::findDefaultProfile(), nullptr);
   GuiCanvas* canvas = new GuiCanvas;
   ASSERT_TRUE(canvas->registerObjectWithName("Canvas"));
   gCanvas = canvas;
}

void GuiSession::stopGui()
{
   if (gCanvas)
      gCanvas->deleteObject();
   Sim::shutdown();
   forgetScriptFunctionsBut(mScriptFunctions);
   Gui::setHooks(GuiHooks());
   GuiCanvas::setClocks(nullptr, nullptr);
}

std::string GuiSession::eval(const std::string& script)
{
   return Con::evaluate(script.c_str(), false, nullptr);
}

InputEvent GuiSession::keyEvent(U16 keyCode, U8 action, U8 modifier, U16 ascii)
{
   InputEvent event;
   event.deviceType = KeyboardDeviceType;
   event.objType = InputObjKey;
   event.objInst = keyCode;
   event.action = action;
   event.modifier = modifier;
   event.ascii = ascii;
   event.fValue = action == InputActionBreak ? 0.0f : 1.0f;
   return event;
}

InputEvent GuiSession::mouseButtonEvent(U16 button, U8 action)
{
   InputEvent event;
   event.deviceType = MouseDeviceType;
   event.objType = InputObjButton;
   event.objInst = button;
   event.action = action;
   event.fValue = action == InputActionMake ? 1.0f : 0.0f;
   return event;
}

InputEvent GuiSession::mouseWheelEvent(F32 value)
{
   InputEvent event;
   event.deviceType = MouseDeviceType;
   event.objType = InputObjZAxis;
   event.objInst = 2;
   event.action = InputActionMove;
   event.fValue = value;
   return event;
}

void GuiSession::typeKey(U16 keyCode, U8 modifier, U16 ascii)
{
   send(keyEvent(keyCode, InputActionMake, modifier, ascii));
   send(keyEvent(keyCode, InputActionBreak, modifier, ascii));
}

void GuiSession::moveMouse(S32 x, S32 y)
{
   MouseMoveEvent event;
   event.xPos = x;
   event.yPos = y;
   Gui::routeMouseMoveEvent(event);
}

void GuiSession::click(S32 x, S32 y)
{
   moveMouse(x, y);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
}

//------------------------------------------------------------------------------

void GuiTest::SetUp()
{
   FontTest::SetUp();
   startGui();
}

void GuiTest::TearDown()
{
   stopGui();
   FontTest::TearDown();
}

void GuiPixelTest::SetUp()
{
   PixelTest::SetUp();
   useTestFonts();
   PlatformFont::setSourceEnabled(true);
   installFontResources();
   startGui();
}

void GuiPixelTest::TearDown()
{
   // The demo's start screen ticks its status line by a schedule of its own: neither the schedule nor
   // the line may outlive the test and show up in a later one's picture.
   Sim::cancelPendingEvents(Sim::getRootGroup());
   Con::evaluate("deleteVariables(\"$Demo::*\");");
   stopGui();
   // The canvas draws over the last frame without clearing it: where a later test's controls draw
   // nothing, its picture would show this one's (a menu bar's fill read as a graph's line did).
   glDisable(GL_SCISSOR_TEST);
   glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
   glClear(GL_COLOR_BUFFER_BIT);
   // Fonts still dirty write their caches while the textures are there.
   gResourceManager->purgeAll();
   PixelTest::TearDown();
}

std::unique_ptr<GBitmap> GuiPixelTest::renderCanvas(S32 width, S32 height, Point2I origin)
{
   gCanvas->renderFrame(false, false);
   S32 windowWidth = 0, windowHeight = 0;
   Platform::getWindowSize(windowWidth, windowHeight);
   return readPixelsToBitmap(origin.x, windowHeight - origin.y - height, width, height);
}

::testing::AssertionResult GuiPixelTest::canvasMatches(const std::string& name, S32 width, S32 height, Point2I origin)
{
   return matchesReferenceImage(*renderCanvas(width, height, origin), name, DefaultTolerance);
}
