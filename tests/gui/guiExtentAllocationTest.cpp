// Controls at any size a script gives them: every control class made, resized and drawn at sizes whose
// pixels no bitmap holds.
#include "gui/guiTestSupport.h"

#include <string>
#include <vector>

#include "console/core/consoleObject.h"
#include "gui/shiny/guiEffectCanvas.h"

TEST_F(GuiPixelTest, EveryControlClassAtSizesNoBitmapHoldsIsMadeResizedAndDrawn)
{
   // Taken from the program, so that a control class added later is tried too. The canvas is the
   // screen itself, and the 3D views draw a world this test has not (none allocates from its size).
   const AbstractClassRep* control = AbstractClassRep::findClassRep("GuiControl");
   const AbstractClassRep* canvas = AbstractClassRep::findClassRep("GuiCanvas");
   const AbstractClassRep* view = AbstractClassRep::findClassRep("GuiTSCtrl");
   ASSERT_TRUE(control && canvas && view);
   std::vector<std::string> classes;
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
      if (rep->isClass(control) && !rep->isClass(canvas) && !rep->isClass(view))
         classes.push_back(rep->getClassName());

   eval(R"(new GuiControl(Screen) { extent = "640 480"; }; Canvas.setContent(Screen);)");
   // 9000 x 9000 pixels are 324 MB, 2,000,000,000 x 100 far more: past what a bitmap may hold.
   for (const char* size : { "9000 9000", "2000000000 100" })
   {
      std::string made;
      for (const std::string& name : classes)
      {
         // Given in its fields, then again once it is on the screen.
         const std::string result = eval("$extentCtrl = new " + name + "() { extent = \"" + size +
                                         "\"; }; if (!isObject($extentCtrl)) return \"\"; Screen.add($extentCtrl);"
                                         " $extentCtrl.setExtent(getWord(\"" +
                                         size + "\", 0), getWord(\"" + size + "\", 1)); return $extentCtrl.getClassName();");
         if (!result.empty())
            made += " " + result + " ";
      }
      // Drawn at 9000 x 9000. At two billion wide the filter control draws a line through a point
      // a pixel, a minute of the sanitizer build's frame: its size allocates nothing in drawing.
      if (std::string(size) == "9000 9000")
         gCanvas->renderFrame(false, false);
      eval("Canvas.setContent(Screen); while (Screen.getCount()) Screen.getObject(0).delete();");
      gCanvas->renderFrame(false, false);
      // The control that copies the screen into a texture of its own size was among them.
      EXPECT_NE(made.find(" GuiVectorFieldCtrl "), std::string::npos) << size << ":" << made;
   }

   // The effect canvas copies the screen into a texture of the canvas's size, given by a script too.
   gCanvas->deleteObject();
   GuiEffectCanvas* effects = new GuiEffectCanvas;
   ASSERT_TRUE(effects->registerObjectWithName("Canvas"));
   gCanvas = effects;
   eval("Canvas.setContent(Screen);");
   for (const char* size : { "9000 9000", "2000000000 100" })
   {
      eval(std::string("Canvas.extent = \"") + size + "\";");
      effects->resizeEffect();
      effects->requestCapture();
      effects->renderFrame(false, false);
      EXPECT_TRUE(effects->isEffectActive()) << size;
      effects->processTick();
      effects->renderFrame(false, false);
   }
   // Back at the window's size, it captures and draws its effect again.
   eval("Canvas.extent = \"640 480\";");
   effects->resizeEffect();
   effects->requestCapture();
   effects->renderFrame(false, false);
   EXPECT_TRUE(effects->isEffectActive());
}
