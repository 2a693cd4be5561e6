// The effect canvas: a canvas that ticks and can draw the finished frame back warped through a vector field.
#pragma once

#include "core/iTickable.h"
#include "dgl/dynamicTexture.h"
#include "dgl/vectorField.h"
#include "gui/core/guiCanvas.h"

/// Made by "createEffectCanvas" in place of "createCanvas". Without a capture request it renders
/// like a plain canvas, tracking the window size.
class GuiEffectCanvas : public GuiCanvas, public virtual ITickable
{
   typedef GuiCanvas Parent;

public:
   static constexpr S32 EffectTicks = 101;

   GuiEffectCanvas();
   ~GuiEffectCanvas() override;
   DECLARE_CONOBJECT(GuiEffectCanvas);

   void renderFrame(bool preRenderOnly, bool bufferSwap = true) override;
   void setContentControl(GuiControl* control) override;
   virtual void resizeEffect();

   void interpolateTick(F32 delta) override {}
   void processTick() override;
   void advanceTime(F32 timeDelta) override {}

   /// Copies the back buffer and starts the effect at the next frame.
   void requestCapture() { mCaptureRequested = true; }
   void setShowField(bool show) { mShowField = show; }
   bool isEffectActive() const { return mEffectActive; }
   S32 getEffectTicks() const { return mEffectTicks; }
   bool isRefreshRequested() const { return mRefreshRequested; }
   S32 getResizeCount() const { return mResizeCount; }
   VectorField* getVectorField() const { return mVectorField; }

private:
   bool mEffectActive;
   bool mShowField;
   bool mRefreshRequested;
   bool mCaptureRequested;
   S32 mEffectTicks;
   VectorField* mVectorField;
   DynamicTexture mDynamicTexture;
   F32 mEffectColor[4];
   Point2I mLastWindowSize;
   S32 mResizeCount; ///< how often the effect was rebuilt for a new window size
};
