// DynamicTexture: copies of back-buffer rectangles kept in textures, re-made after device changes.
#include "dgl/dynamicTexture.h"

#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/textureHandle.h"
#include "dgl/textureManager.h"
#include "platform/platformAssert.h"
#include "platform/platformWindow.h"

namespace
{
   // Both pointers start null, and captureControl asserts that they are set before it calls
   // through them, so the GUI must install its hooks before the first capture.
   DynamicTextureHooks gHooks;

   // The three lists hold plain pointers and own nothing. The capture and update lists hold a
   // texture at most once, because registering removes it before adding it.
   Vector<DynamicTexture*> gCaptureList;
   Vector<DynamicTexture*> gUpdateList;
   // This list may hold the same texture several times, since registerForUpdateOnce adds it
   // without looking for an earlier entry.
   Vector<DynamicTexture*> gOneShotList;
}

void setDynamicTextureHooks(const DynamicTextureHooks& hooks)
{
   gHooks = hooks;
}

const DynamicTextureHooks& getDynamicTextureHooks()
{
   return gHooks;
}

DynamicTexture::DynamicTexture()
{
   // The object's address is the user data that textureEventCallback casts back, and the key is
   // kept so that the destructor can end the registration. An event that comes before a rectangle
   // is set finds a width and height of 0 and makes nothing.
   callbackKey = TextureManager::registerEventCallback(&DynamicTexture::textureEventCallback, this);
}

DynamicTexture::DynamicTexture(GuiControl* newControl) : DynamicTexture()
{
   registerForCapture(newControl);
}

DynamicTexture::DynamicTexture(const RectI& rect) : DynamicTexture()
{
   setUpdateRect(rect);
}

DynamicTexture::~DynamicTexture()
{
   TextureManager::unregisterEventCallback(callbackKey);
   // A texture in a list after its end would be updated through a dangling pointer.
   gCaptureList.remove(this);
   gUpdateList.remove(this);
   // One remove does not cover repeated one-shot requests, so it is repeated until nothing is
   // found.
   while (gOneShotList.remove(this))
   {
   }
   releaseTexture();
   // The secondary is owned here and is a full DynamicTexture, so its own destructor takes it out
   // of the lists and callbacks.
   delete secondary;
}

void DynamicTexture::makeTexture(S32 textureWidth, S32 textureHeight)
{
   // The size is recorded even when the texture is then refused; textureEventCallback uses it to
   // try again after a device change.
   releaseTexture();
   width = textureWidth;
   height = textureHeight;
   // A script's control can be any size: a rectangle whose bitmap, or the power-of-two copy that is
   // uploaded (never the smaller), has more bytes than any bitmap may hold would end the program.
   // It has no texture, and nothing is copied or drawn from it.
   auto powerOfTwo = [](U32 v)
   {
      // The result is the smallest power of two that is not below v: 300 gives 512, and 256 stays
      // 256.
      U32 p = 1;
      while (p < v)
         p <<= 1;
      return p;
   };
   const U32 paddedWidth = powerOfTwo(U32(textureWidth)), paddedHeight = powerOfTwo(U32(textureHeight));
   if (!GBitmap::canAllocate(paddedWidth, paddedHeight, RGBA, false))
      return;
   GBitmap* bitmap = new GBitmap(U32(textureWidth), U32(textureHeight), false, RGBA);
   handle = new TextureHandle(nullptr, bitmap, NoMipKeepBitmapTexture, true);
}

void DynamicTexture::releaseTexture()
{
   delete handle;
   handle = nullptr;
}

void DynamicTexture::setUpdateRect(const RectI& rect)
{
   // A texture of no pixels cannot be made: its bitmap's allocation would end the program.
   if (rect.extent.x <= 0 || rect.extent.y <= 0)
      return;
   rectangleSet = true;
   // After a refused size or during a device change there is no handle, so one is tried for here
   // even when the extent is unchanged.
   if (!handle)
      makeTexture(rect.extent.x, rect.extent.y);
   if (secondary)
      secondary->setUpdateRect(rect);

   S32 windowWidth = 0, windowHeight = 0;
   Platform::getWindowSize(windowWidth, windowHeight);
   // GL counts y from the bottom of the window to the rectangle's lower edge: in a window 480
   // high, a rectangle at y 100 with height 50 gets 480 - 100 - 50 = 330.
   const S32 glY = windowHeight - rect.point.y - rect.extent.y;

   // The stored extent starts at 0 by 0, so the first accepted rectangle takes this branch. Later
   // a changed extent reuses the uploaded texture when it is large enough: one of 256 by 128
   // serves 250 by 120 by changing the bitmap size alone. A mere move changes just the point.
   if (rect.extent != updateRect.extent)
   {
      updateRect.set(Point2I(rect.point.x, glY), rect.extent);
      TextureObject* object = handle ? handle->getObject() : nullptr;
      if (object && object->uploadedWidth >= U32(rect.extent.x) && object->uploadedHeight >= U32(rect.extent.y))
      {
         object->bitmapWidth = U32(rect.extent.x);
         object->bitmapHeight = U32(rect.extent.y);
      }
      else
         makeTexture(rect.extent.x, rect.extent.y);
   }
   else
      updateRect.point.set(rect.point.x, glY);
}

void DynamicTexture::update()
{
   if (!rectangleSet || !handle || !TextureManager::isGLWorkAllowed())
      return;
   // The copy goes to the texture's corner at 0, 0, and GL reads the rectangle from its lower
   // left, so the bottom row on screen becomes the first row of the texture.
   glReadBuffer(GL_BACK);
   glBindTexture(GL_TEXTURE_2D, handle->getGLName());
   glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, updateRect.point.x, updateRect.point.y, updateRect.extent.x,
                       updateRect.extent.y);
}

void DynamicTexture::setEnableSecondary(bool enable)
{
   secondaryEnabled = enable;
   // Disabling keeps an existing secondary, and enabling again reuses it; setUpdateRect has kept
   // its rectangle in step meanwhile.
   if (!enable || secondary)
      return;
   secondary = new DynamicTexture;
   if (rectangleSet)
   {
      // The stored rectangle is in GL coordinates; the secondary wants window coordinates.
      S32 windowWidth = 0, windowHeight = 0;
      Platform::getWindowSize(windowWidth, windowHeight);
      // This undoes the flip in setUpdateRect: with the window 480 high, 480 - 330 - 50 gives back
      // 100.
      secondary->setUpdateRect(RectI(updateRect.point.x, windowHeight - updateRect.point.y - updateRect.extent.y,
                                     updateRect.extent.x, updateRect.extent.y));
   }
}

void DynamicTexture::updateSecondary()
{
   if (secondary)
      secondary->update();
}

void DynamicTexture::drawSecondary()
{
   if (!secondary || !secondary->handle || !TextureManager::isGLWorkAllowed())
      return;
   dgl::clearBitmapModulation();
   const TextureHandle& texture = *secondary->handle;
   // The texture can be larger than the rectangle, so only the covered part is drawn: 200 pixels
   // of a texture 256 wide end at u = 0.78125.
   const F32 u = F32(updateRect.extent.x) / F32(texture.getTextureWidth());
   const F32 v = F32(updateRect.extent.y) / F32(texture.getTextureHeight());

   // The texture's first row is the rectangle's bottom one: drawn with y up it lands in place.
   // Not blended as dgl::drawBitmapStretch would: the copy's alpha is the back buffer's, often 0,
   // which would blend the saved background away and leave the control showing.
   glPushAttrib(GL_VIEWPORT_BIT | GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
   // The viewport is the rectangle itself and the projection below spans its extent, so one unit
   // is one pixel.
   glViewport(updateRect.point.x, updateRect.point.y, updateRect.extent.x, updateRect.extent.y);
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glLoadIdentity();
   glOrtho(0.0, updateRect.extent.x, 0.0, updateRect.extent.y, -1.0, 1.0);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   glLoadIdentity();
   glDisable(GL_BLEND);
   glDisable(GL_LIGHTING);
   glDisable(GL_DEPTH_TEST);
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, texture.getGLName());
   // Modulating by white leaves the texels as they were copied.
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
   const F32 w = F32(updateRect.extent.x), h = F32(updateRect.extent.y);
   glBegin(GL_QUADS);
   glTexCoord2f(0.0f, 0.0f);
   glVertex2f(0.0f, 0.0f);
   glTexCoord2f(u, 0.0f);
   glVertex2f(w, 0.0f);
   glTexCoord2f(u, v);
   glVertex2f(w, h);
   glTexCoord2f(0.0f, v);
   glVertex2f(0.0f, h);
   glEnd();
   // The attribute stack does not hold the matrices, so they are popped by hand. The matrix mode
   // is not among the pushed bits either and stays at GL_MODELVIEW.
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   glPopAttrib();
}

void DynamicTexture::captureControl(GuiControl* newControl, bool withSecondary)
{
   // A null argument means the control remembered from an earlier call; any other replaces it.
   if (newControl)
      control = newControl;
   if (!control)
      return;
   AssertFatal(gHooks.getControlBounds && gHooks.renderControl, "DynamicTexture::captureControl: no GUI hooks");
   const RectI bounds = gHooks.getControlBounds(control);
   setUpdateRect(bounds);
   // The order matters: the secondary must copy the back buffer before the control is rendered
   // over it, and may be drawn back only after update has copied the control.
   if (withSecondary)
   {
      setEnableSecondary(true);
      updateSecondary();
   }
   gHooks.renderControl(control, bounds);
   update();
   if (withSecondary)
      drawSecondary();
}

void DynamicTexture::registerForCapture(GuiControl* newControl)
{
   if (!newControl)
      return;
   // Removing first keeps one entry for each texture and moves a repeated registration to the end
   // of the order in which captureAll works.
   gCaptureList.remove(this);
   gCaptureList.push_back(this);
   control = newControl;
}

bool DynamicTexture::unregisterForCapture()
{
   return gCaptureList.remove(this);
}

void DynamicTexture::registerForUpdates()
{
   gUpdateList.remove(this);
   gUpdateList.push_back(this);
}

bool DynamicTexture::unregisterForUpdates()
{
   return gUpdateList.remove(this);
}

void DynamicTexture::registerForUpdateOnce()
{
   // Two registrations before updateOnce cause two copies in that call.
   gOneShotList.push_back(this);
}

void DynamicTexture::captureAll()
{
   for (U32 i = 0; i < gCaptureList.size(); i++)
      gCaptureList[i]->captureControl(gCaptureList[i]->control, false);
}

void DynamicTexture::updateAll()
{
   for (U32 i = 0; i < gUpdateList.size(); i++)
      gUpdateList[i]->update();
}

void DynamicTexture::updateOnce()
{
   for (U32 i = 0; i < gOneShotList.size(); i++)
      gOneShotList[i]->update();
   // Emptying the list is what limits a request to one call.
   gOneShotList.clear();
}

void DynamicTexture::textureEventCallback(U32 event, void* userData)
{
   DynamicTexture* texture = static_cast<DynamicTexture*>(userData);
   // releaseTexture leaves width and height alone, so the resurrection below knows what size to
   // make. The copied picture is not carried over: it returns with the next update.
   if (event == TextureManager::BeginZombification)
      texture->releaseTexture();
   else if (event == TextureManager::CacheResurrected && texture->width > 0 && texture->height > 0)
      texture->makeTexture(texture->width, texture->height);
}
