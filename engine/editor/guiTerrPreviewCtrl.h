// A top-down map of a terraformer register that tiles and scrolls with the camera, with the block's corners and the view wedge.
#pragma once

#include "dgl/textureHandle.h"
#include "gui/core/guiControl.h"
#include "math/point.h"

class GuiTerrPreviewCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiTerrPreviewCtrl();
   ~GuiTerrPreviewCtrl() override;
   DECLARE_CONOBJECT(GuiTerrPreviewCtrl);

   void onPreRender() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   void setBitmap(const TextureHandle& handle) { texture = handle; }
   bool hasTexture() const { return bool(texture); }

   /// Each coordinate brought into 0..terrainSize (terrainSize itself stays).
   Point2F wrap(const Point2F& p) const;
   Point2F worldToTexture(const Point2F& p) const;
   Point2F worldToCtrl(const Point2F& p) const;

   // Y is stored negated: these take and give the script's y.
   void reset();
   void commitOrigin();
   void setOrigin(const Point2F& p) { origin.set(p.x, -p.y); }
   Point2F getRoot() const { return Point2F(root.x, -root.y); }
   Point2F getOrigin() const { return Point2F(origin.x, -origin.y); }
   void setRootAndOrigin(const Point2F& r, const Point2F& o);
   void setTerrainSize(F32 size) { terrainSize = size; }
   void setCameraPos(const Point2F& p) { cameraPos = p; }

private:
   TextureHandle texture;
   Point2F root{ 0.0f, 0.0f };                    ///< committed pan offset, world units
   Point2F origin{ 0.0f, 0.0f };                  ///< pan offset being dragged
   Point2F worldScreenCenter{ 1024.0f, 1024.0f }; ///< constant offset of worldToCtrl
   Point2F cameraPos{ 0.0f, 0.0f };               ///< camera x and negated y, every frame
   F32 terrainSize = 2048.0f;                     ///< world width of the block, every frame
};
