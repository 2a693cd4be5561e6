// GUI test fixtures: a running object system with the default profile and a canvas, injected clocks, input records, GUI frames.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dgl/fontTestSupport.h"
#include "dgl/pixelTestSupport.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiHooks.h"

/// The clocks the canvas reads in tests: both start at 10000 ms and move only when a test moves them.
struct GuiTestClock
{
   static U32 virtualMs;
   static U32 tickMs;
   static U32 virtualClock() { return virtualMs; }
   static U32 tickClock() { return tickMs; }
};

/// The GUI one test drives: the object system started, "GuiDefaultProfile" (DejaVu Sans 14,
/// black text), the canvas "Canvas" in gCanvas and the injected clocks; stop() tears it all down,
/// with the script functions the test defined.
class GuiSession
{
public:
   void startGui();
   void stopGui();

   /// Evaluates script text; its result.
   static std::string eval(const std::string& script);
   /// A registered object's id as text.
   static std::string idOf(SimObject* object) { return std::to_string(object->getId()); }
   template <class T> static T* find(const char* name) { return dynamic_cast<T*>(Sim::findObject(name)); }

   static InputEvent keyEvent(U16 keyCode, U8 action, U8 modifier = 0, U16 ascii = 0);
   static InputEvent mouseButtonEvent(U16 button, U8 action);
   static InputEvent mouseWheelEvent(F32 value);
   /// Offers an input event as the game does (action-map hooks, canvas); whether it was consumed.
   static bool send(const InputEvent& event) { return Gui::routeInputEvent(event); }
   /// Press and release of a key.
   static void typeKey(U16 keyCode, U8 modifier = 0, U16 ascii = 0);
   /// Absolute mouse move to canvas coordinates.
   static void moveMouse(S32 x, S32 y);
   /// Moves there, then presses and releases the left button.
   static void click(S32 x, S32 y);
   /// Copies the demo's screens (game/ui, or `from`) into `to` in the working folder, without the
   /// compiled scripts a run of the demo leaves there: a copy's times are new, so a compiled file no
   /// longer looks older than a source edited since, and would run in its place.
   static void copyDemoScreens(const std::string& to = "ui", const std::string& from = "");

private:
   /// The script functions there were when the session started.
   std::vector<const void*> mScriptFunctions;
};

/// GUI logic without a GL context: fonts and textures keep their bitmaps.
class GuiTest : public FontTest, protected GuiSession
{
protected:
   void SetUp() override;
   void TearDown() override;
};

/// GUI frames on the offscreen GL context, compared with reference images.
class GuiPixelTest : public PixelTest, protected GuiSession
{
protected:
   void SetUp() override;
   void TearDown() override;
   /// Renders one canvas frame without swapping and reads width x height pixels of the canvas from
   /// `origin` (canvas coordinates); row 0 is the top row.
   static std::unique_ptr<GBitmap> renderCanvas(S32 width, S32 height, Point2I origin = Point2I(0, 0));
   /// Renders one canvas frame without swapping and compares width x height pixels of the canvas,
   /// from `origin` (canvas coordinates), with tests/data/<name>.png.
   ::testing::AssertionResult canvasMatches(const std::string& name, S32 width, S32 height,
                                            Point2I origin = Point2I(0, 0));
};
