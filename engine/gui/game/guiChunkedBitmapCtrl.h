// The chunked bitmap control: a bitmap of any size (a full-screen background) from 256 x 256 pieces, stretched or tiled.
#pragma once

#include <vector>

#include "dgl/chunkedTextureManager.h"
#include "gui/core/guiControl.h"

class GuiChunkedBitmapCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiChunkedBitmapCtrl();
   ~GuiChunkedBitmapCtrl() override;

   DECLARE_CONOBJECT(GuiChunkedBitmapCtrl);
   static void declareFields();

   bool onWake() override;
   void onSleep() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   void setBitmap(const char* name);
   bool hasTexture() const { return bool(mTexHandle); }

   /// Where each chunk (column-major within rows, row 0 first) lands when a bitmap of that size is
   /// stretched over (offset, extent): the last column and row end exactly at the far edges.
   static std::vector<RectI> chunkRects(const Point2I& offset, const Point2I& extent, U32 bitmapWidth,
                                        U32 bitmapHeight);
   /// The top-left corners of the tiles that cover (offset, extent).
   static std::vector<Point2I> tileOrigins(const Point2I& offset, const Point2I& extent, U32 bitmapWidth,
                                           U32 bitmapHeight);

private:
   void renderRegion(const Point2I& offset, const Point2I& extent);

   StringTableEntry mBitmapName;
   ChunkedTextureHandle mTexHandle;
   bool mUseVariable;
   bool mTile;
};
