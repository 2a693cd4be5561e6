// The mouse pointer the canvas draws: a bitmap, its hot spot and a render offset.
#pragma once

#include "console/objects/simBase.h"
#include "dgl/textureHandle.h"
#include "math/point.h"

/// A named pointer image ("DefaultCursor", ...), filed in "GuiDataGroup". Its bitmap loads at the
/// first draw and stays until the cursor is deleted.
class GuiCursor : public SimObject
{
   typedef SimObject Parent;

public:
   GuiCursor();

   DECLARE_CONOBJECT(GuiCursor);
   static void declareFields();
   bool onAdd() override;

   /// Draws the bitmap so that the render offset (in fractions of its size) is taken from `position`.
   void render(const Point2I& position);

   const Point2I& getHotSpot() const { return mHotSpot; }
   /// (1, 1) until the bitmap has loaded, then its size.
   const Point2I& getExtent() const { return mExtent; }

private:
   StringTableEntry mBitmapName;
   Point2I mHotSpot;
   Point2F mRenderOffset;
   Point2I mExtent;
   TextureHandle mTextureHandle;
};
