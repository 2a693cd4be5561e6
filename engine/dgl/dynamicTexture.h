// DynamicTexture: a texture that mirrors a rectangle of the back buffer, for GUI effects and control captures.
#pragma once

#include "core/tVector.h"
#include "math/rect.h"

class GuiControl;
class TextureHandle;

/// What a dynamic texture needs of the GUI, which sits above this library.
struct DynamicTextureHooks
{
   /// The control's bounds in window coordinates (y down).
   RectI (*getControlBounds)(GuiControl* control) = nullptr;
   /// Clips to the bounds and renders the control into the back buffer, with the bounds'
   /// position as offset and the bounds as the update rectangle.
   void (*renderControl)(GuiControl* control, const RectI& bounds) = nullptr;
};

/// Installs the GUI's hooks (cleared by passing an empty struct).
void setDynamicTextureHooks(const DynamicTextureHooks& hooks);
const DynamicTextureHooks& getDynamicTextureHooks();

class DynamicTexture
{
public:
   DynamicTexture();
   explicit DynamicTexture(GuiControl* control);
   explicit DynamicTexture(const RectI& rect);
   ~DynamicTexture();
   DynamicTexture(const DynamicTexture&) = delete;
   DynamicTexture& operator=(const DynamicTexture&) = delete;

   /// The mirrored rectangle, in window coordinates with y down.
   void setUpdateRect(const RectI& rect);
   /// Copies the rectangle out of the back buffer into the texture.
   void update();

   void setEnableSecondary(bool enable);
   void updateSecondary();
   /// Draws the secondary texture over the update rectangle.
   void drawSecondary();

   /// Renders the control (the given one, or the remembered one) and copies its area; with
   /// `withSecondary` the back buffer under it is painted back afterwards.
   void captureControl(GuiControl* control, bool withSecondary);
   void registerForCapture(GuiControl* control);
   bool unregisterForCapture();
   void registerForUpdates();
   bool unregisterForUpdates();
   /// Asks for one update at the next DynamicTexture::updateOnce.
   void registerForUpdateOnce();

   static void captureAll();
   static void updateAll();
   static void updateOnce();

   static void textureEventCallback(U32 event, void* texture);

   TextureHandle* getTextureHandle() const { return handle; }
   DynamicTexture* getSecondary() const { return secondary; }
   /// The stored rectangle: GL window coordinates (y from the bottom).
   const RectI& getGLUpdateRect() const { return updateRect; }
   S32 getWidth() const { return width; }
   S32 getHeight() const { return height; }

private:
   void makeTexture(S32 textureWidth, S32 textureHeight);
   void releaseTexture();

   TextureHandle* handle = nullptr;
   S32 width = 0;
   S32 height = 0;
   S32 callbackKey = -1;
   RectI updateRect = RectI(0, 0, 0, 0);
   bool secondaryEnabled = false;
   bool rectangleSet = false;
   GuiControl* control = nullptr;
   DynamicTexture* secondary = nullptr;
};
