// The mouse pointer: its fields and its drawing.
#include "gui/core/guiCursor.h"

#include "console/builtins/mathTypes.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simSet.h"
#include "dgl/dgl.h"

// Draws the pointer image and loads it lazily: the fields only name the bitmap, and render fetches
// the texture when it first needs one, then uses the real size to place it.
IMPLEMENT_CONOBJECT(GuiCursor);

GuiCursor::GuiCursor() : mBitmapName(nullptr), mHotSpot(0, 0), mRenderOffset(0.0f, 0.0f), mExtent(1, 1)
{
}

void GuiCursor::declareFields()
{
   addField("hotSpot", TypePoint2I, Offset(mHotSpot, GuiCursor));
   addField("renderOffset", TypePoint2F, Offset(mRenderOffset, GuiCursor));
   addField("bitmapName", TypeFilename, Offset(mBitmapName, GuiCursor));
}

bool GuiCursor::onAdd()
{
   if (!Parent::onAdd())
      return false;
   if (SimGroup* group = Sim::getGuiDataGroup())
      group->addObject(this);
   return true;
}

void GuiCursor::render(const Point2I& position)
{
   if (!mTextureHandle && mBitmapName && *mBitmapName)
   {
      mTextureHandle = TextureHandle(mBitmapName, NoMipTexture, false);
      if (mTextureHandle)
         mExtent.set(S32(mTextureHandle.getWidth()), S32(mTextureHandle.getHeight()));
   }
   if (!mTextureHandle)
      return;

   // For a 32 by 32 bitmap with a render offset of (0.5, 0.25), position (100, 100) draws from
   // (84, 92). The hot spot plays no part here.
   const Point2I at(position.x - S32(F32(mExtent.x) * mRenderOffset.x),
                    position.y - S32(F32(mExtent.y) * mRenderOffset.y));
   // Drops any tint left by earlier drawing, which would otherwise colour the pointer.
   dgl::clearBitmapModulation();
   dgl::drawBitmap(mTextureHandle, at);
}
