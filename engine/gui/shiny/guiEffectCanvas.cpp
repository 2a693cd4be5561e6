// The effect canvas: window-size tracking, the captured frame drawn through a drifting vector field, ticks, "createEffectCanvas".
#include "gui/shiny/guiEffectCanvas.h"

#include "console/core/console.h"
#include "dgl/displayDevice.h"
#include "dgl/glBinding.h"
#include "dgl/textureHandle.h"
#include "platform/platformWindow.h"

// Renders the normal canvas, then draws a captured copy of the frame back over it through a vector
// field that drifts sideways. A capture request copies the rendered frame and starts the effect.
// While it runs, ticks only set a refresh flag, and the next full render acts on it by copying the
// warped result into the same texture. A change of window size rebuilds the field.
IMPLEMENT_CONOBJECT(GuiEffectCanvas);

namespace
{
   void drift(S32 x, S32 y, const Point2I& resolution, F32 extentX, F32 extentY, Point2F& vector)
   {
      // Position and extents are ignored, so each call adds the same step to x.
      vector.x += 0.01f;
   }
}

GuiEffectCanvas::GuiEffectCanvas()
   : mEffectActive(false), mShowField(false), mRefreshRequested(false), mCaptureRequested(false), mEffectTicks(0),
     mVectorField(new VectorField(Point2I(16, 12), 1.0f, 1.0f, 0, nullptr)), mEffectColor{ 1, 0, 0, 1 },
     mLastWindowSize(getExtent()), mResizeCount(0)
{
}

GuiEffectCanvas::~GuiEffectCanvas()
{
   delete mVectorField;
}

void GuiEffectCanvas::setContentControl(GuiControl* control)
{
   Parent::setContentControl(control);
   mEffectTicks = 0;
}

void GuiEffectCanvas::resizeEffect()
{
   mDynamicTexture.setUpdateRect(getBounds());
   mResizeCount++;
   TextureHandle* texture = mDynamicTexture.getTextureHandle();
   // Without a texture of nonzero size there is nothing to divide by; the update rectangle and the
   // count have changed by then.
   if (!texture || !*texture || !texture->getTextureWidth() || !texture->getTextureHeight())
      return;
   // The part of the texture the image fills: 640 pixels in a texture 1024 wide gives 0.625.
   mVectorField->initVectorField(F32(texture->getWidth()) / F32(texture->getTextureWidth()),
                                 F32(texture->getHeight()) / F32(texture->getTextureHeight()), 0, drift);
}

void GuiEffectCanvas::renderFrame(bool preRenderOnly, bool bufferSwap)
{
   if (mEffectActive)
      resetUpdateRegions();
   // The swap is held back so that the effect lands in the same frame, before swapBuffers below.
   Parent::renderFrame(preRenderOnly, false);

   S32 width = 0, height = 0;
   Platform::getWindowSize(width, height);
   if (Point2I(width, height) != mLastWindowSize)
   {
      resizeEffect();
      mLastWindowSize.set(width, height);
   }
   // A pre-render pass tracks the size but leaves pending requests for the next full render.
   if (preRenderOnly)
      return;

   if (mCaptureRequested)
   {
      mCaptureRequested = false;
      mDynamicTexture.update();
      mEffectActive = true;
   }
   TextureHandle* texture = mDynamicTexture.getTextureHandle();
   if (mEffectActive && texture && *texture)
   {
      glDisable(GL_LIGHTING);
      glEnable(GL_TEXTURE_2D);
      glEnable(GL_BLEND);
      glBindTexture(GL_TEXTURE_2D, texture->getGLName());
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, mEffectColor);
      if (gGLState.blendColor)
      {
         glBlendColorEXT(mEffectColor[0], mEffectColor[1], mEffectColor[2], mEffectColor[3]);
         // Source times constant colour, destination dropped: with 1, 0, 0 only the red channel
         // survives.
         glBlendFunc(GL_CONSTANT_COLOR, GL_ZERO);
      }
      mVectorField->renderField(true);
      glDisable(GL_TEXTURE_2D);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDisable(GL_BLEND);
   }
   // Copied after the warped draw, so the next warp starts from this one and the distortion builds
   // up.
   if (mRefreshRequested)
   {
      mDynamicTexture.update();
      mRefreshRequested = false;
   }
   if (mShowField)
      mVectorField->visualizeField(1.0f);
   if (bufferSwap)
      swapBuffers();
}

void GuiEffectCanvas::processTick()
{
   if (!mEffectActive)
      return;
   // Counts 0 to 100 ask for a refresh, 101 in all; the following tick ends the effect.
   if (mEffectTicks++ < EffectTicks)
      mRefreshRequested = true;
   else
      mEffectActive = false;
}

ConsoleFunction(createEffectCanvas, bool, 2, 2,
                "(string windowTitle)Create the game window/canvas, with the specified window title.")
{
   return GuiCanvas::createMainCanvas(new GuiEffectCanvas, argv[1], "createEffectCanvas");
}
