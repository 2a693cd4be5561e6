// The bitmap controls: a stretched or tiled bitmap, bitmap buttons with and without captions, bitmap borders, the background.
#pragma once

#include <array>

#include "dgl/textureHandle.h"
#include "gui/controls/guiButtonBaseCtrl.h"

/// One bitmap stretched over the control, or tiled from a start point.
class GuiBitmapCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiBitmapCtrl();
   DECLARE_CONOBJECT(GuiBitmapCtrl);
   static void declareFields();

   void afterInspectorApply() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;

   /// Loads the bitmap now (awake or not); with `resize` the control takes the bitmap's size.
   void setBitmap(const char* name, bool resize = false);
   void setBitmapHandle(const TextureHandle& handle, bool resize = false);
   /// The tiling start point, each coordinate kept in 0..255.
   void setValue(S32 x, S32 y);
   using GuiControl::setValue;
   const Point2I& getTileOrigin() const { return mTileOrigin; }
   const TextureHandle& getTexture() const { return mTextureHandle; }

protected:
   void sizeToBitmap();

   StringTableEntry mBitmapName;
   TextureHandle mTextureHandle;
   Point2I mTileOrigin;
   bool mWrap;

private:
   static bool setBitmapName(ConsoleObject* object, const char* data);
   static const char* getBitmapName(ConsoleObject* object, const char* data);
};

/// A button drawn from up to four bitmaps: the name, and the name with "_h", "_d" and "_i".
class GuiBitmapButtonCtrl : public GuiButtonCtrl
{
   typedef GuiButtonCtrl Parent;

public:
   GuiBitmapButtonCtrl();
   DECLARE_CONOBJECT(GuiBitmapButtonCtrl);
   static void declareFields();

   void afterInspectorApply() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;

   void setBitmap(const char* name);
   /// The texture of the state the button is drawn in, or an empty handle.
   const TextureHandle& currentTexture() const;
   /// The four states' textures as loaded (empty or shared where a state has no image of its own).
   std::array<TextureHandle, 4> stateTextures() const
   {
      return { mTextureNormal, mTextureHilight, mTextureDepressed, mTextureInactive };
   }

protected:
   enum State
   {
      NORMAL,
      HILIGHT,
      DEPRESSED,
      INACTIVE,
   };
   State currentState() const;
   void releaseTextures();

   StringTableEntry mBitmapName;
   TextureHandle mTextureNormal;
   TextureHandle mTextureHilight;
   TextureHandle mTextureDepressed;
   TextureHandle mTextureInactive;
};

/// A bitmap button with its caption drawn over the bitmap in the state's font colour.
class GuiBitmapButtonTextCtrl : public GuiBitmapButtonCtrl
{
   typedef GuiBitmapButtonCtrl Parent;

public:
   DECLARE_CONOBJECT(GuiBitmapButtonTextCtrl);
   void onRender(Point2I offset, const RectI& updateRect) override;
};

/// Frames its children with eight pieces of the profile's bitmap array.
class GuiBitmapBorderCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   static constexpr S32 BitmapPieceCount = 8;

   DECLARE_CONOBJECT(GuiBitmapBorderCtrl);
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;

private:
   TextureHandle mTextureHandle;
};

/// A plain container that draws only its children.
class GuiBackgroundCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   DECLARE_CONOBJECT(GuiBackgroundCtrl);
   void onRender(Point2I offset, const RectI& updateRect) override;
};
