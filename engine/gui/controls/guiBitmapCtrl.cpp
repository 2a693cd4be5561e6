// The bitmap controls: loading, stretching and tiling, the bitmap buttons' four states, the eight-piece border.
#include "gui/controls/guiBitmapCtrl.h"

#include <string>

#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/textureManager.h"
#include "gui/containers/guiDrawHelpers.h"
#include "platform/platformString.h"

// Paints textures in several ways: one bitmap stretched or tiled, buttons that pick a texture by
// state, and a frame built from eight pieces. The bitmap and button controls keep a name while
// asleep; onWake passes it to setBitmap to load the textures, and onSleep releases them. The
// border takes its texture and piece rectangles from its profile instead. Most drawing puts
// children over the control's own bitmap, but the border draws its children first and the frame
// after them. A button whose state has no texture leaves its drawing to the parent class.
IMPLEMENT_CONOBJECT(GuiBitmapCtrl);
IMPLEMENT_CONOBJECT(GuiBitmapButtonCtrl);
IMPLEMENT_CONOBJECT(GuiBitmapButtonTextCtrl);
IMPLEMENT_CONOBJECT(GuiBitmapBorderCtrl);
IMPLEMENT_CONOBJECT(GuiBackgroundCtrl);

namespace
{
   /// GUI bitmaps: level 0 only, clamped at the edges.
   TextureHandle loadGuiTexture(const std::string& name)
   {
      return TextureHandle(name.c_str(), NoMipTexture, true);
   }

   /// Brings a tiling coordinate into 0..255.
   S32 wrapTile(S64 v)
   {
      // The remainder keeps the sign of v, so 256 is added before the second one: -10 becomes 246,
      // and 300 becomes 44.
      return S32(((v % 256) + 256) % 256);
   }
}

//------------------------------------------------------------------------------
// Bitmap

GuiBitmapCtrl::GuiBitmapCtrl() : mBitmapName(gStringTable->insert("")), mTileOrigin(0, 0), mWrap(false)
{
}

void GuiBitmapCtrl::declareFields()
{
   Parent::declareFields();
   addGroup("Misc");
   // Assigning this field goes through setBitmapName and so loads the texture at once, while
   // "wrap" is written directly.
   addProtectedField("bitmap", TypeFilename, Offset(mBitmapName, GuiBitmapCtrl), &setBitmapName, &getBitmapName);
   addField("wrap", TypeBool, Offset(mWrap, GuiBitmapCtrl));
   endGroup("Misc");
}

bool GuiBitmapCtrl::setBitmapName(ConsoleObject* object, const char* data)
{
   // setBitmap stores the name itself.
   static_cast<GuiBitmapCtrl*>(object)->setBitmap(data, false);
   return false;
}

const char* GuiBitmapCtrl::getBitmapName(ConsoleObject* object, const char* data)
{
   return static_cast<GuiBitmapCtrl*>(object)->mBitmapName;
}

// Callers check the texture first, since an empty handle has no size to take. The parent's current
// extent is passed as both old and new because the parent itself has not changed size.
void GuiBitmapCtrl::sizeToBitmap()
{
   mBounds.extent.set(S32(mTextureHandle.getWidth()), S32(mTextureHandle.getHeight()));
   if (GuiControl* parent = getParent())
      parentResized(parent->getExtent(), parent->getExtent());
}

void GuiBitmapCtrl::setBitmap(const char* name, bool resize)
{
   // Null counts as the empty name, which drops the texture below.
   mBitmapName = gStringTable->insert(name ? name : "");
   if (*mBitmapName)
   {
      mTextureHandle = loadGuiTexture(mBitmapName);
      // A bitmap that failed to load leaves the control's size alone.
      if (resize && mTextureHandle)
         sizeToBitmap();
   }
   else
      mTextureHandle = TextureHandle();
   setUpdate();
}

// The name is not touched, so the next onWake replaces this handle with the texture of
// mBitmapName, or with none if that name is empty.
void GuiBitmapCtrl::setBitmapHandle(const TextureHandle& handle, bool resize)
{
   mTextureHandle = handle;
   if (resize && mTextureHandle)
      sizeToBitmap();
}

void GuiBitmapCtrl::setValue(S32 x, S32 y)
{
   // Sums are 64 bits wide so that values near the S32 limit do not overflow before wrapping.
   S64 tileX = x, tileY = y;
   if (mTextureHandle)
   {
      // Half the bitmap is added on each axis, so the result depends on the texture loaded at the
      // time: with a width of 64, x = 0 stores 32, and x = 240 stores 272 - 256 = 16.
      tileX += mTextureHandle.getWidth() / 2;
      tileY += mTextureHandle.getHeight() / 2;
   }
   mTileOrigin.set(wrapTile(tileX), wrapTile(tileY));
}

bool GuiBitmapCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   setActive(true);
   // Reloads what onSleep released; passing false keeps a wake from changing the layout.
   setBitmap(mBitmapName, false);
   return true;
}

void GuiBitmapCtrl::onSleep()
{
   mTextureHandle = TextureHandle();
   Parent::onSleep();
}

void GuiBitmapCtrl::afterInspectorApply()
{
   Parent::afterInspectorApply();
   // Only a control without any size takes the bitmap's; a tiled one is left out because its
   // extent says how much area to fill, not how large one tile is.
   if (!mWrap && getExtent() == Point2I(0, 0) && mTextureHandle)
      mBounds.extent.set(S32(mTextureHandle.getWidth()), S32(mTextureHandle.getHeight()));
}

void GuiBitmapCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (mTextureHandle)
   {
      // A tint left by earlier drawing would otherwise colour this bitmap.
      dgl::clearBitmapModulation();
      if (!mWrap)
         dgl::drawBitmapStretch(mTextureHandle, RectI(offset, getExtent()));
      else
      {
         const S32 w = S32(mTextureHandle.getWidth()), h = S32(mTextureHandle.getHeight());
         if (w > 0 && h > 0)
         {
            // The origin is reduced to a shift within one tile: 100 with a width of 64 gives 36,
            // and the first tile starts 36 pixels left of the control.
            const S32 sx = S32(U32(mTileOrigin.x) % U32(w)), sy = S32(U32(mTileOrigin.y) % U32(h));
            // The extra tile covers the gap this shift opens at the far edge. For an extent of 200
            // and a width of 64 the limit is 4.125, so five tiles run from -36 to 284.
            const F32 tilesX = F32(getExtent().x) / F32(w) + 1.0f, tilesY = F32(getExtent().y) / F32(h) + 1.0f;
            for (S32 j = 0; F32(j) < tilesY; j++)
               for (S32 i = 0; F32(i) < tilesX; i++)
                  dgl::drawBitmapStretchRegion(
                     mTextureHandle, RectI(offset.x + i * w - sx, offset.y + j * h - sy, w, h), RectI(0, 0, w, h));
         }
      }
   }
   // Without a texture the outline is drawn even if the profile has no border, so the control can
   // still be seen.
   if (mProfile && (mProfile->mBorder || !mTextureHandle))
      dgl::drawRect(RectI(offset, getExtent()), mProfile->mBorderColor);
   renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiBitmapCtrl, setValue, void, 4, 4, "(int xAxis, int yAxis)Set the offset of the bitmap.")
{
   object->setValue(S32(Str::toInt(argv[2])), S32(Str::toInt(argv[3])));
}

ConsoleMethod(GuiBitmapCtrl, setBitmap, void, 3, 3,
              "(string filename)Set the bitmap displayed in the control. Note that it is limited in size, to 256x256.")
{
   // A bitmap set from script keeps the control's current size.
   object->setBitmap(argv[2], false);
}

//------------------------------------------------------------------------------
// Bitmap button

GuiBitmapButtonCtrl::GuiBitmapButtonCtrl() : mBitmapName(gStringTable->insert(""))
{
   mBounds.extent.set(140, 30);
}

void GuiBitmapButtonCtrl::declareFields()
{
   Parent::declareFields();
   // A plain field, unlike the one in GuiBitmapCtrl: assigning it stores the name, and the
   // textures wait for setBitmap or the next wake.
   addField("bitmap", TypeFilename, Offset(mBitmapName, GuiBitmapButtonCtrl));
}

void GuiBitmapButtonCtrl::releaseTextures()
{
   mTextureNormal = mTextureHilight = mTextureDepressed = mTextureInactive = TextureHandle();
}

void GuiBitmapButtonCtrl::setBitmap(const char* name)
{
   mBitmapName = gStringTable->insert(name ? name : "");
   // An asleep button only remembers the name; onWake calls again to load it.
   if (!mAwake)
      return;
   if (*mBitmapName)
   {
      // Names of any length: the suffixes are appended to a string of its own. Most states have
      // no image; the texture manager remembers what it did not find, so asking at every wake is
      // cheap, and the five names of one folder share its reading of the folder.
      const std::string base(mBitmapName);
      TextureManager::SharedFolderLook sharedLook;
      mTextureNormal = loadGuiTexture(base);
      // The "_n" name is tried only when the bare name finds nothing.
      if (!mTextureNormal)
         mTextureNormal = loadGuiTexture(base + "_n");
      // Each fallback copies a handle settled above it, so the order of these steps matters. With
      // only "ok" and "ok_h" present, normal and inactive use "ok", while hilight and depressed
      // use "ok_h".
      mTextureHilight = loadGuiTexture(base + "_h");
      if (!mTextureHilight)
         mTextureHilight = mTextureNormal;
      mTextureDepressed = loadGuiTexture(base + "_d");
      if (!mTextureDepressed)
         mTextureDepressed = mTextureHilight;
      mTextureInactive = loadGuiTexture(base + "_i");
      if (!mTextureInactive)
         mTextureInactive = mTextureNormal;
   }
   else
      releaseTextures();
   setUpdate();
}

bool GuiBitmapButtonCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   setActive(true);
   // This has to follow the parent's wake, because setBitmap loads nothing while mAwake is false.
   setBitmap(mBitmapName);
   return true;
}

void GuiBitmapButtonCtrl::onSleep()
{
   releaseTextures();
   Parent::onSleep();
}

void GuiBitmapButtonCtrl::afterInspectorApply()
{
   Parent::afterInspectorApply();
   if (getExtent() == Point2I(0, 0) && mTextureNormal)
      mBounds.extent.set(S32(mTextureNormal.getWidth()), S32(mTextureNormal.getHeight()));
}

// The order of the tests is the priority: an inactive button looks inactive even when pressed, and
// one that is switched on looks depressed even under the mouse.
GuiBitmapButtonCtrl::State GuiBitmapButtonCtrl::currentState() const
{
   if (!mActive)
      return INACTIVE;
   if (mDepressed || mStateOn)
      return DEPRESSED;
   return mHighlighted ? HILIGHT : NORMAL;
}

// Every branch yields a member, so the reference stays valid as long as the button does, but its
// contents change when setBitmap or releaseTextures runs.
const TextureHandle& GuiBitmapButtonCtrl::currentTexture() const
{
   switch (currentState())
   {
      case HILIGHT:
         return mTextureHilight ? mTextureHilight : mTextureNormal;
      case DEPRESSED:
         return mTextureDepressed;
      case INACTIVE:
         return mTextureInactive ? mTextureInactive : mTextureNormal;
      default:
         return mTextureNormal;
   }
}

void GuiBitmapButtonCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const TextureHandle& texture = currentTexture();
   if (!texture)
   {
      // The parent class then draws the button entirely, and nothing below is added to it.
      Parent::onRender(offset, updateRect);
      return;
   }
   dgl::clearBitmapModulation();
   dgl::drawBitmapStretch(texture, RectI(offset, getExtent()));
   renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiBitmapButtonCtrl, setBitmap, void, 3, 3, "(filepath name)")
{
   object->setBitmap(argv[2]);
}

//------------------------------------------------------------------------------
// Bitmap button with text

void GuiBitmapButtonTextCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // One reading of the state chooses both bitmap and font colour, so the two cannot disagree.
   const State state = currentState();
   const TextureHandle* texture = &mTextureNormal;
   const ColorI* color = mProfile ? &mProfile->mFontColor : nullptr;
   switch (state)
   {
      case HILIGHT:
         texture = &mTextureHilight;
         color = mProfile ? &mProfile->mFontColorHL : nullptr;
         break;
      case DEPRESSED:
         texture = &mTextureDepressed;
         color = mProfile ? &mProfile->mFontColorSEL : nullptr;
         break;
      case INACTIVE:
         texture = mTextureInactive ? &mTextureInactive : &mTextureNormal;
         color = mProfile ? &mProfile->mFontColorNA : nullptr;
         break;
      default:
         break;
   }
   // This test also guards the colour pointer, which is null without a profile and is dereferenced
   // below.
   if (!*texture || !mProfile)
   {
      Parent::onRender(offset, updateRect);
      return;
   }
   dgl::clearBitmapModulation();
   dgl::drawBitmapStretch(*texture, RectI(offset, getExtent()));
   // The caption shifts by one pixel only while the button is held down; one that is merely
   // switched on shows the depressed bitmap with its text in place. Held at (10, 10) with a text
   // offset of (4, 2), the text starts at (15, 13).
   const Point2I textAt = (mDepressed ? offset + Point2I(1, 1) : offset) + mProfile->mTextOffset;
   dgl::setBitmapModulation(GuiDraw::toColorF(*color));
   renderJustifiedText(textAt, getExtent(), mButtonText);
   // Resets the caption's tint before the children draw.
   dgl::clearBitmapModulation();
   renderChildControls(offset, updateRect);
}

//------------------------------------------------------------------------------
// Bitmap border

bool GuiBitmapBorderCtrl::onWake()
{
   // Without a profile (neither its own nor the default one) there is no skin to read.
   if (!Parent::onWake() || !mProfile)
      return false;
   // A handle of its own, held from wake to sleep; onRender draws no frame when it is empty.
   mTextureHandle = mProfile->mTextureHandle;
   // The wake fails if the skin has fewer than eight pieces, as onRender uses indices 0 to 7.
   return mProfile->constructBitmapArray() >= BitmapPieceCount;
}

void GuiBitmapBorderCtrl::onSleep()
{
   mTextureHandle = TextureHandle();
   Parent::onSleep();
}

void GuiBitmapBorderCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   renderChildControls(offset, updateRect);
   // Drawing the children may have left a narrower clip rectangle, which would cut the frame.
   dgl::setClipRect(updateRect);
   if (!mProfile)
      return;
   // Piece order as placed below: 0 top left corner, 1 top right corner, 2 top edge, 3 left edge,
   // 4 right edge, 5 bottom left corner, 6 bottom edge, 7 bottom right corner.
   const Vector<RectI>& r = mProfile->mBitmapArrayRects;
   const Point2I& o = offset;
   const Point2I& e = getExtent();
   // Only an awake frame holds its skin's texture and pieces.
   if (r.size() < BitmapPieceCount || !mTextureHandle)
      return;
   if (mProfile->mOpaque)
      dgl::drawRectFill(RectI(o.x + r[3].extent.x, o.y + r[2].extent.y, e.x - r[4].extent.x - r[3].extent.x,
                              e.y - r[6].extent.y - r[2].extent.y),
                        mProfile->mFillColor);
   dgl::clearBitmapModulation();
   const TextureHandle& t = mTextureHandle;
   dgl::drawBitmapRegion(t, o, r[0]);
   // Pieces on the right and bottom subtract their own size from the extent so that they end flush
   // with the control's edge.
   dgl::drawBitmapRegion(t, Point2I(o.x + e.x - r[1].extent.x, o.y), r[1]);
   // Edges fill only the space between their two corners: a control 200 wide with corners of 16
   // gets a top edge of 200 - 16 - 16 = 168. The last argument is true for the horizontal edges
   // and false for the vertical ones.
   GuiDraw::drawStretchedInner(t, RectI(o.x + r[0].extent.x, o.y, e.x - r[1].extent.x - r[0].extent.x, r[2].extent.y),
                               r[2], true);
   GuiDraw::drawStretchedInner(t, RectI(o.x, o.y + r[0].extent.y, r[3].extent.x, e.y - r[5].extent.y - r[0].extent.y),
                               r[3], false);
   GuiDraw::drawStretchedInner(
      t, RectI(o.x + e.x - r[4].extent.x, o.y + r[1].extent.y, r[4].extent.x, e.y - r[7].extent.y - r[1].extent.y),
      r[4], false);
   dgl::drawBitmapRegion(t, Point2I(o.x, o.y + e.y - r[5].extent.y), r[5]);
   dgl::drawBitmapRegion(t, Point2I(o.x + e.x - r[7].extent.x, o.y + e.y - r[7].extent.y), r[7]);
   GuiDraw::drawStretchedInner(
      t, RectI(o.x + r[5].extent.x, o.y + e.y - r[6].extent.y, e.x - r[7].extent.x - r[5].extent.x, r[6].extent.y),
      r[6], true);
}

// The parent's onRender is not called, so nothing it would paint for the profile appears behind
// the children.
void GuiBackgroundCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   renderChildControls(offset, updateRect);
}
