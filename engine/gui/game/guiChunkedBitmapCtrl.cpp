// The chunked bitmap control: loading while awake, the stretched chunk grid and tiling.
#include "gui/game/guiChunkedBitmapCtrl.h"

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"

// Draws a bitmap made of texture chunks, either stretched over the control or repeated at its own
// size. The texture is held between onWake and onSleep, and setBitmap goes through both to swap
// it. onRender passes one region, or one per tile, to renderRegion, which pairs the rectangles
// from chunkRects with the handle's chunks by index, so both must count row by row.
IMPLEMENT_CONOBJECT(GuiChunkedBitmapCtrl);

GuiChunkedBitmapCtrl::GuiChunkedBitmapCtrl() : mBitmapName(gStringTable->insert("")), mUseVariable(false), mTile(false)
{
}

GuiChunkedBitmapCtrl::~GuiChunkedBitmapCtrl() = default;

void GuiChunkedBitmapCtrl::declareFields()
{
   Parent::declareFields();
   addGroup("Misc");
   addField("bitmap", TypeFilename, Offset(mBitmapName, GuiChunkedBitmapCtrl));
   addField("useVariable", TypeBool, Offset(mUseVariable, GuiChunkedBitmapCtrl));
   addField("tile", TypeBool, Offset(mTile, GuiChunkedBitmapCtrl));
   endGroup("Misc");
}

// On an awake control the name changes between onSleep and onWake, so the old texture is dropped
// and the new one loaded; asleep, the name waits for the next wake.
void GuiChunkedBitmapCtrl::setBitmap(const char* name)
{
   const bool awake = mAwake;
   if (awake)
      onSleep();
   mBitmapName = gStringTable->insert(name ? name : "");
   if (awake)
      onWake();
   setUpdate();
}

bool GuiChunkedBitmapCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // The variable is read here and not while drawing, so a later change to it shows after the next
   // wake.
   const char* name = mUseVariable ? getVariable() : mBitmapName;
   mTexHandle = name && *name ? ChunkedTextureHandle(name) : ChunkedTextureHandle();
   return true;
}

void GuiChunkedBitmapCtrl::onSleep()
{
   mTexHandle = ChunkedTextureHandle();
   Parent::onSleep();
}

std::vector<RectI> GuiChunkedBitmapCtrl::chunkRects(const Point2I& offset, const Point2I& extent, U32 bitmapWidth,
                                                    U32 bitmapHeight)
{
   std::vector<RectI> rects;
   if (bitmapWidth == 0 || bitmapHeight == 0)
      return rects;
   const U32 chunk = ChunkedTextureObject::ChunkSize;
   // Rounds up, so a partial chunk counts: with 256-pixel chunks, 600 x 300 gives 3 columns and 2
   // rows.
   const U32 columns = (bitmapWidth + chunk - 1) / chunk, rows = (bitmapHeight + chunk - 1) / chunk;
   const F32 scaleX = F32(extent.x) / F32(bitmapWidth), scaleY = F32(extent.y) / F32(bitmapHeight);
   for (U32 j = 0; j < rows; j++)
      for (U32 i = 0; i < columns; i++)
      {
         const U32 chunkWidth = getMin(chunk, bitmapWidth - i * chunk);
         const U32 chunkHeight = getMin(chunk, bitmapHeight - j * chunk);
         const S32 left = offset.x + S32(F32(i * chunk) * scaleX);
         const S32 top = S32(F32(j * chunk) * scaleY) + offset.y;
         // A chunk's right edge comes from the same product as the next one's left edge, so
         // rounding leaves no gap. Width 600 stretched over 300 gives edges 0, 128, 256 and 300.
         const S32 right =
            i + 1 == columns ? offset.x + extent.x : offset.x + S32(F32(i * chunk + chunkWidth) * scaleX);
         const S32 bottom = j + 1 == rows ? offset.y + extent.y : offset.y + S32(F32(j * chunk + chunkHeight) * scaleY);
         rects.push_back(RectI(left, top, right - left, bottom - top));
      }
   return rects;
}

std::vector<Point2I> GuiChunkedBitmapCtrl::tileOrigins(const Point2I& offset, const Point2I& extent, U32 bitmapWidth,
                                                       U32 bitmapHeight)
{
   std::vector<Point2I> origins;
   if (bitmapWidth == 0 || bitmapHeight == 0)
      return origins;
   // Steps by the bitmap's size, so the last tiles may run past the extent: 250 over a 100-pixel
   // bitmap gives 0, 100 and 200. A zero size would never advance, hence the test above.
   for (S32 y = 0; y < extent.y; y += S32(bitmapHeight))
      for (S32 x = 0; x < extent.x; x += S32(bitmapWidth))
         origins.push_back(offset + Point2I(x, y));
   return origins;
}

void GuiChunkedBitmapCtrl::renderRegion(const Point2I& offset, const Point2I& extent)
{
   dgl::setBitmapModulation(ColorF(1.0f, 1.0f, 1.0f, 1.0f));
   const std::vector<RectI> rects = chunkRects(offset, extent, mTexHandle.getWidth(), mTexHandle.getHeight());
   const U32 columns = mTexHandle.getColumnCount();
   for (U32 k = 0; k < rects.size(); k++)
   {
      TextureHandle chunk = mTexHandle.getSubTexture(k % columns, k / columns);
      if (chunk)
         dgl::drawBitmapStretch(chunk, rects[k]);
   }
   dgl::clearBitmapModulation();
}

void GuiChunkedBitmapCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (!mTexHandle)
   {
      Parent::onRender(offset, updateRect);
      return;
   }
   if (!mTile)
      renderRegion(offset, getExtent());
   else
   {
      const Point2I size(S32(mTexHandle.getWidth()), S32(mTexHandle.getHeight()));
      for (const Point2I& origin : tileOrigins(offset, getExtent(), U32(size.x), U32(size.y)))
         renderRegion(origin, size);
   }
   // Parent::onRender is not called when there is a texture, so the children have to be drawn
   // here, above the bitmap.
   renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiChunkedBitmapCtrl, setBitmap, void, 3, 3, "(string filename)Set the bitmap contained in this control.")
{
   object->setBitmap(argv[2]);
}
